// The filters and the FIR as an equaliser runs them at its own rate: the limits checked there and
// how far the response is from the one fitted.
#pragma once

#include <string>
#include <vector>

#include "output/sections.h"

namespace autoeq {

struct RateCheck {
  int fs = 0;
  double filtersPeakDb = 0, filtersPeakHz = 0;  // largest summed boost of the filters as written at fs
  double chainPeakDb = 0, chainPeakHz = 0;      // of filters and FIR together (the filters' without FIR)
  double largestQ = 0;                          // largest Q as the files print it
  double maxDeviationDb = 0, rmsDeviationDb = 0;  // from the fitted EQ over the band (1/48-octave points)
  std::string problem;                          // empty when every limit holds; else what breaks
  double firGainDb = 0;                         // the FIR at this rate lowered by this much (0: as made)
};

// Points from 1 Hz to just below fs/2 at 1/768 octave, with every filter's centre added.
std::vector<double> limitScanFreq(const std::vector<EqFilter>& filters, int fs);

// The summed level (dB) of the written sections at fs at each frequency.
std::vector<double> filtersLevelDb(const std::vector<EqFilter>& filters, int fs, const std::vector<double>& freqHz);
// The level (dB) of an FIR at fs at each frequency (its DTFT, exact).
std::vector<double> firLevelDb(const std::vector<double>& fir, int fs, const std::vector<double>& freqHz);

// Checks the filters and fir (at fs; empty for none) against maxQ and maxBoostDb on the scan, and
// compares the response with fittedEqDb (per bin of binFreq: the EQ as the pass fitted it) over
// bandLo .. bandHi. A filter at or above fs/2 cannot be written at fs: that is a problem too.
RateCheck checkRate(const std::vector<EqFilter>& filters, const std::vector<double>& fir, int fs, double maxQ,
                    double maxBoostDb, const std::vector<double>& binFreq, const std::vector<double>& fittedEqDb,
                    double bandLo, double bandHi);

// Boost within this of the limit passes (the FIR as resampled to another rate moves by less).
constexpr double kRateLimitToleranceDb = 0.01;

// Where only bells and FIR together break the boost limit at a rate, and by at most this much, the
// FIR at that rate is lowered by the excess (a broadband gain: the correction keeps its shape).
constexpr double kFirLoweringMaxDb = 0.5;

}  // namespace autoeq
