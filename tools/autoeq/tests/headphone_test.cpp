// --kind headphone on hard generated headphones (narrow treble peaks and notches, 1/6-octave
// smoothing, the band ending at 20 kHz) against a continuous joint least-squares fit of the same
// number of bells under the same limits, from two strategies: every greedy bell seeded, then all
// fitted jointly; and one bell added where the residual is largest, all fitted jointly, repeated.
// The bells written stay within 0.05 dB of the better of the two on the fit's own objective.
#include <gtest/gtest.h>

#include <algorithm>

#include "fit/fit.h"
#include "pass/pass.h"
#include "responses.h"

using namespace autoeq;

TEST(HardHeadphones, WithinFiveHundredthsOfADecibelOfTheJointFit) {
  for (const GeneratedResponse& g : hardHeadphones()) {
    ASSERT_EQ(g.config.kind, MeasurementKind::headphone);
    const PassResult r = runPass(g.measurement, g.config, nullptr);
    const Measurement& m = g.measurement;
    const CorrectionDesign d = designCorrection(r.fs, r.freqHz, r.smoothedDb, g.config, m.freqHz.front(), m.freqHz.back());
    const FitPoints p = makeFitPoints(r.fs, r.freqHz, d.correctionDb, d.bandLo, d.bandHi, d.taperLoOct, d.taperHiOct);
    const FitLimits lim = limitsFor(r.fs, g.config, d.bandLo, d.bandHi);
    std::vector<FreeBell> seed;
    for (const Bell& b : d.greedyBells) seed.push_back(toFree(b));
    const double seedAll = freeFitRms(p, jointLeastSquares(p, lim, seed, 400));
    const double addOne = freeFitRms(p, growJointly(p, lim, static_cast<std::size_t>(g.config.bells), 400));
    std::vector<double> level(p.freq.size(), 0.0), one(p.freq.size());
    for (const Bell& b : r.bells) {
      bellLevels(b, r.fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
      for (std::size_t k = p.first; k < p.last; ++k) level[k] += one[k];
    }
    const double tool = fitRms(p, level);
    EXPECT_LE(tool, std::min(seedAll, addOne) + 0.05)
        << g.name << ": seed all " << seedAll << " dB, add one " << addOne << " dB";
    for (const Bell& b : r.bells) EXPECT_LE(writtenQ(b), g.config.maxQ) << g.name;
  }
}
