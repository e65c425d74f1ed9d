/*
 * Turns option text into the target, shelves and calibration of a PassConfig, and turns those
 * settings back into text. The setters check and parse a value before they assign, so a throw
 * while parsing leaves the configuration as it was. The target and the calibration keep the text
 * they were given as their source, which the text functions return and rereadTarget parses again
 * with new columns.
 */
#include "target/target_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "errors.h"

namespace autoeq {

namespace {

std::string number(double v) {
  char b[40];
  // Tries the shortest form first and stops once the text reads back as the same double, which 17
  // digits ensure for finite values: 1234567 gives 1.23457e+06 at six digits, which differs, and
  // 1234567 at seven.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    if (std::strtod(b, nullptr) == v) break;
  }
  return b;
}

// "points:F L;F L;...": a curve given in the option's text, as a caller with arrays gives it; the
// rows as a response text holds them, separated by semicolons. False for any other text.
bool inlinePoints(const std::string& value, std::string& rows) {
  if (value.rfind(kPointsPrefix, 0) != 0) return false;
  rows = value.substr(std::strlen(kPointsPrefix));
  std::replace(rows.begin(), rows.end(), ';', '\n');
  return true;
}

}  // namespace

std::string kindTargetNote(const PassConfig& cfg) {
  // A shelf alone makes the target shaped, which also silences the note.
  if (cfg.kind != MeasurementKind::headphone || !cfg.target.curve.defaulted || cfg.target.shaped()) return {};
  return "the target is flat, none being given: a headphone is corrected to its own target (the ear's gain around "
         "3 kHz, which a flat one cuts away), given with --target FILE";
}

void setTargetOption(PassConfig& cfg, const std::string& option, const std::string& value, const Columns& columns) {
  if (value.empty()) throw InputError("--" + option + ": the target is empty (flat, room or a file)");
  if (value == "-") throw InputError("--" + option + ": standard input is for the measurement; give the target as a file");
  std::string rows;
  if (inlinePoints(value, rows)) {
    // The caller's columns are not passed on: points in the option's text are read with the
    // default columns.
    TargetCurve t = parseTargetBytes(rows, "the target's points");
    t.fromFile = false;
    t.points = true;
    cfg.target.curve = std::move(t);
  } else {
    cfg.target.curve = targetCurve(value, columns);
  }
  // Written after both branches because each replaces the whole curve, source included.
  cfg.target.curve.source = value;
}

void rereadTarget(PassConfig& cfg, const Columns& columns) {
  // Presets and points from the option's text have fromFile false, so new columns leave them
  // alone.
  if (!cfg.target.curve.fromFile) return;
  const std::string path = cfg.target.curve.source;  // a copy: the curve it lives in is replaced
  setTargetOption(cfg, "target", path, columns);
}

void setShelfOption(PassConfig& cfg, const std::string& option, const std::string& value) {
  const bool bass = option == "bass-boost";
  const Shelf s = parseShelf("--" + option, value, bass ? bassShelf() : trebleShelf());
  (bass ? cfg.target.bass : cfg.target.treble) = s;
}

void setMicCalOption(PassConfig& cfg, const std::string& option, const std::string& value) {
  if (value.empty()) throw InputError("--" + option + ": the file name is empty (none: no calibration)");
  if (value == "-") throw InputError("--" + option + ": standard input is for the measurement; give the calibration as a file");
  if (value == "none") {
    cfg.micCal.reset();
    return;
  }
  std::string rows;
  auto cal = std::make_shared<MicCalibration>(inlinePoints(value, rows)
                                                  ? parseMicCalibrationBytes(rows, "the calibration's points")
                                                  : readMicCalibration(value));
  cal->source = value;
  cfg.micCal = std::move(cal);
}

std::string targetText(const PassConfig& cfg) { return cfg.target.curve.source; }

std::string shelfText(const Shelf& s) {
  // A shelf without gain adds nothing, so its corner and Q are left out.
  if (s.gainDb == 0) return "0";
  return number(s.gainDb) + "," + number(s.cornerHz) + "," + number(s.q);
}

std::string micCalText(const PassConfig& cfg) { return cfg.micCal ? cfg.micCal->source : std::string("none"); }

}  // namespace autoeq
