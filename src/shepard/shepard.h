// shepard/, after dissimilarity/. In: the two representations of a request.
// Out: the figures of the Shepard diagram over the pairs i < j (stress,
// correlations) and its 2-D histogram, for entry/.
//
// The pairs are visited in blocks of rows, each block by one thread, its
// sums kept apart and added in the order of the blocks: the figures are the
// same to the bit for any thread count. Memory: per thread two blocks of
// rows and the histogram; the rank correlation holds the pairs it reads
// (16 bytes each).
#pragma once

#include <cstdint>

#include "dissimilarity/representation.h"
#include "tovi_ext.h"

namespace tovi {

// How a filled row's entry becomes the dissimilarity the diagram plots: the
// rows rank the Euclidean distance by its square and the correlation as
// -d x r (or -r with missing values); the diagram takes the distance itself
// and 1 - r.
struct PairValue {
    enum Kind { as_given, square_root, one_plus_divided } kind = as_given;
    double divisor = 1.0;
    double operator()(double v) const {
        switch (kind) {
            case square_root: return __builtin_sqrt(v);
            case one_plus_divided: return 1.0 + v / divisor;
            default: return v;
        }
    }
};

// The value of a representation that check_representation takes, with
// the request's complete.
PairValue pair_value_of(const tovi_representation &rep, int complete);

struct ShepardJob {
    const Representation &x, &y;
    PairValue x_value, y_value;
    int nitem;    // 2 or more
    int threads;  // 1 or more
    long long max_pairs;
    std::uint64_t seed;
    int nbins;            // 0: no histogram
    long long *histogram;  // nbins x nbins, written
    const volatile int *cancel;
    long long *done;
};

enum class ShepardEnd { complete, no_memory, cancelled };

// The figures into *figures (complete only). Throws std::bad_alloc for the
// working memory of the calling thread; other threads' failures come back
// as no_memory.
ShepardEnd shepard_figures(const ShepardJob &job, tovi_shepard_figures *figures);

}  // namespace tovi
