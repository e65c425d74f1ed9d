// Fuzzes the auto-EQ: tdIirBellFiltering, fdBellMagndB, fdAeqIirFindBellFreq, fdAeqIirFindBellQ,
// fdAeqIirApplyBell, fdAeqCorrUpdateCurve, fdAeqFirCut. Bells are drawn on and just off the grid,
// at any frequency and sample rate. Checks: rejected bells change nothing (and are skipped in a
// cascade); bins and Q indices within their ranges, written only with a positive result; a bell
// and its mirrored cut restore the curves; weights within 0 .. 1; the FIR cut's lead within
// 0 .. taps, its taps taken from the circular (or minimum-phase) response, and out-of-contract
// sizes giving 0 with nothing written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ameq.h"
#include "autoeq/bell.h"
#include "fuzz/fuzz_input.h"

namespace {

using ameq::fuzz::Array;
using ameq::fuzz::bitsEqual;
using ameq::fuzz::fftSize;
using ameq::fuzz::fill;
using ameq::fuzz::Input;
using ameq::fuzz::sameValues;

constexpr double kPi = 3.141592653589793;

std::size_t count(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

struct Bell {
  int32_t freqHz, gainIdx, qIdx;
};

Bell drawBell(Input& in) {
  Bell b{};
  const uint8_t f = in.byte();
  b.freqHz = f < 24 ? in.anyInt() : f < 128 ? in.range(1, 24000) : in.range(15, 200);
  b.gainIdx = in.byte() < 16 ? in.anyInt() : in.range(-1, 61);
  b.qIdx = in.byte() < 16 ? in.anyInt() : in.range(-1, 101);
  return b;
}

int32_t drawRate(Input& in) {
  const uint8_t r = in.byte();
  return r < 24 ? in.anyInt() : r < 128 ? 48000 : r < 192 ? 96000 : 44100;
}

int32_t drawCount(Input& in, int32_t hi) { return in.byte() < 16 ? in.range(-2, 1) : in.range(1, hi); }

void fuzzFiltering(Input& in, bool bounded) {
  const int32_t nBells = in.range(-1, 6);
  const int32_t fs = drawRate(in);
  Array<int32_t> freq(count(nBells)), gain(count(nBells)), q(count(nBells));
  int32_t kept = 0;
  Array<int32_t> keptFreq(count(nBells)), keptGain(count(nBells)), keptQ(count(nBells));
  for (std::size_t i = 0; i < count(nBells); ++i) {
    const Bell b = drawBell(in);
    freq[i] = b.freqHz, gain[i] = b.gainIdx, q[i] = b.qIdx;
    if (ameq::isDesignableBell(b.freqHz, b.gainIdx, b.qIdx, fs)) {
      keptFreq[kept] = b.freqHz, keptGain[kept] = b.gainIdx, keptQ[kept] = b.qIdx;
      ++kept;
    }
  }
  const int32_t n = drawCount(in, 512);
  Array<double> x(std::max<std::size_t>(count(n), 4)), before(std::max<std::size_t>(count(n), 4));
  for (std::size_t i = 0; i < count(n); ++i) x[i] = bounded ? in.bounded() : in.value();
  before.copyFrom(x.data(), x.size());
  tdIirBellFiltering(freq.data(), gain.data(), q.data(), nBells, x.data(), n, fs);
  FUZZ_CHECK(bitsEqual(x.data() + count(n), before.data() + count(n), (x.size() - count(n)) * sizeof(double)));
  if (kept == 0 || n <= 0) {
    FUZZ_CHECK(bitsEqual(x, before));
    return;
  }
  // The rejected bells are skipped: the cascade of the others alone gives the same bits.
  Array<double> y(x.size());
  y.copyFrom(before.data(), before.size());
  tdIirBellFiltering(keptFreq.data(), keptGain.data(), keptQ.data(), kept, y.data(), n, fs);
  FUZZ_CHECK(bitsEqual(x, y));
}

void fuzzBellCurve(Input& in, bool bounded) {
  const double fc = in.value(), gainDb = in.value(), q = in.value();
  const int32_t n = drawCount(in, 64);
  const std::size_t m = count(n);
  Array<double> freq(m), out(std::max<std::size_t>(m, 4));
  fill(freq, in, bounded);
  fdBellMagndB(fc, gainDb, q, freq.data(), out.data(), n);
  FUZZ_CHECK(out.untouched(m, out.size()));
  if (m == 0) return;
  FUZZ_CHECK(out[0] == 0.0);
  for (std::size_t k = 1; k < m; ++k)  // gainDb over a divisor of at least 1
    FUZZ_CHECK(std::isnan(out[k]) || std::fabs(out[k]) <= std::fabs(gainDb));
  Array<double> same(m);  // out may be freq
  same.copyFrom(freq.data(), m);
  fdBellMagndB(fc, gainDb, q, same.data(), same.data(), n);
  FUZZ_CHECK(bitsEqual(same.data(), out.data(), m * sizeof(double)));
}

// Bin frequencies ascending from 0 Hz (the contract), or any values.
void fillBinFrequencies(Array<double>& f, Input& in, bool contract) {
  if (!contract) {
    fill(f, in, false);
    return;
  }
  const double df = in.byte() < 128 ? 1.0 + in.byte() : 0.5 + in.byte() * 100.0;
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = df * static_cast<double>(i);
}

void fuzzFindFreq(Input& in, bool bounded) {
  const int32_t n = drawCount(in, 256);
  const std::size_t m = count(n);
  Array<double> freq(m), corr(m);
  fillBinFrequencies(freq, in, in.byte() >= 32);
  const bool smooth = in.flag();
  for (std::size_t i = 0; i < m; ++i)  // runs need neighbours of one sign: often small bytes
    corr[i] = smooth ? static_cast<int8_t>(in.byte()) * 0.125 : bounded ? in.bounded() : in.value();
  Array<int32_t> peak(1), centre(1);
  const int32_t r = fdAeqIirFindBellFreq(freq.data(), corr.data(), peak.data(), centre.data(), n);
  FUZZ_CHECK(r >= 0 && (n <= 1 ? r == 0 : r <= n - 1));  // at most one run per bin from bin 1 on
  if (r == 0) {
    FUZZ_CHECK(peak.untouched() && centre.untouched());
  } else {
    FUZZ_CHECK(peak[0] >= 0 && peak[0] < n && centre[0] >= 0 && centre[0] < n);
  }
}

// phi = sin^2(w/2) and trig = cos w, cos 2w, sin w, sin 2w of bins at angles w (or any values).
void fillBinAngles(Array<double>& phi, Array<double>& trig, Input& in, bool consistent) {
  for (std::size_t i = 0; i < phi.size(); ++i) {
    if (consistent) {
      const double w = kPi * static_cast<double>(i) / static_cast<double>(phi.size());
      const double s = std::sin(w / 2);
      phi[i] = s * s;
      trig[4 * i] = std::cos(w), trig[4 * i + 1] = std::cos(2 * w);
      trig[4 * i + 2] = std::sin(w), trig[4 * i + 3] = std::sin(2 * w);
    } else {
      phi[i] = in.value();
      for (int j = 0; j < 4; ++j) trig[4 * i + j] = in.value();
    }
  }
}

void fuzzFindQ(Input& in, bool bounded) {
  const int32_t n = drawCount(in, 256);
  const std::size_t m = count(n);
  const int32_t centreBin = in.byte() < 32 ? in.anyInt() : in.range(-1, n);
  const Bell b = drawBell(in);
  const int32_t qMax = in.byte() < 16 ? in.anyInt() : in.range(-1, 105);
  const int32_t fs = drawRate(in);
  Array<double> corr(m), phi(m), trig(4 * m);
  fill(corr, in, bounded);
  fillBinAngles(phi, trig, in, in.flag());
  Array<int32_t> qIdx(1);
  const double r = fdAeqIirFindBellQ(centreBin, corr.data(), phi.data(), b.freqHz, b.gainIdx, qIdx.data(),
                                     qMax, fs, n);
  const bool rejected = qMax < 0 || centreBin < 0 || centreBin >= n ||
                        !ameq::isDesignableBell(b.freqHz, b.gainIdx, 0, fs);
  if (rejected) FUZZ_CHECK(r == -1e10);
  if (r > -1e10) {
    FUZZ_CHECK(qIdx[0] >= 0 && qIdx[0] <= std::min(qMax, 100));
  } else {
    FUZZ_CHECK(qIdx.untouched());
  }
}

void fuzzApplyBell(Input& in) {
  const int32_t n = drawCount(in, 256);
  const std::size_t m = count(n);
  const Bell b = drawBell(in);
  const int32_t fs = drawRate(in);
  const bool consistent = in.flag();
  Array<double> corr(std::max<std::size_t>(m, 4)), phase(std::max<std::size_t>(m, 4)), phi(m), trig(4 * m);
  for (std::size_t i = 0; i < m; ++i) {
    corr[i] = consistent ? static_cast<int8_t>(in.byte()) * 0.25 : in.value();
    phase[i] = consistent ? static_cast<int8_t>(in.byte()) * 0.05 : in.value();
  }
  fillBinAngles(phi, trig, in, consistent);
  Array<double> corr0(corr.size()), phase0(phase.size());
  corr0.copyFrom(corr.data(), corr.size());
  phase0.copyFrom(phase.data(), phase.size());
  fdAeqIirApplyBell(corr.data(), phi.data(), trig.data(), b.freqHz, b.gainIdx, b.qIdx, phase.data(), fs, n);
  FUZZ_CHECK(bitsEqual(corr.data() + m, corr0.data() + m, (corr.size() - m) * sizeof(double)));
  FUZZ_CHECK(bitsEqual(phase.data() + m, phase0.data() + m, (phase.size() - m) * sizeof(double)));
  if (m == 0 || !ameq::isDesignableBell(b.freqHz, b.gainIdx, b.qIdx, fs)) {
    FUZZ_CHECK(bitsEqual(corr, corr0) && bitsEqual(phase, phase0));
    return;
  }
  // The cut with the mirrored gain index undoes the bell, to rounding. The power sums cancel like
  // (Q/k)^2 (k the tangent of the pre-warped angle: a narrow or a low bell), and k itself grows
  // without bound as the angle nears pi/2, so the check takes bells up to an angle of 1 rad (16 kHz
  // at 48 kHz, 30 kHz at 96 kHz) and lets its bound grow with (Q/k)^2.
  const double rate = fs == 48000 ? 48000.0 : ameq::bellDesignRate(b.freqHz);
  const double angle = 3.141592653589793 * b.freqHz / rate;
  if (!consistent || angle > 1.0) return;
  fdAeqIirApplyBell(corr.data(), phi.data(), trig.data(), b.freqHz, 60 - b.gainIdx, b.qIdx, phase.data(), fs, n);
  const double sharpness = 2 * ameq::qGrid[b.qIdx] / std::tan(angle);
  const double conditioning = 1e-14 * sharpness * sharpness;
  for (std::size_t i = 0; i < m; ++i) {
    FUZZ_CHECK(std::fabs(corr[i] - corr0[i]) <= 1e-9 * (1 + std::fabs(corr0[i])) + conditioning);
    FUZZ_CHECK(std::fabs(phase[i] - phase0[i]) <= 1e-9 * (1 + std::fabs(phase0[i])) + conditioning);
  }
}

void fuzzCorrCurve(Input& in, bool bounded) {
  const int32_t n = drawCount(in, 256);
  const std::size_t m = count(n);
  const int32_t notch = in.byte() < 128 ? 0 : in.anyInt();
  const bool contract = in.byte() >= 32;
  double f1, f2, level, octLow, octHigh;
  if (contract) {
    f1 = 20.0 + in.byte() * 80.0;
    f2 = f1 + in.byte() * 80.0;
    level = in.byte() / 255.0;
    octLow = in.byte() / 32.0;
    octHigh = in.byte() / 32.0;
  } else {
    f1 = in.value(), f2 = in.value(), level = in.value(), octLow = in.value(), octHigh = in.value();
  }
  const double reserved = in.value();
  Array<double> logFreq(m), weight(std::max<std::size_t>(m, 4)), before(std::max<std::size_t>(m, 4));
  if (contract) {
    const double df = 1.0 + in.byte();
    for (std::size_t i = 0; i < m; ++i) logFreq[i] = std::log10(df * static_cast<double>(i));
  } else {
    fill(logFreq, in, bounded);
  }
  for (std::size_t i = 0; i < m; ++i) weight[i] = notch != 0 && in.flag() ? in.byte() / 255.0 : in.value();
  before.copyFrom(weight.data(), weight.size());
  fdAeqCorrUpdateCurve(logFreq.data(), f1, f2, level, reserved, octLow, octHigh, notch, weight.data(), n);
  FUZZ_CHECK(bitsEqual(weight.data() + m, before.data() + m, (weight.size() - m) * sizeof(double)));
  for (std::size_t i = 0; i < m; ++i) {
    if (notch == 0) {
      FUZZ_CHECK(!(weight[i] < 0) && !(weight[i] > 1));  // a window weight (NaN only from NaN)
    } else {
      const bool kept = bitsEqual(&weight[i], &before[i], sizeof(double));
      FUZZ_CHECK(kept || !(weight[i] < 0));  // a notch cuts, never below 0
    }
  }
}

void fuzzFirCut(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 10, guarded);
  const int32_t mode = in.byte() < 16 ? in.anyInt() : in.range(-1, 6);
  const double preMs = in.byte() < 128 ? in.byte() / 16.0 : in.value();
  const bool tapsOutside = !guarded && in.byte() < 16;
  int32_t taps;
  if (guarded) {
    taps = in.range(0, 8);
  } else if (tapsOutside) {
    taps = in.flag() ? -1 - in.range(0, 3) : nfft + 1 + in.range(0, 3);
  } else {
    taps = in.range(0, nfft);
  }
  if (guarded || tapsOutside) {
    Array<double> db(4), ph(4), fir(std::min<std::size_t>(count(taps), 8)), outDb(4), outPh(4);
    fill(db, in, bounded);
    fill(ph, in, bounded);
    const int32_t r = fdAeqFirCut(db.data(), ph.data(), fir.data(), outDb.data(), outPh.data(), taps, mode,
                                  preMs, nfft);
    FUZZ_CHECK(r == 0 && fir.untouched() && outDb.untouched() && outPh.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t bins = size / 2 + 1;
  const std::size_t t = static_cast<std::size_t>(taps);
  // Mode 5 does not read the phase: an empty array shows it.
  Array<double> db(bins), ph(mode == 5 ? 0 : bins), fir(t), outDb(bins), outPh(bins);
  fill(db, in, bounded);
  fill(ph, in, bounded);
  const int32_t lead = fdAeqFirCut(db.data(), ph.data(), fir.data(), outDb.data(), outPh.data(), taps, mode,
                                   preMs, nfft);
  FUZZ_CHECK(lead >= 0 && lead <= taps);
  FUZZ_CHECK(outPh[bins - 1] == 0.0);
  for (std::size_t k = 0; k < bins; ++k) FUZZ_CHECK(!(outDb[k] < -200.0));
  if (mode == 5) {
    FUZZ_CHECK(lead == 0);
    Array<double> mag(bins), mp(size);
    fdMagndBToMagn(db.data(), mag.data(), static_cast<int32_t>(bins));
    fdMinimumPhase(mag.data(), mp.data(), nfft);
    FUZZ_CHECK(sameValues(fir.data(), mp.data(), t));
    return;
  }
  if (mode == 4) FUZZ_CHECK(lead == taps / 2);
  if (mode != 0 && mode != 4)  // the energy rule: 48 .. taps-48, or its fallback taps/2
    FUZZ_CHECK(lead == taps / 2 || (lead >= 48 && lead <= taps - 48));
  if (mode == 0) {
    const double l = 48 * preMs;
    const int32_t want = std::isnan(l) || l <= 0 ? 0 : l >= taps ? taps : static_cast<int32_t>(l);
    FUZZ_CHECK(lead == want);
  }
  // The taps are the circular response around time zero: fir[j] = T[(j - lead) mod nfft].
  Array<double> T(size);
  fdMagnPhaseToTd(db.data(), ph.data(), T.data(), nfft, 0, nfft);
  for (std::size_t j = 0; j < t; ++j) {
    const std::size_t at = (j + size - static_cast<std::size_t>(lead)) % size;
    FUZZ_CHECK(sameValues(&fir[j], &T[at], 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t op = in.byte();
  const bool guarded = (in.byte() & 15) == 0;
  const bool bounded = in.flag();
  switch (op % 7) {
    case 0: fuzzFiltering(in, bounded); break;
    case 1: fuzzBellCurve(in, bounded); break;
    case 2: fuzzFindFreq(in, bounded); break;
    case 3: fuzzFindQ(in, bounded); break;
    case 4: fuzzApplyBell(in); break;
    case 5: fuzzCorrCurve(in, bounded); break;
    default: fuzzFirCut(in, guarded, bounded); break;
  }
  return 0;
}
