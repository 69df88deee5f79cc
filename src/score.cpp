#include "score.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tovi {

namespace {

// Bounds of the rank windows are 32-bit sums that wrap on overflow.
inline int wrapping_add(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int wrapping_sub(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

int neighbourhood_size(int nitem, double fraction) {
    const double product = static_cast<double>(nitem) * fraction;
    // -2^63 is exact in double; every double in [-2^63, 2^63) truncates into range.
    constexpr double limit = 9223372036854775808.0;
    const std::int64_t wide = (product >= -limit && product < limit) ? static_cast<std::int64_t>(product)
                                                                     : INT64_MIN;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

namespace {

// Sum and number of |a - b| over the selected items, in 32-bit integer
// lanes: with at most 2^16 items no lane's sum reaches 2^32.
inline constexpr int integer_sum_max_items = 1 << 16;

// The same for a group of four fractions in one pass over the items, each
// with the same tests as one fraction alone.
constexpr int group = 4;

// Four items side by side; comparisons give -1 in a lane where they hold.
typedef std::int32_t Lanes __attribute__((vector_size(16)));
typedef std::uint32_t Sums __attribute__((vector_size(16)));

inline Lanes load_lanes(const int *p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Lanes splat_lanes(int x) { return Lanes{x, x, x, x}; }

// Ranks lie in 1 .. nitem, so with rank 1 taken out of the smaller rank
// (it never qualifies as near) an item is near when its smaller rank is at
// most the window's last rank, clamped to nitem, and far when its larger rank
// reaches the window's first: two comparisons per fraction, whatever the
// bounds' wrapping made of them.
template <int nbhd>
void selected_sums(int nitem, const int *near_last, const int *far_first, const int *xrank, const int *yrank,
                   std::int64_t *sum, int *selected) {
    Sums s[group] = {}, m[group] = {};
    Lanes last[group], first[group];
    for (int k = 0; k < group; ++k) {
        last[k] = splat_lanes(near_last[k] < nitem ? near_last[k] : nitem);
        first[k] = splat_lanes(far_first[k]);
    }
    const Lanes one = splat_lanes(1), never = splat_lanes(std::numeric_limits<int>::max());
    const int whole = nitem - nitem % 4;
    for (int i = 0; i < whole; i += 4) {
        const Lanes a = load_lanes(xrank + i), b = load_lanes(yrank + i);
        // Ranks lie in 1 .. nitem, so the difference cannot overflow.
        const Lanes diff = a > b ? a - b : b - a;
        const Lanes larger = a > b ? a : b;
        const Lanes a_near = a == one ? never : a, b_near = b == one ? never : b;
        const Lanes smaller = a_near < b_near ? a_near : b_near;
        for (int k = 0; k < group; ++k) {
            const Lanes near = smaller <= last[k];
            const Lanes far = larger >= first[k];
            const Lanes chosen = nbhd == 1 ? near : nbhd == 2 ? far : (near | far);
            s[k] += reinterpret_cast<Sums>(chosen & diff);
            m[k] -= reinterpret_cast<Sums>(chosen);
        }
    }
    for (int k = 0; k < group; ++k) {
        std::uint64_t total = 0, count = 0;
        for (int l = 0; l < 4; ++l) {
            total += s[k][l];
            count += m[k][l];
        }
        for (int r = whole; r < nitem; ++r) {
            const int a = xrank[r];
            const int b = yrank[r];
            const bool near = ((2 <= a) & (a <= near_last[k])) | ((2 <= b) & (b <= near_last[k]));
            const bool far = (a >= far_first[k]) | (b >= far_first[k]);
            if (nbhd == 1 ? near : nbhd == 2 ? far : (near | far)) {
                total += static_cast<std::uint32_t>(a > b ? a - b : b - a);
                ++count;
            }
        }
        sum[k] = static_cast<std::int64_t>(total);
        selected[k] = static_cast<int>(count);
    }
}

}  // namespace

void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank,
                const int *yrank, double *score) {
    for (int k0 = 0; k0 < nfrac; k0 += group) {
        // The group's bounds; a short last group repeats its last fraction.
        int near_last[group], far_first[group];
        double *cells[group];
        bool integer[group];
        bool any_integer = false;
        for (int g = 0; g < group; ++g) {
            const int k = k0 + g < nfrac ? k0 + g : nfrac - 1;
            const int t = neighbourhood_size(nitem, frac[k]);
            near_last[g] = wrapping_add(t, 1);
            far_first[g] = wrapping_add(wrapping_sub(nitem, t), 1);
            cells[g] = &score[static_cast<std::size_t>(j) + static_cast<std::size_t>(k) * nitem];
            // From a zero cell every partial sum is an integer below 2^53, so
            // each addition is exact and the integer total is the sum the
            // item-by-item additions give. A cell holding anything else takes
            // the additions one by one.
            integer[g] = k0 + g < nfrac && *cells[g] == 0.0 && nbhd >= 1 && nbhd <= 3 && nitem <= integer_sum_max_items;
            any_integer |= integer[g];
        }
        std::int64_t sum[group] = {};
        int selected[group] = {};
        if (any_integer) {
            if (nbhd == 1) selected_sums<1>(nitem, near_last, far_first, xrank, yrank, sum, selected);
            if (nbhd == 2) selected_sums<2>(nitem, near_last, far_first, xrank, yrank, sum, selected);
            if (nbhd == 3) selected_sums<3>(nitem, near_last, far_first, xrank, yrank, sum, selected);
        }
        for (int g = 0; g < group && k0 + g < nfrac; ++g) {
            double &cell = *cells[g];
            if (integer[g]) {
                if (selected[g] > 0) cell = static_cast<double>(sum[g]);
                cell = cell / static_cast<double>(selected[g]);
                continue;
            }
            int count = 0;
            for (int i = 0; i < nitem; ++i) {
                const int a = xrank[i];
                const int b = yrank[i];
                const bool near = (2 <= a && a <= near_last[g]) || (2 <= b && b <= near_last[g]);
                const bool far = a >= far_first[g] || b >= far_first[g];
                const bool chosen = nbhd == 1 ? near : nbhd == 2 ? far : nbhd == 3 ? (near || far) : false;
                if (!chosen) continue;
                cell = cell + static_cast<double>(a > b ? a - b : b - a);
                ++count;
            }
            cell = cell / static_cast<double>(count);
        }
    }
}

}  // namespace tovi
