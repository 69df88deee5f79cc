/*
 * Compares two representations over their pairs i < j and yields stress, best scale, Pearson's and
 * Spearman's correlations, value ranges and, on request, a two-way histogram. One pass over the
 * rows gathers sums, ranges and the pairs to be ranked; a second fills the histogram, whose bins
 * need the finished ranges. Threads claim blocks of rows from a shared counter. Sums are kept per
 * block and merged in block order, so the thread count changes no bit of them, while extremes,
 * counts and ranked pairs may be merged in any order. The caller's figures and histogram are
 * written only after the passes have completed.
 */
#include "shepard/shepard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "common/lanes.h"
#include "dissimilarity/metrics.h"
#include "shepard/compensated_sum.h"
#include "shepard/pair_sample.h"
#include "shepard/rank_correlation.h"

namespace tovi {

// Chooses how a stored entry becomes the dissimilarity that is compared. Layouts other than
// coordinates, and metrics not tested here, keep PairValue's defaults.
PairValue pair_value_of(const tovi_representation &rep, int complete) {
    PairValue value;
    if (rep.layout != TOVI_COORDINATES) return value;
    if (rep.metric == TOVI_EUCLIDEAN) value.kind = PairValue::square_root;
    if (rep.metric == TOVI_CORRELATION) {
        // -d x r from standardised rows; -r itself with missing values.
        value.kind = PairValue::one_plus_divided;
        // The divisor takes -d x r back to -r: with dim 10 and r = 0.8 the entry is -8, and -8 /
        // 10 = -0.8. With missing values the entry is -r already, hence 1.
        value.divisor = complete != 0 ? rep.dim : 1.0;
    }
    return value;
}

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The sums of one block of rows, over its pairs in their order. u and v are
// the values less a shift near their means, which keeps Pearson's r clear of
// the cancellation of sums of squares far from the mean.
struct BlockSums {
    // xx, yy, xy and dd hold unshifted values, because stress and scale change when a constant is
    // subtracted; only the u and v sums, which serve Pearson's r, may be shifted.
    CompensatedSum xx, yy, xy, dd, u, v, uu, vv, uv;
    long long pairs = 0, left_out = 0;

    // The result depends on the order of the merges in its last bits, so callers must keep that
    // order fixed. A sum added to the struct has to be listed here too, or its blocks are lost.
    void add(const BlockSums &o) {
        for (auto [a, b] : {std::pair{&xx, &o.xx}, {&yy, &o.yy}, {&xy, &o.xy}, {&dd, &o.dd}, {&u, &o.u}, {&v, &o.v},
                            {&uu, &o.uu}, {&vv, &o.vv}, {&uv, &o.uv}})
            a->add(*b);
        pairs += o.pairs;
        left_out += o.left_out;
    }
};

// Starts with low above high, so an empty set changes nothing when merged, and a set without pairs
// can be told by its inverted range.
struct Extremes {
    double x_low = infinity, x_high = -infinity, y_low = infinity, y_high = -infinity;
    void add(const Extremes &o) {
        x_low = std::min(x_low, o.x_low);
        x_high = std::max(x_high, o.x_high);
        y_low = std::min(y_low, o.y_low);
        y_high = std::max(y_high, o.y_high);
    }
};

// A null pointer means that the run cannot be cancelled. Relaxed order is enough, as the flag
// guards no other data.
bool cancel_set(const volatile int *cancel) { return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0; }

// The bin of v among nbins equal bins over [low, high]; high itself falls in
// the last one.
int bin_of(double v, double low, double high, int nbins) {
    // A single-valued range would divide zero by zero below; all its values go to bin 0.
    if (!(high > low)) return 0;
    // A range beyond the doubles (high - low infinite) gives NaN or
    // infinity here: kept in the bins before the conversion.
    const double t = (v - low) / (high - low) * nbins;
    // Written as a negation so that NaN lands here too.
    if (!(t > 0.0)) return 0;
    // With 10 bins over [0, 5], v = 2.6 gives t = 5.2 and bin 5, while v = 5 gives t = 10 and is
    // held to bin 9.
    if (t >= nbins - 1) return nbins - 1;
    return static_cast<int>(t);
}

// What each pass does with the pairs of a block.
struct PassShared {
    // State of a single pass: next is the first block not yet claimed, stop records a
    // cancellation, failed a lack of memory. next is never reset, so each pass needs its own
    // object.
    const ShepardJob &job;
    std::size_t stride;
    int nblocks;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false}, failed{false};
};

// Runs body(block, scratch_x, scratch_y, width, first) for every block of
// lane_block rows on up to nthread threads; returns how it ended.
template <class Body, class Finish>
ShepardEnd run_pass(PassShared &shared, int nthread, Body body, Finish finish) {
    // The body of every thread, the calling one included. Buffers and state are made once per
    // thread and reused for all its blocks, and body.block may write only to its state, its own
    // block's slot or something locked.
    auto work = [&](int t) {
        try {
            const std::size_t width = shared.stride;
            std::vector<double> rx(lane_block * width), ry(lane_block * width);
            auto state = body.start();
            for (;;) {
                // Cancellation is looked at between blocks only, so a claimed block is always
                // carried through unless memory runs out.
                if (cancel_set(shared.job.cancel)) shared.stop = true;
                if (shared.stop || shared.failed) break;
                const int b = shared.next.fetch_add(1);
                if (b >= shared.nblocks) break;
                const int i0 = b * lane_block, count = std::min(lane_block, shared.job.nitem - i0);
                int items[lane_block];
                for (int r = 0; r < count; ++r) items[r] = i0 + r;
                // Entries from the block of the first pair on: whole lane
                // blocks, as the kernels fill them.
                const std::size_t first = static_cast<std::size_t>((i0 + 1) / lane_block) * lane_block;
                // When the last block holds just the last item, no pair starts in it and there is
                // nothing to fill. The block still goes through body.block, whose pair loop is
                // then empty.
                if (i0 + 1 < shared.job.nitem) {
                    shared.job.x.fill_range(items, count, first, width, rx.data(), width - first);
                    shared.job.y.fill_range(items, count, first, width, ry.data(), width - first);
                }
                // Rows in the buffers are width - first apart and begin at column first, so the
                // body finds column j at j - first.
                body.block(state, b, i0, count, rx.data(), ry.data(), width - first, first);
                if (shared.job.done)
                    std::atomic_ref<long long>(*shared.job.done).fetch_add(count, std::memory_order_relaxed);
            }
            // Called once per thread that ends without failing, also after a stop. The number t is
            // unique, so writing to slot t needs no lock.
            finish(t, state);
        } catch (const std::bad_alloc &) {
            // An exception leaving a thread would end the program; the flag makes the others quit
            // at their next block instead.
            shared.failed = true;
        }
    };
    std::vector<std::thread> threads;
    int started = 1;
    try {
        threads.reserve(static_cast<std::size_t>(nthread - 1));
        for (; started < nthread; ++started) threads.emplace_back(work, started);
    } catch (...) {
        // A thread not started leaves its blocks to the others.
    }
    // The calling thread works as number 0, so the pass finishes even when no helper could be
    // started.
    work(0);
    for (std::thread &t : threads) t.join();
    // Lack of memory is tested first, as it too can leave blocks unclaimed and would otherwise be
    // reported as a cancellation.
    if (shared.failed) return ShepardEnd::no_memory;
    // A block once taken is finished: every block was done unless a stop
    // left some untaken.
    if (shared.next.load() < shared.nblocks) return ShepardEnd::cancelled;
    return ShepardEnd::complete;
}

// The pairs the rank correlation reads, gathered from every thread (their
// order does not matter to it).
class PairStore {
public:
    // Empties local but leaves its capacity, so a thread can go on filling it without allocating
    // anew.
    void take(std::vector<PairValues> &local) {
        const std::lock_guard<std::mutex> lock(mutex_);
        pairs_.insert(pairs_.end(), local.begin(), local.end());
        local.clear();
    }
    std::vector<PairValues> &pairs() { return pairs_; }

private:
    std::mutex mutex_;
    std::vector<PairValues> pairs_;
};

// The mean of item 0's pairs with both values finite: the shift of u and v.
std::pair<double, double> shifts(const ShepardJob &job, std::size_t stride) {
    std::vector<double> rx(stride), ry(stride);
    const int item = 0;
    job.x.fill(&item, 1, rx.data(), stride);
    job.y.fill(&item, 1, ry.data(), stride);
    double sx = 0.0, sy = 0.0, count = 0.0;
    for (std::size_t j = 1; j < static_cast<std::size_t>(job.nitem); ++j) {
        const double dx = job.x_value(rx[j]), dy = job.y_value(ry[j]);
        if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
        sx += dx;
        sy += dy;
        count += 1.0;
    }
    return count > 0 ? std::pair{sx / count, sy / count} : std::pair{0.0, 0.0};
}

}  // namespace

// Returns early, with the caller's figures untouched, when a pass is cancelled or runs out of
// memory. Allocations outside the passes can still throw std::bad_alloc.
ShepardEnd shepard_figures(const ShepardJob &job, tovi_shepard_figures *figures) {
    const int n = job.nitem;
    const std::size_t stride = std::max(job.x.row_stride(), job.y.row_stride());
    const int nblocks = (n + lane_block - 1) / lane_block;
    const int nthread = std::max(1, std::min(job.threads, nblocks));
    // Progress counts items per pass, so a complete run ends at n, or at 2n when a histogram is
    // asked for.
    if (job.done) std::atomic_ref<long long>(*job.done).store(0, std::memory_order_relaxed);

    const std::uint64_t all_pairs = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n - 1) / 2;
    const std::uint64_t wanted = static_cast<std::uint64_t>(job.max_pairs);
    // Sampling starts only when the pairs exceed the limit, which is also what draw_threshold
    // requires. For n = 5 there are 10 pairs; with a limit of 4 each is drawn with chance 0.4.
    const bool sampled = wanted > 0 && all_pairs > wanted;
    const std::uint64_t threshold = sampled ? draw_threshold(wanted, all_pairs) : 0;
    const auto [cx, cy] = shifts(job, stride);

    // One slot per block, not per thread: which thread takes a block varies from run to run, but
    // the block's sums do not.
    std::vector<BlockSums> blocks(static_cast<std::size_t>(nblocks));
    std::vector<Extremes> extremes(static_cast<std::size_t>(nthread));
    PairStore store;
    if (wanted > 0) {
        // The number drawn varies by about the square root of what is expected, so eight times
        // that is spare room against growing. For 10,000 expected pairs this reserves up to
        // 10,864.
        const double expected = static_cast<double>(std::min(all_pairs, wanted));
        store.pairs().reserve(static_cast<std::size_t>(
            std::min<double>(static_cast<double>(all_pairs), expected + 8.0 * std::sqrt(expected) + 64.0)));
    }

    struct Figures {
        const ShepardJob &job;
        std::vector<BlockSums> &blocks;
        PairStore &store;
        bool sampled;
        std::uint64_t threshold;
        double cx, cy;
        struct State {
            Extremes extremes;
            std::vector<PairValues> pairs;
        };
        State start() const { return {}; }
        void block(State &s, int b, int i0, int count, const double *rx, const double *ry, std::size_t width,
                   std::size_t first) const {
            const auto n = static_cast<std::size_t>(job.nitem);
            BlockSums sums;
            Extremes e = s.extremes;
            const bool keep = job.max_pairs > 0;
            for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
                const std::size_t i = static_cast<std::size_t>(i0) + r;
                const double *ex = rx + r * width, *ey = ry + r * width;
                for (std::size_t j = i + 1; j < n; ++j) {
                    const double dx = job.x_value(ex[j - first]), dy = job.y_value(ey[j - first]);
                    // A pair with a non-finite value on either side is left out of every figure,
                    // so all of them describe the same pairs.
                    if (!std::isfinite(dx) || !std::isfinite(dy)) {
                        ++sums.left_out;
                        continue;
                    }
                    ++sums.pairs;
                    sums.xx.add(dx * dx);
                    sums.yy.add(dy * dy);
                    sums.xy.add_product(dx, dy);
                    const double d = dx - dy;
                    sums.dd.add(d * d);
                    const double u = dx - cx, v = dy - cy;
                    sums.u.add(u);
                    sums.v.add(v);
                    sums.uu.add(u * u);
                    sums.vv.add(v * v);
                    sums.uv.add(u * v);
                    e.x_low = std::min(e.x_low, dx);
                    e.x_high = std::max(e.x_high, dx);
                    e.y_low = std::min(e.y_low, dy);
                    e.y_high = std::max(e.y_high, dy);
                    // The draw depends on the seed and the pair alone, so neither threads nor
                    // blocks affect which pairs are kept.
                    if (keep && (!sampled || pair_drawn(job.seed, pair_place(i, j, n), threshold)))
                        s.pairs.push_back({dx, dy});
                }
            }
            s.extremes = e;
            blocks[static_cast<std::size_t>(b)] = sums;
            // Handing over in batches of at least 65,536 pairs keeps threads from queuing at the
            // lock; the rest follows when the thread finishes.
            if (s.pairs.size() >= (1u << 16)) store.take(s.pairs);
        }
    };
    PassShared first_pass{job, stride, nblocks};
    Figures body{job, blocks, store, sampled, threshold, cx, cy};
    ShepardEnd end = run_pass(first_pass, nthread, body, [&](int t, Figures::State &s) {
        extremes[static_cast<std::size_t>(t)] = s.extremes;
        store.take(s.pairs);
    });
    if (end != ShepardEnd::complete) return end;

    BlockSums total;
    // Block order, whatever order the blocks were computed in.
    for (const BlockSums &b : blocks) total.add(b);
    Extremes range;
    for (const Extremes &e : extremes) range.add(e);

    tovi_shepard_figures f{};
    f.pairs = total.pairs;
    f.left_out = total.left_out;
    const double sxx = total.xx.value(), syy = total.yy.value(), sxy = total.xy.value();
    // For x = (1, 2) and y = (1, 3): dd = 1 and sxx = 5 give a stress of 0.2; sxy = 7 and syy = 10
    // give a scale of 0.7, and scaled stress (5 - 4.9) / 5 = 0.02.
    f.normalized_stress = sxx > 0.0 ? total.dd.value() / sxx : nan;
    f.scale = syy > 0.0 ? sxy / syy : nan;
    // sum (x - a y)^2 = sxx - sxy^2 / syy at the best a.
    f.scale_normalized_stress = sxx > 0.0 && syy > 0.0 ? std::max(0.0, sxx - sxy * (sxy / syy)) / sxx : nan;
    // Decided from the extremes, which are exact: rounding could leave a constant side with a tiny
    // positive variance and so a meaningless r.
    const bool both_vary = range.x_high > range.x_low && range.y_high > range.y_low;
    if (total.pairs >= 2 && both_vary) {
        const double count = static_cast<double>(total.pairs);
        const double su = total.u.value(), sv = total.v.value();
        // Subtracting the product of the sums over count removes what the shift left of the means.
        // Rounding can still push the quotient just past 1, hence the clamp below.
        const double cov = total.uv.value() - su * (sv / count);
        const double vu = total.uu.value() - su * (su / count), vv = total.vv.value() - sv * (sv / count);
        f.pearson_r = vu > 0.0 && vv > 0.0 ? std::clamp(cov / (std::sqrt(vu) * std::sqrt(vv)), -1.0, 1.0) : nan;
    } else {
        f.pearson_r = nan;
    }
    f.spearman_pairs = static_cast<long long>(store.pairs().size());
    f.spearman_sampled = sampled ? 1 : 0;
    // Overwrites the stored values with ranks, so nothing may read them as dissimilarities
    // afterwards.
    f.spearman_rho = rank_correlation(store.pairs(), job.threads);
    // Swapping with an empty vector gives the memory back before the histogram's counters are
    // allocated; clear would keep it.
    std::vector<PairValues>().swap(store.pairs());
    f.x_low = total.pairs > 0 ? range.x_low : nan;
    f.x_high = total.pairs > 0 ? range.x_high : nan;
    f.y_low = total.pairs > 0 ? range.y_low : nan;
    f.y_high = total.pairs > 0 ? range.y_high : nan;

    if (job.nbins > 0) {
        const std::size_t cells = static_cast<std::size_t>(job.nbins) * static_cast<std::size_t>(job.nbins);
        // Each thread counts into a table of its own, nbins squared counters, so the inner loop
        // needs no atomics.
        std::vector<std::vector<long long>> counts(static_cast<std::size_t>(nthread));
        struct Histogram {
            const ShepardJob &job;
            Extremes range;
            struct State {
                std::vector<long long> counts;
            };
            std::size_t cells;
            State start() const { return {std::vector<long long>(cells)}; }
            void block(State &s, int, int i0, int count, const double *rx, const double *ry, std::size_t width,
                       std::size_t first) const {
                const auto n = static_cast<std::size_t>(job.nitem);
                const int nb = job.nbins;
                for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
                    const std::size_t i = static_cast<std::size_t>(i0) + r;
                    const double *ex = rx + r * width, *ey = ry + r * width;
                    for (std::size_t j = i + 1; j < n; ++j) {
                        const double dx = job.x_value(ex[j - first]), dy = job.y_value(ey[j - first]);
                        // The same test as in the first pass, so the cells add up to the pairs
                        // counted there.
                        if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
                        const int bx = bin_of(dx, range.x_low, range.x_high, nb);
                        const int by = bin_of(dy, range.y_low, range.y_high, nb);
                        // x varies fastest: with 10 bins, bx = 3 and by = 2 is cell 23.
                        ++s.counts[static_cast<std::size_t>(bx) + static_cast<std::size_t>(by) * static_cast<std::size_t>(nb)];
                    }
                }
            }
        };
        PassShared second_pass{job, stride, nblocks};
        end = run_pass(second_pass, nthread, Histogram{job, range, cells},
                       [&](int t, Histogram::State &s) { counts[static_cast<std::size_t>(t)] = std::move(s.counts); });
        if (end != ShepardEnd::complete) return end;
        // Counts add in any order.
        std::fill(job.histogram, job.histogram + cells, 0LL);
        // The slot of a thread that never started is an empty vector and adds nothing.
        for (const auto &c : counts)
            for (std::size_t k = 0; k < c.size(); ++k) job.histogram[k] += c[k];
    }
    *figures = f;
    return ShepardEnd::complete;
}

}  // namespace tovi
