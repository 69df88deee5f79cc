/*
 * Chooses, by instruction set, among instantiations of one kernel template that differ in vector
 * width, so the choice affects speed but not the classes a row gets.
 */
#include "ranking/few_values.h"

#include "ranking/few_value_kernels.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// src/simd/avx2.cpp, compiled with -mavx2.
bool few_value_classes_avx2(int, const double *, ClassEntry *, int *, RowClasses &);
#else
// A null pointer under the same name lets the call in few_value_classes_for compile in a build
// without these kernels.
constexpr FewValueClasses few_value_classes_avx2 = nullptr;
#endif
#ifdef TOVI_HAVE_AVX512_KERNELS
bool few_value_classes_avx512(int, const double *, ClassEntry *, int *, RowClasses &);
#else
constexpr FewValueClasses few_value_classes_avx512 = nullptr;
#endif

namespace {
bool few_value_classes_baseline(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    return kernels::classes_of_very_few_values<kernels::v2d>(count, row, e, ties_before, classes);
}
}  // namespace

FewValueClasses few_value_classes_for(Isa isa) {
    // All three kernels have one type, so arguments in the wrong order would still compile.
    return choose_for_isa<FewValueClasses>(isa, few_value_classes_baseline, few_value_classes_avx2,
                                           few_value_classes_avx512);
}

}  // namespace tovi
