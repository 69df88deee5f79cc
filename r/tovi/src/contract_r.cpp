// R's side of the host contract: the rules of tovi_ext.h ("The host
// contract"), which the package compiles in with the core, handed to R as
// they are, so that R keeps only its wording and its types.
#include <string>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "tovi_ext.h"

namespace {

// NULL when the check passed, else list(fault, at, other, message), with
// at and other 1-based (0: none).
SEXP finding_of(int status, const tovi_finding &f) {
    if (status == TOVI_OK) return R_NilValue;
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 4));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 4));
    const char *fields[] = {"fault", "at", "other", "message"};
    for (int i = 0; i < 4; ++i) SET_STRING_ELT(names, i, Rf_mkChar(fields[i]));
    const char *fault = status == TOVI_NO_MEMORY ? "no_memory" : tovi_fault_name(f.fault);
    SET_VECTOR_ELT(out, 0, Rf_mkString(fault ? fault : "unknown"));
    SET_VECTOR_ELT(out, 1, Rf_ScalarReal(static_cast<double>(f.at + 1)));
    SET_VECTOR_ELT(out, 2, Rf_ScalarReal(static_cast<double>(f.other + 1)));
    SET_VECTOR_ELT(out, 3, Rf_mkString(f.message));
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(2);
    return out;
}

tovi_representation side_of(SEXP values, SEXP layout, SEXP dim, SEXP metric) {
    return {Rf_xlength(values) > 0 ? REAL(values) : nullptr, Rf_asInteger(layout), Rf_asInteger(dim),
            Rf_asInteger(metric)};
}

}  // namespace

// The constants: the missing code, the limits, the default count, the
// quality measures' shapes, the metrics' and the neighbourhoods' names
// with their codes.
extern "C" SEXP tovi_contract_r() {
    const char *fields[] = {"missing_code", "max_items", "quality_max_items", "min_items", "min_quality_items",
                            "default_k", "quality_sums", "quality_curves", "quality_per_item", "metrics",
                            "neighbourhoods"};
    constexpr int nfield = 11;
    SEXP out = PROTECT(Rf_allocVector(VECSXP, nfield));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, nfield));
    for (int i = 0; i < nfield; ++i) SET_STRING_ELT(names, i, Rf_mkChar(fields[i]));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal(tovi_missing_code()));
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(tovi_max_items()));
    SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(tovi_quality_max_items()));
    SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(tovi_min_items(TOVI_FOR_SCORE)));
    SET_VECTOR_ELT(out, 4, Rf_ScalarInteger(tovi_min_items(TOVI_FOR_QUALITY)));
    SET_VECTOR_ELT(out, 5, Rf_ScalarInteger(TOVI_DEFAULT_K));
    SET_VECTOR_ELT(out, 6, Rf_ScalarInteger(TOVI_QUALITY_SUMS));
    SET_VECTOR_ELT(out, 7, Rf_ScalarInteger(TOVI_QUALITY_CURVES));
    SET_VECTOR_ELT(out, 8, Rf_ScalarInteger(TOVI_QUALITY_PER_ITEM));
    int count = 0;
    while (tovi_metric_name_at(count) != nullptr) ++count;
    SEXP codes = PROTECT(Rf_allocVector(INTSXP, count));
    SEXP metric_names = PROTECT(Rf_allocVector(STRSXP, count));
    for (int i = 0; i < count; ++i) {
        const char *name = tovi_metric_name_at(i);
        SET_STRING_ELT(metric_names, i, Rf_mkChar(name));
        INTEGER(codes)[i] = tovi_metric_code(name);
    }
    Rf_setAttrib(codes, R_NamesSymbol, metric_names);
    SET_VECTOR_ELT(out, 9, codes);
    int nbhds = 0;
    while (tovi_nbhd_name_at(nbhds) != nullptr) ++nbhds;
    SEXP nbhd_codes = PROTECT(Rf_allocVector(INTSXP, nbhds));
    SEXP nbhd_names = PROTECT(Rf_allocVector(STRSXP, nbhds));
    for (int i = 0; i < nbhds; ++i) {
        SET_STRING_ELT(nbhd_names, i, Rf_mkChar(tovi_nbhd_name_at(i)));
        INTEGER(nbhd_codes)[i] = tovi_nbhd_code(tovi_nbhd_name_at(i));
    }
    Rf_setAttrib(nbhd_codes, R_NamesSymbol, nbhd_names);
    SET_VECTOR_ELT(out, 10, nbhd_codes);
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(6);
    return out;
}

// The neighbours of each fraction of n items (as doubles: they may pass
// R's integers).
extern "C" SEXP tovi_neighbours_r(SEXP fractions, SEXP nitem) {
    const R_xlen_t count = Rf_xlength(fractions);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
    const long long n = static_cast<long long>(Rf_asReal(nitem));
    for (R_xlen_t i = 0; i < count; ++i) REAL(out)[i] = static_cast<double>(tovi_neighbours(REAL(fractions)[i], n));
    UNPROTECT(1);
    return out;
}

// The size check: n items, purpose 0 score / 1 quality, each size's
// neighbours (doubles), max_k (0: not checked).
extern "C" SEXP tovi_check_sizes_r(SEXP nitem, SEXP purpose, SEXP neighbours, SEXP max_k) {
    std::vector<long long> sizes;
    for (R_xlen_t i = 0; i < Rf_xlength(neighbours); ++i) sizes.push_back(static_cast<long long>(REAL(neighbours)[i]));
    const tovi_check check{Rf_asInteger(purpose), sizes.data(), static_cast<int>(sizes.size()), TOVI_NEAR,
                           Rf_asInteger(max_k)};
    tovi_finding found{};
    const int status = tovi_check_sizes(static_cast<long long>(Rf_asReal(nitem)), &check, &found);
    return finding_of(status, found);
}

// The check of a whole request: each side as tovi_r_score takes it, n,
// complete, items (NULL or 1-based positions), the sizes' neighbours,
// purpose, nbhd, max_k and the threads.
extern "C" SEXP tovi_check_request_r(SEXP xvalues, SEXP xlayout, SEXP xdim, SEXP xmetric, SEXP yvalues, SEXP ylayout,
                                     SEXP ydim, SEXP ymetric, SEXP nitem, SEXP complete, SEXP items,
                                     SEXP neighbours, SEXP purpose, SEXP nbhd, SEXP max_k, SEXP threads) {
    std::vector<long long> sizes;
    for (R_xlen_t i = 0; i < Rf_xlength(neighbours); ++i) sizes.push_back(static_cast<long long>(REAL(neighbours)[i]));
    std::vector<int> listed;
    tovi_request q{};
    q.nitem = Rf_asInteger(nitem);
    q.x = side_of(xvalues, xlayout, xdim, xmetric);
    q.y = side_of(yvalues, ylayout, ydim, ymetric);
    q.complete = Rf_asInteger(complete);
    q.threads = Rf_asInteger(threads);
    if (!Rf_isNull(items)) {
        for (R_xlen_t r = 0; r < Rf_xlength(items); ++r) listed.push_back(INTEGER(items)[r] - 1);
        q.items = listed.empty() ? &q.nitem : listed.data();  // a list, even an empty one
        q.nlisted = static_cast<int>(listed.size());
    }
    const tovi_check check{Rf_asInteger(purpose), sizes.data(), static_cast<int>(sizes.size()), Rf_asInteger(nbhd),
                           Rf_asInteger(max_k)};
    tovi_finding found{};
    const int status = tovi_check_request(&q, &check, &found);
    return finding_of(status, found);
}

// The pairing rule: whether each side names its items and align; returns
// c(how, unnamed), tovi_pairing's answer and the side without names (0 x,
// 1 y, 2 both, -1 neither).
extern "C" SEXP tovi_pairing_r(SEXP x_named, SEXP y_named, SEXP align) {
    int unnamed = -1;
    const int how = tovi_pairing(Rf_asLogical(x_named) == TRUE, Rf_asLogical(y_named) == TRUE,
                                 Rf_asLogical(align) == TRUE, &unnamed);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(out)[0] = how;
    INTEGER(out)[1] = unnamed;
    UNPROTECT(1);
    return out;
}

// The hints: "matrix" for coordinates (values n x dim, column-major, and
// whether the column labels are the row labels), "similarities" for a
// square matrix of dissimilarities (column-major, n x n). TRUE or FALSE.
extern "C" SEXP tovi_looks_like_r(SEXP kind, SEXP values, SEXP nitem, SEXP dim, SEXP labels_match) {
    const long long n = static_cast<long long>(Rf_asReal(nitem)), d = static_cast<long long>(Rf_asReal(dim));
    const double *v = Rf_xlength(values) > 0 ? REAL(values) : nullptr;
    if (v == nullptr || static_cast<double>(Rf_xlength(values)) != static_cast<double>(n) * static_cast<double>(d))
        return Rf_ScalarLogical(FALSE);
    const bool matrix = std::string(CHAR(STRING_ELT(kind, 0))) == "matrix";
    const int found = matrix ? tovi_looks_like_matrix(v, n, d, Rf_asLogical(labels_match) == TRUE)
                             : tovi_looks_like_similarities(v, n, TOVI_SQUARE);
    return Rf_ScalarLogical(found ? TRUE : FALSE);
}

// NULL, or c(row, column), 1-based, of the first entry of a matrix of
// dissimilarities (doubles in the layout given, nitem items) that the
// core refuses: NaN (R's NA too), infinite, or the missing code.
extern "C" SEXP tovi_invalid_entry_r(SEXP values, SEXP layout, SEXP nitem) {
    const tovi_representation rep{Rf_xlength(values) > 0 ? REAL(values) : nullptr, Rf_asInteger(layout), 0, 0};
    long long row = 0, column = 0;
    if (!tovi_invalid_entry(&rep, Rf_asInteger(nitem), &row, &column)) return R_NilValue;
    SEXP out = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(out)[0] = static_cast<double>(row + 1);
    REAL(out)[1] = static_cast<double>(column + 1);
    UNPROTECT(1);
    return out;
}

// The core's rules for columns that look like item ids: list(name = the
// first column whose name does (1-based, 0 for none), first = whether the
// first column's values do, in a table of ncol columns).
extern "C" SEXP tovi_id_like_r(SEXP names, SEXP first_column, SEXP ncol) {
    int named = 0;
    for (R_xlen_t i = 0; i < Rf_xlength(names) && named == 0; ++i)
        if (STRING_ELT(names, i) != NA_STRING && tovi_id_like_name(Rf_translateCharUTF8(STRING_ELT(names, i))))
            named = static_cast<int>(i + 1);
    const int first = tovi_id_like_first_column(Rf_xlength(first_column) > 0 ? REAL(first_column) : nullptr,
                                                static_cast<long long>(Rf_xlength(first_column)),
                                                static_cast<long long>(Rf_asReal(ncol)));
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP fields = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(fields, 0, Rf_mkChar("name"));
    SET_STRING_ELT(fields, 1, Rf_mkChar("first"));
    SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(named));
    SET_VECTOR_ELT(out, 1, Rf_ScalarLogical(first));
    Rf_setAttrib(out, R_NamesSymbol, fields);
    UNPROTECT(2);
    return out;
}

// "fine", "undefined" or "sign_only": what the metric says over dim coordinates.
extern "C" SEXP tovi_metric_degenerate_r(SEXP metric, SEXP dim) {
    switch (tovi_metric_degenerate(Rf_asInteger(metric), Rf_asInteger(dim))) {
        case TOVI_METRIC_UNDEFINED: return Rf_mkString("undefined");
        case TOVI_METRIC_SIGN_ONLY: return Rf_mkString("sign_only");
        default: return Rf_mkString("fine");
    }
}

// A sample of m of n items: the size check of the purpose (0 score, 1
// quality), NULL or the finding; and the seeded draw, 1-based positions in
// ascending order (seed a whole double below 2^53).
extern "C" SEXP tovi_check_sample_r(SEXP nitem, SEXP m, SEXP purpose) {
    tovi_finding found{};
    const int status = tovi_check_sample(static_cast<long long>(Rf_asReal(nitem)),
                                         static_cast<long long>(Rf_asReal(m)), Rf_asInteger(purpose), &found);
    return finding_of(status, found);
}

extern "C" SEXP tovi_sample_items_r(SEXP nitem, SEXP m, SEXP seed) {
    const long long count = static_cast<long long>(Rf_asReal(m));
    std::vector<int> drawn(static_cast<std::size_t>(count > 0 ? count : 0));
    const int status = tovi_sample_items(static_cast<long long>(Rf_asReal(nitem)), count,
                                         static_cast<unsigned long long>(Rf_asReal(seed)), drawn.data());
    if (status != TOVI_OK) Rf_error("tovi_sample_items refused a sample of %lld items", count);
    SEXP out = PROTECT(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(drawn.size())));
    for (std::size_t i = 0; i < drawn.size(); ++i) INTEGER(out)[i] = drawn[i] + 1;
    UNPROTECT(1);
    return out;
}
