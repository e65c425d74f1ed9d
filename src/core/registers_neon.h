// The register primitives of core/registers_scalar.h for NEON (Advanced SIMD, part of every 64-bit
// ARM processor): two doubles, one pair, per 128-bit register. Every multiply and every add is its
// own instruction with its own rounding: the build turns contraction into fused multiply-adds off.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace ameq::registers {
namespace {

struct NeonRegisters {
  using V = float64x2_t;
  static constexpr int kDoubles = 2;
  static V load(const double* p) noexcept { return vld1q_f64(p); }
  static void store(double* p, V v) noexcept { vst1q_f64(p, v); }
  static V set1(double x) noexcept { return vdupq_n_f64(x); }
  static V add(V a, V b) noexcept { return vaddq_f64(a, b); }
  static V sub(V a, V b) noexcept { return vsubq_f64(a, b); }
  static V mul(V a, V b) noexcept { return vmulq_f64(a, b); }
  static V atLeast(V a, V b) noexcept {
    return vreinterpretq_f64_u64(vcgeq_f64(a, b));
  }  // all ones where a >= b
  static V select(V mask, V yes, V no) noexcept {
    return vbslq_f64(vreinterpretq_u64_f64(mask), yes, no);
  }
  static V pin(V v) noexcept {
    __asm__("" : "+w"(v));
    return v;
  }
  static V swapPairs(V v) noexcept { return vextq_f64(v, v, 1); }
  static V evenOdd(V a, V b) noexcept { return vcopyq_laneq_f64(b, 0, a, 0); }
  static V subAdd(V a, V b) noexcept { return evenOdd(vsubq_f64(a, b), vaddq_f64(a, b)); }
  static V negateOdd(V v) noexcept {
    const uint64x2_t sign = vcombine_u64(vcreate_u64(0), vcreate_u64(UINT64_C(0x8000000000000000)));
    return vreinterpretq_f64_u64(veorq_u64(vreinterpretq_u64_f64(v), sign));
  }
  static V dupEven(V v) noexcept { return vdupq_laneq_f64(v, 0); }
  static V dupOdd(V v) noexcept { return vdupq_laneq_f64(v, 1); }
  static V reversePairs(V v) noexcept { return v; }
  static V loadPairs(const double* p, std::ptrdiff_t) noexcept { return load(p); }
  template <int I>
  static void storePair(double* p, V v) noexcept {
    store(p, v);
  }
};

}  // namespace
}  // namespace ameq::registers
