// How one item's t, c and the number of neighbours moved change from
// K - 1 to K, for the sums over the items (quality.cpp) and for each
// item's own values at every K (sample_moments.cpp).
#pragma once

namespace tovi {

// One item enters N_X (the K-th in X, at place b in Y) and one enters N_Y
// (the K-th in Y, at place a in X): the first leaves N_Y \ N_X if it was
// there (b < K) or else joins N_X \ N_Y (b > K), and the second the other
// way round. With the places summed over each set difference (sum_t,
// sum_c), t and c are sum - K * moved, as the two differences always hold
// as many items. Which way each item goes is as good as random: masks, not
// branches.
struct Step {
    int sum_t, sum_c, moved;
};
inline Step step(int k, int a, int b) {
    const int a_out = -static_cast<int>(a > k), a_in = -static_cast<int>(a < k);
    const int b_out = -static_cast<int>(b > k), b_in = -static_cast<int>(b < k);
    return {(a & a_out) - (k & b_in), (b & b_out) - (k & a_in), b_in - a_out};
}

}  // namespace tovi
