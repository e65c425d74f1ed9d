/*
 * Evaluates bells at single frequencies from sections prepared once in the constructor. The bells
 * are formatted as a bell file and parsed back, so the levels include the rounding of the written
 * text. Library sections are added only when the applied rate equals the fit rate. Both queries
 * then only read this state.
 */
#include "pass/written_levels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>

#include "constants.h"

namespace autoeq {

// With no bells all the vectors stay empty and both queries return 0 dB.
WrittenLevels::WrittenLevels(const std::vector<Bell>& bells, int fitFs, int appliedFs)
    : fitFs_(fitFs), appliedFs_(appliedFs), withLibrary_(appliedFs == fitFs && !bells.empty()) {
  if (bells.empty()) return;
  std::istringstream text(formatBellFile(bells, fitFs, 0.0, appliedFs));
  filters_ = parseBellFile(text, "bells").filters;
  for (const PeakingFilter& p : filters_) written_.push_back(peakingSection(p, appliedFs));
  if (!withLibrary_) return;
  for (const Bell& b : bells) {
    LibrarySection s{};
    // The sums are used only where gridBellSums returned true.
    s.designable = gridBellSums(b, fitFs, s.sums);
    library_.push_back(s);
  }
}

// z1 is the one-sample delay at fHz on the unit circle; at a quarter of the applied rate it is -i.
double WrittenLevels::exactDb(double fHz) const {
  double sum = 0.0;
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * fHz / static_cast<double>(appliedFs_));
  for (const PeakingSection& s : written_) sum += 10 * std::log10(peakingSquaredAt(s, z1));
  if (!withLibrary_) return sum;
  const double x = phiAt(fHz, fitFs_);
  double library = 0.0;
  // Adding -0.0 leaves a sum unchanged, down to the sign of zero.
  for (const LibrarySection& s : library_) library += s.designable ? -(0.0 - 10 * std::log10(bellSquaredAt(s.sums, x))) : -0.0;
  return std::max(sum, library);
}

double WrittenLevels::estimateDb(double fHz) const {
  double product = 1.0;
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * fHz / static_cast<double>(appliedFs_));
  for (const PeakingSection& s : written_) product *= peakingSquaredAt(s, z1);
  // Also catches a NaN product. Callers have to test for NaN and use exactDb instead.
  if (!(product > 0 && product < HUGE_VAL)) return std::nan("");
  const double sum = 10 * std::log10(product);
  if (!withLibrary_) return sum;
  const double x = phiAt(fHz, fitFs_);
  double libraryProduct = 1.0;
  for (const LibrarySection& s : library_)
    if (s.designable) libraryProduct *= bellSquaredAt(s.sums, x);
  if (!(libraryProduct > 0 && libraryProduct < HUGE_VAL)) return std::nan("");
  return std::max(sum, 10 * std::log10(libraryProduct));
}

}  // namespace autoeq
