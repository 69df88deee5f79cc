// libFuzzer target for the extension module's entries: arbitrary bytes
// become one small request (two representations in any layout and metric,
// missing values or not, an item list, a thread count), which tovi_score and
// tovi_quality serve and the plain references of tests/reference recompute;
// the same request split in two then goes through the entries' internal
// drivers (entry/requests.h) on other routes and instruction sets. It
// aborts on a cell whose bits differ from the reference's (every NaN
// matches every NaN), a status other than the one the request calls for, any
// write on TOVI_INVALID, a cancelled call that looks like a result, a split
// of the items, a thread count or a route that changes a bit, quality sums
// of disjoint lists that do not add up to the whole, or a sanitizer report.
//
// Input layout (tests/fuzz/make_seeds.py writes seeds in it):
//   8 bytes   nitem, complete, nbhd, nfrac, threads, item list mode, split,
//             the split calls' routes (decoded in read_request)
//   3 bytes   per side (x, then y): layout, dim, metric
//   2 bytes   max_k, nk
//   then      nk sizes, nfrac fractions (fuzz_input.h), the item list's
//             length and its items, then x's values and y's values
//             (fuzz_input.h), as many as the layout holds
// Bytes past the end read as 0, so every input is a whole request.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <vector>

#include "entry/requests.h"
#include "fuzz/fuzz_input.h"
#include "reference/literal_qtovi.h"
#include "reference/quality_reference.h"
#include "reference/representation_reference.h"
#include "tovi_ext.h"

namespace {

using fuzz::Reader;
using fuzz::same_bits;
using fuzz::same_doubles;

// Every metric the module takes: a new one is one more entry here.
constexpr int metrics[] = {
    TOVI_SQEUCLIDEAN, TOVI_CORRELATION, TOVI_INNER, TOVI_EUCLIDEAN, TOVI_COSINE, TOVI_MANHATTAN, TOVI_CHEBYSHEV,
};
constexpr int metric_count = static_cast<int>(std::size(metrics));
constexpr int past_last_metric = *std::max_element(std::begin(metrics), std::end(metrics)) + 1;

// The routes the split calls take, the whole call taking the entries' own:
// every one must give the same bits. Blocks of a lane block or two put many
// block edges in these short rows; a set the processor lacks falls back to
// the baseline.
const tovi::Routes route_choices[] = {
    {},
    {tovi::Isa::baseline, tovi::RankRoute::classes_always},
    {tovi::Isa::automatic, tovi::RankRoute::quicksort_only},
    {tovi::Isa::automatic, tovi::RankRoute::automatic, tovi::WindowRoute::always},
    {tovi::Isa::baseline, tovi::RankRoute::automatic, tovi::WindowRoute::always, 8},
    {tovi::Isa::avx2, tovi::RankRoute::classes_always, tovi::WindowRoute::always, 16},
    {tovi::Isa::automatic, tovi::RankRoute::automatic, tovi::WindowRoute::always, 8},
    {tovi::Isa::automatic, tovi::RankRoute::automatic, tovi::WindowRoute::never},
};

bool known_metric(int m) { return std::find(std::begin(metrics), std::end(metrics), m) != std::end(metrics); }

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void expect(bool ok, const char *what) {
    if (!ok) fail(what);
}

// A cell value no entry computes, to see what was written.
constexpr double untouched = -12345.678;
constexpr long long untouched_sum = 0x5eed5eedLL;

struct Request {
    int nitem = 0, complete = 1, nbhd = 1, nfrac = 0, threads = 1, split_threads = 1;
    tovi::Routes routes;  // of the split calls
    reference::Side x, y;
    int max_k = 1;
    std::vector<int> k;  // the quality's per-item sizes; nk = its size, or -1
    bool nk_negative = false;
    std::vector<double> frac;
    bool listed = false;     // items given, or NULL
    std::vector<int> items;  // as given: may repeat or leave the range
    int split = 0;           // where the list is cut in two for the split calls
};

// Layouts as the request codes them, coordinates twice as often; the top
// selectors give codes no layout has.
void read_side_head(Reader &in, reference::Side &s) {
    static constexpr int layouts[] = {TOVI_COORDINATES, TOVI_COORDINATES, TOVI_SQUARE, TOVI_SQUARE_BY_ROWS,
                                      TOVI_CONDENSED};
    static constexpr int unknown_metrics[] = {0, -1, past_last_metric, 1000};
    const int b = in.byte();
    s.layout = b < 0xF8 ? layouts[b % 5] : (b & 1 ? 4 : -1);
    const int d = in.byte();
    s.dim = d == 0xFF ? -1 : d % 7;
    const int m = in.byte();
    s.metric = m < 0xF0 ? metrics[m % metric_count] : unknown_metrics[m % 4];
}

std::size_t value_count(const reference::Side &s, int n) {
    if (n <= 0) return 0;
    const std::size_t un = static_cast<std::size_t>(n);
    switch (s.layout) {
        case TOVI_COORDINATES: return s.dim > 0 ? un * static_cast<std::size_t>(s.dim) : 0;
        case TOVI_SQUARE:
        case TOVI_SQUARE_BY_ROWS: return un * un;
        case TOVI_CONDENSED: return un * (un - 1) / 2;
        default: return 0;
    }
}

// A size for the quality measures: mostly 1 .. n - 2, at the top one just
// outside.
int read_size(Reader &in, int n) {
    const int b = in.byte();
    if (b < 0xF0) return 1 + b % std::max(1, n - 2);
    return b & 1 ? 0 : n - 1;
}

Request read_request(Reader &in) {
    Request q;
    // Mostly up to 41 items: sizes below and above a pass of eight and the
    // sort's insertion threshold, and the sizes that refuse (0 or less; the
    // quality's fewer than 3). The top selectors give 64 .. 71 items, where
    // the quality's smallest window (two places) is small enough for the
    // selection route; the score's takes it from 32 items on.
    const int size_selector = in.byte();
    q.nitem = size_selector < 0xF0 ? size_selector % 44 - 2 : 64 + (size_selector & 7);
    q.complete = fuzz::pick(in, {0, 1, 0, 1, 2, -1});
    q.nbhd = fuzz::pick(in, {1, 2, 3, 1, 2, 3, 0, 4});
    q.nfrac = in.byte() % 6 - 1;
    const int t = in.byte();
    q.threads = (t & 15) == 15 ? 0 : (t & 15) % 4 + 1;
    q.split_threads = (t >> 4) % 4 + 1;
    const int mode = in.byte() % 5;
    const int split = in.byte();
    q.routes = route_choices[in.byte() % std::size(route_choices)];
    read_side_head(in, q.x);
    read_side_head(in, q.y);
    const int n = q.nitem;
    const int mk = in.byte();
    q.max_k = mk < 0xF0 ? 1 + mk % std::max(1, n - 2) : (mk & 1 ? 0 : n - 1);
    const int nk = in.byte();
    q.nk_negative = nk == 0xFF;
    q.k.resize(q.nk_negative ? 0 : nk % 4);
    for (int &v : q.k) v = read_size(in, n);
    q.frac.resize(q.nfrac > 0 ? q.nfrac : 0);
    for (double &f : q.frac) f = fuzz::fraction(in);

    // 0: no list; 1, 2: distinct items in an order the bytes shuffle;
    // 3: items as the bytes give them, repeats and -1 and n included;
    // 4: an empty list.
    q.listed = mode != 0;
    if (mode == 1 || mode == 2) {
        std::vector<int> all(static_cast<std::size_t>(std::max(n, 0)));
        std::iota(all.begin(), all.end(), 0);
        const int len = std::min(static_cast<int>(in.byte()) % (std::max(n, 0) + 2), std::max(n, 0));
        for (int i = 0; i < len; ++i) std::swap(all[i], all[i + in.byte() % (n - i)]);
        q.items.assign(all.begin(), all.begin() + len);
    } else if (mode == 3) {
        q.items.resize(in.byte() % (std::max(n, 0) + 2));
        for (int &v : q.items) v = static_cast<int>(in.byte() % (std::max(n, 0) + 2)) - 1;
    }
    const int nrow = q.listed ? static_cast<int>(q.items.size()) : std::max(n, 0);
    q.split = split % (nrow + 1);

    for (reference::Side *s : {&q.x, &q.y}) {
        s->values.resize(value_count(*s, n));
        for (double &v : s->values) v = fuzz::value(in);
    }
    return q;
}

bool valid_side(const reference::Side &s) {
    switch (s.layout) {
        case TOVI_COORDINATES: return s.dim >= 0 && known_metric(s.metric);
        case TOVI_SQUARE:
        case TOVI_SQUARE_BY_ROWS:
        case TOVI_CONDENSED: return true;
        default: return false;
    }
}

// Each item once and in range: a repeat or an item outside must be refused.
bool valid_items(const Request &q) {
    if (!q.listed) return true;
    std::vector<bool> seen(static_cast<std::size_t>(std::max(q.nitem, 0)));
    for (int j : q.items) {
        if (j < 0 || j >= q.nitem || seen[static_cast<std::size_t>(j)]) return false;
        seen[static_cast<std::size_t>(j)] = true;
    }
    return true;
}

bool score_valid(const Request &q) {
    return q.nitem >= 1 && q.threads >= 1 && q.nfrac >= 0 && q.nbhd >= 1 && q.nbhd <= 3 && valid_side(q.x) &&
           valid_side(q.y) && valid_items(q);
}

bool quality_valid(const Request &q) {
    const int n = q.nitem;
    if (n < 3 || q.threads < 1 || q.max_k < 1 || q.max_k > n - 2 || q.nk_negative) return false;
    for (int v : q.k)
        if (v < 1 || v > n - 2) return false;
    return valid_side(q.x) && valid_side(q.y) && valid_items(q);
}

tovi_representation as_representation(const reference::Side &s) {
    return {s.values.data(), s.layout, s.dim, s.metric};
}

// The list from entry from on; an empty one still a list (not NULL).
const int *list_at(const std::vector<int> &items, int from) {
    static const int no_item = 0;
    return items.empty() ? &no_item : items.data() + from;
}

// The request's own list, or NULL.
const int *request_list(const Request &q) { return q.listed ? list_at(q.items, 0) : nullptr; }

// The rows of the request's items, the list or every item.
std::vector<int> row_items(const Request &q) {
    if (q.listed) return q.items;
    std::vector<int> all(static_cast<std::size_t>(std::max(q.nitem, 0)));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// items[0 .. nlisted), or with items NULL every item.
tovi_request request_for(const Request &q, const int *items, int nlisted, int threads, long long *done) {
    tovi_request r{};
    r.nitem = q.nitem;
    r.x = as_representation(q.x);
    r.y = as_representation(q.y);
    r.complete = q.complete;
    r.items = items;
    r.nlisted = nlisted;
    r.threads = threads;
    r.done = done;
    return r;
}

// Every item's two rank vectors as the reference makes them, at
// [j * nitem ...]: reference::score's steps, taken once here so that the
// score's and the quality's references share them.
struct Ranks {
    std::vector<int> x, y;
};

Ranks reference_ranks(const Request &q) {
    const int n = q.nitem;
    const std::size_t un = static_cast<std::size_t>(n);
    Ranks r{std::vector<int>(un * un), std::vector<int>(un * un)};
    const std::vector<double> xd = reference::dissimilarity_rows(q.x, n, q.complete);
    const std::vector<double> yd = reference::dissimilarity_rows(q.y, n, q.complete);
    std::vector<double> row(un);
    for (std::size_t j = 0; j < un; ++j) {
        for (auto [d, out] : {std::pair{&xd, &r.x}, std::pair{&yd, &r.y}}) {
            std::copy_n(d->begin() + static_cast<std::ptrdiff_t>(j * un), un, row.begin());
            int *rank = oracle::rank_values(n, row.data());
            std::copy_n(rank, un, out->begin() + static_cast<std::ptrdiff_t>(j * un));
            std::free(rank);
        }
    }
    return r;
}

// The reference's result for every item, nitem x nfrac.
std::vector<double> reference_scores(const Ranks &r, int n, const std::vector<double> &frac, int nbhd) {
    std::vector<double> score(static_cast<std::size_t>(n) * frac.size(), 0.0);
    if (frac.empty()) return score;
    for (int j = 0; j < n; ++j) {
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
        oracle::score_item(n, j, static_cast<int>(frac.size()), frac.data(), nbhd, &r.x[at], &r.y[at], score.data());
    }
    return score;
}

// The smallest fraction whose share of n items is k, as the module takes a
// count of neighbours.
double fraction_for_count(int k, int n) {
    double f = static_cast<double>(k) / n;
    while (static_cast<double>(n) * f < k) f = std::nextafter(f, fuzz::inf);
    return f;
}

// Whether the hosts' one check of a request passes it: a request it passes
// must be served, since hosts refuse only what it refuses.
bool host_check_passes(const tovi_request &r, int purpose, const std::vector<long long> &neighbours, int nsize,
                       int nbhd, int max_k) {
    const tovi_check check{purpose, neighbours.data(), nsize, nbhd, max_k};
    return tovi_check_request(&r, &check, nullptr) == TOVI_OK;
}

void check_score(const Request &q, const Ranks *ranks) {
    const std::vector<int> rows = row_items(q);
    const int nrow = static_cast<int>(rows.size());
    const std::size_t nfrac = q.frac.size();
    const std::size_t cells = static_cast<std::size_t>(nrow) * nfrac;
    std::vector<double> out(std::max<std::size_t>(cells, 1), untouched);
    long long done = -1;
    const tovi_request r = request_for(q, request_list(q), static_cast<int>(q.items.size()), q.threads, &done);
    const int status = tovi_score(&r, q.frac.data(), q.nfrac, q.nbhd, out.data());
    std::vector<long long> neighbours;
    for (double f : q.frac) neighbours.push_back(tovi_neighbours(f, q.nitem));
    if (host_check_passes(r, TOVI_FOR_SCORE, neighbours, q.nfrac, q.nbhd, 0))
        expect(status == TOVI_OK, "tovi_score refused a request that tovi_check_request passes");
    if (!score_valid(q)) {
        for (const reference::Side *side : {&q.x, &q.y})
            if (status != TOVI_INVALID && side->layout == TOVI_COORDINATES && !known_metric(side->metric)) {
                std::fprintf(stderr, "tovi_score takes metric %d: add it to the table of metrics in ext_fuzz.cpp\n",
                             side->metric);
                std::abort();
            }
        expect(status == TOVI_INVALID, "tovi_score served a request it must refuse");
        for (double v : out) expect(std::memcmp(&v, &untouched, sizeof v) == 0, "tovi_score wrote on TOVI_INVALID");
        return;
    }
    if (status != TOVI_OK) {
        std::fprintf(stderr, "tovi_score returned %d\n", status);
        std::abort();
    }
    expect(done == nrow, "tovi_score's count of rows done is not the number of rows");
    const int n = q.nitem;
    const std::vector<double> want = reference_scores(*ranks, n, q.frac, q.nbhd);
    for (int row = 0; row < nrow; ++row)
        for (std::size_t f = 0; f < nfrac; ++f) {
            const double got = out[static_cast<std::size_t>(row) + f * static_cast<std::size_t>(nrow)];
            const double ref = want[static_cast<std::size_t>(rows[row]) + f * static_cast<std::size_t>(n)];
            if (!same_bits(got, ref)) {
                std::fprintf(stderr,
                             "tovi_score: nitem=%d layouts %d/%d metrics %d/%d dims %d/%d complete=%d nbhd=%d "
                             "threads=%d: item %d at frac[%zu] is %a, the reference gives %a\n",
                             n, q.x.layout, q.y.layout, q.x.metric, q.y.metric, q.x.dim, q.y.dim, q.complete, q.nbhd,
                             q.threads, rows[row], f, got, ref);
                std::abort();
            }
        }

    // The same rows in two calls, cut at q.split, on other thread counts and
    // the request's routes.
    std::vector<double> parts(std::max<std::size_t>(cells, 1), untouched);
    const int cut = q.split;
    for (int part = 0; part < 2; ++part) {
        const int from = part == 0 ? 0 : cut, count = part == 0 ? cut : nrow - cut;
        std::vector<double> piece(std::max<std::size_t>(static_cast<std::size_t>(count) * nfrac, 1), untouched);
        const int threads = part == 0 ? q.split_threads : q.split_threads % 4 + 1;
        const tovi_request pr = request_for(q, list_at(rows, from), count, threads, nullptr);
        expect(tovi::score_request(&pr, q.frac.data(), q.nfrac, q.nbhd, piece.data(), q.routes) == TOVI_OK,
               "tovi_score refused a part of a list it served");
        for (int row = 0; row < count; ++row)
            for (std::size_t f = 0; f < nfrac; ++f)
                parts[static_cast<std::size_t>(from + row) + f * static_cast<std::size_t>(nrow)] =
                    piece[static_cast<std::size_t>(row) + f * static_cast<std::size_t>(count)];
    }
    for (std::size_t c = 0; c < cells; ++c)
        expect(same_bits(parts[c], out[c]), "tovi_score: a split of the items or a thread count changed a bit");

    // Cancelled before it starts: no row is done (unless there is none),
    // and what was written is no result.
    const volatile int cancelled = 1;
    tovi_request cr = r;
    cr.cancel = &cancelled;
    std::vector<double> none(out.size(), untouched);
    const int cstatus = tovi_score(&cr, q.frac.data(), q.nfrac, q.nbhd, none.data());
    expect(cstatus == (nrow > 0 ? TOVI_CANCELLED : TOVI_OK), "tovi_score's status on a cancel set before the call");
    if (cstatus == TOVI_CANCELLED)
        for (std::size_t c = 0; c < cells; ++c)
            expect(std::isnan(none[c]), "tovi_score left a cell of a cancelled call");
}

// Quality sums and per-item values of one call, with its status.
struct QualityOut {
    int status;
    std::vector<long long> sums;
    std::vector<double> per_item;
};

QualityOut quality_call(const Request &q, const int *items, int nlisted, int threads, std::vector<long long> sums,
                        long long *done, const volatile int *cancel = nullptr, const tovi::Routes &routes = {}) {
    const std::size_t nrow = static_cast<std::size_t>(items ? nlisted : std::max(q.nitem, 0));
    QualityOut o{0, std::move(sums), std::vector<double>(std::max<std::size_t>(nrow * TOVI_QUALITY_PER_ITEM * q.k.size(), 1), untouched)};
    tovi_request r = request_for(q, items, nlisted, threads, done);
    r.cancel = cancel;
    const int nk = q.nk_negative ? -1 : static_cast<int>(q.k.size());
    o.status = tovi::quality_request(&r, q.max_k, q.k.data(), nk, o.sums.data(), o.per_item.data(), routes);
    return o;
}

void check_quality(const Request &q, const Ranks *ranks) {
    const int n = q.nitem, max_k = q.max_k;
    // Sums are added to what the caller holds: start from values of its own.
    const std::size_t nsum = static_cast<std::size_t>(std::max(TOVI_QUALITY_SUMS * max_k, 1));
    std::vector<long long> base(nsum);
    for (std::size_t i = 0; i < nsum; ++i) base[i] = untouched_sum + static_cast<long long>(i) * 7919;
    const std::vector<int> rows = row_items(q);
    const int nrow = static_cast<int>(rows.size());
    long long done = -1;
    const QualityOut got = quality_call(q, request_list(q), static_cast<int>(q.items.size()), q.threads, base, &done);
    const tovi_request r = request_for(q, request_list(q), static_cast<int>(q.items.size()), q.threads, nullptr);
    // (max_k 0 tells the check not to check it.)
    if (q.max_k != 0 && host_check_passes(r, TOVI_FOR_QUALITY, std::vector<long long>(q.k.begin(), q.k.end()),
                                          q.nk_negative ? -1 : static_cast<int>(q.k.size()), TOVI_NEAR, q.max_k))
        expect(got.status == TOVI_OK, "tovi_quality refused a request that tovi_check_request passes");
    if (!quality_valid(q)) {
        expect(got.status == TOVI_INVALID, "tovi_quality served a request it must refuse");
        expect(got.sums == base, "tovi_quality changed the sums on TOVI_INVALID");
        for (double v : got.per_item)
            expect(std::memcmp(&v, &untouched, sizeof v) == 0, "tovi_quality wrote per-item values on TOVI_INVALID");
        return;
    }
    if (got.status != TOVI_OK) {
        std::fprintf(stderr, "tovi_quality returned %d\n", got.status);
        std::abort();
    }
    expect(done == nrow, "tovi_quality's count of rows done is not the number of rows");

    // The reference: each item's integer sums, the per-item values one
    // division of them, the near score that of qtovi at k neighbours.
    std::vector<reference::ItemSums> item(static_cast<std::size_t>(n));
    for (int j : rows) {
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
        item[static_cast<std::size_t>(j)] = reference::item_sums(n, j, &ranks->x[at], &ranks->y[at]);
    }
    auto add_items = [&](std::vector<long long> sums, const std::vector<int> &items) {
        for (int j : items)
            for (int k = 0; k < max_k; ++k) {
                const reference::ItemSums &s = item[static_cast<std::size_t>(j)];
                sums[static_cast<std::size_t>(k)] += s.t[static_cast<std::size_t>(k)];
                sums[static_cast<std::size_t>(max_k + k)] += s.c[static_cast<std::size_t>(k)];
                sums[static_cast<std::size_t>(2 * max_k + k)] += s.o[static_cast<std::size_t>(k)];
            }
        return sums;
    };
    // t, c and o; the relative rank errors have a reference test of their own.
    const std::vector<long long> want_sums = add_items(base, rows);
    expect(std::equal(want_sums.begin(), want_sums.begin() + 3 * max_k, got.sums.begin()),
           "tovi_quality's sums differ from the reference's");
    const int nk = static_cast<int>(q.k.size());
    std::vector<double> counts;
    for (int k : q.k) counts.push_back(fraction_for_count(k, n));
    const std::vector<double> near = reference_scores(*ranks, n, counts, 1);
    for (int row = 0; row < nrow; ++row) {
        const int j = rows[static_cast<std::size_t>(row)];
        const reference::ItemSums &s = item[static_cast<std::size_t>(j)];
        for (int qk = 0; qk < nk; ++qk) {
            const int k = q.k[static_cast<std::size_t>(qk)];
            const std::size_t kk = static_cast<std::size_t>(k - 1);
            const double g = reference::norm(n, k) / n;
            const double want[4] = {1 - 2 * static_cast<double>(s.t[kk]) / g,
                                    1 - 2 * static_cast<double>(s.c[kk]) / g, static_cast<double>(s.o[kk]) / k,
                                    near[static_cast<std::size_t>(j + qk * n)]};
            for (int m = 0; m < 4; ++m) {
                const double v = got.per_item[static_cast<std::size_t>(row + (m * nk + qk) * nrow)];
                if (!same_bits(v, want[m])) {
                    std::fprintf(stderr,
                                 "tovi_quality: nitem=%d layouts %d/%d metrics %d/%d complete=%d: item %d, "
                                 "measure %d at k=%d is %a, the reference gives %a\n",
                                 n, q.x.layout, q.y.layout, q.x.metric, q.y.metric, q.complete, j, m, k, v, want[m]);
                    std::abort();
                }
            }
        }
    }

    // The same list in two calls into one set of sums, on other thread
    // counts and the request's routes: the same sums, the same per-item
    // bits.
    const int cut = q.split;
    const QualityOut first = quality_call(q, list_at(rows, 0), cut, q.split_threads, base, nullptr, nullptr, q.routes);
    const QualityOut second = quality_call(q, list_at(rows, cut), nrow - cut, q.split_threads % 4 + 1, first.sums,
                                           nullptr, nullptr, q.routes);
    expect(first.status == TOVI_OK && second.status == TOVI_OK, "tovi_quality refused a part of a list it served");
    expect(second.sums == got.sums, "tovi_quality: the sums of a split list differ from those of the whole");
    for (int row = 0; row < nrow; ++row) {
        const bool in_first = row < cut;
        const QualityOut &part = in_first ? first : second;
        const int prow = in_first ? row : row - cut, pn = in_first ? cut : nrow - cut;
        for (int c = 0; c < TOVI_QUALITY_PER_ITEM * nk; ++c)
            expect(same_bits(part.per_item[static_cast<std::size_t>(prow + c * pn)],
                             got.per_item[static_cast<std::size_t>(row + c * nrow)]),
                   "tovi_quality: a split of the items or a thread count changed a per-item bit");
    }

    // Cancelled before it starts: no row is done (unless there is none),
    // and the sums are left as they were.
    const volatile int cancelled = 1;
    const QualityOut none =
        quality_call(q, request_list(q), static_cast<int>(q.items.size()), q.threads, base, nullptr, &cancelled);
    expect(none.status == (nrow > 0 ? TOVI_CANCELLED : TOVI_OK),
           "tovi_quality's status on a cancel set before the call");
    if (none.status == TOVI_CANCELLED) expect(none.sums == base, "tovi_quality changed the sums of a cancelled call");

    // The items the list leaves out, added on, give the sums of one call
    // for every item.
    if (q.listed) {
        std::vector<bool> in(static_cast<std::size_t>(n));
        for (int j : rows) in[static_cast<std::size_t>(j)] = true;
        std::vector<int> rest;
        for (int j = n - 1; j >= 0; --j)
            if (!in[static_cast<std::size_t>(j)]) rest.push_back(j);
        const QualityOut others =
            quality_call(q, list_at(rest, 0), static_cast<int>(rest.size()), q.split_threads, got.sums, nullptr);
        const QualityOut whole = quality_call(q, nullptr, 0, 1, base, nullptr);
        expect(others.status == TOVI_OK && whole.status == TOVI_OK, "tovi_quality refused the rest of the items");
        expect(others.sums == whole.sums, "tovi_quality: the sums of disjoint lists do not add up to the whole");
    }
}

}  // namespace

// A metric that the module names and the table above lacks would go
// unfuzzed (and be taken for an unknown code): say so before any input.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (int i = 0; const char *name = tovi_metric_name_at(i); ++i)
        if (!known_metric(tovi_metric_code(name))) {
            std::fprintf(stderr, "the module's metric \"%s\" is missing from the table of metrics in ext_fuzz.cpp\n",
                         name);
            std::abort();
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Reader in(data, size);
    const Request q = read_request(in);
    const Request before = q;
    // The reference ranks whenever there is something to rank.
    Ranks ranks;
    const bool rankable = q.nitem >= 1 && valid_side(q.x) && valid_side(q.y);
    if (rankable) ranks = reference_ranks(q);
    check_score(q, rankable ? &ranks : nullptr);
    check_quality(q, rankable ? &ranks : nullptr);
    expect(same_doubles(q.x.values, before.x.values) && same_doubles(q.y.values, before.y.values) &&
               same_doubles(q.frac, before.frac) && q.items == before.items,
           "an input changed during a call");
    return 0;
}
