// One dispatch mechanism for every stage's vector code.
//
// A stage keeps its per-set code in one kernel file, STAGE/isa_kernels.cpp,
// which the build compiles once per instruction set with that set's flags
// (tovi_isa_kernels in src/CMakeLists.txt; the R package's Makevars does the
// same): as part of the core for the baseline, and with -DTOVI_KERNELS_AVX2
// or -DTOVI_KERNELS_AVX512 for the wider sets. common/kernel_set.h gives
// that file its set's namespace (tovi::isa_baseline, tovi::isa_avx2,
// tovi::isa_avx512) and vector types, so that one text defines every
// version of a kernel under one name.
//
// The stage's own code, compiled without those flags, names each kernel
// once with TOVI_KERNEL_VERSIONS(Pointer, name): it declares the versions
// the build holds and defines name_for(Isa), the version of the set that
// chosen_isa picks. A set the build leaves out (a portable build, another
// processor) is then neither declared nor chosen.
#pragma once

#include <type_traits>

#include "common/isa.h"

#ifdef TOVI_HAVE_AVX2_KERNELS
#define TOVI_IF_AVX2_KERNELS(...) __VA_ARGS__
#else
#define TOVI_IF_AVX2_KERNELS(...)
#endif
#ifdef TOVI_HAVE_AVX512_KERNELS
#define TOVI_IF_AVX512_KERNELS(...) __VA_ARGS__
#else
#define TOVI_IF_AVX512_KERNELS(...)
#endif

// At namespace tovi's scope. Pointer: the kernel's function pointer type.
#define TOVI_KERNEL_VERSIONS(Pointer, name)                                                     \
    namespace isa_baseline {                                                                    \
    std::remove_pointer_t<Pointer> name;                                                        \
    }                                                                                           \
    TOVI_IF_AVX2_KERNELS(namespace isa_avx2 { std::remove_pointer_t<Pointer> name; })           \
    TOVI_IF_AVX512_KERNELS(namespace isa_avx512 { std::remove_pointer_t<Pointer> name; })       \
    Pointer name##_for(Isa isa) {                                                               \
        switch (chosen_isa(isa)) {                                                              \
            TOVI_IF_AVX512_KERNELS(case Isa::avx512: return isa_avx512::name;)                  \
            TOVI_IF_AVX2_KERNELS(case Isa::avx2: return isa_avx2::name;)                        \
            default: return isa_baseline::name;                                                 \
        }                                                                                       \
    }
