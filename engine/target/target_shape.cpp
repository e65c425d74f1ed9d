/*
 * Sums the curve's levels and the shelves in dB, adds that shape to a per-bin target, and puts the
 * target into words. addTargetShape skips an unshaped target, then takes the shape from
 * targetShapeDb and a possible note from targetRangeNote. The tilt is only described here, not
 * applied.
 */
#include "target/target_shape.h"

#include <cstdio>

namespace autoeq {

namespace {

std::string shelfText(const char* what, const Shelf& s) {
  char b[96];
  std::snprintf(b, sizeof b, ", %s shelf %+g dB at %g Hz Q %g", what, s.gainDb, s.cornerHz, s.q);
  return b;
}

}  // namespace

std::vector<double> targetShapeDb(const TargetSpec& t, const std::vector<double>& hz) {
  // A flat curve has no points to take levels from, so it starts at zeros and the shelves still
  // apply.
  std::vector<double> db = t.curve.flat() ? std::vector<double>(hz.size(), 0.0) : levelsAt(t.curve.curve, hz);
  for (const Shelf* s : {&t.bass, &t.treble})
    if (s->gainDb != 0)
      for (std::size_t k = 0; k < hz.size(); ++k) db[k] += shelfLevelDb(*s, hz[k]);
  return db;
}

void addTargetShape(const TargetSpec& t, const std::vector<double>& freqHz, double lo, double hi,
                    std::vector<double>& targetDb, std::vector<std::string>& notes) {
  if (!t.shaped()) return;
  const std::vector<double> shape = targetShapeDb(t, freqHz);
  // The shape has one value per entry of freqHz, which must therefore be at least as long as
  // targetDb.
  for (std::size_t k = 0; k < targetDb.size(); ++k) targetDb[k] += shape[k];
  const std::string note = targetRangeNote(t, lo, hi);
  if (!note.empty()) notes.push_back(note);
}

std::string describeTarget(const TargetSpec& t, double tiltDbPerOctave) {
  char tilt[48];
  std::snprintf(tilt, sizeof tilt, "tilt %+.2f dB/octave", tiltDbPerOctave);
  if (!t.shaped()) return tiltDbPerOctave == 0 ? std::string("flat") : std::string(tilt);
  // The origin flags are tested before the name, so a file named room is still described as a
  // file.
  std::string s = t.curve.fromFile ? "file " + t.curve.name
                  : t.curve.points ? std::to_string(t.curve.curve.freqHz.size()) + " points given"
                  : t.curve.name == "room" ? "room (house curve)" : "flat";
  if (t.bass.gainDb != 0) s += shelfText("bass", t.bass);
  if (t.treble.gainDb != 0) s += shelfText("treble", t.treble);
  if (tiltDbPerOctave != 0) s += std::string(", ") + tilt;
  return s;
}

std::string targetRangeNote(const TargetSpec& t, double lo, double hi) {
  if (t.curve.flat()) return {};
  return heldEndsNote(t.curve.curve, lo, hi, "the target " + t.curve.name);
}

}  // namespace autoeq
