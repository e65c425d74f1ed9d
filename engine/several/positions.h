// One correction for several measurement positions: each position analysed and levelled as a
// single measurement is, the levels averaged, bells fitted to the average, and every position
// judged through those bells.
//
//  - Analysis per position as the single pass does it: an impulse response from 5 ms before its
//    direct sound (found on the analytic envelope, align.h), a frequency response through
//    fdInterpolateMeasure; levels by rFFT and fdMagndB, smoothed by the nine fdpHannSmoothing
//    pieces.
//  - Levelling: each position is referred to its own passband level, found exactly as for a single
//    measurement (passbandLevel, the correction design's), so that a louder seat does not outweigh
//    the rest.
//  - Average: the levelled smoothed curves (and, for the plot, the levelled raw levels) averaged in
//    the chosen domain with the weights; the bells are fitted to the smoothed average by designCorrection.
//  - Band: the band asked for within what every position covers; a text response that does not
//    cover the band asked for is named in a note.
//  - Judging: each position's smoothed level plus the summed level of the bells (the library's
//    bell levels), against the target, by the headline figure (flatBandRmsDb over the band).
//    The bells written are chosen by the single pass's rule (chooseBells): the greedy loop's where
//    they leave the average a lower figure than the refined ones, none where neither lowers it.
//  - No FIR: one FIR for several positions would correct the average's fine detail that no seat has.
//  - Mixing time per impulse response, as the single pass finds it; an average has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "several/average.h"
#include "pass/pass.h"
#include "room/carry.h"

namespace autoeq {

struct PositionInput {
  std::string name;  // as messages show it
  Measurement m;     // at the rate the average is fitted at (the same for all)
};

struct PositionReport {
  std::string name;
  double weight = 0;         // as used (the weights sum to 1)
  bool impulse = false;      // an impulse response (aligned); false: a frequency response
  std::int32_t arrival = 0;  // impulse response: its direct sound, samples from its start
  double arrivalMs = 0;      // impulse response: after the earliest position's direct sound
  double passbandDb = 0;     // its own passband level, which it was levelled by (dB re the input)
  int mixingTimeMs = -1;     // as the single pass finds it: -1 not an impulse response, -2 too short,
                             // 0 not found
  double rmsBefore = 0, rmsAfter = 0;  // headline figure without and through the bells
  std::vector<double> smoothedDb;      // levelled, relative to the average's passband level
  // Left out (several/left_out.h): the figure before and through the bells fitted to the others,
  // and for a room split at the transition.
  bool leftOut = false;
  double leftOutBefore = 0, leftOutAfter = 0;
  RangeFigures leftOutSplit;
  bool madeWorse() const { return rmsAfter > rmsBefore; }
};

struct AverageRun {
  PassResult result;  // the average: curves, band, bells and headline figures, as a single pass gives
  std::vector<PositionReport> positions;
  AverageDomain domain = AverageDomain::Power;
  int impulseCount = 0;
  double arrivalSpreadMs = 0;  // latest minus earliest direct sound of the impulse responses
};

// Throws InputError (naming the position) for a position that cannot be used, RunError when a
// library call could not get its memory.
AverageRun runAveragePass(const std::vector<PositionInput>& inputs, const std::vector<double>& weights,
                          AverageDomain domain, const PassConfig& cfg, const ProgressFn& progress);

// The per-position lines of the summary: every position with its weight, level, arrival, mixing
// time, and figure before and after, those made worse marked; then the spread of arrivals.
std::string renderPositionReport(const AverageRun& run);

}  // namespace autoeq
