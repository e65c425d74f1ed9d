/*
 * Reads a microphone's calibration and takes its deviation out of measured levels. Bytes become
 * rows, the first header line may yield a sensitivity factor, and checkedCurve turns the rows into
 * the curve that applyCalibration reads by levelAt. The remaining functions word the calibration
 * and its range for the user.
 */
#include "target/mic_cal.h"

#include <algorithm>
#include <cctype>

#include "errors.h"
#include "number_text.h"
#include "input/numbers.h"

namespace autoeq {

namespace {

std::string lower(const std::string& s) {
  std::string out;
  // The cast to unsigned char is needed because tolower is undefined for negative char values. One
  // character gives one character, so positions found in the lowered text also hold in the
  // original.
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The factor of a "Sens Factor =-1.23dB, ..." line: the number after the '=', up to "dB", a comma, a
// quote or the end. Returns false when the line is not such a line.
bool sensitivityLine(const TextLine& line, const std::string& name, double& db) {
  const std::string l = lower(line.text);
  const auto key = l.find("sens factor");
  if (key == std::string::npos) return false;
  const auto eq = l.find('=', key);
  const std::string where = name + ", line " + std::to_string(line.number);
  if (eq == std::string::npos) throw InputError(where + ": a sensitivity line without '=' and a factor");
  // The nearest of comma, quote and "db" ends the number: "=-1.23dB, AGain =0dB" is cut at the
  // first "dB" and leaves "-1.23". With none of them, npos stands for the end of the line, and
  // since npos is the largest value, unit < end still works.
  auto end = l.find_first_of(",\"", eq + 1);
  const auto unit = l.find("db", eq + 1);
  if (unit != std::string::npos && unit < end) end = unit;
  std::string factor = line.text.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
  // Blanks are trimmed from both ends; a factor of blanks alone becomes empty instead of passing
  // npos to substr.
  const auto a = factor.find_first_not_of(" \t"), b = factor.find_last_not_of(" \t");
  factor = a == std::string::npos ? std::string() : factor.substr(a, b - a + 1);
  if (!parseDouble(factor, db))
    throw InputError(where + ": sensitivity factor '" + printable(factor) + "' is not a finite number (dB)");
  return true;
}

}  // namespace

MicCalibration parseMicCalibrationBytes(const std::string& bytes, const std::string& name) {
  MicCalibration cal;
  cal.name = name;
  const ResponseRows rows = parseResponseRows(bytes, name);
  // The sensitivity line is the first line that is not a comment; a header line further down
  // (column names) may follow it.
  if (!rows.headers.empty())
    cal.hasSensitivity = sensitivityLine(rows.headers.front(), name, cal.sensitivityDb);
  cal.hasPhase = rows.hasPhase;
  // Set before checkedCurve, which appends its own notes on sorting and repeats to the same list;
  // the other order would overwrite them.
  cal.notes = rows.notes;
  cal.curve = checkedCurve(rows, name, "a calibration", cal.notes);
  return cal;
}

MicCalibration readMicCalibration(const std::string& path) {
  return parseMicCalibrationBytes(readInputBytes(path), displayName(path));
}

void applyCalibration(const MicCalibration& cal, const std::vector<double>& hz, std::vector<double>& levelsDb) {
  // A microphone reading 2 dB high at some frequency has +2 there, so 75 dB measured becomes 73
  // dB. levelsDb must hold at least as many values as hz.
  for (std::size_t k = 0; k < hz.size(); ++k) levelsDb[k] -= levelAt(cal.curve, hz[k]);
}

std::string describeCalibration(const MicCalibration& cal) {
  // Both iterators are dereferenced below, so the curve must not be empty; one from checkedCurve
  // never is.
  const auto [lo, hi] = std::minmax_element(cal.curve.db.begin(), cal.curve.db.end());
  std::string s = cal.name + ", " + formatNumber(cal.curve.freqHz.front()) + " - " + formatNumber(cal.curve.freqHz.back()) + " Hz, " +
                  formatNumber(*lo, "%+.2f") + " .. " + formatNumber(*hi, "%+.2f") + " dB";
  if (cal.hasSensitivity) s += ", sensitivity factor " + formatNumber(cal.sensitivityDb) + " dB";
  return s;
}

std::string calibrationRangeNote(const MicCalibration& cal, double lo, double hi) {
  return heldEndsNote(cal.curve, lo, hi, "the calibration " + cal.name);
}

}  // namespace autoeq

namespace autoeq {

void noteCalibrationRange(const MicCalibration& cal, double lo, double hi, std::vector<std::string>& notes) {
  const std::string note = calibrationRangeNote(cal, lo, hi);
  if (!note.empty()) notes.push_back(note);
}

}  // namespace autoeq
