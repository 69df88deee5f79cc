#include "quality_mode.h"

#include "precomputed.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "error.h"
#include "inputs.h"
#include "report.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

struct QualityRoutines {
    decltype(tovi_quality) *quality = nullptr;
    decltype(tovi_quality_curves) *curves = nullptr;
};

QualityRoutines load_quality(const Module &module) {
    std::string tried;
    const std::string path = find_ext_module(module, tried);
    if (path.empty()) throw Refusal("--quality needs tovi_ext.so beside tovi.so (looked at " + tried + ")");
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Refusal("--quality cannot load " + path + ": " + dlerror());
    QualityRoutines r{reinterpret_cast<decltype(tovi_quality) *>(dlsym(handle, "tovi_quality")),
                      reinterpret_cast<decltype(tovi_quality_curves) *>(dlsym(handle, "tovi_quality_curves"))};
    if (!r.quality || !r.curves) throw Refusal("--quality: " + path + " has no tovi_quality");
    return r;
}

// The per-item sizes as counts: a fraction f gives trunc(n * f), as for
// the score. Each must lie from 1 to n - 2.
std::vector<int> quality_sizes(const std::vector<SizeRequest> &requests, long long n) {
    std::vector<int> ks;
    for (const SizeRequest &r : requests) {
        const double t = r.is_count ? static_cast<double>(r.count) : std::trunc(static_cast<double>(n) * r.fraction);
        if (!(t >= 1 && t <= static_cast<double>(n - 2)))
            throw Refusal(label(r) + " gives " + (r.is_count ? std::to_string(r.count) : shortest(t)) +
                          " neighbours; the quality measures of " + std::to_string(n) + " items take 1 to " +
                          std::to_string(n - 2));
        ks.push_back(static_cast<int>(t));
    }
    if (ks.empty()) ks.push_back(static_cast<int>(std::min<long long>(TOVI_DEFAULT_K, n - 2)));
    return ks;
}

const char *const curve_names[] = {"trustworthiness", "continuity", "q_nx", "r_nx", "lcmc"};
const char *const item_names[] = {"trustworthiness", "continuity", "q_nx", "rank_error"};

struct Measured {
    std::string embedding;
    std::vector<double> curves;    // max_k x 5
    std::vector<double> per_item;  // n x (4 nk)
    double auc;
};

std::string fixed3(double v) {
    if (std::isnan(v)) return "NA";
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

std::string csv_field(const std::string &s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string pad(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

void run_quality(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                 const Module &module, int jobs, const std::optional<std::vector<int>> &items, std::FILE *out,
                 std::FILE *curves) {
    const long long n = reference.rows;
    if (n < 3) throw Refusal("--quality needs at least 3 items, " + o.reference + " has " + std::to_string(n));
    if (n > 2000000)
        throw Refusal("--quality keeps its sums exact for at most 2000000 items, " + o.reference + " has " +
                      std::to_string(n));
    const std::vector<int> ks = quality_sizes(o.sizes, n);
    const int nk = static_cast<int>(ks.size());
    // A subset's sums make no curve: they need only reach its largest size,
    // so that rows with small windows keep the selection route.
    const long long max_k = o.max_k ? *o.max_k : items ? *std::max_element(ks.begin(), ks.end()) : n - 2;
    if (max_k < 1 || max_k > n - 2)
        throw Refusal("--max-k " + std::to_string(max_k) + " is out of range: with " + std::to_string(n) +
                      " items it runs from 1 to " + std::to_string(n - 2));
    const QualityRoutines routines = load_quality(module);
    const std::vector<std::string> labels = embedding_labels(o.embeddings);

    const std::size_t rows = items ? items->size() : static_cast<std::size_t>(n);
    std::vector<Measured> results;
    for (std::size_t e = 0; e < embeddings.size(); ++e) {
        const Table &y = embeddings[e];
        tovi_request q{};
        q.nitem = static_cast<int>(n);
        q.x = side_of(reference, o.reference_precomputed, o.metric);
        q.y = side_of(y, o.embeddings_precomputed, o.embeddings_metric());
        q.complete = reference.has_missing || y.has_missing ? 0 : 1;
        q.threads = jobs;
        if (items) {
            q.items = items->data();
            q.nlisted = static_cast<int>(items->size());
        }
        std::vector<long long> sums(3 * static_cast<std::size_t>(max_k), 0);
        Measured m{labels[e],
                   std::vector<double>(5 * static_cast<std::size_t>(max_k)),
                   std::vector<double>(rows * 4 * static_cast<std::size_t>(nk)), 0.0};
        const int status = routines.quality(&q, static_cast<int>(max_k), ks.data(), nk, sums.data(), m.per_item.data());
        if (status == TOVI_NO_MEMORY) throw std::bad_alloc();
        if (status != TOVI_OK) throw Refusal("tovi_quality refused the request (status " + std::to_string(status) + ")");
        if (!items) m.auc = routines.curves(static_cast<int>(n), static_cast<int>(max_k), sums.data(), m.curves.data());
        results.push_back(std::move(m));
    }

    if (curves) {
        std::FILE *c = curves;
        std::string line = "K";
        for (const Measured &m : results)
            for (const char *name : curve_names) line += "," + csv_field(m.embedding + ":" + name);
        std::fprintf(c, "%s\n", line.c_str());
        for (long long k = 1; k <= max_k; ++k) {
            line = std::to_string(k);
            for (const Measured &m : results)
                for (int c5 = 0; c5 < 5; ++c5) line += "," + format_score(m.curves[static_cast<std::size_t>((k - 1) + c5 * max_k)]);
            std::fprintf(c, "%s\n", line.c_str());
        }
    }

    if (o.summary) {
        std::fprintf(out,
                     "%lld items; T: trustworthiness, C: continuity (1: no false or lost neighbours), "
                     "R_NX: neighbours kept beyond chance (0: random, 1: all)\n\n",
                     n);
        std::string top = "      ", sub = "size  ";
        for (const Measured &m : results) {
            top += "  " + pad(m.embedding, 24);
            sub += "  " + pad("T", 8) + pad("C", 8) + pad("R_NX", 8);
            if (m.embedding.size() > 24) sub = pad(sub, sub.size() + m.embedding.size() - 24);
        }
        std::fprintf(out, "%s\n%s\n", top.c_str(), sub.c_str());
        for (int q = 0; q < nk; ++q) {
            const long long k = ks[static_cast<std::size_t>(q)];
            std::string row = "k=" + std::to_string(k);
            row += std::string(6 - std::min<std::size_t>(6, row.size()), ' ');
            for (const Measured &m : results) {
                std::string cells;
                if (k <= max_k) {
                    for (int c5 : {0, 1, 3}) cells += pad(fixed3(m.curves[static_cast<std::size_t>((k - 1) + c5 * max_k)]), 8);
                } else {
                    cells = pad("(past --max-k)", 24);
                }
                row += "  " + pad(cells, std::max<std::size_t>(24, m.embedding.size()));
            }
            std::fprintf(out, "%s\n", row.c_str());
        }
        std::string row = "AUC   ";
        for (const Measured &m : results)
            row += "  " + pad(std::isnan(m.auc) ? "NA (--max-k)" : fixed3(m.auc), std::max<std::size_t>(24, m.embedding.size()));
        std::fprintf(out, "%s\n", row.c_str());
        return;
    }
    std::string line = reference.names_label.empty() ? std::string("item") : csv_field(reference.names_label);
    for (const Measured &m : results)
        for (const char *name : item_names)
            for (int k : ks) line += "," + csv_field(m.embedding + ":" + name + ":k=" + std::to_string(k));
    std::fprintf(out, "%s\n", line.c_str());
    for (std::size_t j = 0; j < rows; ++j) {
        const std::size_t item = items ? static_cast<std::size_t>((*items)[j]) : j;
        line = reference.names.empty() ? std::to_string(item + 1) : csv_field(reference.names[item]);
        for (const Measured &m : results)
            for (int c = 0; c < 4 * nk; ++c) line += "," + format_score(m.per_item[j + static_cast<std::size_t>(c) * rows]);
        std::fprintf(out, "%s\n", line.c_str());
    }
}

}  // namespace tovi_cli
