// Every export as an application calls it, on one shared, deterministic measurement: a room-like
// level and phase on the bins of an 8192-point grid at 48 kHz, an impulse response and the bell
// loop's per-bin curves. The transforms and the smoothing run with the set this processor runs;
// the exports that call the C library's functions (log10, pow, atan2, cos, sin, tan, exp, log) show
// whether those give the same bits on both architectures.
#include <string>

#include "ameq.h"
#include "ameq_grid.h"
#include "record.h"

namespace exactness {
namespace {

using Values = std::vector<double>;
constexpr int32_t kNfft = 8192;
// The bins run from 0 Hz to half the sampling rate with both ends included: 8192 / 2 + 1 = 4097.
constexpr int32_t kBins = kNfft / 2 + 1;
constexpr int32_t kFs = 48000;
constexpr double kPi = 3.141592653589793;

// The shared inputs, made with arithmetic alone so that both architectures start from the same
// bits whatever their C libraries give: bin frequencies, an ascending stand-in for their
// logarithms, a level in dB with a few resonances and ripple, a phase, the bell loop's phi and trig
// curves (cos and sin of the bin angles by a rotation from one step), an impulse response and a
// spectrum.
struct Measurement {
  Values freq = Values(kBins), logFreq = Values(kBins), magDb = Values(kBins),
         phase = Values(kBins);
  // trig holds four values per bin in the order cos w, cos 2w, sin w, sin 2w; cpx holds two per
  // bin.
  Values phi = Values(kBins), trig = Values(4 * kBins), ir, cpx;
  Measurement() : ir(inputs(kNfft, 11)), cpx(inputs(2 * kBins, 12)) {
    const Values ripple = inputs(kBins, 13, -0.5, 0.5);
    // Written out as literals because a call to cos or sin could give other bits under another C
    // library.
    const double stepCos = 0.9999997058628822, stepSin = 0.0007669903187427045;  // of 2*pi/8192
    double c = 1, s = 0;
    for (int32_t k = 0; k < kBins; ++k) {
      // Bins are 48000 / 8192 = 5.859375 Hz apart, so k = 4096 gives f = 24000 and w = pi.
      const double f = k * (static_cast<double>(kFs) / kNfft), w = 2 * kPi * f / kFs;
      freq[k] = f;
      // Linear in k, from 0.7 to just under 4.4: it only has to ascend, and bin 0 needs no
      // logarithm of zero.
      logFreq[k] = 0.7 + 3.7 * (k / static_cast<double>(kBins));
      // A peak of 8 dB at bin 30 (about 176 Hz), down to half 4 bins away, and a dip of 5 dB at
      // bin 700 (about 4102 Hz), halved 30 bins away. The squares are taken in integers; the
      // largest, 4066 * 4066, still fits in 32 bits.
      magDb[k] = 8 / (1 + (k - 30) * (k - 30) / 16.0) - 5 / (1 + (k - 700) * (k - 700) / 900.0) +
                 ripple[k];
      // A delay of 40 samples plus a little ripple. It falls to about -126 radians at the last
      // bin, so wrapping and unwrapping have many turns to deal with.
      phase[k] = -w * 40 + 0.3 * ripple[k];
      // Equals sin^2(w / 2), rising from 0 at the first bin to about 1 at the last.
      phi[k] = (1 - c) / 2;
      trig[4 * k] = c, trig[4 * k + 1] = 2 * c * c - 1, trig[4 * k + 2] = s,
               trig[4 * k + 3] = 2 * s * c;
      // The sine's update still needs the old cosine, so the new one waits in next.
      const double next = c * stepCos - s * stepSin;
      s = s * stepCos + c * stepSin;
      c = next;
    }
    double decay = 1;
    // The envelope falls by 60 dB in about 6280 samples, within the 8192.
    for (int32_t i = 0; i < kNfft; ++i, decay *= 0.9989) ir[i] *= decay;
    // Set after the decay, so that it is exactly 1; before it, the sample would end at about 0.80.
    ir[200] = 1;
  }
};

// Buffers are recorded whole, so elements a call leaves alone count too. As a is reused, each
// result must be recorded before the next call overwrites it.
void spectrumConversions(Record& r, const Measurement& m) {
  Values a = sentinels(kBins), b = sentinels(kBins), c = sentinels(2 * kBins);
  fdMagn(m.cpx.data(), a.data(), kBins);
  r.add("fdMagn", a);
  fdMagndB(m.cpx.data(), a.data(), kBins);
  r.add("fdMagndB", a);
  fdMagnToMagndB(m.ir.data(), a.data(), kBins);
  r.add("fdMagnToMagndB", a);
  fdMagndBToMagn(m.magDb.data(), a.data(), kBins);
  r.add("fdMagndBToMagn", a);
  fdPhase(m.cpx.data(), a.data(), kBins);
  r.add("fdPhase", a);
  fdMagnPhaseToCpx(m.magDb.data(), m.phase.data(), c.data(), kBins);
  r.add("fdMagnPhaseToCpx", c);
  fdWrapPhase(m.phase.data(), a.data(), kBins);
  r.add("fdWrapPhase", a);
  // Reads the wrapped phase that fdWrapPhase left in a, so it must run before fdGroupDelayMs
  // reuses that buffer.
  fdUnwrapPhase(a.data(), b.data(), kBins);
  r.add("fdUnwrapPhase", b);
  fdGroupDelayMs(m.freq.data(), m.phase.data(), a.data(), kBins);
  r.add("fdGroupDelayMs", a);
  // In place: c is both the second factor, from fdMagnPhaseToCpx, and the result.
  fdCpxMul(m.cpx.data(), c.data(), c.data(), kBins);
  r.add("fdCpxMul", c);
}

void transforms(Record& r, const Measurement& m) {
  Values work = sentinels(2 * kNfft), out = sentinels(2 * kNfft), out2 = sentinels(2 * kNfft);
  // The length is kNfft / 2 because the 8192 reals of ir make 4096 complex pairs.
  cFFT(m.ir.data(), kNfft / 2, work.data(), out.data(), kNfft, 0);
  r.add("cFFT", out);
  r.add("cFFT-work", work);
  cdFFT(m.ir.data(), kNfft / 2, out.data(), out2.data(), kNfft / 2, 0);
  r.add("cdFFT-a", out);
  r.add("cdFFT-b", out2);
  rFFT(m.ir.data(), kNfft, out.data(), kNfft, 0);
  // out is recorded at its full length, so whatever rFFT does not write keeps cdFFT's values.
  // Reordering these calls can therefore change this digest.
  r.add("rFFT", out);
  rIFFT(out.data(), work.data(), out2.data(), kNfft);
  r.add("rIFFT", out2);
  r.add("rIFFT-work", work);
  Values psd = sentinels(kBins), db = sentinels(kBins);
  rPSD(m.ir.data(), out.data(), psd.data(), db.data(), kNfft);
  r.add("rPSD", psd);
  r.add("rPSD-dB", db);
  Values conv = sentinels(1024);  // NextNumPowerOfTwo(600 + 300 - 1)
  fdConv(m.ir.data(), 600, m.ir.data() + 1000, 300, conv.data());
  r.add("fdConv", conv);
  Values ref = inputs(kNfft, 14);
  fdDeconv(m.ir.data(), ref.data(), out.data(), 1e-3, kNfft);
  // From here on only the samples asked for are recorded, since out is longer and its tail may
  // hold leftovers of earlier calls.
  r.add("fdDeconv", out.data(), kNfft);
  Values mag = sentinels(kBins);
  // The minimum phase call is given linear magnitudes, so the level in dB is converted first.
  fdMagndBToMagn(m.magDb.data(), mag.data(), kBins);
  fdMinimumPhase(mag.data(), out.data(), kNfft);
  r.add("fdMinimumPhase", out.data(), kNfft);
  fdMagnPhaseToTd(m.magDb.data(), m.phase.data(), out.data(), 3000, 500, kNfft);
  r.add("fdMagnPhaseToTd", out.data(), 3000);
}

// Over the calls the width goes from 1/48 to 2; a flag of 1 comes with limits 0, 0 and a flag of 0
// with 20, 20000.
void smoothing(Record& r, const Measurement& m) {
  const Values& re = m.magDb;
  const Values im = inputs(kBins, 15);
  Values a = sentinels(kBins), b = sentinels(kBins);
  fdHannSmoothing(re.data(), a.data(), 1.0 / 3, 1, 0, 0, kFs, kNfft);
  r.add("fdHannSmoothing", a);
  fdRectSmoothing(re.data(), a.data(), 1.0 / 6, 0, 20, 20000, kFs, kNfft);
  r.add("fdRectSmoothing", a);
  // One digest covers what all nine values of p leave in b together. b is not refilled before the
  // next loop, so the order of the two matters.
  for (int32_t p = 0; p <= 8; ++p)
    fdpHannSmoothing(re.data(), b.data(), 1.0 / 24, 1, 0, 0, kFs, p, kNfft);
  r.add("fdpHannSmoothing", b);
  for (int32_t p = 0; p <= 8; ++p)
    fdpRectSmoothing(re.data(), b.data(), 1, 0, 20, 20000, kFs, p, kNfft);
  r.add("fdpRectSmoothing", b);
  fdCpxHannSmoothing(re.data(), im.data(), a.data(), b.data(), 2, 1, 0, 0, kFs, kNfft);
  r.add("fdCpxHannSmoothing", a);
  r.add("fdCpxHannSmoothing-im", b);
  fdCpxRectSmoothing(re.data(), im.data(), a.data(), b.data(), 1.0 / 3, 1, 0, 0, kFs, kNfft);
  r.add("fdCpxRectSmoothing", a);
  r.add("fdCpxRectSmoothing-im", b);
  for (int32_t p = 0; p <= 8; ++p)
    fdpCpxHannSmoothing(re.data(), im.data(), a.data(), b.data(), 1.0 / 6, 0, 20, 20000, kFs, p,
                        kNfft);
  r.add("fdpCpxHannSmoothing", a);
  r.add("fdpCpxHannSmoothing-im", b);
  for (int32_t p = 0; p <= 8; ++p)
    fdpCpxRectSmoothing(re.data(), im.data(), a.data(), b.data(), 1.0 / 48, 1, 0, 0, kFs, p, kNfft);
  r.add("fdpCpxRectSmoothing", a);
  r.add("fdpCpxRectSmoothing-im", b);
}

void inversionAndAnalysis(Record& r, const Measurement& m) {
  // The weights are drawn from a little beyond 0 to 1 at both ends, so that values outside that
  // range are tried too.
  Values target = inputs(kBins, 16, -1, 1), weight = inputs(kBins, 17, -0.2, 1.2),
         out = sentinels(kBins);
  fdMagnInvWithTarget(m.magDb.data(), target.data(), target.data(), 0.01, 9, weight.data(),
                      out.data(), kBins);
  r.add("fdMagnInvWithTarget", out);
  fdPhaseInv(m.freq.data(), m.phase.data(), target.data(), weight.data(), 15000, 18000, out.data(),
             kBins);
  r.add("fdPhaseInv", out);
  const double pf[] = {20, 55.5, 140, 1000, 4000, 12000, 20000};
  // The step from -170 to 175 crosses the +/-180 degree boundary: 345 as written, 15 the short way
  // round.
  const double pm[] = {-3, 2, 7.5, 0, -1, 3, -6}, pp[] = {10, -170, 175, 40, -90, 0, 30};
  Values ir = sentinels(kNfft);
  fdInterpolateMeasure(pf, pm, pp, 7, ir.data(), kNfft, kFs);
  r.add("fdInterpolateMeasure", ir);
  // A copy, because the call works in place and the measurement is shared.
  Values level = m.magDb;
  fdNormalizeMagn(level.data(), kBins);
  r.add("fdNormalizeMagn", level);
  const int32_t mixing = MixingTimeMs(m.ir.data(), 20, kFs, kNfft);
  r.add("MixingTimeMs", &mixing, 1);
  // The segments meet at 200 and 5000 Hz and end at half the sampling rate.
  const double lo[] = {20, 200, 5000}, hi[] = {200, 5000, 24000}, slope[] = {1.5, -0.5, -2};
  Values shaped = target;
  fdSegmentedTarget(lo, hi, slope, 3, m.freq.data(), shaped.data(), kBins);
  r.add("fdSegmentedTarget", shaped);
}

void bells(Record& r, const Measurement& m) {
  const int32_t f[] = {45, 120, 1000, 7000}, g[] = {10, 44, 22, 36}, q[] = {60, 20, 45, 5};
  Values x = m.ir;
  tdIirBellFiltering(f, g, q, 4, x.data(), kNfft, kFs);
  r.add("tdIirBellFiltering", x);
  // Filters the already filtered x again, so a difference in the first run carries into this
  // digest as well.
  tdIirBellFiltering(f, g, q, 4, x.data(), kNfft, 44100);
  r.add("tdIirBellFiltering-44100", x);
  Values curve = sentinels(kBins);
  fdBellMagndB(1000, -6, 2.5, m.freq.data(), curve.data(), kBins);
  r.add("fdBellMagndB", curve);
  // The -1 entries show up in the digest if the search does not set them. found[2] then goes into
  // the Q search below, so a difference here can spread to its score and index.
  int32_t found[3] = {0, -1, -1};
  found[0] = fdAeqIirFindBellFreq(m.freq.data(), m.magDb.data(), &found[1], &found[2], kBins);
  r.add("fdAeqIirFindBellFreq", found, 3);
  int32_t qIdx = -1;
  const double score =
      fdAeqIirFindBellQ(found[2], m.magDb.data(), m.phi.data(), 1500, 20, &qIdx, 100, kFs, kBins);
  r.add("fdAeqIirFindBellQ", &score, 1);
  r.add("fdAeqIirFindBellQ-index", &qIdx, 1);
  Values corr = m.magDb, phase(kBins, 0.0);
  fdAeqIirApplyBell(corr.data(), m.phi.data(), m.trig.data(), 1500, 20, 40, phase.data(), kFs,
                    kBins);
  // phi and trig depend only on the angle of a bin, so they also serve at 96000 Hz, where the same
  // bins lie twice as far apart. This call continues on the first bell's corr and phase.
  fdAeqIirApplyBell(corr.data(), m.phi.data(), m.trig.data(), 80, 50, 70, phase.data(), 96000,
                    kBins);
  r.add("fdAeqIirApplyBell", corr);
  r.add("fdAeqIirApplyBell-phase", phase);
  Values w = sentinels(kBins);
  fdAeqCorrUpdateCurve(m.logFreq.data(), 40, 16000, 0, 0, 1, 0.5, 0, w.data(), kBins);
  // Only the state after both calls is recorded; the first call shows only in what this one keeps
  // of w.
  fdAeqCorrUpdateCurve(m.logFreq.data(), 3000, 0, 0.3, 0, 0.7, 0, 1, w.data(), kBins);
  r.add("fdAeqCorrUpdateCurve", w);
}

void firCuts(Record& r, const Measurement& m) {
  for (int32_t mode = 0; mode <= 5; ++mode) {
    // Fresh buffers for each mode, so nothing from one mode can reach the digests of the next.
    Values fir = sentinels(2048), db = sentinels(kBins), ph = sentinels(kBins);
    const int32_t lead = fdAeqFirCut(m.magDb.data(), m.phase.data(), fir.data(), db.data(),
                                     ph.data(), 2048, mode, 3.5, kNfft);
    const std::string name = "fdAeqFirCut-mode" + std::to_string(mode);
    r.add(name, &lead, 1);
    r.add(name + "-fir", fir);
    r.add(name + "-dB", db);
    r.add(name + "-phase", ph);
  }
}

void plotsAndUtilities(Record& r, const Measurement& m) {
  std::vector<int32_t> x(kBins, -1), y(kBins, -1);
  int32_t count = ComputePlotXY(1, 0, m.logFreq.data(), 300, 0, 0, 0, m.magDb.data(), kBins, 8, 400,
                                3, x.data(), y.data());
  r.add("ComputePlotXY-count", &count, 1);
  // All kBins entries are recorded, not just count of them, so writes past the reported count show
  // as well. The track plot below starts from what this one left in x and y.
  r.add("ComputePlotXY-x", x.data(), kBins);
  r.add("ComputePlotXY-y", y.data(), kBins);
  std::vector<float> track(kNfft);
  for (int32_t i = 0; i < kNfft; ++i) track[i] = static_cast<float>(m.ir[i]);
  count = ComputeTrackPlotXY(1.0f / kFs, 4000, 0.01f, 0, 600, track.data(), kNfft, 0, 300, 0,
                             x.data(), y.data());
  r.add("ComputeTrackPlotXY-count", &count, 1);
  r.add("ComputeTrackPlotXY-x", x.data(), kBins);
  r.add("ComputeTrackPlotXY-y", y.data(), kBins);
  const int32_t ints[] = {NextPowerOfTwo(1000), NextNumPowerOfTwo(1000),
                          FindPeakIdx(m.ir.data(), kNfft), cMaxAbsIdx(m.cpx.data(), kBins)};
  r.add("integer-utilities", ints, 4);
  Values out = sentinels(kNfft);
  LinTodB(m.ir.data(), out.data(), kNfft);
  r.add("LinTodB", out);
  FreqLog(m.freq.data(), out.data(), kBins);
  // out still holds LinTodB's results past kBins, so only the bins are recorded.
  r.add("FreqLog", out.data(), kBins);
  FFTShift(m.ir.data(), out.data(), kNfft);
  r.add("FFTShift", out);
  Values taper = m.ir;
  TukeyWin(taper.data(), 1000, 3000, 0.3);
  // 4001 is 1000 + 3000 + 1.
  r.add("TukeyWin", taper.data(), 4001);
}

}  // namespace

void dumpExports(Record& record) {
  // Const and shared by every group, so no group can alter another's inputs; reordering the groups
  // would still reorder the lines that dumps are compared by.
  const Measurement m;
  // The inputs come first: if these lines differ between two builds, the difference arose in the
  // arithmetic above and not in an export.
  record.add("inputs-level", m.magDb);
  record.add("inputs-phase", m.phase);
  record.add("inputs-trig", m.trig);
  spectrumConversions(record, m);
  transforms(record, m);
  smoothing(record, m);
  inversionAndAnalysis(record, m);
  bells(record, m);
  firCuts(record, m);
  plotsAndUtilities(record, m);
}

}  // namespace exactness
