// Fuzzes the measurement analysis: fdInterpolateMeasure, fdNormalizeMagn, MixingTimeMs and
// fdSegmentedTarget. Checks: the cases documented to leave the output untouched do; an output that
// may be an input gives the same bits when it is; levelling is one constant shift; the mixing time
// is a block index within 0 .. B; a segmented target keeps its first point, and with no segment
// gives the curve back to rounding.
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

std::size_t count(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Frequencies: ascending from a first value >= 0 (the contract), or any values.
void fillFrequencies(Array<double>& f, Input& in, bool contract, bool strictly) {
  if (!contract) {
    fill(f, in, false);
    return;
  }
  double v = in.byte() < 64 ? 0.0 : in.byte() * 0.5;
  for (std::size_t i = 0; i < f.size(); ++i) {
    f[i] = v;
    const uint8_t step = in.byte();
    v += (strictly && step == 0 ? 1 : step) * (in.flag() ? 1.0 : 37.5);
  }
}

void fuzzInterpolate(Input& in, bool guarded, bool bounded) {
  const bool contract = in.byte() >= 32;
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  const int32_t n = in.byte() < 8 ? in.range(-2, 0) : in.range(1, 64);
  const uint8_t rate = in.byte();
  const int32_t fs = rate < 16 ? in.anyInt() : rate < 128 ? 2 * in.range(0, 100000) : 48000;
  const std::size_t m = count(n);
  Array<double> freq(m), db(m), phase(m);
  fillFrequencies(freq, in, contract, true);
  fill(db, in, bounded);
  fill(phase, in, bounded);
  const bool twoPoints = n >= 2 || (n == 1 && (freq[0] > 0 || fs / 2 > freq[0]));
  if (guarded || n < 1 || !twoPoints) {
    Array<double> out(guarded ? 8 : static_cast<std::size_t>(nfft));
    fdInterpolateMeasure(freq.data(), db.data(), phase.data(), n, out.data(), nfft, fs);
    FUZZ_CHECK(out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  Array<double> out(size);
  fdInterpolateMeasure(freq.data(), db.data(), phase.data(), n, out.data(), nfft, fs);
  // out may be one of the inputs that holds nfft values.
  const int which = in.byte() % 3;
  Array<double> same(std::max(size, m));
  const Array<double>& src = which == 0 ? freq : which == 1 ? db : phase;
  same.copyFrom(src.data(), m);
  const double* args[3] = {freq.data(), db.data(), phase.data()};
  args[which] = same.data();
  fdInterpolateMeasure(args[0], args[1], args[2], n, same.data(), nfft, fs);
  FUZZ_CHECK(bitsEqual(same.data(), out.data(), size * sizeof(double)));
}

void fuzzNormalize(Input& in, bool bounded) {
  const int32_t n = in.byte() < 16 ? in.range(-2, 0) : in.range(1, 64);
  const std::size_t m = count(n);
  Array<double> curve(std::max<std::size_t>(m, 4)), before(std::max<std::size_t>(m, 4));
  for (std::size_t i = 0; i < m; ++i) curve[i] = bounded ? in.bounded() : in.value();
  before.copyFrom(curve.data(), curve.size());
  fdNormalizeMagn(curve.data(), n);
  FUZZ_CHECK(bitsEqual(curve.data() + m, before.data() + m, (curve.size() - m) * sizeof(double)));
  if (m == 0) {
    FUZZ_CHECK(bitsEqual(curve, before));
    return;
  }
  // Values up to 1e100, whose mean cannot overflow.
  bool moderate = true;
  for (std::size_t i = 0; i < m; ++i) moderate = moderate && std::fabs(before[i]) <= 1e100;
  if (!moderate) return;
  // One shift for every value, to the rounding of the two steps.
  const double shift = curve[0] - before[0];
  const double scale = maxAbs(before.data(), m) + std::fabs(shift);
  for (std::size_t i = 0; i < m; ++i)
    FUZZ_CHECK(std::fabs((curve[i] - before[i]) - shift) <= 1e-12 * scale);
}

void fuzzMixingTime(Input& in, bool bounded) {
  const uint8_t kind = in.byte();
  int32_t winMs, fs;
  if (kind < 24) {
    winMs = in.anyInt();
    fs = in.anyInt();
  } else {
    winMs = in.range(-1, 20);
    fs = kind < 128 ? 1000 * in.range(1, 8) : in.range(900, 12000);
  }
  const int32_t n = in.byte() < 16 ? in.range(-2, 0) : in.range(1, 3000);
  const std::size_t m = count(n);
  Array<double> ir(m), copy(m);
  if (in.flag()) {
    fill(ir, in, bounded);
  } else {  // a decaying response: a few raw values, then bytes shrinking towards zero
    for (std::size_t i = 0; i < m; ++i)
      ir[i] = i < 4 ? in.value() : (static_cast<int8_t>(in.byte()) / 128.0) * std::exp(-0.002 * i);
  }
  copy.copyFrom(ir.data(), m);
  const int32_t r = MixingTimeMs(ir.data(), winMs, fs, n);
  FUZZ_CHECK(bitsEqual(ir, copy));
  FUZZ_CHECK(r >= 0);
  const int64_t L = int64_t{winMs} * fs / 1000;
  if (n < 1 || fs < 1000 || int64_t{winMs} * fs > INT32_MAX || int64_t{winMs} * fs < INT32_MIN || L < 1) {
    FUZZ_CHECK(r == 0);
    return;
  }
  const int64_t peak = FindPeakIdx(ir.data(), n);
  const int64_t positions = n - peak - L + 1;
  const int64_t blocks = positions > 0 ? positions / (fs / 1000) : 0;
  FUZZ_CHECK(r <= blocks);
}

void fuzzSegmentedTarget(Input& in, bool bounded) {
  const int32_t nSeg = in.range(-1, 8);
  const int32_t n = in.byte() < 16 ? in.range(-2, 1) : in.range(2, 64);
  const bool contract = in.byte() >= 32;
  const std::size_t s = count(nSeg), m = count(n);
  Array<double> lo(s), hi(s), slope(s), freq(m);
  for (std::size_t i = 0; i < s; ++i) {
    if (contract) {
      lo[i] = in.byte() * 100.0;
      hi[i] = lo[i] + in.byte() * 100.0;
      slope[i] = static_cast<int8_t>(in.byte()) * 0.25;
    } else {
      lo[i] = in.value();
      hi[i] = in.value();
      slope[i] = in.value();
    }
  }
  fillFrequencies(freq, in, contract, true);
  if (contract && m > 1 && freq[1] == 0) freq[1] = 0.5;  // positive from index 1 on
  Array<double> target(std::max<std::size_t>(m, 4)), before(std::max<std::size_t>(m, 4));
  for (std::size_t i = 0; i < m; ++i) target[i] = bounded ? in.bounded() : in.value();
  before.copyFrom(target.data(), target.size());
  fdSegmentedTarget(lo.data(), hi.data(), slope.data(), nSeg, freq.data(), target.data(), n);
  FUZZ_CHECK(bitsEqual(target.data() + m, before.data() + m, (target.size() - m) * sizeof(double)));
  if (n < 2) {
    FUZZ_CHECK(bitsEqual(target, before));
    return;
  }
  FUZZ_CHECK(bitsEqual(&target[0], &before[0], sizeof(double)));
  if (nSeg <= 0 && bounded) {  // rebuilt from its own steps
    const double scale = maxAbs(before.data(), m);
    for (std::size_t i = 0; i < m; ++i)
      FUZZ_CHECK(std::fabs(target[i] - before[i]) <= 1e-12 * scale * static_cast<double>(m));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t op = in.byte();
  const bool guarded = (in.byte() & 15) == 0;
  const bool bounded = in.flag();
  switch (op % 4) {
    case 0: fuzzInterpolate(in, guarded, bounded); break;
    case 1: fuzzNormalize(in, bounded); break;
    case 2: fuzzMixingTime(in, bounded); break;
    default: fuzzSegmentedTarget(in, bounded); break;
  }
  return 0;
}
