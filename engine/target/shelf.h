// Shelves that shape a target (--bass-boost G[,FC[,Q]], --treble-boost G[,FC[,Q]]): the standard
// second-order low and high shelf (the analog prototypes of the common biquad shelf formulas),
// evaluated analytically at s = j f/FC, so the shape does not depend on the rate the pass runs at.
// With A = 10^(G/40) and W = f/FC:
//   low shelf   |H|^2 = A^2 ((A - W^2)^2 + (A/Q^2) W^2) / ((1 - A W^2)^2 + (A/Q^2) W^2)
//   high shelf  |H|^2 = A^2 ((1 - A W^2)^2 + (A/Q^2) W^2) / ((A - W^2)^2 + (A/Q^2) W^2)
// G dB far below FC (low) or far above it (high), 0 dB on the other side, G/2 dB at FC for any Q.
// A biquad made by the bilinear transform with its corner pre-warped to FC has the same level at
// FC and at the far ends, and nearly the same in between well below half its rate.
// Defaults: FC 105 Hz (bass) and 10 kHz (treble), Q 0.7 (close to the steepest shelf without
// overshoot, 1/sqrt(2)).
#pragma once

#include <string>

namespace autoeq {

enum class ShelfKind { Low, High };

struct Shelf {
  ShelfKind kind = ShelfKind::Low;
  double gainDb = 0, cornerHz = 0, q = 0;
};

constexpr double kBassShelfHz = 105, kTrebleShelfHz = 10000, kShelfQ = 0.7;

Shelf bassShelf(double gainDb = 0, double cornerHz = kBassShelfHz, double q = kShelfQ);
Shelf trebleShelf(double gainDb = 0, double cornerHz = kTrebleShelfHz, double q = kShelfQ);

// The shelf's level in dB at hz (0 Hz included: a low shelf's full gain, a high shelf's 0 dB).
double shelfLevelDb(const Shelf& s, double hz);

// "G[,FC[,Q]]" for the option named (the kind and its default corner from base). Throws InputError
// "OPTION: problem" for text that is not that, a gain outside -20 .. 20 dB, a corner outside
// 10 Hz .. 40 kHz or a Q outside 0.1 .. 10.
Shelf parseShelf(const std::string& option, const std::string& text, const Shelf& base);

}  // namespace autoeq
