// Fuzzes the array utilities: NextPowerOfTwo, NextNumPowerOfTwo, FindPeakIdx, cMaxAbsIdx, LinTodB,
// FreqLog, FFTShift, TukeyWin. Checks: the power-of-two results are the smallest fitting ones (0 and
// 31 beyond 2^30), peak indices lie within 0 .. n-1 and cMaxAbsIdx names the first largest
// magnitude, the conversions give the same bits in place, FreqLog is 0 at and below 1 Hz, FFTShift
// is the stated permutation, and TukeyWin changes only the samples of its fades, never growing one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ameq.h"
#include "fuzz/fuzz_input.h"

namespace {

using ameq::fuzz::Array;
using ameq::fuzz::bitsEqual;
using ameq::fuzz::fill;
using ameq::fuzz::Input;
using ameq::fuzz::sameValues;

std::size_t count(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
int32_t drawCount(Input& in) { return in.byte() < 16 ? in.range(-2, 0) : in.range(1, 128); }

void fuzzPowers(Input& in) {
  const int32_t n = in.anyInt();
  const int32_t e = NextPowerOfTwo(n);
  const int32_t p = NextNumPowerOfTwo(n);
  if (n > (1 << 30)) {
    FUZZ_CHECK(e == 31 && p == 0);
    return;
  }
  FUZZ_CHECK(e >= 1 && e <= 30 && p == (int32_t{1} << e));
  FUZZ_CHECK(p >= n && (e == 1 || (p >> 1) < n));  // the smallest, with e >= 1
}

void fuzzPeaks(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  Array<double> x(m);
  fill(x, in, bounded);
  const int32_t peak = FindPeakIdx(x.data(), n);
  FUZZ_CHECK(peak == 0 || (peak > 0 && peak < n));
  const int32_t r = cMaxAbsIdx(x.data(), n);
  FUZZ_CHECK(r == 0 || (r > 0 && r < n));
  if (m == 0) return;
  const double best = std::fabs(x[static_cast<std::size_t>(r)]);
  for (std::size_t i = 0; i < m; ++i) {
    if (std::isnan(x[i])) continue;
    FUZZ_CHECK(std::isnan(best) ? x[i] == 0 : std::fabs(x[i]) <= best);  // NaN at 0: all else zero
    if (i < static_cast<std::size_t>(r)) FUZZ_CHECK(std::fabs(x[i]) < best);  // the first of equals
  }
}

template <typename Call, typename Check>
void inPlace(Input& in, bool bounded, Call call, Check check) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  Array<double> x(m), out(std::max<std::size_t>(m, 4)), same(m);
  fill(x, in, bounded);
  call(x.data(), out.data(), n);
  FUZZ_CHECK(out.untouched(m, out.size()));
  if (m == 0) return;
  check(x.data(), out.data(), m);
  same.copyFrom(x.data(), m);
  call(same.data(), same.data(), n);
  FUZZ_CHECK(bitsEqual(same.data(), out.data(), m * sizeof(double)));
}

void fuzzShift(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  Array<double> x(m), out(std::max<std::size_t>(m, 4));
  fill(x, in, bounded);
  FFTShift(x.data(), out.data(), n);
  FUZZ_CHECK(out.untouched(m, out.size()));
  const std::size_t h = m / 2, r = m - h;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t from = i < h ? r + i : i - h;
    FUZZ_CHECK(bitsEqual(&out[i], &x[from], sizeof(double)));
  }
}

void fuzzTukey(Input& in, bool bounded) {
  const bool valid = in.byte() >= 16;
  const int32_t pre = valid ? in.range(0, 300) : in.anyInt();
  int32_t post = valid ? in.range(0, 300) : in.anyInt();
  if (!valid && pre >= 0 && post > 4096) post = -1 - (post & 0xff);  // large sizes only as checked ones
  if (!valid && post >= 0 && pre > 4096) post = -1;
  const double ratio = in.byte() < 192 ? in.byte() / 128.0 : in.value();
  const int64_t total = int64_t{pre} + post + 1;
  const bool inContract = pre >= 0 && post >= 0;
  const std::size_t len = inContract ? static_cast<std::size_t>(total) : 4;
  Array<double> data(len), before(len);
  fill(data, in, bounded);
  before.copyFrom(data.data(), len);
  TukeyWin(data.data(), pre, post, ratio);
  if (!inContract) {
    FUZZ_CHECK(bitsEqual(data, before));
    return;
  }
  // Fade lengths trunc(A), trunc(B), none when A, B are below 1, clamped to the array.
  auto fade = [&](int32_t side) -> int64_t {
    const double a = side * ratio;
    if (!(a >= 1)) return 0;
    return a >= static_cast<double>(total) ? total : static_cast<int64_t>(a);
  };
  const int64_t l1 = fade(pre), l2 = fade(post);
  for (int64_t i = 0; i < total; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const bool faded = i < l1 || i >= total - l2;
    if (!faded) {
      FUZZ_CHECK(bitsEqual(&data[k], &before[k], sizeof(double)));
    } else if (!std::isnan(before[k]) && !std::isinf(before[k])) {
      FUZZ_CHECK(std::isnan(data[k]) || std::fabs(data[k]) <= std::fabs(before[k]));  // weights in 0 .. 1
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t op = in.byte();
  const bool bounded = in.flag();
  switch (op % 7) {
    case 0: fuzzPowers(in); break;
    case 1: fuzzPeaks(in, bounded); break;
    case 2:
      inPlace(in, bounded, LinTodB, [](const double*, const double* o, std::size_t m) {
        for (std::size_t i = 0; i < m; ++i) FUZZ_CHECK(!(o[i] < -200.0));
      });
      break;
    case 3:
      inPlace(in, bounded, FreqLog, [](const double* f, const double* o, std::size_t m) {
        for (std::size_t i = 0; i < m; ++i) {
          if (f[i] > 1) {
            const double want = std::log10(f[i]);
            FUZZ_CHECK(sameValues(&o[i], &want, 1));
          } else {
            FUZZ_CHECK(o[i] == 0.0);
          }
        }
      });
      break;
    case 4: fuzzShift(in, bounded); break;
    default: fuzzTukey(in, bounded); break;
  }
  return 0;
}
