// Eight centre bins per 512-bit register, a few registers at once; four to seven bins take the
// 256-bit lanes and fewer the narrower ones. With 32 vector registers a block keeps more bins in
// flight than the AVX2 one. This file alone is compiled for AVX-512 F and DQ (and without FMA: a
// multiply and an add stay two roundings); it runs only after the processor check of
// core/vector_paths.cpp, and everything it compiles is internal to it.
// GCC 12 warns, wrongly, that the deliberately undefined pass-through operand of its own 512-bit
// shuffle builtins is (or may be) used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "core/registers_avx512.h"
#include "smoothing/loops.h"

namespace ameq::smoothing {
namespace {

struct Avx512Lanes : SmoothingLanes<registers::Avx512Registers> {
  using Narrower = Avx2Lanes;
  static constexpr int kMaxVectors = 12;
  static constexpr int kMaxRotated = 4;
  static constexpr int32_t kGroupRuns = 8;
  // The weight table holds each weight once, a row the eight half-widths of a group: a register's
  // weights are its row read once and placed with one permute (eight copies of each would take
  // eight stores per weight and eight times the memory).
  static constexpr int32_t kTableCopies = 1;
  static constexpr bool kPermutesRows = true;
  using Index = __m512i;
  static Index placeIndex(const int32_t* place) {
    return _mm512_set_epi64(place[7], place[6], place[5], place[4], place[3], place[2], place[1], place[0]);
  }
  static V permuteRow(const double* row, Index index) {
    return _mm512_permutexvar_pd(index, _mm512_loadu_pd(row));
  }
  // A weight read once for its two multiplies, not folded into each of them as a memory operand.
  static V inRegister(V x) {
    __asm__("" : "+v"(x));
    return x;
  }
};

}  // namespace

extern const Kernels avx512Loops = loopSetOf<Avx512Lanes>();

}  // namespace ameq::smoothing
