// libFuzzer target: arbitrary bytes become one small call, which the module
// and the literal oracle both run; any cell whose bits differ (every NaN
// matches every NaN), any write to an input, or any sanitizer report aborts.
//
// Input layout (tests/fuzz/make_seeds.py writes seeds in it):
//   7 bytes   nitem, xdim, ydim, nfrac, metric, nbhd, complete (decoded below)
//   1 byte    bit 0: score starts from decoded values instead of zeros
//   then      nfrac fractions, nitem*xdim x values, nitem*ydim y values and,
//             when bit 0 is set, nitem*nfrac starting cells, each as a
//             selector byte, optionally followed by 8 raw bytes (fuzz_input.h)
// Bytes past the end read as 0, so every input is a valid call.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/isa.h"
#include "entry/driver.h"
#include "fuzz/fuzz_input.h"
#include "ranking/routes.h"
#include "reference/literal_qtovi.h"
#include "tovi.h"

namespace {

using fuzz::fraction;
using fuzz::pick;
using fuzz::Reader;
using fuzz::same_bits;
using fuzz::same_doubles;
using fuzz::value;

std::size_t cells(int rows, int cols) {
    return rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
}

// qtovi's call on the given routes (nitem > 0).
void score_on(const tovi::Routes &routes, const double *x, const double *y, int nitem, int xdim, int ydim,
              const double *frac, int nfrac, int metric, int nbhd, int complete, double *score) {
    tovi::score_items(tovi::Call{x, y, nitem, xdim, ydim, frac, nfrac, metric, nbhd, complete}, 0, nitem, score,
                      routes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Reader in(data, size);
    // Sizes straddle the sort's insertion threshold (7) and include the
    // "zero or less counts as zero" cases; switches include unlisted values.
    // Kept small for speed: 41 items already partition three levels deep.
    // The top selector values give 60 .. 95 items, where the fast sorts of
    // the module take over from the quicksort.
    const int size_selector = in.byte();
    int nitem = size_selector < 220 ? size_selector % 44 - 2 : 60 + (size_selector - 220);
    int xdim = in.byte() % 8 - 1;
    int ydim = in.byte() % 5 - 1;
    int nfrac = in.byte() % 6 - 1;
    int metric = pick(in, {1, 2, 1, 2, 0, 3, -1, 7});
    int nbhd = pick(in, {1, 2, 3, 1, 2, 3, 0, 4, -1});
    int complete = pick(in, {0, 1, 0, 1, 2, -1});
    const bool dirty_score = in.byte() & 1;

    std::vector<double> frac(nfrac > 0 ? nfrac : 0);
    for (double &f : frac) f = fraction(in);
    std::vector<double> x(cells(nitem, xdim)), y(cells(nitem, ydim));
    for (double &v : x) v = value(in);
    for (double &v : y) v = value(in);
    std::vector<double> start(cells(nitem, nfrac), 0.0);
    if (dirty_score)
        for (double &v : start) v = value(in);

    const std::vector<double> x0 = x, y0 = y, frac0 = frac;
    const int args0[7] = {nitem, xdim, ydim, nfrac, metric, nbhd, complete};

    std::vector<double> expected = start, actual = start;
    oracle::literal_qtovi(x.data(), y.data(), &nitem, &xdim, &ydim, frac.data(), &nfrac, &metric, &nbhd, &complete,
                          expected.data());
    qtovi(x.data(), y.data(), &nitem, &xdim, &ydim, frac.data(), &nfrac, &metric, &nbhd, &complete, actual.data());
    // The same call on the baseline kernels with the tie-exact class sort on
    // every row, so that those paths meet every input too.
    std::vector<double> forced = start;
    // And with the selection route wherever the windows fit the rows, which
    // calls this small take only when asked to.
    std::vector<double> selected = start;
    // And once more with the rows made a lane block at a time, so that every
    // entry sits at a block edge.
    std::vector<double> blocked = start;
    if (nitem > 0) {
        const tovi::Routes baseline_classes{tovi::Isa::baseline, tovi::RankRoute::classes_always};
        const tovi::Routes selection{tovi::Isa::automatic, tovi::RankRoute::automatic, tovi::WindowRoute::always};
        tovi::Routes blocks = selection;
        blocks.entries_per_block = 8;
        for (auto [routes, out] : {std::pair{baseline_classes, forced.data()}, std::pair{selection, selected.data()},
                                   std::pair{blocks, blocked.data()}})
            score_on(routes, x.data(), y.data(), nitem, xdim, ydim, frac.data(), nfrac, metric, nbhd, complete, out);
    }

    const int args[7] = {nitem, xdim, ydim, nfrac, metric, nbhd, complete};
    if (!same_doubles(x, x0) || !same_doubles(y, y0) || !same_doubles(frac, frac0) ||
        std::memcmp(args, args0, sizeof args) != 0) {
        std::fprintf(stderr, "an input changed during the call\n");
        std::abort();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!same_bits(expected[i], forced[i])) {
            std::fprintf(stderr, "nitem=%d metric=%d complete=%d: cell %zu is %a on the forced paths, the oracle gives %a\n",
                         nitem, metric, complete, i, forced[i], expected[i]);
            std::abort();
        }
        if (!same_bits(expected[i], selected[i])) {
            std::fprintf(stderr, "nitem=%d nbhd=%d: cell %zu is %a by selection, the oracle gives %a\n", nitem, nbhd, i,
                         selected[i], expected[i]);
            std::abort();
        }
        if (!same_bits(expected[i], blocked[i])) {
            std::fprintf(stderr, "nitem=%d nbhd=%d: cell %zu is %a by selection by blocks, the oracle gives %a\n", nitem,
                         nbhd, i, blocked[i], expected[i]);
            std::abort();
        }
        if (!same_bits(expected[i], actual[i])) {
            std::fprintf(stderr,
                         "nitem=%d xdim=%d ydim=%d nfrac=%d metric=%d nbhd=%d complete=%d: cell %zu is %a, "
                         "the oracle gives %a\n",
                         nitem, xdim, ydim, nfrac, metric, nbhd, complete, i, actual[i], expected[i]);
            std::abort();
        }
    }
    return 0;
}
