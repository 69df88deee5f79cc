/*
 * Builds the report page by running the extension module's routines on the reference paired with
 * each embedding, and writing their figures as JSON. report_page first refuses item counts and
 * sizes that the measures cannot take, then loads the routines. For each embedding it fills a
 * request, has it checked, and runs quality, Shepard and nearest in turn; the curves and scalars
 * are derived from the sums that the quality call leaves. Each embedding becomes one JSON entry,
 * and what does not depend on an embedding is written once after the loop. The arrays shared with
 * the module are column-major, which column() relies on.
 */
#include "page_mode.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>

#include "error.h"
#include "ext_scoring.h"
#include "inputs.h"
#include "page_data.h"
#include "precomputed.h"
#include "report_template.h"
#include "tovi_ext.h"

#ifndef TOVI_VERSION
// Used when the build defines no version; the text goes into the page as tovi_version.
#define TOVI_VERSION "unknown"
#endif

namespace tovi_cli {

namespace {

// The Shepard diagram's bins per axis, as Python's tovi.shepard draws it.
constexpr int shepard_bins = 100;

// Entry points looked up at run time. Their types come from the declarations in the header through
// decltype, so a changed signature there changes the pointer here and a call that no longer fits
// fails to compile.
struct PageRoutines {
    decltype(tovi_quality) *quality = nullptr;
    decltype(tovi_quality_labelled) *labelled = nullptr;
    decltype(tovi_quality_curves) *curves = nullptr;
    decltype(tovi_quality_scalars) *scalars = nullptr;
    decltype(tovi_quality_random) *random = nullptr;
    decltype(tovi_hit_curves) *hit_curves = nullptr;
    decltype(tovi_shepard) *shepard = nullptr;
    decltype(tovi_nearest) *nearest = nullptr;
};

// F is deduced from the pointer to fill, so each entry gets its declared type. dlsym itself checks
// only the name, not the signature.
template <class F>
void look_up(void *handle, const char *name, F *&entry, const std::string &path) {
    entry = reinterpret_cast<F *>(dlsym(handle, name));
    if (!entry) throw Refusal("--report: " + path + " has no " + name + " (an older tovi_ext.so?)");
}

// Finds and loads the extension module and resolves every routine before any is called, so that a
// missing one refuses the run before the computation starts. The handle is not closed: the
// returned pointers are valid only while the library stays loaded.
PageRoutines load_page_routines(const Module &module) {
    std::string tried;
    const std::string path = find_ext_module(module, tried);
    if (path.empty()) throw Refusal("--report needs tovi_ext.so beside tovi.so (looked at " + tried + ")");
    // RTLD_NOW resolves the library's undefined functions at once, so an unresolved one fails here
    // and not in the middle of a run. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Refusal("--report cannot load " + path + ": " + dlerror());
    PageRoutines r;
    look_up(handle, "tovi_quality", r.quality, path);
    look_up(handle, "tovi_quality_labelled", r.labelled, path);
    look_up(handle, "tovi_quality_curves", r.curves, path);
    look_up(handle, "tovi_quality_scalars", r.scalars, path);
    look_up(handle, "tovi_quality_random", r.random, path);
    look_up(handle, "tovi_hit_curves", r.hit_curves, path);
    look_up(handle, "tovi_shepard", r.shepard, path);
    look_up(handle, "tovi_nearest", r.nearest, path);
    return r;
}

// A status other than TOVI_OK as the tool reports it.
void check_status(int status, const char *entry) {
    // Lack of memory stays a std::bad_alloc, so that callers can tell it from a refused request.
    if (status == TOVI_NO_MEMORY) throw std::bad_alloc();
    if (status != TOVI_OK) throw Refusal(std::string(entry) + " refused the request (status " + std::to_string(status) + ")");
}

// The one neighbourhood size of the page: --k or --fractions once, else
// the default; the core's size check for the quality measures.
int page_size(const Options &o, long long n) {
    if (o.sizes.size() > 1) throw Refusal("--report takes one size (--k K): its summary, maps and nearest lists are at one k");
    // The default is lowered to the largest size that n allows, so a small table works without
    // --k; a size the user gave is not lowered but refused below when it does not fit.
    const long long k = o.sizes.empty() ? std::min<long long>(TOVI_DEFAULT_K, tovi_largest_k(n, TOVI_FOR_QUALITY))
                                        : neighbours_of(o.sizes[0], n);
    const tovi_check check{TOVI_FOR_QUALITY, &k, 1, TOVI_NEAR, 0};
    tovi_finding found{};
    if (tovi_check_sizes(n, &check, &found) != TOVI_OK)
        throw Refusal((o.sizes.empty() ? std::string("the default size") : label(o.sizes[0])) + " gives " +
                      std::to_string(k) + " neighbours; the report of " + std::to_string(n) + " items takes 1 to " +
                      std::to_string(tovi_largest_k(n, TOVI_FOR_QUALITY)));
    return static_cast<int>(k);
}

std::vector<std::int32_t> as_i32(const std::vector<int> &v) { return {v.begin(), v.end()}; }

// Column m of a column-major array of rows rows.
std::vector<double> column(const std::vector<double> &values, std::size_t rows, int m) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(rows * static_cast<std::size_t>(m));
    return {first, first + static_cast<std::ptrdiff_t>(rows)};
}

// The map's two axes: the first two coordinates (a single one against 0),
// a missing one NaN; null for a matrix of dissimilarities.
std::string coordinates(const Table &t, bool precomputed) {
    // A matrix of dissimilarities holds no coordinates, so there is nothing to place on the map's
    // axes.
    if (precomputed) return "null";
    const std::size_t n = static_cast<std::size_t>(t.rows);
    std::vector<double> x(n), y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = t.values[i];
        // Column-major: entry i + n is row i of the second column. With a single column y keeps
        // its zeros, and columns after the second are not drawn.
        if (t.cols > 1) y[i] = t.values[i + n];
    }
    // Missing values may be marked in another way in the table; the page is given NaN for all of
    // them.
    for (std::vector<double> *axis : {&x, &y})
        for (double &v : *axis)
            if (tovi_is_missing(v)) v = std::numeric_limits<double>::quiet_NaN();
    return JsonObject().add("x", f64_array(x)).add("y", f64_array(y)).text();
}

// The histogram row by reference bin (entry a * bins + b: d_X in bin a,
// d_Y in bin b); as doubles where a count outgrows 32 bits.
std::string histogram_data(const std::vector<long long> &cells, int bins) {
    const std::size_t b = static_cast<std::size_t>(bins);
    std::vector<long long> by_rows(cells.size());
    // Swaps the two axes: the cells come with the reference bin running fastest, and the page
    // wants the embedding bin fastest. With 100 bins, a = 2 and c = 3 move cells[302] to
    // by_rows[203].
    for (std::size_t a = 0; a < b; ++a)
        for (std::size_t c = 0; c < b; ++c) by_rows[a * b + c] = cells[a + c * b];
    // One type serves the whole array, so a single count above 2147483647 turns every cell into a
    // double. Doubles hold whole numbers exactly up to 2^53.
    const bool small = std::all_of(by_rows.begin(), by_rows.end(),
                                   [](long long v) { return v <= std::numeric_limits<std::int32_t>::max(); });
    if (small) return i32_array(std::vector<std::int32_t>(by_rows.begin(), by_rows.end()));
    return f64_array(std::vector<double>(by_rows.begin(), by_rows.end()));
}

std::string pair(double a, double b) { return "[" + json_number(a) + "," + json_number(b) + "]"; }

struct Embedding {
    std::string json;
    std::vector<int> reference_lists;  // the first embedding's call only
};

}  // namespace

// The leading :: names the embedded array, not this function. Its length is passed along, so the
// text does not have to end in a null character.
std::string report_template() { return std::string(::report_template, report_template_size); }

// classes may be null, and the hit and the labels are then written as null. The embeddings must
// stand in the order of o.embeddings, because names are matched to them by index. A Refusal or
// std::bad_alloc from any step leaves no partial page, since the text is returned only at the end.
std::string report_page(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                        const Module &module, int jobs, bool progress, const ClassLabels *classes,
                        const std::string &plotting_script) {
    const long long nitem = reference.rows;
    if (nitem < tovi_min_items(TOVI_FOR_QUALITY))
        throw Refusal("--report needs at least " + std::to_string(tovi_min_items(TOVI_FOR_QUALITY)) + " items, " +
                      o.reference + " has " + std::to_string(nitem));
    if (nitem > tovi_quality_max_items())
        throw Refusal("--report's quality measures keep their sums exact for at most " +
                      std::to_string(tovi_quality_max_items()) + " items, " + o.reference + " has " +
                      std::to_string(nitem));
    // The count is narrowed to int only after the limits above have been checked. The curves run
    // over K = 1 to n - 2, so 100 items give 98 rows per curve.
    const int n = static_cast<int>(nitem), k = page_size(o, nitem), max_k = n - 2;
    const std::size_t rows = static_cast<std::size_t>(n), mk = static_cast<std::size_t>(max_k);
    const PageRoutines entry = load_page_routines(module);
    const std::vector<std::string> names = embedding_labels(o.embeddings);
    const long long max_pairs = o.max_pairs ? *o.max_pairs : tovi_shepard_default_max_pairs();
    // Without a given seed 0 is used, and the same value is written to the page's parameters.
    const unsigned long long seed = o.items.seed_given ? o.items.seed : 0;

    std::string entries;
    // Declared outside the loop because only the first embedding's nearest call fills it.
    std::vector<int> reference_lists(rows * static_cast<std::size_t>(k));
    for (std::size_t e = 0; e < embeddings.size(); ++e) {
        const Table &y = embeddings[e];
        tovi_request q{};
        q.nitem = n;
        q.x = side_of(reference, o.reference_precomputed, o.metric);
        q.y = side_of(y, o.embeddings_precomputed, o.embeddings_metric());
        // Set only when neither table has a missing value; one gap on either side clears it for
        // the pair.
        q.complete = reference.has_missing || y.has_missing ? 0 : 1;
        q.threads = jobs;
        const long long size = k;
        // Checks k together with the full range up to max_k, since the quality call below computes
        // every K and not only the page's own.
        const tovi_check check{TOVI_FOR_QUALITY, &size, 1, TOVI_NEAR, max_k};
        tovi_finding found{};
        if (tovi_check_request(&q, &check, &found) != TOVI_OK) throw Refusal(found.message);

        // The quality measures over every K, with the hit when labelled.
        std::vector<long long> sums(TOVI_QUALITY_SUMS * mk, 0), hits(TOVI_HIT_CURVES * mk, 0);
        std::vector<double> per_item(rows * TOVI_QUALITY_PER_ITEM), hit_per_item(rows * TOVI_HIT_CURVES);
        // Points into the vectors above, which must therefore outlive the call. Without classes
        // the codes are null and the struct is not passed on.
        const tovi_class_labels hit_request{classes ? classes->codes.data() : nullptr, hits.data(), hit_per_item.data()};
        check_status(run_with_progress(q, nitem, progress, [&] {
                         return classes ? entry.labelled(&q, max_k, &k, 1, sums.data(), per_item.data(), &hit_request)
                                        : entry.quality(&q, max_k, &k, 1, sums.data(), per_item.data());
                     }),
                     "tovi_quality");
        std::vector<double> curves(TOVI_QUALITY_CURVES * mk), scalars(TOVI_QUALITY_SCALARS);
        // This call and the next read sums, so they must follow the quality run that fills it.
        const double auc = entry.curves(n, max_k, sums.data(), curves.data());
        check_status(entry.scalars(n, max_k, sums.data(), scalars.data()), "tovi_quality_scalars");
        std::vector<double> hit_curves(TOVI_HIT_CURVES * mk);
        if (classes) check_status(entry.hit_curves(classes->labelled, max_k, hits.data(), hit_curves.data()), "tovi_hit_curves");

        // The Shepard diagram, with its histogram.
        tovi_shepard_figures f{};
        std::vector<long long> histogram(static_cast<std::size_t>(shepard_bins) * shepard_bins);
        check_status(run_with_progress(q, 2 * nitem, progress, [&] {
                         return entry.shepard(&q, max_pairs, seed, shepard_bins, histogram.data(), &f);
                     }),
                     "tovi_shepard");

        // Each item's nearest: the reference's once, with the first embedding.
        std::vector<int> lists(rows * static_cast<std::size_t>(k));
        check_status(run_with_progress(q, nitem, progress, [&] {
                         // The reference is the same for every embedding, so later calls pass null
                         // for its lists and ask only for the embedding's.
                         return entry.nearest(&q, k, e == 0 ? reference_lists.data() : nullptr, lists.data());
                     }),
                     "tovi_nearest");

        long long tied = 0;
        // The last per-item column is nonzero for an item with tied neighbours; each comparison
        // adds 0 or 1.
        for (std::size_t j = 0; j < rows; ++j) tied += per_item[j + (TOVI_QUALITY_PER_ITEM - 1) * rows] != 0.0;
        // Left without a value when nothing is tied, which the summary writes as null.
        std::optional<std::string> ties;
        if (tied > 0)
            ties = (tied == 1 ? std::string("1 item has") : std::to_string(tied) + " items have") +
                   " tied neighbours at k = " + std::to_string(k) + ": " + (tied == 1 ? "its" : "their") +
                   " values depend on the order of the rows";
        // Curve m at the page's k: K starts at 1, so k stands in row k - 1. With 100 items (mk =
        // 98), k = 10 and m = 3 read curves[9 + 294], entry 303.
        auto at_k = [&](int m) { return curves[static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(m) * mk]; };
        // This figure may be NaN or infinite, and converting such a double to an integer is
        // undefined. The summary therefore tests it first and writes null.
        const double k_max = scalars[2];
        const std::string summary =
            JsonObject()
                .add("T", json_number(at_k(0)))
                .add("C", json_number(at_k(1)))
                .add("R_NX", json_number(at_k(3)))
                .add("AUC", json_number(auc))
                .add("K_max", std::isfinite(k_max) ? std::to_string(static_cast<long long>(k_max)) : "null")
                .add("Q_local", json_number(scalars[3]))
                .add("Q_global", json_number(scalars[4]))
                .add("MRRE_intrusion", json_number(at_k(5)))
                .add("MRRE_extrusion", json_number(at_k(6)))
                .add("neighbourhood_hit", classes ? json_number(hit_curves[static_cast<std::size_t>(k - 1)]) : "null")
                .add("stress", json_number(f.normalized_stress))
                .add("scaled_stress", json_number(f.scale_normalized_stress))
                .add("pearson", json_number(f.pearson_r))
                .add("spearman", json_number(f.spearman_rho))
                .add("ties", json_string_or_null(ties))
                .text();
        std::vector<std::int32_t> ks(mk);
        for (std::size_t i = 0; i < mk; ++i) ks[i] = static_cast<std::int32_t>(i + 1);
        const std::string curve_data = JsonObject()
                                           .add("K", i32_array(ks))
                                           .add("R_NX", f64_array(column(curves, mk, 3)))
                                           .add("T", f64_array(column(curves, mk, 0)))
                                           .add("C", f64_array(column(curves, mk, 1)))
                                           .text();
        // Columns 0 to 3 are the values to show; the last column's tie flags appear only as the
        // count in the summary's sentence.
        const std::string measures = JsonObject()
                                         .add("trustworthiness", f64_array(column(per_item, rows, 0)))
                                         .add("continuity", f64_array(column(per_item, rows, 1)))
                                         .add("q_nx", f64_array(column(per_item, rows, 2)))
                                         .add("rank_error", f64_array(column(per_item, rows, 3)))
                                         .text();
        const std::string shepard = JsonObject()
                                        .add("bins", std::to_string(shepard_bins))
                                        .add("reference_range", pair(f.x_low, f.x_high))
                                        .add("embedding_range", pair(f.y_low, f.y_high))
                                        .add("histogram", histogram_data(histogram, shepard_bins))
                                        .text();
        // The comma goes before every entry but the first; the brackets are added when the data is
        // put together.
        entries += (e ? "," : "") + JsonObject()
                                        .add("name", json_string(names[e]))
                                        .add("coordinates", coordinates(y, o.embeddings_precomputed))
                                        .add("neighbours", i32_array(as_i32(lists)))
                                        .add("summary", summary)
                                        .add("curves", curve_data)
                                        .add("per_item", measures)
                                        .add("shepard", shepard)
                                        .text();
    }

    // These curves take only n and max_k, so one set serves every embedding.
    std::vector<double> chance(TOVI_QUALITY_CURVES * mk);
    entry.random(n, max_k, chance.data());
    std::vector<std::int32_t> ks(mk);
    for (std::size_t i = 0; i < mk; ++i) ks[i] = static_cast<std::int32_t>(i + 1);
    const std::string random = JsonObject()
                                   .add("K", i32_array(ks))
                                   .add("R_NX", f64_array(column(chance, mk, 3)))
                                   .add("T", f64_array(column(chance, mk, 0)))
                                   .add("C", f64_array(column(chance, mk, 1)))
                                   .text();
    const std::string x_metric = o.reference_precomputed ? "precomputed" : tovi_metric_name(o.metric);
    const std::string y_metric = o.embeddings_precomputed ? "precomputed" : tovi_metric_name(o.embeddings_metric());
    // Records the settings of the run. spearman_max_pairs is null when the option was not given,
    // even though the Shepard call then used the default limit.
    const std::string parameters =
        JsonObject()
            .add("k", std::to_string(k))
            .add("nitem", std::to_string(n))
            .add("metric_reference", json_string(x_metric))
            .add("metric_embedding", json_string(y_metric))
            .add("threads", std::to_string(jobs))
            .add("host", json_string("cli"))
            .add("labels", o.labels ? json_string(*o.labels) : "null")
            .add("align", o.align ? "true" : "false")
            .add("shepard_bins", std::to_string(shepard_bins))
            .add("spearman_max_pairs", o.max_pairs ? std::to_string(*o.max_pairs) : "null")
            .add("seed", std::to_string(seed))
            .text();
    std::vector<std::optional<std::string>> item_names, item_labels;
    for (const std::string &name : reference.names) item_names.emplace_back(name);
    if (classes)
        for (int code : classes->codes)
            item_labels.push_back(code == TOVI_NO_LABEL ? std::nullopt
                                                        : std::optional(classes->classes[static_cast<std::size_t>(code)]));
    // A table without names gives null and not an empty list, so the page can tell the two apart.
    const std::string items = JsonObject()
                                  .add("names", reference.names.empty() ? "null" : json_strings(item_names))
                                  .add("labels", classes ? json_strings(item_labels) : "null")
                                  .text();
    // Every value added here is already JSON: "1" becomes the number 1, while the version goes
    // through json_string to become a string.
    const std::string data = JsonObject()
                                 .add("format", "1")
                                 .add("tovi_version", json_string(TOVI_VERSION))
                                 .add("parameters", parameters)
                                 .add("items", items)
                                 .add("reference_neighbours", i32_array(as_i32(reference_lists)))
                                 .add("random", random)
                                 .add("embeddings", "[" + entries + "]")
                                 .text();
    return fill_template(report_template(), plotting_script, data);
}

}  // namespace tovi_cli
