// Second-order sections run over a signal in place, for the stages that build or analyse
// impulse responses themselves (the built-in rooms, the decay-time measurement).
#pragma once

#include <vector>

namespace autoeq {

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] from rest, written over x.
void runSection(std::vector<double>& x, double b0, double b1, double b2, double a1, double a2);

// A second-order Butterworth section (RBJ) at fc Hz: high-pass, or low-pass.
void butterworth(std::vector<double>& x, double fc, int fs, bool highPass);

}  // namespace autoeq
