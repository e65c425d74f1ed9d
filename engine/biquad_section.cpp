/*
 * Filters a signal in place with one second-order section: butterworth derives coefficients
 * already divided by a0, then hands them to runSection, passing b0 twice because both outer
 * numerator terms are equal.
 */
#include "biquad_section.h"

#include <cmath>

#include "constants.h"

namespace autoeq {

void runSection(std::vector<double>& x, double b0, double b1, double b2, double a1, double a2) {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : x) {
    const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    // Written last, since x1 must take the input first.
    v = y;
  }
}

void butterworth(std::vector<double>& x, double fc, int fs, bool highPass) {
  const double w = 2 * kPi * fc / fs, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w), a0 = 1 + alpha;
  const double b0 = (highPass ? (1 + c) / 2 : (1 - c) / 2) / a0, b1 = (highPass ? -(1 + c) : 1 - c) / a0;
  const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  runSection(x, b0, b1, b0, a1, a2);
}

}  // namespace autoeq
