/*
 * Measures how well embeddings keep the reference's neighbourhoods and writes the result as a
 * summary, a table per item and, on request, a CSV of curves. Sizes and requests are checked
 * first, then routines loaded from the extension module fill sums and per-item values, and the
 * sums become curves and scalar figures before anything is written. A sample's curves take another
 * path: the module estimates them directly, with standard errors. The arrays are column-major
 * throughout, so the buffer sizes, the module's calls and the printing loops must agree on the
 * same layout.
 */
#include "quality_mode.h"

#include "precomputed.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <cmath>

#include "class_labels.h"
#include "error.h"
#include "ext_scoring.h"
#include "inputs.h"
#include "report.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

// The module's entry points, looked up at run time. load_quality refuses a module without the
// first three; each of the others may stay null, so it has to be tested before use.
struct QualityRoutines {
    decltype(tovi_quality) *quality = nullptr;
    decltype(tovi_quality_curves) *curves = nullptr;
    decltype(tovi_quality_scalars) *scalars = nullptr;
    // For --labels: the same call with the neighbourhood hit, and its curves.
    decltype(tovi_quality_labelled) *labelled = nullptr;
    decltype(tovi_hit_curves) *hit_curves = nullptr;
    // Several embeddings against the reference in one pass, where the
    // module has it.
    decltype(tovi_quality_embeddings) *embeddings = nullptr;
    // For --sample with the curves: the estimates and their standard errors.
    decltype(tovi_quality_sample) *sample = nullptr;
};

// Finds and loads the extension module and looks up its entries. The handle is deliberately not
// closed on success, since the returned pointers lead into the loaded module.
QualityRoutines load_quality(const Module &module) {
    std::string tried;
    const std::string path = find_ext_module(module, tried);
    if (path.empty()) throw Refusal("--quality needs tovi_ext.so beside tovi.so (looked at " + tried + ")");
    // RTLD_NOW resolves the module's symbols here, so an unresolved function becomes a Refusal at
    // once and not a failure in the middle of a measurement. RTLD_LOCAL keeps its names out of the
    // lookup for libraries loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Refusal("--quality cannot load " + path + ": " + dlerror());
    // These initializers are positional: they fill the first three fields of QualityRoutines, so
    // the order there matters.
    QualityRoutines r{reinterpret_cast<decltype(tovi_quality) *>(dlsym(handle, "tovi_quality")),
                      reinterpret_cast<decltype(tovi_quality_curves) *>(dlsym(handle, "tovi_quality_curves")),
                      reinterpret_cast<decltype(tovi_quality_scalars) *>(dlsym(handle, "tovi_quality_scalars"))};
    if (!r.quality || !r.curves || !r.scalars) throw Refusal("--quality: " + path + " has no tovi_quality");
    r.labelled = reinterpret_cast<decltype(tovi_quality_labelled) *>(dlsym(handle, "tovi_quality_labelled"));
    r.hit_curves = reinterpret_cast<decltype(tovi_hit_curves) *>(dlsym(handle, "tovi_hit_curves"));
    r.embeddings = reinterpret_cast<decltype(tovi_quality_embeddings) *>(dlsym(handle, "tovi_quality_embeddings"));
    r.sample = reinterpret_cast<decltype(tovi_quality_sample) *>(dlsym(handle, "tovi_quality_sample"));
    return r;
}

// The per-item sizes as counts: a fraction f gives trunc(n * f), as for
// the score; the core's size check for the quality measures (1 .. n - 2,
// each once), with max_k when it is given.
std::vector<int> quality_sizes(const std::vector<SizeRequest> &requests, long long n,
                               const std::optional<long long> &max_k) {
    std::vector<long long> neighbours;
    for (const SizeRequest &r : requests) neighbours.push_back(neighbours_of(r, n));
    // With no size asked for, the default is capped at the largest the quality measures allow, so
    // that a small file still gets a valid size.
    if (neighbours.empty()) neighbours.push_back(std::min<long long>(TOVI_DEFAULT_K, tovi_largest_k(n, TOVI_FOR_QUALITY)));
    // In the check, a max_k of 0 means that none was given. An explicit --max-k 0 is therefore
    // passed as -1, and the clamp keeps a huge value within int while leaving it above the limit:
    // with 100 items, 5000000000 becomes 100, still more than 98.
    const tovi_check check{TOVI_FOR_QUALITY, neighbours.data(), static_cast<int>(neighbours.size()), TOVI_NEAR,
                           max_k ? static_cast<int>(std::clamp<long long>(*max_k, -1, n)) - (*max_k == 0) : 0};
    tovi_finding found{};
    if (tovi_check_sizes(n, &check, &found) != TOVI_OK) {
        const std::string items = std::to_string(n) + " items";
        // The finding's index may be negative when the fault belongs to no single size; it is
        // raised to 0 before it becomes unsigned.
        const std::size_t at = static_cast<std::size_t>(std::max(found.at, 0LL));
        switch (found.fault) {
            case TOVI_FAULT_SIZE_NONE:
            case TOVI_FAULT_SIZE_TOO_LARGE:
                throw Refusal(label(requests[at]) + " gives " + std::to_string(neighbours[at]) +
                              " neighbours; the quality measures of " + items + " take 1 to " +
                              std::to_string(tovi_largest_k(n, TOVI_FOR_QUALITY)));
            case TOVI_FAULT_SIZE_REPEATED:
                // found.other is the earlier request that gives the same count. Two different
                // requests can meet this way: with 50 items, a fraction of 0.1 and a count of 5
                // both take 5 neighbours.
                throw Refusal("sizes " + label(requests[static_cast<std::size_t>(found.other)]) + " and " +
                              label(requests[at]) + " both take " + std::to_string(neighbours[at]) +
                              " neighbours of " + items + ": give each size once");
            case TOVI_FAULT_MAX_K:
                throw Refusal("--max-k " + std::to_string(*max_k) + " is out of range: with " + items +
                              " it runs from 1 to " + std::to_string(tovi_largest_k(n, TOVI_FOR_QUALITY)));
            default: throw Refusal(found.message);
        }
    }
    return {neighbours.begin(), neighbours.end()};
}

// The columns of the curves and of the per-item measures, in the module's order.
const char *const curve_names[TOVI_QUALITY_CURVES] = {"trustworthiness", "continuity", "q_nx", "r_nx",
                                                       "lcmc", "mrre_false", "mrre_lost"};
const char *const item_names[TOVI_QUALITY_PER_ITEM] = {"trustworthiness", "continuity", "q_nx", "rank_error",
                                                       "tied"};
// The figures of the whole curves (tovi_quality_scalars) after the AUC, as
// --summary labels them.
const char *const scalar_labels[TOVI_QUALITY_SCALARS] = {"AUC", "mean R_NX", "K_max", "Q_local", "Q_global"};
// With --labels: the neighbourhood hit in the embedding and in the reference.
const char *const hit_names[TOVI_HIT_CURVES] = {"neighbourhood_hit", "neighbourhood_hit_reference"};

// One embedding's results. The vectors are sized before the module is called, as it writes through
// their data pointers; those for labels and standard errors stay empty when not asked for, and the
// CSV and per-item loops rely on that to print no columns for them.
struct Measured {
    std::string embedding;
    std::vector<double> curves;    // max_k x TOVI_QUALITY_CURVES
    std::vector<double> per_item;  // n x (TOVI_QUALITY_PER_ITEM nk)
    double auc;
    std::vector<double> scalars;   // TOVI_QUALITY_SCALARS, NaN past --max-k
    std::vector<double> hit_curves, hit_per_item;  // with --labels: max_k x 2, n x (2 nk)
    std::vector<double> curves_se, scalars_se;     // with curves from --sample: their standard errors
};

// Three decimals for the summary's tables, with NaN, the mark of a figure that could not be
// computed, shown as NA.
std::string fixed3(double v) {
    if (std::isnan(v)) return "NA";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// Right-aligns text in a column. Longer text is returned whole, not cut, so callers widen the
// column to fit a long embedding name.
std::string pad(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

// The item count comes from the reference alone, so every embedding must already have as many
// rows, in the same order. Entries of items are row numbers from 0, and embeddings must follow the
// order of o.embeddings, from which their labels are taken.
void run_quality(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                 const Module &module, int jobs, const std::optional<std::vector<int>> &items, bool progress,
                 std::FILE *out, std::FILE *curves, const ClassLabels *classes) {
    const long long n = reference.rows;
    if (n < tovi_min_items(TOVI_FOR_QUALITY))
        throw Refusal("--quality needs at least " + std::to_string(tovi_min_items(TOVI_FOR_QUALITY)) + " items, " +
                      o.reference + " has " + std::to_string(n));
    if (n > tovi_quality_max_items())
        throw Refusal("--quality keeps its sums exact for at most " + std::to_string(tovi_quality_max_items()) +
                      " items, " + o.reference + " has " + std::to_string(n));
    const std::vector<int> ks = quality_sizes(o.sizes, n, o.max_k);
    const int nk = static_cast<int>(ks.size());
    // A subset's sums make no curve: they need only reach its largest size,
    // so that rows with small windows keep the selection route.
    // --sample with the curves: each estimated from the sampled items.
    const bool estimated = items && o.items.sample && (o.curves || o.max_k || o.summary);
    if (estimated) {
        tovi_finding found{};
        if (tovi_check_sample(n, *o.items.sample, TOVI_FOR_QUALITY, &found) != TOVI_OK)
            throw Refusal("--sample: " + std::string(found.message));
    }
    // The longest neighbourhood that is summed. With 1000 items and sizes 10 and 30, a plain
    // subset stops at 30, while a full run or an estimate goes to 998; --max-k overrides either.
    const long long max_k =
        o.max_k ? *o.max_k : items && !estimated ? *std::max_element(ks.begin(), ks.end()) : n - 2;
    const QualityRoutines routines = load_quality(module);
    if (estimated && !routines.sample) throw Refusal("--sample with the curves needs a tovi_ext.so with tovi_quality_sample");
    const std::vector<std::string> labels = embedding_labels(o.embeddings);
    if (classes && (!routines.labelled || !routines.hit_curves))
        throw Refusal("--labels needs a tovi_ext.so with tovi_quality_labelled");

    const std::size_t rows = items ? items->size() : static_cast<std::size_t>(n);
    // One cell for each sum at each k from 1 to max_k. The counts are widened to size_t before
    // multiplying, so that large files do not overflow an int.
    const std::size_t sum_cells = TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k);
    // One column of rows cells for each pair of measure and size, the sizes running fastest:
    // measure c at size number s is column c * nk + s.
    const std::size_t item_cells = rows * TOVI_QUALITY_PER_ITEM * static_cast<std::size_t>(nk);
    // Every embedding's request checked before any is measured.
    std::vector<Measured> results;
    std::vector<tovi_request> requests;
    std::vector<std::vector<long long>> all_sums, all_hits;
    for (std::size_t e = 0; e < embeddings.size(); ++e) {
        const Table &y = embeddings[e];
        tovi_request q{};
        q.nitem = static_cast<int>(n);
        // The sides point into the tables and, below, the request into items and not copies of
        // them, so these must stay alive and unmoved until the measuring is done.
        q.x = side_of(reference, o.reference_precomputed, o.metric);
        q.y = side_of(y, o.embeddings_precomputed, o.embeddings_metric());
        // Set only when neither side has a missing value. It also decides below which embeddings
        // may share a pass.
        q.complete = reference.has_missing || y.has_missing ? 0 : 1;
        q.threads = jobs;
        if (items) {
            q.items = items->data();
            q.nlisted = static_cast<int>(items->size());
        }
        // The check takes its sizes as long long while the module's calls take int, hence this
        // second copy of ks.
        const std::vector<long long> neighbours(ks.begin(), ks.end());
        const tovi_check check{TOVI_FOR_QUALITY, neighbours.data(), nk, TOVI_NEAR, static_cast<int>(max_k)};
        tovi_finding found{};
        if (tovi_check_request(&q, &check, &found) != TOVI_OK) throw Refusal(found.message);
        requests.push_back(q);
        all_sums.emplace_back(sum_cells, 0);
        all_hits.emplace_back(TOVI_HIT_CURVES * static_cast<std::size_t>(max_k), 0);
        Measured m{labels[e],
                   std::vector<double>(TOVI_QUALITY_CURVES * static_cast<std::size_t>(max_k)),
                   std::vector<double>(item_cells), 0.0, {}, {}, {}, {}, {}};
        if (classes) {
            m.hit_curves.resize(all_hits.back().size());
            m.hit_per_item.resize(rows * TOVI_HIT_CURVES * static_cast<std::size_t>(nk));
        }
        // The sampling routine writes the scalars and the standard errors itself, so they need
        // their full size before the call, unlike the scalars of a full run, which are sized after
        // measuring.
        if (estimated) {
            m.curves_se.resize(m.curves.size());
            m.scalars_se.resize(TOVI_QUALITY_SCALARS);
            m.scalars.assign(TOVI_QUALITY_SCALARS, std::nan(""));
        }
        results.push_back(std::move(m));
    }
    // Running out of memory is passed on as bad_alloc, to be told apart from a Refusal, which
    // means that the request itself was not accepted.
    auto check_status = [](int status) {
        if (status == TOVI_NO_MEMORY) throw std::bad_alloc();
        if (status != TOVI_OK) throw Refusal("tovi_quality refused the request (status " + std::to_string(status) + ")");
    };
    // Hands the module pointers into all_hits and results. It may be called only after the loop
    // above has filled both, since a vector that grows or is resized could leave the pointers
    // dangling.
    auto hit_request = [&](std::size_t e) {
        return tovi_class_labels{classes ? classes->codes.data() : nullptr, all_hits[e].data(),
                                 results[e].hit_per_item.data()};
    };
    // The embeddings that share the missing-value mode go through one pass,
    // their reference side made once for all (a call each for the estimates
    // of a sample, or without the module's entry for several).
    const bool one_pass = routines.embeddings && !estimated;
    // Marks embeddings already placed in a group, so that each is measured once. If three have
    // complete values of 1, 0 and 1, the groups are the first with the third, then the second
    // alone.
    std::vector<bool> measured(embeddings.size(), false);
    for (std::size_t e0 = 0; e0 < embeddings.size(); ++e0) {
        if (measured[e0]) continue;
        std::vector<std::size_t> group;
        // Without the shared pass the last condition admits only e0, so each group is a single
        // embedding and takes the branch below.
        for (std::size_t e = e0; e < embeddings.size(); ++e)
            if (!measured[e] && requests[e].complete == requests[e0].complete && (one_pass || e == e0)) {
                group.push_back(e);
                measured[e] = true;
            }
        // The group's first request stands for all of it: reference, items, threads and
        // missing-value mode are the same, and the embeddings' own sides are passed separately.
        tovi_request &q = requests[e0];
        if (!one_pass) {
            Measured &m = results[e0];
            std::vector<long long> &sums = all_sums[e0];
            const tovi_class_labels labelled = hit_request(e0);
            check_status(run_with_progress(q, static_cast<long long>(rows), progress, [&] {
                if (estimated)
                    return routines.sample(&q, static_cast<int>(max_k), ks.data(), nk, sums.data(), m.per_item.data(),
                                           m.curves.data(), m.curves_se.data(), m.scalars.data(), m.scalars_se.data());
                if (classes)
                    return routines.labelled(&q, static_cast<int>(max_k), ks.data(), nk, sums.data(),
                                             m.per_item.data(), &labelled);
                return routines.quality(&q, static_cast<int>(max_k), ks.data(), nk, sums.data(), m.per_item.data());
            }));
            continue;
        }
        std::vector<tovi_representation> sides;
        std::vector<tovi_class_labels> labelled;
        for (std::size_t e : group) {
            sides.push_back(requests[e].y);
            labelled.push_back(hit_request(e));
        }
        // The shared pass writes one block per embedding, in the order of sides. Block g belongs
        // to embedding group[g], not to embedding g, which is why the copies below go through
        // group.
        std::vector<long long> sums(sum_cells * group.size(), 0);
        std::vector<double> per_item(item_cells * group.size());
        check_status(run_with_progress(q, static_cast<long long>(rows), progress, [&] {
            return routines.embeddings(&q, sides.data(), static_cast<int>(sides.size()), static_cast<int>(max_k),
                                       ks.data(), nk, sums.data(), per_item.data(), classes ? labelled.data() : nullptr);
        }));
        for (std::size_t g = 0; g < group.size(); ++g) {
            std::copy_n(sums.begin() + static_cast<std::ptrdiff_t>(g * sum_cells), sum_cells, all_sums[group[g]].begin());
            std::copy_n(per_item.begin() + static_cast<std::ptrdiff_t>(g * item_cells), item_cells,
                        results[group[g]].per_item.begin());
        }
    }
    for (std::size_t e = 0; e < embeddings.size(); ++e) {
        Measured &m = results[e];
        const std::vector<long long> &sums = all_sums[e], &hits = all_hits[e];
        // An estimate already has its scalars, the AUC first. Otherwise they start as NaN, so that
        // a figure never computed prints as NA and not as zero.
        if (estimated) m.auc = m.scalars[0];
        else m.scalars.assign(TOVI_QUALITY_SCALARS, std::nan(""));
        // Only sums over all the items make exact curves. A subset skips this step, and an
        // estimate, which always has items, keeps the curves the sampling routine wrote.
        if (!items) {
            m.auc = routines.curves(static_cast<int>(n), static_cast<int>(max_k), sums.data(), m.curves.data());
            routines.scalars(static_cast<int>(n), static_cast<int>(max_k), sums.data(), m.scalars.data());
            // The hit curves are given the number of labelled items where the other curves are
            // given n.
            if (classes)
                routines.hit_curves(classes->labelled, static_cast<int>(max_k), hits.data(), m.hit_curves.data());
        }
        // Ties at a size's edge: which items are inside was decided by the
        // order of the rows.
        for (int qk = 0; qk < nk && !o.quiet; ++qk) {
            long long tied = 0;
            for (std::size_t j = 0; j < rows; ++j)
                tied += m.per_item[j + static_cast<std::size_t>((TOVI_QUALITY_PER_ITEM - 1) * nk + qk) * rows] != 0.0;
            if (tied > 0)
                std::fprintf(stderr, "tovi: warning: %s: %lld item%s tied neighbours at k = %d: %s values depend on "
                             "the order of the rows\n", labels[e].c_str(), tied, tied == 1 ? " has" : "s have",
                             ks[static_cast<std::size_t>(qk)], tied == 1 ? "its" : "their");
        }
    }

    // The header puts every embedding's curves first, then the neighbourhood hits, then the
    // standard errors. The rows below must keep this order of three separate passes, or values
    // would land under the wrong names.
    if (curves) {
        std::FILE *c = curves;
        std::string line = "K";
        for (const Measured &m : results)
            for (const char *name : curve_names) line += "," + csv_field(m.embedding + ":" + name);
        // The vector's length divided by max_k gives its number of curves, which is 0 without
        // labels.
        for (const Measured &m : results)
            for (std::size_t c2 = 0; c2 < m.hit_curves.size() / static_cast<std::size_t>(max_k); ++c2)
                line += "," + csv_field(m.embedding + ":" + hit_names[c2]);
        for (const Measured &m : results)
            if (!m.curves_se.empty())
                for (const char *name : curve_names) line += "," + csv_field(m.embedding + ":" + name + "_se");
        std::fprintf(c, "%s\n", line.c_str());
        for (long long k = 1; k <= max_k; ++k) {
            line = std::to_string(k);
            // Each curve is a run of max_k values. With max_k = 100, r_nx (curve 3) at k = 3 is at
            // 2 + 3 * 100 = 302.
            for (const Measured &m : results)
                for (int c5 = 0; c5 < TOVI_QUALITY_CURVES; ++c5) line += "," + format_score(m.curves[static_cast<std::size_t>((k - 1) + c5 * max_k)]);
            // Starting at k - 1 and stepping by max_k visits the same k in each curve; an empty
            // vector ends the loop at once.
            for (const Measured &m : results)
                for (std::size_t at = static_cast<std::size_t>(k - 1); at < m.hit_curves.size();
                     at += static_cast<std::size_t>(max_k))
                    line += "," + format_score(m.hit_curves[at]);
            for (const Measured &m : results)
                for (std::size_t at = static_cast<std::size_t>(k - 1); at < m.curves_se.size();
                     at += static_cast<std::size_t>(max_k))
                    line += "," + format_score(m.curves_se[at]);
            std::fprintf(c, "%s\n", line.c_str());
        }
    }

    if (o.summary) {
        std::fprintf(out,
                     "%lld items; T: trustworthiness, C: continuity (1: no false or lost neighbours), "
                     "R_NX: neighbours kept beyond chance (0: random, 1: all)\n%s\n",
                     n, estimated ? ("estimated from a sample of " + std::to_string(rows) + " items (--seed " +
                                     std::to_string(o.items.seed) + "), standard errors below\n").c_str()
                                  : "");
        // A first column wide enough for the figures' names.
        auto left = [](std::string label) { return label + std::string(10 - std::min<std::size_t>(10, label.size()), ' '); };
        std::string top(10, ' '), sub = left("size");
        for (const Measured &m : results) {
            top += "  " + pad(m.embedding, 24);
            sub += "  " + pad("T", 8) + pad("C", 8) + pad("R_NX", 8);
            if (m.embedding.size() > 24) sub = pad(sub, sub.size() + m.embedding.size() - 24);
        }
        std::fprintf(out, "%s\n%s\n", top.c_str(), sub.c_str());
        for (int q = 0; q < nk; ++q) {
            const long long k = ks[static_cast<std::size_t>(q)];
            std::string row = "k=" + std::to_string(k);
            row = left(row);
            for (const Measured &m : results) {
                std::string cells;
                // A size may exceed --max-k, and its curves then have no such row. Without this
                // test the index would run into the next curve's values, or past the end for the
                // last one.
                if (k <= max_k) {
                    // Curves 0, 1 and 3 of curve_names: trustworthiness, continuity and r_nx.
                    // Three cells of 8 make up the 24 characters that the headings allow.
                    for (int c5 : {0, 1, 3}) cells += pad(fixed3(m.curves[static_cast<std::size_t>((k - 1) + c5 * max_k)]), 8);
                } else {
                    cells = pad("(past --max-k)", 24);
                }
                row += "  " + pad(cells, std::max<std::size_t>(24, m.embedding.size()));
            }
            std::fprintf(out, "%s\n", row.c_str());
        }
        for (int s = 0; s < TOVI_QUALITY_SCALARS; ++s) {
            std::string row = left(scalar_labels[s]);
            for (const Measured &m : results) {
                const double v = m.scalars[static_cast<std::size_t>(s)];
                // NaN has to be caught first, since converting it to an integer is undefined.
                // Figure 2 is K_max, a neighbourhood size, and so is printed without decimals.
                const std::string cell = std::isnan(v) ? "NA (--max-k)"
                                         : s == 2    ? std::to_string(static_cast<long long>(v))
                                                     : fixed3(v);
                row += "  " + pad(cell, std::max<std::size_t>(24, m.embedding.size()));
            }
            std::fprintf(out, "%s\n", row.c_str());
        }
        if (estimated) {
            // The same table of the standard errors (K_max's to a tenth).
            std::fprintf(out, "\nstandard errors\n");
            for (int q = 0; q < nk; ++q) {
                const long long k = ks[static_cast<std::size_t>(q)];
                std::string row = left("k=" + std::to_string(k));
                for (const Measured &m : results) {
                    std::string cells;
                    // The standard errors have the same layout as the curves, and so need the same
                    // guard for sizes past max_k.
                    if (k <= max_k) {
                        for (int c5 : {0, 1, 3})
                            cells += pad(fixed3(m.curves_se[static_cast<std::size_t>((k - 1) + c5 * max_k)]), 8);
                    } else {
                        cells = pad("(past --max-k)", 24);
                    }
                    row += "  " + pad(cells, std::max<std::size_t>(24, m.embedding.size()));
                }
                std::fprintf(out, "%s\n", row.c_str());
            }
            for (int f = 0; f < TOVI_QUALITY_SCALARS; ++f) {
                std::string row = left(scalar_labels[f]);
                for (const Measured &m : results) {
                    const double v = m.scalars_se[static_cast<std::size_t>(f)];
                    char tenth[32];
                    std::snprintf(tenth, sizeof tenth, "%.1f", v);
                    const std::string cell = std::isnan(v) ? "NA (--max-k)" : f == 2 ? tenth : fixed3(v);
                    row += "  " + pad(cell, std::max<std::size_t>(24, m.embedding.size()));
                }
                std::fprintf(out, "%s\n", row.c_str());
            }
        }
        if (classes) {
            // The neighbourhood hit at each k, in the embedding and (the
            // ceiling) in the reference.
            std::fprintf(out, "\nneighbourhood hit (%lld of %lld items labelled): embedding / reference\n",
                         classes->labelled, n);
            for (int q = 0; q < nk; ++q) {
                const long long k = ks[static_cast<std::size_t>(q)];
                std::string line = "k=" + std::to_string(k);
                line += std::string(6 - std::min<std::size_t>(6, line.size()), ' ');
                for (const Measured &m : results) {
                    std::string cells = "(past --max-k)";
                    // The first max_k values are the embedding's hits and the next max_k the
                    // reference's: with max_k = 100, k = 5 reads cells 4 and 104.
                    if (k <= max_k)
                        cells = fixed3(m.hit_curves[static_cast<std::size_t>(k - 1)]) + " / " +
                                fixed3(m.hit_curves[static_cast<std::size_t>((k - 1) + max_k)]);
                    line += "  " + pad(cells, std::max<std::size_t>(24, m.embedding.size()));
                }
                std::fprintf(out, "%s\n", line.c_str());
            }
        }
        // The summary takes the place of the per-item table on out; the CSV of curves, if asked
        // for, has already been written.
        return;
    }
    std::string line = reference.names_label.empty() ? std::string("item") : csv_field(reference.names_label);
    // The names run by embedding, then measure, then size, which is the column order of per_item,
    // so the rows can print its columns straight through.
    for (const Measured &m : results)
        for (const char *name : item_names)
            for (int k : ks) line += "," + csv_field(m.embedding + ":" + name + ":k=" + std::to_string(k));
    if (classes)
        for (const Measured &m : results)
            for (const char *name : hit_names)
                for (int k : ks) line += "," + csv_field(m.embedding + ":" + name + ":k=" + std::to_string(k));
    std::fprintf(out, "%s\n", line.c_str());
    for (std::size_t j = 0; j < rows; ++j) {
        // j is the row in the results and item the row in the file. For items 4 and 9, the second
        // line (j = 1) reads result row 1 but prints names[9], or 10 when the file has no names.
        const std::size_t item = items ? static_cast<std::size_t>((*items)[j]) : j;
        line = reference.names.empty() ? std::to_string(item + 1) : csv_field(reference.names[item]);
        for (const Measured &m : results)
            for (int c = 0; c < TOVI_QUALITY_PER_ITEM * nk; ++c) line += "," + format_score(m.per_item[j + static_cast<std::size_t>(c) * rows]);
        // Stepping by rows from j visits the item's hits in header order, first the embedding's at
        // each size, then the reference's. They follow every embedding's other measures, as in the
        // header.
        for (const Measured &m : results)
            for (std::size_t at = j; at < m.hit_per_item.size(); at += rows) line += "," + format_score(m.hit_per_item[at]);
        std::fprintf(out, "%s\n", line.c_str());
    }
}

}  // namespace tovi_cli
