// The core's rate of 256-bit double adds, which the transform and smoothing benchmarks both
// measure as the ceiling their vector loops are judged against.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

// Twelve independent chains of 256-bit adds, enough to cover the latency.
__attribute__((target("avx2"))) inline double addChains(int64_t rounds) {
  __m256d acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm256_set1_pd(i);
  const __m256d d = _mm256_set1_pd(1e-9);
  for (int64_t r = 0; r < rounds; ++r)
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_add_pd(acc[i], d);
  __m256d sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm256_add_pd(sum, acc[i]);
  return _mm256_cvtsd_f64(sum);
}
#endif
