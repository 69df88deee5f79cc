/*
 * Picks an implementation of each kernel at run time, either a baseline or an AVX2 version. The
 * getters share one rule, choose, and return a plain function pointer. They do not consult the
 * forced set themselves: a caller passes them forced_isa() for it to count.
 */
#include "kernels.h"

#include <atomic>

#include "kernels/block_kernels.h"
#include "kernels/few_values.h"
#include "kernels/window_sums.h"
#include "ranking/window_scan.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// src/kernels/avx2.cpp, compiled with -mavx2 (and never with FMA).
void fill_rows_avx2(Measure, const Columns &, int, int, double *, std::size_t);
// Each signature has to agree with its pointer type in kernels.h, because choose takes the
// baseline and the AVX2 version as one type.
void window_sums_avx2(int, int, const int *, const int *, const int *, const int *, std::int64_t *, int *);
bool few_value_classes_avx2(int, const double *, ClassEntry *, int *, RowClasses &);
bool scan_extremes_avx2(int, const double *, ExtremeCandidates &, ExtremeCandidates &);
void count_below_avx2(int, const double *, int, const double *, int *, int *);
#else
// Null stands for a kernel that this build does not hold. Keeping the same names lets the getters
// compile unchanged, and choose tests for null before it returns a pointer.
constexpr FillRows fill_rows_avx2 = nullptr;
constexpr WindowSums window_sums_avx2 = nullptr;
constexpr FewValueClasses few_value_classes_avx2 = nullptr;
constexpr ScanExtremes scan_extremes_avx2 = nullptr;
constexpr CountBelow count_below_avx2 = nullptr;
#endif

namespace {

// Two doubles per vector: SSE2 on every x86-64, plain code elsewhere.
typedef double v2d __attribute__((vector_size(16)));

void fill_rows_baseline(Measure measure, const Columns &cols, int j0, int jn, double *out, std::size_t out_stride) {
    kernels::fill_rows<v2d>(measure, cols, j0, jn, out, out_stride);
}

bool few_value_classes_baseline(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    return kernels::classes_of_very_few_values<v2d>(count, row, e, ties_before, classes);
}

bool scan_extremes_baseline(int n, const double *row, ExtremeCandidates &low, ExtremeCandidates &high) {
    return kernels::scan_extremes<v2d>(n, row, low, high);
}

void count_below_baseline(int n, const double *row, int m, const double *values, int *below, int *equal) {
    kernels::count_below<v2d>(n, row, m, values, below, equal);
}

std::atomic<Isa> forced{Isa::automatic};

}  // namespace

bool isa_available(Isa isa) {
    switch (isa) {
        case Isa::automatic:
        case Isa::baseline: return true;
        case Isa::avx2:
#if defined(TOVI_HAVE_AVX2_KERNELS) && (defined(__x86_64__) || defined(__i386__))
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    // Reached only by a value outside the enumeration, since each named case returns above.
    return false;
}

namespace {
// The AVX2 version where the build has it, the call may use it and the
// processor runs it; the baseline otherwise.
template <class F>
F choose(Isa isa, F baseline, F avx2) {
    // With Isa::avx2 on a processor that lacks it, wanted is true but isa_available is false, so
    // the baseline is returned; with Isa::baseline the processor is not even asked.
    const bool wanted = isa == Isa::automatic || isa == Isa::avx2;
    return avx2 != nullptr && wanted && isa_available(Isa::avx2) ? avx2 : baseline;
}
}  // namespace

FillRows fill_rows_for(Isa isa) { return choose<FillRows>(isa, fill_rows_baseline, fill_rows_avx2); }

WindowSums window_sums_for(Isa isa) { return choose<WindowSums>(isa, kernels::window_sums_any<4>, window_sums_avx2); }

FewValueClasses few_value_classes_for(Isa isa) {
    return choose<FewValueClasses>(isa, few_value_classes_baseline, few_value_classes_avx2);
}

ScanExtremes scan_extremes_for(Isa isa) {
    return choose<ScanExtremes>(isa, scan_extremes_baseline, scan_extremes_avx2);
}

CountBelow count_below_for(Isa isa) { return choose<CountBelow>(isa, count_below_baseline, count_below_avx2); }

// Compares the pointer actually chosen, not the set asked for, so the answer follows the fallback:
// a request for AVX2 that ends at the baseline gives 2. In a build without the AVX2 kernels the
// comparison is with null and gives 2 as well.
int count_lanes(Isa isa) { return count_below_for(isa) == count_below_avx2 ? 4 : 2; }

// Relaxed order is enough because the value guards no other data. Pointers obtained earlier stay
// as they are.
void force_isa(Isa isa) { forced.store(isa, std::memory_order_relaxed); }
Isa forced_isa() { return forced.load(std::memory_order_relaxed); }

}  // namespace tovi
