// R's side of the module: the registered routines. The core routine is
// registered as it is; the helpers here apply the host contract's rules
// (tovi_ext.h: neighbour counts into the fractions that the core expects,
// the number of threads), contract_r.cpp hands R the rest of them, and
// tovi_r_ext.cpp runs the extension entry on threads, for all items or a
// list of them.
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#define R_NO_REMAP
#include <Rinternals.h>

#include "tovi.h"
#include "tovi_ext.h"

// For n items and a count k, the smallest double f from k / n upwards with
// n * f >= k, so that the core's trunc(n * f) is exactly k. k / n alone can
// round down (100 * (29 / 100.0) is just below 29). Every host converts
// counts by this same rule, so a count means the same fraction everywhere.
extern "C" void tovi_count_fractions(const int *nitem, const int *nk, const int *k, double *frac) {
    // Converts entry by entry, so order and duplicates stay as given and nk = 0 writes nothing. R
    // supplies frac with nk cells. The results are what tovi_r_score and tovi_score_embeddings_r
    // take as frac, and they hold for this nitem only: a fraction made for 100 items need not give
    // the same count for 200.
    for (int i = 0; i < *nk; ++i) frac[i] = tovi_count_to_fraction(k[i], *nitem);
}

// The hosts' thread rule, for a count R has checked to be a non-zero whole
// number.
extern "C" void tovi_thread_count_r(const double *requested, const double *usable, const double *nitem,
                                    int *threads) {
    *threads = static_cast<int>(tovi_thread_count(static_cast<long long>(*requested),
                                                  static_cast<long long>(*usable), static_cast<long long>(*nitem)));
}

// The core's count narrowed to int. tovi_thread_count_r takes its usable argument as a double, so
// R has to convert this result before handing it on.
extern "C" void tovi_usable_cores_r(int *cores) { *cores = static_cast<int>(tovi_usable_cores()); }

// The extension entry's .Call routine, in tovi_r_ext.cpp.
extern "C" SEXP tovi_r_score(SEXP xvalues, SEXP xlayout, SEXP xdim, SEXP xmetric, SEXP yvalues, SEXP ylayout,
                             SEXP ydim, SEXP ymetric, SEXP nitem, SEXP complete, SEXP frac, SEXP nbhd, SEXP items,
                             SEXP threads, SEXP progress);

// R's interrupt condition for the quality measures' R code, in tovi_r_ext.cpp.
extern "C" SEXP tovi_r_interrupt();

// The quality measures' .C routine, in quality_r.cpp.
extern "C" void tovi_quality_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const int *max_k,
                               const int *k, const int *nk, const int *items, const int *nlisted,
                               const int *progress, double *curves, double *auc, double *scalars, double *per_item,
                               const int *codes, const int *use_labels, double *hit_curves, double *hit_per_item,
                               double *hits, int *labelled, int *status);
// Needs no data, only the two sizes. Unlike tovi_quality_r and tovi_quality_sample_r it has no
// status argument to report a failure through.
extern "C" void tovi_quality_random_r(const int *nitem, const int *max_k, double *curves, double *auc);
// The first 17 arguments, up to progress, are those of tovi_quality_r in the same order. After
// them the outputs differ: curves and scalars are each followed by an _se array, and there is no
// auc and no class label argument.
extern "C" void tovi_quality_sample_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                                      const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                                      const int *nitem, const int *complete, const int *threads, const int *max_k,
                                      const int *k, const int *nk, const int *items, const int *nlisted,
                                      const int *progress, double *curves, double *curves_se, double *scalars,
                                      double *scalars_se, double *per_item, int *status);

// Several embeddings against one reference, in embeddings_r.cpp.
extern "C" void tovi_score_embeddings_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                                        const double *yvalues, const int *ne, const int *ylayout, const int *ydim,
                                        const int *ymetric, const double *yfirst, const int *nitem,
                                        const int *complete, const double *frac, const int *nfrac, const int *nbhd,
                                        const int *items, const int *nlisted, const int *threads, const int *progress,
                                        double *score, int *status);
// The argument list of tovi_quality_r with two insertions: ne straight after yvalues, and yfirst
// after ymetric. Whatever follows is shifted by one or two places, so the two routines' calls and
// type tables cannot be exchanged.
extern "C" void tovi_quality_embeddings_r(const double *xvalues, const int *xlayout, const int *xdim,
                                          const int *xmetric, const double *yvalues, const int *ne,
                                          const int *ylayout, const int *ydim, const int *ymetric,
                                          const double *yfirst, const int *nitem, const int *complete,
                                          const int *threads, const int *max_k, const int *k, const int *nk,
                                          const int *items, const int *nlisted, const int *progress, double *curves,
                                          double *auc, double *scalars, double *per_item, const int *codes,
                                          const int *use_labels, double *hit_curves, double *hit_per_item,
                                          double *hits_out, int *labelled_out, int *status);

// The Shepard diagram's .C routines, in shepard_r.cpp.
extern "C" void tovi_shepard_limits_r(double *limits);
// figures needs 13 cells and counts nbins * nbins; with nbins = 0 counts is not written. max_pairs
// and seed are cast from double to 64-bit integers, so they must be finite, not negative, and at
// most 2^53 to be sure of arriving exactly. Unless status is TOVI_OK, figures and counts keep what
// R passed in. An interrupt comes back as TOVI_CANCELLED, since a .C routine must not jump here; R
// code then calls tovi_r_interrupt.
extern "C" void tovi_shepard_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const double *max_pairs,
                               const double *seed, const int *nbins, const int *progress, double *figures,
                               double *counts, int *status);

// The host contract's routines, in contract_r.cpp.
extern "C" SEXP tovi_contract_r();
extern "C" SEXP tovi_neighbours_r(SEXP fractions, SEXP nitem);
extern "C" SEXP tovi_check_sizes_r(SEXP nitem, SEXP purpose, SEXP neighbours, SEXP max_k);
extern "C" SEXP tovi_invalid_entry_r(SEXP values, SEXP layout, SEXP nitem);
extern "C" SEXP tovi_id_like_r(SEXP names, SEXP first_column, SEXP ncol);
extern "C" SEXP tovi_metric_degenerate_r(SEXP metric, SEXP dim);
// Describes the two sides, nitem and complete in the order tovi_r_score uses, but the tail
// differs: items comes before the neighbours here, and after frac and nbhd there.
extern "C" SEXP tovi_check_request_r(SEXP xvalues, SEXP xlayout, SEXP xdim, SEXP xmetric, SEXP yvalues, SEXP ylayout,
                                     SEXP ydim, SEXP ymetric, SEXP nitem, SEXP complete, SEXP items,
                                     SEXP neighbours, SEXP purpose, SEXP nbhd, SEXP max_k, SEXP threads);
extern "C" SEXP tovi_pairing_r(SEXP x_named, SEXP y_named, SEXP align);
extern "C" SEXP tovi_looks_like_r(SEXP kind, SEXP values, SEXP nitem, SEXP dim, SEXP labels_match);
// This routine and the next three are defined in report_r.cpp. xlists must be passed even when
// want_x is 0, because .C hands over a fixed number of arguments; it is then left unwritten.
extern "C" void tovi_nearest_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const int *k,
                               const int *want_x, const int *progress, int *xlists, int *ylists, int *status);
// Three bytes give four characters: 77 97 110 becomes TWFu. One byte left over gives two digits
// and two equals signs, so 77 alone becomes TQ==, and an empty vector gives an empty string.
extern "C" SEXP tovi_base64_r(SEXP bytes);
// The result has the input's length but not its names. NA becomes a bare null, while the text NA
// is quoted like other strings. Bytes below 0x20 become four-digit escapes, so a newline ends in
// 000a.
extern "C" SEXP tovi_json_strings_r(SEXP texts);
// An argument that is not a single non-NA string counts as absent, so R can pass NULL or an unset
// variable's NA without checking first.
extern "C" SEXP tovi_plotly_js_r(SEXP named, SEXP variable);
extern "C" SEXP tovi_check_sample_r(SEXP nitem, SEXP m, SEXP purpose);
extern "C" SEXP tovi_sample_items_r(SEXP nitem, SEXP m, SEXP seed);

namespace {

R_NativePrimitiveArgType quality_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP,
                                            INTSXP,  INTSXP, INTSXP, INTSXP, INTSXP,  INTSXP, INTSXP,
                                            INTSXP,  INTSXP, LGLSXP, REALSXP, REALSXP, REALSXP, REALSXP,
                                            // the class labels' codes, switch and outputs
                                            INTSXP,  INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP};

// The doubles among the inputs are xvalues, yvalues, yfirst (tenth) and frac (thirteenth); ne, the
// sixth, is an integer.
R_NativePrimitiveArgType score_embeddings_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP,
                                                     INTSXP,  INTSXP, REALSXP, INTSXP, INTSXP, REALSXP, INTSXP,
                                                     INTSXP,  INTSXP, INTSXP, INTSXP, LGLSXP, REALSXP, INTSXP};
// 30 entries: the 28 of quality_types plus ne in sixth and yfirst in tenth place.
R_NativePrimitiveArgType quality_embeddings_types[] = {
    REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP,
    INTSXP,  INTSXP, INTSXP, INTSXP, INTSXP, LGLSXP, REALSXP, REALSXP, REALSXP, REALSXP,
    // the class labels' codes, switch and outputs
    INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType quality_random_types[] = {INTSXP, INTSXP, REALSXP, REALSXP};
// The five REALSXP in a row are the outputs from curves to per_item. R cannot notice two of them
// swapped, as their types agree; only their order in the call keeps them apart.
R_NativePrimitiveArgType quality_sample_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,  REALSXP, INTSXP,  INTSXP,
                                                   INTSXP,  INTSXP, INTSXP, INTSXP,  INTSXP,  INTSXP,  INTSXP,
                                                   INTSXP,  INTSXP, LGLSXP, REALSXP, REALSXP, REALSXP, REALSXP,
                                                   REALSXP, INTSXP};
// max_pairs and seed, twelfth and thirteenth, are doubles because R's integers have 32 bits.
// counts is double for the same reason: the histogram is summed in long long and converted at the
// end.
R_NativePrimitiveArgType shepard_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,  REALSXP, INTSXP,
                                            INTSXP,  INTSXP, INTSXP, INTSXP,  INTSXP,  REALSXP,
                                            REALSXP, INTSXP, LGLSXP, REALSXP, REALSXP, INTSXP};
// Types are checked but lengths are not: R must pass a vector of two cells.
R_NativePrimitiveArgType shepard_limits_types[] = {REALSXP};
// want_x is an integer switch while progress is a logical, so R has to pass want_x through
// as.integer.
R_NativePrimitiveArgType nearest_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP,
                                            INTSXP,  INTSXP, INTSXP, INTSXP, LGLSXP, INTSXP,  INTSXP, INTSXP};

// qtovi is the core's own function, registered without a wrapper, so this table must follow its
// declaration in tovi.h.
R_NativePrimitiveArgType qtovi_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP,
                                          INTSXP,  INTSXP,  INTSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType count_fractions_types[] = {INTSXP, INTSXP, INTSXP, REALSXP};
// The three inputs are whole numbers carried as doubles and cast to long long; only the result is
// an integer.
R_NativePrimitiveArgType thread_count_types[] = {REALSXP, REALSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType usable_cores_types[] = {INTSXP};

// The routines reached through .C: the name R uses, the address, the argument count and the type
// table. tovi_thread_count and tovi_usable_cores are registered without the _r of their wrappers,
// whose plain names belong to the core. The null row ends the table, as R is given no length.
const R_CMethodDef c_methods[] = {
    {"qtovi", reinterpret_cast<DL_FUNC>(&qtovi), 11, qtovi_types},
    {"tovi_count_fractions", reinterpret_cast<DL_FUNC>(&tovi_count_fractions), 4, count_fractions_types},
    {"tovi_thread_count", reinterpret_cast<DL_FUNC>(&tovi_thread_count_r), 4, thread_count_types},
    {"tovi_usable_cores", reinterpret_cast<DL_FUNC>(&tovi_usable_cores_r), 1, usable_cores_types},
    {"tovi_quality_r", reinterpret_cast<DL_FUNC>(&tovi_quality_r), 28, quality_types},
    {"tovi_quality_random_r", reinterpret_cast<DL_FUNC>(&tovi_quality_random_r), 4, quality_random_types},
    {"tovi_quality_sample_r", reinterpret_cast<DL_FUNC>(&tovi_quality_sample_r), 23, quality_sample_types},

    {"tovi_score_embeddings_r", reinterpret_cast<DL_FUNC>(&tovi_score_embeddings_r), 21, score_embeddings_types},
    {"tovi_quality_embeddings_r", reinterpret_cast<DL_FUNC>(&tovi_quality_embeddings_r), 30,
     quality_embeddings_types},
    {"tovi_shepard_r", reinterpret_cast<DL_FUNC>(&tovi_shepard_r), 18, shepard_types},
    {"tovi_shepard_limits_r", reinterpret_cast<DL_FUNC>(&tovi_shepard_limits_r), 1, shepard_limits_types},
    {"tovi_nearest_r", reinterpret_cast<DL_FUNC>(&tovi_nearest_r), 17, nearest_types},
    {nullptr, nullptr, 0, nullptr}};

// The routines reached through .Call, which return R objects. R checks only the argument count
// here, not the types, so a routine must convert or check what it gets, as tovi_r_score does with
// Rf_asInteger for its scalars. The null row ends this table too.
const R_CallMethodDef call_methods[] = {
    {"tovi_r_score", reinterpret_cast<DL_FUNC>(&tovi_r_score), 15},
    {"tovi_r_interrupt", reinterpret_cast<DL_FUNC>(&tovi_r_interrupt), 0},
    {"tovi_contract_r", reinterpret_cast<DL_FUNC>(&tovi_contract_r), 0},
    {"tovi_neighbours_r", reinterpret_cast<DL_FUNC>(&tovi_neighbours_r), 2},
    {"tovi_check_sizes_r", reinterpret_cast<DL_FUNC>(&tovi_check_sizes_r), 4},
    {"tovi_check_request_r", reinterpret_cast<DL_FUNC>(&tovi_check_request_r), 16},
    {"tovi_pairing_r", reinterpret_cast<DL_FUNC>(&tovi_pairing_r), 3},
    {"tovi_looks_like_r", reinterpret_cast<DL_FUNC>(&tovi_looks_like_r), 5},
    {"tovi_invalid_entry_r", reinterpret_cast<DL_FUNC>(&tovi_invalid_entry_r), 3},
    {"tovi_id_like_r", reinterpret_cast<DL_FUNC>(&tovi_id_like_r), 3},
    {"tovi_metric_degenerate_r", reinterpret_cast<DL_FUNC>(&tovi_metric_degenerate_r), 2},
    {"tovi_base64_r", reinterpret_cast<DL_FUNC>(&tovi_base64_r), 1},
    {"tovi_json_strings_r", reinterpret_cast<DL_FUNC>(&tovi_json_strings_r), 1},
    {"tovi_plotly_js_r", reinterpret_cast<DL_FUNC>(&tovi_plotly_js_r), 2},
    {"tovi_check_sample_r", reinterpret_cast<DL_FUNC>(&tovi_check_sample_r), 3},
    {"tovi_sample_items_r", reinterpret_cast<DL_FUNC>(&tovi_sample_items_r), 3},
    {nullptr, nullptr, 0}};

}  // namespace

// R calls this by its name, R_init_ and the library's name, when it loads the library.
// attribute_visible keeps it exported even if the build hides symbols by default.
extern "C" attribute_visible void R_init_tovi(DllInfo *dll) {
    // The two null tables are those for .Fortran and .External, which have no routines here.
    // Registration comes first because it sets both switches below to their defaults.
    R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
    // Limits lookup to the two tables, so a routine left out of them cannot be found even if the
    // library exports it.
    R_useDynamicSymbols(dll, FALSE);
    // Refuses routine names given as strings: R code must use the symbol objects that the
    // package's namespace makes from the registration.
    R_forceSymbols(dll, TRUE);
}
