// The relative rank errors' terms for one instruction set
// (common/dispatch.h): the quotients of several K side by side.
#include "common/kernel_set.h"
#include "quality/fixed_quotients.h"
#include "quality/relative_rank_errors.h"

#include <cstring>

namespace tovi::TOVI_KERNEL_SET {

namespace {

// The lanes of the set's vectors, in the compiler's vector types (its
// conversions work lane by lane, where a loop of scalars is not
// vectorized): the same operations as cut_quotient on each lane, so the
// same bits as one K at a time, on every set.
constexpr int lanes = TOVI_KERNEL_BYTES / sizeof(double);
typedef double Quotients __attribute__((vector_size(lanes * sizeof(double))));
typedef std::int32_t Places __attribute__((vector_size(lanes * sizeof(std::int32_t))));

inline Places load(const std::int32_t *p) {
    Places v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void add_to(std::int32_t *p, Places v) {
    const Places sum = load(p) + v;
    std::memcpy(p, &sum, sizeof sum);
}

}  // namespace

void add_relative_rank_terms(int max_k, const int *places, std::int32_t *whole, std::int32_t *high, std::int32_t *low) {
    Places ks;
    for (int i = 0; i < lanes; ++i) ks[i] = 1 + i;
    int k = 1;
    for (; k + lanes - 1 <= max_k; k += lanes, ks += lanes) {
        const Places place = load(places + k);
        const Places d = place - ks;
        const Places sign = d >> 31;
        const Quotients q = __builtin_convertvector((d ^ sign) - sign, Quotients) / __builtin_convertvector(place, Quotients);
        const Places w = __builtin_convertvector(q, Places);
        const Quotients f = (q - __builtin_convertvector(w, Quotients)) * 0x1p21;
        const Places h = __builtin_convertvector(f, Places);
        const Places l = __builtin_convertvector((f - __builtin_convertvector(h, Quotients)) * 0x1p21, Places);
        add_to(whole + k, w);
        add_to(high + k, h);
        add_to(low + k, l);
    }
    for (; k <= max_k; ++k) {
        const int a = places[k];
        const CutQuotient c = cut_quotient(static_cast<double>(a > k ? a - k : k - a) / static_cast<double>(a));
        whole[k] += c.whole;
        high[k] += c.high;
        low[k] += c.low;
    }
}

}  // namespace tovi::TOVI_KERNEL_SET
