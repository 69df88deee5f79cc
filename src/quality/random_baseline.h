// What a random embedding scores on average: the reference line of every
// plot of the quality curves.
#pragma once

namespace tovi {

// The expected curves of an embedding whose ranking of each item's
// neighbours is independent of the reference's, in quality_curves' layout:
// curves[(K-1) + m * max_k] for m = 0 trustworthiness, 1 continuity, 2 Q_NX,
// 3 R_NX, 4 LCMC, 5 and 6 the MRRE of the false and of the lost neighbours,
// K = 1 .. max_k. The first five are the exact expectations rounded once,
// the MRRE to a reference line's precision. Returns the AUC of R_NX (0) when
// max_k is n - 2, else NaN.
double random_quality_curves(int nitem, int max_k, double *curves);

}  // namespace tovi
