// The summed level of bells as written, at single frequencies: the standard sections of the bell
// file at the rate they are applied at, and at the fit rate also the library's sections, whichever
// is higher. Besides the exact level (a logarithm per section) a close estimate from one logarithm
// of the sections' product, within kEstimateErrorDb of it, decides where the exact one is needed.
#pragma once

#include <vector>

#include "fit/fit.h"
#include "output/bell_text.h"

namespace autoeq {

// Far above the estimate's rounding (tens of sections of tens of dB: about 1e-11 dB).
constexpr double kEstimateErrorDb = 1e-6;

class WrittenLevels {
 public:
  WrittenLevels(const std::vector<Bell>& bells, int fitFs, int appliedFs);
  // The bell file's filters as written at the applied rate.
  const std::vector<PeakingFilter>& filters() const { return filters_; }
  // Each section's level in dB summed in the bells' order (the library's with -0.0 for a bell it
  // rejects), the larger of the two sums.
  double exactDb(double fHz) const;
  // Within kEstimateErrorDb of exactDb; NaN where the products leave the range of doubles.
  double estimateDb(double fHz) const;

 private:
  struct LibrarySection {
    bool designable;
    double sums[6];
  };
  int fitFs_, appliedFs_;
  bool withLibrary_;
  std::vector<PeakingFilter> filters_;
  std::vector<PeakingSection> written_;
  std::vector<LibrarySection> library_;
};

}  // namespace autoeq
