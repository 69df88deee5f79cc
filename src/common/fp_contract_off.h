// No contraction of a product and a sum into one fused multiply-add, for
// every function after this point, said in the sources where a build cannot
// give -ffp-contract=off (R's packages, whose checks call the flag
// non-portable). A fused form rounds once where the core's arithmetic
// rounds twice, and changes the results' bits. The R package's copy of every
// core file starts with this include (r/build_package.sh); the CMake build
// gives the flag as well.
#pragma once

#if defined(__clang__)
// Clang's own form, which also holds under -ffp-contract=on, its default.
#pragma clang fp contract(off)
#elif defined(__GNUC__)
// GCC ignores the standard pragma below; its optimize pragma sets the
// same option as the flag, for every function defined after it.
#pragma GCC optimize("fp-contract=off")
#else
#pragma STDC FP_CONTRACT OFF
#endif
