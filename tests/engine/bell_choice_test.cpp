// The rule that chooses the bells written, shared by a single measurement and an average: the
// refined bells, the greedy loop's where through them the headline deviation is lower, none where
// neither lowers it. Curves here are made up, and "through" adds a fixed curve per set of bells,
// so that each case says which set leaves which deviation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pass/pass.h"

using namespace autoeq;

namespace {

// A result with a flat target over 100 - 1000 Hz and a smoothed response with a ripple of the
// given depth; greedy and refined bells told apart by their centres.
PassResult resultWith(double rippleDb) {
  PassResult r;
  r.fs = 48000;
  for (int k = 0; k <= 2000; ++k) r.freqHz.push_back(k);
  r.targetDb.assign(r.freqHz.size(), 0.0);
  for (double f : r.freqHz) r.smoothedDb.push_back(rippleDb * std::sin(f / 40));
  r.bandLo = 100;
  r.bandHi = 1000;
  r.greedyBells = {Bell{500, 20, 10}, Bell{200, 24, 10}};
  r.bells = {Bell{300, 22, 12}};
  return r;
}

// Through the greedy bells the ripple is scaled by greedyShare, through the refined ones by
// refinedShare.
ThroughBells scaled(const PassResult& r, double greedyShare, double refinedShare) {
  return [&r, greedyShare, refinedShare](const std::vector<Bell>& bells) {
    const double share = bells.size() == 2 ? greedyShare : refinedShare;
    std::vector<double> out(r.smoothedDb);
    for (double& v : out) v *= share;
    return out;
  };
}

TEST(BellChoice, RefinedGreedyOrNone) {
  const struct {
    const char* name;
    double greedyShare, refinedShare;
    std::size_t bellsWritten;
    std::int32_t firstCentre;
    bool greedyWritten, dropped;
    const char* note;  // the start of the one note, or "" for none
  } cases[] = {
      {"refined_better", 0.5, 0.3, 1, 300, false, false, ""},
      {"greedy_better", 0.3, 0.5, 2, 200, true, false, "the greedy loop's bells are written: through them the average's"},
      {"neither_helps", 1.2, 1.0, 0, 0, false, true, "bells dropped: through them the average's deviation would be"},
      {"greedy_helps_refined_not", 0.6, 1.1, 2, 200, true, false, "the greedy loop's bells are written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassResult r = resultWith(2.0);
    chooseBells(r, scaled(r, c.greedyShare, c.refinedShare), "the average's");
    ASSERT_EQ(r.bells.size(), c.bellsWritten);
    if (c.bellsWritten > 0) {
      EXPECT_EQ(r.bells.front().freqHz, c.firstCentre);  // in order of frequency
    }
    EXPECT_EQ(r.greedyWritten, c.greedyWritten);
    EXPECT_EQ(r.bellsDropped, c.dropped);
    const double before = flatBandRmsDb(r.freqHz, r.smoothedDb, r.targetDb, r.bandLo, r.bandHi);
    EXPECT_EQ(r.rmsBefore, before);
    const double share = c.dropped ? 1.0 : c.greedyWritten ? c.greedyShare : c.refinedShare;
    EXPECT_NEAR(r.rmsAfter, share * before, 1e-12);
    EXPECT_NEAR(r.rmsAfterGreedy, c.greedyShare * before, 1e-12);
    if (*c.note) {
      ASSERT_EQ(r.notes.size(), 1u);
      EXPECT_EQ(r.notes[0].rfind(c.note, 0), 0u) << r.notes[0];
    } else {
      EXPECT_TRUE(r.notes.empty());
    }
  }
}

}  // namespace
