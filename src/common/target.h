// The instruction-set forms the including unit compiles: those its flags
// allow, or none in a portable build (TOVI_PORTABLE), which compiles the
// plain lane-by-lane forms everywhere, so that the code a processor without
// these sets runs is built and tested on this one too. Every form gives the
// same bits.
#pragma once

#if defined(__SSE2__) && !defined(TOVI_PORTABLE)
#define TOVI_SSE2 1
#include <immintrin.h>
#else
#define TOVI_SSE2 0
#endif

#if defined(__SSE4_1__) && !defined(TOVI_PORTABLE)
#define TOVI_SSE4_1 1
#else
#define TOVI_SSE4_1 0
#endif

#if defined(__AVX__) && !defined(TOVI_PORTABLE)
#define TOVI_AVX 1
#else
#define TOVI_AVX 0
#endif

#if defined(__AVX2__) && !defined(TOVI_PORTABLE)
#define TOVI_AVX2 1
#else
#define TOVI_AVX2 0
#endif

#if defined(__FMA__) && !defined(TOVI_PORTABLE)
#define TOVI_FMA 1
#else
#define TOVI_FMA 0
#endif

#if defined(__AVX512F__) && !defined(TOVI_PORTABLE)
#define TOVI_AVX512F 1
#else
#define TOVI_AVX512F 0
#endif

#if defined(__AVX512BW__) && !defined(TOVI_PORTABLE)
#define TOVI_AVX512BW 1
#else
#define TOVI_AVX512BW 0
#endif

#if defined(__AVX512DQ__) && !defined(TOVI_PORTABLE)
#define TOVI_AVX512DQ 1
#else
#define TOVI_AVX512DQ 0
#endif

#if defined(__AVX512VL__) && !defined(TOVI_PORTABLE)
#define TOVI_AVX512VL 1
#else
#define TOVI_AVX512VL 0
#endif
