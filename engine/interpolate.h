// Linear interpolation in a table, shared by the stages that read curves at other frequencies.
#pragma once

#include <vector>

namespace autoeq {

// y at `at` on the piecewise-linear curve through (x, y), x ascending; held flat beyond the ends.
double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at);

}  // namespace autoeq
