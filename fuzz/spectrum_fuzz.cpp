// Fuzzes the spectrum operations: the conversions, the phase tools, the spectral products and
// convolution, minimum phase and time-domain synthesis, and the inversions. Checks: counts of 0 or
// less and sizes outside the contract write nothing; an output that may be the same array as an
// input gives the same bits when it is; value ranges the comments promise; fdConv against a direct
// convolution, fdDeconv by a unit pulse, fdMagnPhaseToTd against its own full response.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ameq.h"
#include "fuzz/fuzz_input.h"

namespace {

using ameq::fuzz::Array;
using ameq::fuzz::bitsEqual;
using ameq::fuzz::fftSize;
using ameq::fuzz::fill;
using ameq::fuzz::Input;
using ameq::fuzz::maxAbs;
using ameq::fuzz::roundTripRange;
using ameq::fuzz::sameValues;

// The entry point takes an operation number, a guard choice and a value-range flag from the input
// and hands the rest to one routine, which draws sizes, fills arrays and calls the library. The
// usual pattern is a call on separate arrays, whose output becomes the reference, then a second
// call with the output laid over a copy of an input and a bitwise comparison. Guarded runs pass
// sizes the function must refuse together with very small arrays, and require an untouched output.
// All draws come from one shared Input, so their order decides what a given byte string tests.
constexpr double kPi = 3.141592653589793;

// Gives the array length for a signed count. Casting a negative count directly would wrap to a
// huge std::size_t, so counts of 0 or less become empty arrays.
std::size_t count(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// An element count: mostly 1..64, sometimes 0 or negative (which must write nothing).
int32_t drawCount(Input& in) {
  // Of the 256 byte values, 16 lead to -3 .. 0, four to INT32_MIN or -1, and the other 236 to 1 ..
  // 64. INT32_MIN is worth its own case because negating it overflows.
  const uint8_t kind = in.byte();
  if (kind < 16) return in.range(-3, 0);
  if (kind < 20) return in.anyInt() < 0 ? INT32_MIN : -1;
  return in.range(1, 64);
}

// Element-wise functions of one input array (of `width` doubles per element) into one output;
// `check` sees the input and the output of the call on separate arrays.
template <typename Call, typename Check>
void unary(Input& in, bool bounded, std::size_t width, bool mayAlias, Call call, Check check) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  // The output has at least four elements, so there is something to inspect even when nothing may
  // be written: n = 0 must leave all four alone, n = 1 the last three. From n = 4 on the tail
  // range is empty.
  Array<double> x(width * m), xCopy(width * m), out(std::max<std::size_t>(m, 4));
  fill(x, in, bounded);
  xCopy.copyFrom(x.data(), x.size());
  call(x.data(), out.data(), n);
  FUZZ_CHECK(bitsEqual(x, xCopy));
  FUZZ_CHECK(out.untouched(m, out.size()));
  // The checks index o[0] and o[n - 1], so they must not run on an empty array.
  if (m == 0) return;
  check(x.data(), out.data(), n);
  if (mayAlias) {
    Array<double> same(width * m);
    same.copyFrom(x.data(), x.size());
    call(same.data(), same.data(), n);
    FUZZ_CHECK(bitsEqual(same.data(), out.data(), m * sizeof(double)));
    // With two doubles per element the results fill only the lower half of the shared array. For n
    // = 3, same[0..2] hold results and same[3..5] must still hold the input. With width 1 the
    // compared length is 0.
    FUZZ_CHECK(bitsEqual(same.data() + m, x.data() + m, (width - 1) * m * sizeof(double)));
  }
}

// Numbers 0 to 5 have their own case and the last conversion takes the default. The mayAlias
// argument follows the header: false for fdPhase and fdUnwrapPhase, whose output must not overlap
// the input.
void fuzzConversions(Input& in, uint8_t op, bool bounded) {
  auto none = [](const double*, const double*, int32_t) {};
  switch (op) {
    case 0:
      unary(in, bounded, 2, true, fdMagn, [](const double*, const double* o, int32_t n) {
        // Written as "not below 0" so that a NaN result passes; "o[i] >= 0" would reject it.
        for (int32_t i = 0; i < n; ++i) FUZZ_CHECK(!(o[i] < 0));
      });
      break;
    case 1:
      unary(in, bounded, 2, true, fdMagndB, [](const double*, const double* o, int32_t n) {
        // The function adds 1e-20 to the power, and 10*log10(1e-20) is -200, so no number can come
        // out lower.
        for (int32_t i = 0; i < n; ++i) FUZZ_CHECK(!(o[i] < -200.0));
      });
      break;
    case 2:
      // No floor is checked here because a slightly negative magnitude goes below -200 dB: -5e-11
      // gives 20*log10(5e-11), about -206. Below -1e-10 the result is NaN.
      unary(in, bounded, 1, true, fdMagnToMagndB, none);
      break;
    case 3:
      unary(in, bounded, 1, true, fdMagndBToMagn, [](const double*, const double* o, int32_t n) {
        for (int32_t i = 0; i < n; ++i) FUZZ_CHECK(!(o[i] < 0));
      });
      break;
    case 4:
      unary(in, bounded, 2, false, fdPhase, [](const double*, const double* o, int32_t n) {
        for (int32_t i = 0; i < n; ++i) FUZZ_CHECK(!(std::fabs(o[i]) > kPi));
        FUZZ_CHECK(o[n - 1] == 0.0);
      });
      break;
    case 5:
      unary(in, bounded, 1, true, fdWrapPhase, [](const double* p, const double* o, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
          if (std::fabs(p[i]) <= 1e3) FUZZ_CHECK(std::fabs(o[i]) <= kPi + 1e-9);
      });
      break;
    default:
      unary(in, bounded, 1, false, fdUnwrapPhase, [](const double* p, const double* o, int32_t n) {
        FUZZ_CHECK(bitsEqual(&o[0], &p[0], sizeof(double)));
        // The correction is a running sum, so one huge or NaN phase affects every later output. A
        // single such value therefore switches off the step check for the whole array. The bound
        // includes pi itself, since a step of exactly pi is kept.
        bool moderate = true;
        for (int32_t i = 0; i < n; ++i) moderate = moderate && std::fabs(p[i]) <= 1e3;
        if (moderate)  // no step of more than pi remains
          for (int32_t i = 1; i < n; ++i) FUZZ_CHECK(std::fabs(o[i] - o[i - 1]) <= kPi + 1e-6);
      });
      break;
  }
}

void fuzzMagnPhaseToCpx(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  Array<double> db(m), phase(m), cpx(std::max<std::size_t>(2 * m, 4));
  fill(db, in, bounded);
  fill(phase, in, bounded);
  fdMagnPhaseToCpx(db.data(), phase.data(), cpx.data(), n);
  FUZZ_CHECK(cpx.untouched(2 * m, cpx.size()));
  // The magnitude is that of fdMagndBToMagn.
  Array<double> mag(m);
  fdMagndBToMagn(db.data(), mag.data(), n);
  // The expected parts are rebuilt from the library's own fdMagndBToMagn and compared without a
  // tolerance, because the header defines both by the same arithmetic.
  for (std::size_t i = 0; i < m; ++i) {
    const double re = mag[i] * std::cos(phase[i]), im = mag[i] * std::sin(phase[i]);
    FUZZ_CHECK(sameValues(&cpx[2 * i], &re, 1) && sameValues(&cpx[2 * i + 1], &im, 1));
  }
}

void fuzzGroupDelay(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  Array<double> freq(m), phase(m), out(std::max<std::size_t>(m, 4));
  fill(freq, in, bounded);
  fill(phase, in, bounded);
  fdGroupDelayMs(freq.data(), phase.data(), out.data(), n);
  FUZZ_CHECK(out.untouched(m, out.size()));
  // Only the first value is fixed. The frequencies are arbitrary here, and equal neighbours divide
  // by zero, so later values may be infinite or NaN.
  if (m > 0) FUZZ_CHECK(out[0] == 0.0);
}

void fuzzCpxMul(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  Array<double> a(2 * m), b(2 * m), out(std::max<std::size_t>(2 * m, 4));
  fill(a, in, bounded);
  fill(b, in, bounded);
  fdCpxMul(a.data(), b.data(), out.data(), n);
  FUZZ_CHECK(out.untouched(2 * m, out.size()));
  if (m == 0) return;
  Array<double> sa(2 * m), sb(2 * m);
  sa.copyFrom(a.data(), 2 * m);
  fdCpxMul(sa.data(), b.data(), sa.data(), n);
  FUZZ_CHECK(bitsEqual(sa.data(), out.data(), 2 * m * sizeof(double)));
  sb.copyFrom(b.data(), 2 * m);
  fdCpxMul(a.data(), sb.data(), sb.data(), n);
  FUZZ_CHECK(bitsEqual(sb.data(), out.data(), 2 * m * sizeof(double)));
  // All three the same array: the square.
  Array<double> sq(2 * m), sqRef(2 * m);
  // Squaring in place works only if both parts are read before either is written. (1, 2) squared
  // is (-3, 4); storing the real part first would turn the imaginary part into -3*2 + 2*(-3) =
  // -12.
  sq.copyFrom(a.data(), 2 * m);
  fdCpxMul(a.data(), a.data(), sqRef.data(), n);
  fdCpxMul(sq.data(), sq.data(), sq.data(), n);
  FUZZ_CHECK(bitsEqual(sq, sqRef));
}

void fuzzMagnInv(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  const double reg = in.value(), maxDb = in.value();
  Array<double> meas(m), target(m), base(m), weight(m), out(std::max<std::size_t>(m, 4));
  fill(meas, in, bounded);
  fill(target, in, bounded);
  fill(base, in, bounded);
  fill(weight, in, bounded);
  fdMagnInvWithTarget(meas.data(), target.data(), base.data(), reg, maxDb, weight.data(), out.data(), n);
  FUZZ_CHECK(out.untouched(m, out.size()));
  if (m == 0) return;
  for (std::size_t i = 0; i < m; ++i) {
    // With a NaN cap the library's test v <= maxDb fails and the result is the NaN cap itself, so
    // there is no bound to check.
    if (std::isnan(maxDb)) continue;
    FUZZ_CHECK(!std::isnan(out[i]) && out[i] <= maxDb);  // capped, and a NaN takes the cap
  }
  // out may be any one of the inputs.
  Array<double>* inputs[] = {&meas, &target, &base, &weight};
  const int which = in.byte() % 4;
  Array<double> same(m);
  same.copyFrom(inputs[which]->data(), m);
  // The order must match that of inputs, since the same index picks the array copied into same and
  // the argument it replaces.
  const double* args[4] = {meas.data(), target.data(), base.data(), weight.data()};
  args[which] = same.data();
  fdMagnInvWithTarget(args[0], args[1], args[2], reg, maxDb, args[3], same.data(), n);
  FUZZ_CHECK(bitsEqual(same.data(), out.data(), m * sizeof(double)));
}

void fuzzPhaseInv(Input& in, bool bounded) {
  const int32_t n = drawCount(in);
  const std::size_t m = count(n);
  const double fFade = in.value(), fMax = in.value();
  Array<double> freq(m), phase(m), base(m), weight(m), out(std::max<std::size_t>(m, 4));
  if (in.flag()) {
    fill(freq, in, bounded);
  } else {  // ascending, as the contract has it
    double f = 0;
    // Steps run from 0 to 2550 Hz, so equal neighbours can occur: bytes 5, 0, 20 give 50, 50, 250
    // Hz.
    for (std::size_t i = 0; i < m; ++i) freq[i] = f += in.byte() * 10.0;
  }
  fill(phase, in, bounded);
  fill(base, in, bounded);
  fill(weight, in, bounded);
  fdPhaseInv(freq.data(), phase.data(), base.data(), weight.data(), fFade, fMax, out.data(), n);
  FUZZ_CHECK(out.untouched(m, out.size()));
  if (m == 0) return;
  // Zero below the band, but for the bin just below it, on which a fade may begin; all zero
  // without a band.
  std::size_t bandStart = 0;
  // The scan starts at bin 1, which leaves 0 free to mean that no band was found. A NaN weight
  // does not start a band.
  for (std::size_t k = 1; k < m && bandStart == 0; ++k)
    if (weight[k] > 0) bandStart = k;
  // If the first positive weight is at bin 5, bins 0 .. 3 must be zero and bin 4 is left out. A
  // band starting at bin 1 leaves nothing to check.
  const std::size_t zeros = bandStart == 0 ? m : bandStart - 1;
  for (std::size_t k = 0; k < zeros; ++k) FUZZ_CHECK(out[k] == 0.0);
}

void fuzzConv(Input& in, bool guarded, bool bounded) {
  if (guarded) {
    int32_t nx = in.anyInt(), nh = in.anyInt();
    // Lengths that would be accepted are made invalid by negating nx. The sum is formed in 64 bits
    // because two large int32 lengths would overflow.
    if (nx >= 1 && nh >= 1 && int64_t{nx} + nh - 1 <= (int64_t{1} << 23)) nx = -nx;
    // The arrays hold at most four values: a call that read the lengths it was given would overrun.
    Array<double> x(std::min<std::size_t>(count(nx), 4)), h(std::min<std::size_t>(count(nh), 4)), out(8);
    fill(x, in, bounded);
    fill(h, in, bounded);
    fdConv(x.data(), nx, h.data(), nh, out.data());
    FUZZ_CHECK(out.untouched());
    return;
  }
  const int32_t nx = in.range(1, in.flag() ? 8 : 300), nh = in.range(1, in.flag() ? 8 : 300);
  // The lengths span both ends of the sizing rule: 1 and 1 need one value but get 2, while 300 and
  // 300 need 599 and get 1024.
  const int32_t size = NextNumPowerOfTwo(nx + nh - 1);
  const std::size_t N = static_cast<std::size_t>(size);
  FUZZ_CHECK(size >= 2 && N >= static_cast<std::size_t>(nx + nh - 1));
  Array<double> x(nx), h(nh), out(N);
  fill(x, in, bounded);
  fill(h, in, bounded);
  fdConv(x.data(), nx, h.data(), nh, out.data());

  // out may be x or h if it holds N values.
  const bool intoX = in.flag();
  // The shared array needs N values because the result is longer than either input. Only the
  // source's own values are copied in, and the call still passes the original nx and nh.
  Array<double> same(N);
  const Array<double>& src = intoX ? x : h;
  same.copyFrom(src.data(), src.size());
  if (intoX)
    fdConv(same.data(), nx, h.data(), nh, same.data());
  else
    fdConv(x.data(), nx, same.data(), nh, same.data());
  FUZZ_CHECK(bitsEqual(same, out));

  if (roundTripRange(x.data(), x.size()) && roundTripRange(h.data(), h.size())) {
    const double scale = maxAbs(x.data(), x.size()) * maxAbs(h.data(), h.size());
    // The tolerance is proportional to scale, so all-zero signals and products near the bottom of
    // the double range are left out, where relative precision no longer holds.
    if (scale >= 1e-280) {
      for (std::size_t k = 0; k < N; ++k) {
        long double direct = 0;
        // The test k >= j must come first, as the unsigned k - j would otherwise wrap. With nx =
        // nh = 3, N is 8 and no term qualifies for k = 5 .. 7, so the padding is checked against
        // 0.
        for (std::size_t j = 0; j < static_cast<std::size_t>(nx); ++j)
          if (k >= j && k - j < static_cast<std::size_t>(nh))
            direct += static_cast<long double>(x[j]) * h[k - j];
        FUZZ_CHECK(std::fabs(out[k] - static_cast<double>(direct)) <= 1e-9 * scale * static_cast<double>(N));
      }
    }
  }
}

void fuzzDeconv(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  const double eps = in.flag() ? 0.0 : in.value();
  if (guarded) {
    Array<double> rec(4), ref(4), out(8);
    fill(rec, in, bounded);
    fill(ref, in, bounded);
    fdDeconv(rec.data(), ref.data(), out.data(), eps, nfft);
    FUZZ_CHECK(out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  Array<double> rec(size), ref(size), out(size);
  fill(rec, in, bounded);
  const bool pulse = in.byte() < 64;  // a unit pulse as the reference
  if (pulse) {
    for (std::size_t i = 0; i < size; ++i) ref[i] = i == 0 ? 1.0 : 0.0;
  } else {
    fill(ref, in, bounded);
  }
  // A unit pulse has the spectrum 1 in every bin, so dividing by it must return rec. That holds
  // only with eps at 0; eps = 1, for example, would halve the result.
  fdDeconv(rec.data(), ref.data(), out.data(), pulse ? 0.0 : eps, nfft);
  if (pulse && roundTripRange(rec.data(), size)) {
    const double scale = maxAbs(rec.data(), size);
    for (std::size_t i = 0; i < size; ++i) FUZZ_CHECK(std::fabs(out[i] - rec[i]) <= 1e-9 * scale);
  }
  Array<double> same(size);
  const bool intoRec = in.flag();
  same.copyFrom((intoRec ? rec : ref).data(), size);
  if (intoRec)
    fdDeconv(same.data(), ref.data(), same.data(), pulse ? 0.0 : eps, nfft);
  else
    fdDeconv(rec.data(), same.data(), same.data(), pulse ? 0.0 : eps, nfft);
  FUZZ_CHECK(bitsEqual(same, out));
}

void fuzzMinimumPhase(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  if (guarded) {
    Array<double> mag(4), out(8);
    fill(mag, in, bounded);
    fdMinimumPhase(mag.data(), out.data(), nfft);
    FUZZ_CHECK(out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  Array<double> mag(size / 2 + 1), out(size);
  fill(mag, in, bounded);
  fdMinimumPhase(mag.data(), out.data(), nfft);
  // Sized for the output, not the input: with nfft = 8, five magnitudes are copied in and eight
  // samples come out over them.
  Array<double> same(size);  // out may be mag
  same.copyFrom(mag.data(), mag.size());
  fdMinimumPhase(same.data(), same.data(), nfft);
  FUZZ_CHECK(bitsEqual(same, out));
}

// Checks any window against a full response from the same function, taken with outLen = nfft and
// no lead. This covers the windowing and clamping, also for leads outside the contract.
void fuzzMagnPhaseToTd(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 10, guarded);
  const bool contract = in.flag();
  const int32_t outLen = guarded    ? in.range(-2, 8)
                         : contract ? in.range(0, 2 * nfft)
                                    : in.range(-2, 3 * nfft);
  int32_t pre;
  // The lower bound cannot pass the upper one, as outLen is at most 2*nfft here. With nfft = 8 and
  // outLen = 12 the lead lies in 4 .. 8.
  if (contract && !guarded) {
    // 0 <= pre <= outLen, pre <= nfft, outLen - pre <= nfft.
    pre = in.range(std::max(0, outLen - nfft), std::min(outLen, nfft));
  } else {
    // Extreme leads test the clamping arithmetic, while the narrower range stays within a few
    // samples of where the window leaves the response. A negative outLen counts as 0 in the upper
    // bound.
    pre = guarded || in.byte() < 16 ? in.anyInt()
                                    : in.range(-nfft - 3, (outLen > 0 ? outLen : 0) + nfft + 3);
  }
  if (guarded) {
    Array<double> db(4), ph(4), out(count(outLen));
    fill(db, in, bounded);
    fill(ph, in, bounded);
    fdMagnPhaseToTd(db.data(), ph.data(), out.data(), outLen, pre, nfft);
    FUZZ_CHECK(out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t bins = size / 2 + 1;
  Array<double> db(bins), ph(bins), out(count(outLen)), full(size);
  fill(db, in, bounded);
  fill(ph, in, bounded);
  fdMagnPhaseToTd(db.data(), ph.data(), out.data(), outLen, pre, nfft);
  // The whole response, time 0 first.
  fdMagnPhaseToTd(db.data(), ph.data(), full.data(), nfft, 0, nfft);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Formed in 64 bits because pre may be INT32_MIN, and subtracting that from i overflows 32
    // bits.
    const int64_t t = static_cast<int64_t>(i) - pre;
    if (t < -static_cast<int64_t>(size) || t >= static_cast<int64_t>(size)) {
      FUZZ_CHECK(out.untouched(i, i + 1));
    } else {
      // Negative times sit at the end of the circular response: with nfft = 8, time -3 is read
      // from full[5].
      const std::size_t at = static_cast<std::size_t>(t < 0 ? t + static_cast<int64_t>(size) : t);
      FUZZ_CHECK(bitsEqual(&out[i], &full[at], sizeof(double)));
    }
  }
  if (contract && outLen > 0) {  // out may be magDb or phase when it holds outLen values
    const bool intoDb = in.flag();
    // Must hold both the bins read and the window written. With nfft = 8 there are 5 bins, so
    // outLen = 12 needs 12 values and outLen = 3 still needs 5; only the first outLen are
    // compared.
    Array<double> same(std::max<std::size_t>(bins, out.size()));
    same.copyFrom((intoDb ? db : ph).data(), bins);
    if (intoDb)
      fdMagnPhaseToTd(same.data(), ph.data(), same.data(), outLen, pre, nfft);
    else
      fdMagnPhaseToTd(db.data(), same.data(), same.data(), outLen, pre, nfft);
    FUZZ_CHECK(bitsEqual(same.data(), out.data(), out.size() * sizeof(double)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  // Numbers 0 .. 6 are the conversions and 7 .. 14 have a case each. Both 15 and 16 reach the
  // default, so fdMagnPhaseToTd gets two of the 17.
  const uint8_t op = in.byte() % 17;
  // True for one byte value in 16. It is drawn for every operation, used or not, so the bytes
  // after it keep their place whichever routine runs.
  const bool guarded = (in.byte() & 15) == 0;
  const bool bounded = in.flag();
  if (op < 7) {
    fuzzConversions(in, op, bounded);
    return 0;
  }
  switch (op) {
    case 7: fuzzMagnPhaseToCpx(in, bounded); break;
    case 8: fuzzGroupDelay(in, bounded); break;
    case 9: fuzzCpxMul(in, bounded); break;
    case 10: fuzzMagnInv(in, bounded); break;
    case 11: fuzzPhaseInv(in, bounded); break;
    case 12: fuzzConv(in, guarded, bounded); break;
    case 13: fuzzDeconv(in, guarded, bounded); break;
    case 14: fuzzMinimumPhase(in, guarded, bounded); break;
    default: fuzzMagnPhaseToTd(in, guarded, bounded); break;
  }
  return 0;
}
