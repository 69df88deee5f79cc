/*
 * Gathers the terms |p - K| / p of many items as exact integers and turns them into the two error
 * curves. An item's terms go into 32-bit pieces per K, flush_into moves these into the caller's
 * 128-bit totals, and a running sum over K then gives each neighbourhood size its sum. The
 * division by the norm comes last and is the only step in floating point on those sums, so
 * splitting the items among threads cannot change a curve.
 */
#include "quality/relative_rank_errors.h"

#include <algorithm>

#include "common/dispatch.h"
#include "quality/fixed_quotients.h"

namespace tovi {

namespace {

inline std::int32_t distance(std::int32_t a, std::int32_t b) { return a > b ? a - b : b - a; }

}  // namespace

TOVI_KERNEL_VERSIONS(AddRelativeRankTerms, add_relative_rank_terms)

// Each term is below max_k in size and each piece below 2^21, so 32-bit
// pieces of RelativeRankErrorSteps::items_per_flush items stay below 2^31
// up to quality_max_items.
RelativeRankErrorSteps::RelativeRankErrorSteps(int max_k, Isa isa)
    : max_k_(max_k), add_terms_(add_relative_rank_terms_for(isa)) {
    // Index K is used directly, so slot 0 stays unused.
    const std::size_t size = static_cast<std::size_t>(max_k) + 1;
    for (auto *v : {&false_whole_, &false_high_, &false_low_, &lost_whole_, &lost_high_, &lost_low_}) v->assign(size, 0);
}

void RelativeRankErrorSteps::add(const int *ybyx, const int *xbyy) {
    // The item that enters N_Y at K sits at place xbyy[K] in X, the one that
    // enters N_X at place ybyx[K] in Y.
    add_terms_(max_k_, xbyy, false_whole_.data(), false_high_.data(), false_low_.data());
    add_terms_(max_k_, ybyx, lost_whole_.data(), lost_high_.data(), lost_low_.data());
}

// A K outside first .. last keeps its terms, so the limit of items_per_flush counts from that K's
// own last flush. Clearing the pieces keeps the next flush from adding them twice.
void RelativeRankErrorSteps::flush_into(__int128 *false_total, __int128 *lost_total, int first, int last) {
    for (std::size_t k = static_cast<std::size_t>(first); k <= static_cast<std::size_t>(last); ++k) {
        false_total[k] += fixed_units({false_whole_[k], false_high_[k], false_low_[k]});
        lost_total[k] += fixed_units({lost_whole_[k], lost_high_[k], lost_low_[k]});
        false_whole_[k] = false_high_[k] = false_low_[k] = 0;
        lost_whole_[k] = lost_high_[k] = lost_low_[k] = 0;
    }
}

void add_relative_rank_error_sums(int max_k, const __int128 *false_total, const __int128 *lost_total,
                                  long long *false_whole, long long *false_fraction, long long *lost_whole,
                                  long long *lost_fraction) {
    __int128 sum_false = 0, sum_lost = 0;
    auto add_to = [](long long &whole, long long &fraction, __int128 units) {
        // Joined in 128 bits before the split, so a full fraction carries: 2^42 - 1 plus 3 units
        // gives one more whole and a fraction of 2.
        const FixedPair p = fixed_pair(pair_units(whole, fraction) + units);
        whole = p.whole;
        fraction = p.fraction;
    };
    // The totals hold place K alone, while size K needs places 1 .. K: totals 5, 3, 2 add 5, 8, 10
    // to the columns.
    for (int k = 1; k <= max_k; ++k) {
        sum_false += false_total[static_cast<std::size_t>(k)];
        sum_lost += lost_total[static_cast<std::size_t>(k)];
        add_to(false_whole[k - 1], false_fraction[k - 1], sum_false);
        add_to(lost_whole[k - 1], lost_fraction[k - 1], sum_lost);
    }
}

std::vector<__int128> relative_rank_error_norms(int nitem, int max_k) {
    std::vector<__int128> norms(static_cast<std::size_t>(std::max(max_k, 0)));
    __int128 sum = 0;
    for (int k = 1; k <= max_k; ++k) {
        // For nitem = 5 the terms are 4 / 1, 2 / 2 and 0 / 3, so the norms are 20, 25 and 25, in
        // 2^-42 units.
        sum += fixed_quotient(static_cast<double>(distance(nitem + 1, 2 * k)), static_cast<double>(k));
        norms[static_cast<std::size_t>(k - 1)] = sum * nitem;
    }
    return norms;
}

void relative_rank_error_curves(int nitem, std::int64_t rows, int max_k, const long long *false_whole, const long long *false_fraction,
                                const long long *lost_whole, const long long *lost_fraction, double *false_curve,
                                double *lost_curve) {
    const std::vector<__int128> norms = relative_rank_error_norms(nitem, max_k);
    for (int k = 1; k <= max_k; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        // norms hold n times the sum of the terms' norms: rows times it.
        const double norm = static_cast<double>(rows == nitem ? norms[at] : norms[at] / nitem * rows);
        // Sum and norm are both in 2^-42 units, which cancel here.
        false_curve[at] = static_cast<double>(pair_units(false_whole[at], false_fraction[at])) / norm;
        lost_curve[at] = static_cast<double>(pair_units(lost_whole[at], lost_fraction[at])) / norm;
    }
}

}  // namespace tovi
