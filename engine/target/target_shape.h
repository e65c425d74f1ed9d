// The target as the pass uses it: a curve (target_curve.h) shaped by a bass and a treble shelf
// (shelf.h). The tilt (dB per octave) is the pass's own: it tilts the band corrected and holds its
// end values outside it, and the levelling puts the target's mean over the band at the
// response's level, so the tilt pivots at the band's centre on a log scale (632 Hz for 20 -
// 20000 Hz).
#pragma once

#include <string>
#include <vector>

#include "target/shelf.h"
#include "target/target_curve.h"

namespace autoeq {

struct TargetSpec {
  TargetCurve curve;  // flat unless given
  Shelf bass = bassShelf(), treble = trebleShelf();
  // Anything but a flat curve without shelves (then the pass's target is today's flat or tilted
  // one, computed as before).
  bool shaped() const { return !curve.flat() || bass.gainDb != 0 || treble.gainDb != 0; }
};

// The shape in dB at each frequency, before the tilt and the levelling: the curve's level plus both
// shelves'.
std::vector<double> targetShapeDb(const TargetSpec& t, const std::vector<double>& hz);

// One line for the summary: "room (house curve), bass shelf +3 dB at 105 Hz Q 0.7, tilt -0.50
// dB/octave", or "flat".
std::string describeTarget(const TargetSpec& t, double tiltDbPerOctave);

// Adds the shape (targetShapeDb) to a per-bin target (at freqHz) when there is one, with a note in
// notes when the band lo .. hi reaches beyond the curve's points; nothing for flat without shelves,
// so that the flat or tilted target keeps its bits.
void addTargetShape(const TargetSpec& t, const std::vector<double>& freqHz, double lo, double hi,
                    std::vector<double>& targetDb, std::vector<std::string>& notes);

// A note when the band lo .. hi reaches beyond a file's or preset's points (empty otherwise).
std::string targetRangeNote(const TargetSpec& t, double lo, double hi);

}  // namespace autoeq
