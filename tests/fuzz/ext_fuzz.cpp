// libFuzzer target for the extension module's entries: arbitrary bytes
// become one small request (two representations in any layout and metric,
// missing values or not, an item list, a thread count, class labels), which
// tovi_score, tovi_quality (its sums with the relative rank errors, per-item
// values with the tie flags, curves and scalars), tovi_quality_labelled and
// tovi_shepard serve and the plain references of tests/reference recompute;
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
//             (fuzz_input.h), as many as the layout holds, then
//             nitem class codes, then the Shepard diagram's max_pairs,
//             seed and bins, a byte each (decoded in read_request)
// Bytes past the end read as 0, so every input is a whole request.
#include <algorithm>
#include <cmath>
#include <limits>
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
#include "reference/neighbourhood_hit_reference.h"
#include "reference/quality_reference.h"
#include "reference/representation_reference.h"
#include "reference/shepard_reference.h"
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
    std::vector<int> codes;  // the neighbourhood hit's class of each item
    long long max_pairs = 0;  // the Shepard diagram's arguments
    unsigned long long seed = 0;
    int nbins = 0;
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

    // Three classes and the missing label (a 0 byte class 0, so that a
    // short input still has classes); at the top a code below the missing
    // one, which must be refused.
    static constexpr int classes[] = {0, 1, 2, TOVI_NO_LABEL};
    q.codes.resize(static_cast<std::size_t>(std::max(n, 0)));
    for (int &c : q.codes) {
        const int b = in.byte();
        c = b < 0xFC ? classes[b % 4] : TOVI_NO_LABEL - 1 - (b & 1);
    }
    // A sample of a few pairs or of all of them, and few bins; at the top
    // the values just outside the ranges.
    static constexpr long long pair_counts[] = {0, 1, 2, 3, 7, 40, 500, 1LL << 30};
    const int mp = in.byte();
    q.max_pairs = mp < 0xF0 ? pair_counts[mp % 8] : (mp & 1 ? -1 : (1LL << 30) + 1);
    q.seed = in.byte() * 0x9e3779b97f4a7c15ULL;
    const int nb = in.byte();
    q.nbins = nb < 0xF0 ? nb % 6 : (nb & 1 ? -1 : 1025);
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
// score's and the quality's references share them; with the rows of
// dissimilarities they rank, which tell ties.
struct Ranks {
    std::vector<int> x, y;
    std::vector<double> xrows, yrows;
};

Ranks reference_ranks(const Request &q) {
    const int n = q.nitem;
    const std::size_t un = static_cast<std::size_t>(n);
    Ranks r{std::vector<int>(un * un), std::vector<int>(un * un), {}, {}};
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
    r.xrows = xd;
    r.yrows = yd;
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

// One item's reference integers for K = 1 .. n - 2 at index K - 1: t, c
// and o, and the relative rank errors' terms in units of 2^-42, each term
// |r_X - r_Y| / r_X (false neighbours, those within K in the embedding) or
// / r_Y (lost ones, within K in the reference) rounded once to a double and
// cut toward zero to 2^-42, so that their sums are exact integers.
struct ItemReference {
    reference::ItemSums sums;
    std::vector<__int128> false_units, lost_units;
};

constexpr int fraction_bits = 42;

__int128 cut_units(double quotient) { return static_cast<__int128>(std::ldexp(quotient, fraction_bits)); }

ItemReference item_reference(int n, int j, const Ranks &ranks) {
    const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
    ItemReference r{reference::item_sums(n, j, &ranks.x[at], &ranks.y[at]), {}, {}};
    const std::vector<int> rx = reference::places(n, j, &ranks.x[at]), ry = reference::places(n, j, &ranks.y[at]);
    // Each term at the place from which on it counts, then summed up to K.
    std::vector<__int128> false_at(static_cast<std::size_t>(n) + 1, 0), lost_at(false_at);
    for (int m = 0; m < n; ++m) {
        if (m == j) continue;
        const std::size_t mm = static_cast<std::size_t>(m);
        const double diff = std::abs(rx[mm] - ry[mm]);
        false_at[static_cast<std::size_t>(ry[mm])] += cut_units(diff / rx[mm]);
        lost_at[static_cast<std::size_t>(rx[mm])] += cut_units(diff / ry[mm]);
    }
    __int128 f = 0, l = 0;
    for (int k = 1; k <= n - 2; ++k) {
        f += false_at[static_cast<std::size_t>(k)];
        l += lost_at[static_cast<std::size_t>(k)];
        r.false_units.push_back(f);
        r.lost_units.push_back(l);
    }
    return r;
}

// sums (max_k x TOVI_QUALITY_SUMS, as tovi_quality adds them) with the
// items' reference integers added: the MRRE fractions carried, so that
// each stays below 2^42.
std::vector<long long> add_items(std::vector<long long> sums, int max_k, const std::vector<int> &items,
                                 const std::vector<ItemReference> &item) {
    const std::size_t mk = static_cast<std::size_t>(max_k);
    for (std::size_t k = 0; k < mk; ++k) {
        __int128 units[2] = {0, 0};
        for (int j : items) {
            const ItemReference &r = item[static_cast<std::size_t>(j)];
            sums[k] += r.sums.t[k];
            sums[mk + k] += r.sums.c[k];
            sums[2 * mk + k] += r.sums.o[k];
            units[0] += r.false_units[k];
            units[1] += r.lost_units[k];
        }
        for (std::size_t e = 0; e < 2; ++e) {
            long long &whole = sums[(3 + 2 * e) * mk + k], &fraction = sums[(4 + 2 * e) * mk + k];
            const __int128 total = (static_cast<__int128>(whole) << fraction_bits) + fraction + units[e];
            whole = static_cast<long long>(total >> fraction_bits);
            fraction = static_cast<long long>(total & ((__int128{1} << fraction_bits) - 1));
        }
    }
    return sums;
}

void expect_sums(const std::vector<long long> &got, const std::vector<long long> &want, int max_k, const char *what) {
    for (std::size_t c = 0; c < want.size(); ++c)
        if (got[c] != want[c]) {
            std::fprintf(stderr, "%s: sum %zu (K=%zu, column %zu) is %lld, the reference gives %lld\n", what, c,
                         c % static_cast<std::size_t>(max_k) + 1, c / static_cast<std::size_t>(max_k), got[c],
                         want[c]);
            std::abort();
        }
}

// Within the tolerance of the module's own tests: NaN only where the
// reference gives NaN.
void expect_near(double got, double want, double tolerance, const char *what) {
    const bool ok = std::isnan(want) ? std::isnan(got) : std::fabs(got - want) <= tolerance;
    if (!ok) {
        std::fprintf(stderr, "%s is %.17g (%a), the reference gives %.17g\n", what, got, got, want);
        std::abort();
    }
}

// One call for every item up to max_k = n - 2: its sums against the
// reference's, the relative rank errors' curves within their bound of the
// exact values, and the scalars of the whole curves.
void check_whole_curves(const Request &q, const Ranks &ranks, const std::vector<ItemReference> &item) {
    const int n = q.nitem, max_k = n - 2;
    std::vector<long long> sums(static_cast<std::size_t>(TOVI_QUALITY_SUMS * max_k), 0);
    tovi_request r = request_for(q, nullptr, 0, q.threads, nullptr);
    expect(tovi_quality(&r, max_k, nullptr, 0, sums.data(), nullptr) == TOVI_OK,
           "tovi_quality refused max_k = nitem - 2 on a request it served");
    std::vector<int> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    expect_sums(sums, add_items(std::vector<long long>(sums.size(), 0), max_k, all, item), max_k,
                "tovi_quality for every item at max_k = nitem - 2");

    std::vector<double> curves(static_cast<std::size_t>(TOVI_QUALITY_CURVES * max_k));
    const double auc = tovi_quality_curves(n, max_k, sums.data(), curves.data());
    const reference::RankErrors errors = reference::relative_rank_errors(n, ranks.x, ranks.y);
    for (int k = 0; k < max_k; ++k) {
        expect_near(curves[static_cast<std::size_t>(5 * max_k + k)], static_cast<double>(errors.false_nb[k]), 1e-12,
                    "tovi_quality_curves' MRRE of the false neighbours");
        expect_near(curves[static_cast<std::size_t>(6 * max_k + k)], static_cast<double>(errors.lost[k]), 1e-12,
                    "tovi_quality_curves' MRRE of the lost neighbours");
    }

    std::vector<long long> o(sums.begin() + 2 * max_k, sums.begin() + 3 * max_k);
    const reference::Scalars want = reference::scalars(n, o);
    double scalars[TOVI_QUALITY_SCALARS];
    expect(tovi_quality_scalars(n, max_k, sums.data(), scalars) == TOVI_OK,
           "tovi_quality_scalars refused the sums of every item");
    expect(same_bits(scalars[0], auc), "tovi_quality_scalars' AUC is not tovi_quality_curves'");
    expect_near(scalars[1], static_cast<double>(want.mean_rnx), 1e-12, "tovi_quality_scalars' mean R_NX");
    expect(scalars[2] == want.k_max, "tovi_quality_scalars' K_max differs from the reference's");
    expect_near(scalars[3], static_cast<double>(want.q_local), 1e-12, "tovi_quality_scalars' Q_local");
    expect_near(scalars[4], static_cast<double>(want.q_global), 1e-12, "tovi_quality_scalars' Q_global");
}

// The same request with class labels: the quality's outputs unchanged, the
// hits added to the caller's counts as the reference counts them, each
// labelled row's shares of its class those of the reference (NaN without a
// label); codes below the missing label refused with nothing changed.
void check_labelled(const Request &q, const Ranks *ranks, const QualityOut &plain,
                    const std::vector<long long> &base) {
    const int n = q.nitem;
    const std::vector<int> rows = row_items(q);
    const int nrow = static_cast<int>(rows.size());
    const std::size_t mk = static_cast<std::size_t>(std::max(q.max_k, 1)), nk = q.k.size();
    std::vector<long long> hits(2 * mk), hits_base(2 * mk);
    for (std::size_t i = 0; i < hits.size(); ++i) hits[i] = hits_base[i] = untouched_sum - static_cast<long long>(i);
    std::vector<double> hit_items(std::max<std::size_t>(static_cast<std::size_t>(nrow) * 2 * nk, 1), untouched);
    std::vector<long long> sums = base;
    std::vector<double> per_item(plain.per_item.size(), untouched);
    const tovi_class_labels labels{q.codes.data(), hits.data(), hit_items.data()};
    const tovi_request r = request_for(q, request_list(q), static_cast<int>(q.items.size()), q.threads, nullptr);
    const int nk_given = q.nk_negative ? -1 : static_cast<int>(nk);
    const int status = tovi_quality_labelled(&r, q.max_k, q.k.data(), nk_given, sums.data(), per_item.data(), &labels);
    const bool codes_ok = std::all_of(q.codes.begin(), q.codes.end(), [](int c) { return c >= TOVI_NO_LABEL; });
    if (!quality_valid(q) || !codes_ok) {
        expect(status == TOVI_INVALID, "tovi_quality_labelled served a request it must refuse");
        expect(sums == base && hits == hits_base, "tovi_quality_labelled changed the sums or hits on TOVI_INVALID");
        return;
    }
    expect(status == TOVI_OK, "tovi_quality_labelled refused a request that tovi_quality serves");
    expect(sums == plain.sums, "tovi_quality_labelled's sums differ from tovi_quality's");
    for (std::size_t c = 0; c < per_item.size(); ++c)
        expect(same_bits(per_item[c], plain.per_item[c]), "tovi_quality_labelled's per-item values differ from tovi_quality's");
    std::vector<long long> want = hits_base;
    for (int j : rows)
        for (std::size_t k = 1; k <= mk; ++k) {
            const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
            want[k - 1] += reference::item_hits(n, j, static_cast<int>(k), q.codes, &ranks->y[at]);
            want[mk + k - 1] += reference::item_hits(n, j, static_cast<int>(k), q.codes, &ranks->x[at]);
        }
    expect_sums(hits, want, static_cast<int>(mk), "tovi_quality_labelled's hits");
    for (int row = 0; row < nrow; ++row) {
        const int j = rows[static_cast<std::size_t>(row)];
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
        for (std::size_t qk = 0; qk < nk; ++qk) {
            const int k = q.k[qk];
            const bool labelled = q.codes[static_cast<std::size_t>(j)] >= 0;
            const double want_y = labelled ? reference::item_hit(n, j, k, q.codes, &ranks->y[at]) : fuzz::nan_value;
            const double want_x = labelled ? reference::item_hit(n, j, k, q.codes, &ranks->x[at]) : fuzz::nan_value;
            const double got_y = hit_items[static_cast<std::size_t>(row) + qk * static_cast<std::size_t>(nrow)];
            const double got_x = hit_items[static_cast<std::size_t>(row) + (nk + qk) * static_cast<std::size_t>(nrow)];
            if (!same_bits(got_y, want_y) || !same_bits(got_x, want_x)) {
                std::fprintf(stderr,
                             "tovi_quality_labelled: nitem=%d item %d (class %d) at k=%d: %a and %a, the reference "
                             "gives %a and %a\n",
                             n, j, q.codes[static_cast<std::size_t>(j)], k, got_y, got_x, want_y, want_x);
                std::abort();
            }
        }
    }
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
    check_labelled(q, ranks, got, base);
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
    // division of them, the near score that of qtovi at k neighbours, the
    // tie flag from the rows' dissimilarities.
    std::vector<ItemReference> item(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) item[static_cast<std::size_t>(j)] = item_reference(n, j, *ranks);
    expect_sums(got.sums, add_items(base, max_k, rows, item), max_k, "tovi_quality");
    const int nk = static_cast<int>(q.k.size());
    std::vector<double> counts;
    for (int k : q.k) counts.push_back(fraction_for_count(k, n));
    const std::vector<double> near = reference_scores(*ranks, n, counts, 1);
    for (int row = 0; row < nrow; ++row) {
        const int j = rows[static_cast<std::size_t>(row)];
        const reference::ItemSums &s = item[static_cast<std::size_t>(j)].sums;
        const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n);
        for (int qk = 0; qk < nk; ++qk) {
            const int k = q.k[static_cast<std::size_t>(qk)];
            const std::size_t kk = static_cast<std::size_t>(k - 1);
            const double g = reference::norm(n, k) / n;
            const bool tied = reference::tied_edge(n, j, k, &ranks->xrows[at], &ranks->x[at], &ranks->yrows[at],
                                                   &ranks->y[at]);
            const double want[TOVI_QUALITY_PER_ITEM] = {
                1 - 2 * static_cast<double>(s.t[kk]) / g, 1 - 2 * static_cast<double>(s.c[kk]) / g,
                static_cast<double>(s.o[kk]) / k, near[static_cast<std::size_t>(j + qk * n)], tied ? 1.0 : 0.0};
            for (int m = 0; m < TOVI_QUALITY_PER_ITEM; ++m) {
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
    // Each part into sums of its own, added up by tovi_quality_add_sums.
    {
        const std::vector<long long> zero(nsum, 0);
        const QualityOut first_alone = quality_call(q, list_at(rows, 0), cut, q.split_threads, zero, nullptr);
        const QualityOut second_alone = quality_call(q, list_at(rows, cut), nrow - cut, 1, zero, nullptr);
        std::vector<long long> total = base;
        expect(tovi_quality_add_sums(max_k, first_alone.sums.data(), total.data()) == TOVI_OK &&
                   tovi_quality_add_sums(max_k, second_alone.sums.data(), total.data()) == TOVI_OK,
               "tovi_quality_add_sums refused the sums of a call");
        expect(total == got.sums, "tovi_quality_add_sums: the parts' sums do not add up to those of the whole");
    }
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
    check_whole_curves(q, *ranks, item);
}

bool shepard_valid(const Request &q) {
    if (q.nitem < 2 || q.listed || q.threads < 1 || !valid_side(q.x) || !valid_side(q.y)) return false;
    // With missing values the module would measure the inner product as the
    // correlation, which the diagram does not take for it.
    for (const reference::Side *side : {&q.x, &q.y})
        if (q.complete == 0 && side->layout == TOVI_COORDINATES && side->metric == TOVI_INNER) return false;
    return q.max_pairs >= 0 && q.max_pairs <= tovi_shepard_most_pairs() && q.nbins >= 0 && q.nbins <= 1024;
}

struct ShepardOut {
    int status;
    tovi_shepard_figures figures;
    std::vector<long long> histogram;
};

ShepardOut shepard_call(const Request &q, int threads) {
    const std::size_t cells = q.nbins > 0 ? static_cast<std::size_t>(q.nbins) * static_cast<std::size_t>(q.nbins) : 0;
    ShepardOut o{0, {}, std::vector<long long>(std::max<std::size_t>(cells, 1), untouched_sum)};
    std::memset(&o.figures, 0x5e, sizeof o.figures);
    const tovi_request r = request_for(q, request_list(q), static_cast<int>(q.items.size()), threads, nullptr);
    o.status = tovi_shepard(&r, q.max_pairs, q.seed, q.nbins, o.histogram.data(), &o.figures);
    return o;
}

bool same_figures(const tovi_shepard_figures &a, const tovi_shepard_figures &b) {
    const double da[] = {a.normalized_stress, a.scale_normalized_stress, a.scale, a.pearson_r, a.spearman_rho,
                         a.x_low, a.x_high, a.y_low, a.y_high};
    const double db[] = {b.normalized_stress, b.scale_normalized_stress, b.scale, b.pearson_r, b.spearman_rho,
                         b.x_low, b.x_high, b.y_low, b.y_high};
    for (std::size_t i = 0; i < std::size(da); ++i)
        if (!same_bits(da[i], db[i])) return false;
    return a.pairs == b.pairs && a.left_out == b.left_out && a.spearman_pairs == b.spearman_pairs &&
           a.spearman_sampled == b.spearman_sampled;
}

// Whether every pair's two values are 0 or within 1e-70 .. 1e70 in size,
// so that their squares, products and sums, and the quotients of those,
// stay normal doubles. The module sums doubles and the reference long
// doubles: beyond this range a square overflows or underflows in the one
// and not in the other (a normalized stress of NaN for the reference's
// inf), which no tolerance covers.
bool moderate_pairs(const Request &q) {
    const reference::PairList p = reference::shepard_pairs(q.x, q.y, q.nitem, q.complete);
    auto moderate = [](double v) { return v == 0 || (std::fabs(v) >= 1e-70 && std::fabs(v) <= 1e70); };
    return std::all_of(p.x.begin(), p.x.end(), moderate) && std::all_of(p.y.begin(), p.y.end(), moderate);
}

// How much the figures made of sums lose to cancellation: the sums are
// accurate relative to the sums of squares, and the variances and the
// stress's numerator are their differences, so the figures are accurate
// relative to the ratio of the two (infinite where a difference is zero).
double cancellation(const Request &q) {
    const reference::PairList p = reference::shepard_pairs(q.x, q.y, q.nitem, q.complete);
    long double sx = 0, sy = 0, sxx = 0, syy = 0, sd = 0;
    std::size_t m = 0;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i])) continue;
        const long double a = p.x[i], b = p.y[i];
        sx += a, sy += b, sxx += a * a, syy += b * b, sd += (a - b) * (a - b);
        ++m;
    }
    if (m < 2) return 1;
    const long double vx = sxx - sx * sx / m, vy = syy - sy * sy / m;
    long double worst = 1;
    for (const auto &[whole, part] : {std::pair{sxx, vx}, std::pair{syy, vy}, std::pair{sxx + syy, sd}})
        worst = std::max(worst, part > 0 ? whole / part : std::numeric_limits<long double>::infinity());
    return static_cast<double>(worst);
}

// What the scale may be off by besides: its sum of x·y over the pairs has
// terms of both signs where the dissimilarities do (inner products), and is
// kept to about 2^-104 of the sum of their magnitudes, not of its own.
double scale_slack(const Request &q) {
    const reference::PairList p = reference::shepard_pairs(q.x, q.y, q.nitem, q.complete);
    long double magnitude = 0, syy = 0;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        magnitude += std::fabs(static_cast<long double>(p.x[i]) * p.y[i]);
        syy += static_cast<long double>(p.y[i]) * p.y[i];
    }
    return syy > 0 ? static_cast<double>(1e-28L * magnitude / syy) : 0.0;
}

// The Shepard diagram against its reference: the compensated sums within
// the relative 1e-12 of its tests times what cancellation costs them (where
// the pairs' values keep them in range; Spearman's rho, of ranks, always
// within 1e-12), the counts, the sample, the ranges and the histogram
// exactly; another thread count to the bit.
void check_shepard(const Request &q) {
    const ShepardOut got = shepard_call(q, q.threads);
    if (!shepard_valid(q)) {
        expect(got.status == TOVI_INVALID, "tovi_shepard served a request it must refuse");
        ShepardOut untouched_out{0, {}, {}};
        std::memset(&untouched_out.figures, 0x5e, sizeof untouched_out.figures);
        expect(std::memcmp(&got.figures, &untouched_out.figures, sizeof got.figures) == 0,
               "tovi_shepard wrote its figures on TOVI_INVALID");
        for (long long v : got.histogram) expect(v == untouched_sum, "tovi_shepard wrote its histogram on TOVI_INVALID");
        return;
    }
    if (got.status != TOVI_OK) {
        std::fprintf(stderr, "tovi_shepard returned %d\n", got.status);
        std::abort();
    }
    const reference::ShepardFigures want =
        reference::shepard(q.x, q.y, q.nitem, q.complete, q.max_pairs, q.seed, q.nbins);
    const tovi_shepard_figures &f = got.figures;
    const std::pair<double, double> sums[] = {{f.normalized_stress, want.normalized_stress},
                                              {f.scale_normalized_stress, want.scale_normalized_stress},
                                              {f.scale, want.scale},
                                              {f.pearson_r, want.pearson_r},
                                              {f.spearman_rho, want.spearman_rho}};
    static const char *const names[] = {"normalized stress", "scale-normalized stress", "scale", "Pearson's r",
                                        "Spearman's rho"};
    const bool moderate = moderate_pairs(q);
    const double lost = cancellation(q), slack = scale_slack(q);
    for (std::size_t i = 0; i < std::size(sums); ++i) {
        if (!moderate && i < 4) continue;
        // rho is of ranks: no cancellation.
        const double tolerance = 1e-12 * (i < 4 ? lost : 1.0);
        if (!std::isfinite(tolerance)) continue;
        const auto [g, w] = sums[i];
        const double off = tolerance * std::max(1.0, std::fabs(w)) + (i == 2 ? slack : 0.0);
        const bool near = std::isnan(w) ? std::isnan(g) : g == w || std::fabs(g - w) <= off;
        if (!near) {
            std::fprintf(stderr,
                         "tovi_shepard: nitem=%d layouts %d/%d metrics %d/%d dims %d/%d complete=%d max_pairs=%lld "
                         "seed=%llu nbins=%d: %s is %.17g, the reference gives %.17g\n",
                         q.nitem, q.x.layout, q.y.layout, q.x.metric, q.y.metric, q.x.dim, q.y.dim, q.complete,
                         q.max_pairs, q.seed, q.nbins, names[i], g, w);
            std::abort();
        }
    }
    expect(f.pairs == want.pairs && f.left_out == want.left_out, "tovi_shepard's pair counts differ from the reference's");
    expect(f.spearman_pairs == want.spearman_pairs && (f.spearman_sampled != 0) == want.sampled,
           "tovi_shepard's sample for rho differs from the reference's");
    expect(same_bits(f.x_low, want.x_low) && same_bits(f.x_high, want.x_high) && same_bits(f.y_low, want.y_low) &&
               same_bits(f.y_high, want.y_high),
           "tovi_shepard's ranges differ from the reference's");
    if (q.nbins > 0) expect(got.histogram == want.histogram, "tovi_shepard's histogram differs from the reference's");
    const ShepardOut other = shepard_call(q, q.split_threads);
    expect(other.status == TOVI_OK && same_figures(other.figures, f) && other.histogram == got.histogram,
           "tovi_shepard: a thread count changed a bit");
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
    check_shepard(q);
    expect(same_doubles(q.x.values, before.x.values) && same_doubles(q.y.values, before.y.values) &&
               same_doubles(q.frac, before.frac) && q.items == before.items && q.codes == before.codes,
           "an input changed during a call");
    return 0;
}
