#include "target/target_curve.h"

#include <cmath>
#include <cstdio>

namespace autoeq {

TargetCurve parseTargetBytes(const std::string& bytes, const std::string& name, const Columns& columns) {
  TargetCurve t;
  t.name = name;
  t.fromFile = true;
  const ResponseRows rows = parseResponseRows(bytes, name, columns);
  t.notes = rows.notes;
  t.curve = checkedCurve(rows, name, "a target", t.notes);
  // Relative to the first point, to a millionth of a decibel: the same curve in SPL and in relative
  // dB (shifted by a constant, each given to at most six decimals) then has the same bits, and so
  // gives the same correction, not one that differs where the fit is sensitive to the last bits.
  const double first = t.curve.db.front();
  for (double& v : t.curve.db) v = std::round((v - first) * kTargetResolution) / kTargetResolution;
  return t;
}

TargetCurve targetCurve(const std::string& source, const Columns& columns) {
  TargetCurve t;
  t.name = source;
  if (source == "flat") return t;
  if (source == "room") {
    for (const CurvePoint& p : kRoomHouseCurve) {
      t.curve.freqHz.push_back(p.hz);
      t.curve.db.push_back(p.db);
    }
    return t;
  }
  return parseTargetBytes(readInputBytes(source), displayName(source), columns);
}

std::string roomCurvePoints() {
  std::string points;
  for (const CurvePoint& p : kRoomHouseCurve) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%g %+g", points.empty() ? "" : ", ", p.hz, p.db);
    points += b;
  }
  return points;
}

}  // namespace autoeq
