/*
 * Converts measurement kinds to names and back: names must match exactly, case included, and an
 * empty or unknown one throws, while kindName gives "room" for any value it does not list.
 */
#include "room/kind.h"

#include "errors.h"

namespace autoeq {

const char* kindName(MeasurementKind k) {
  switch (k) {
    case MeasurementKind::nearfield:
      return "nearfield";
    case MeasurementKind::headphone:
      return "headphone";
    default:
      return "room";
  }
}

MeasurementKind kindFromName(const std::string& name) {
  if (name == "room") return MeasurementKind::room;
  if (name == "nearfield") return MeasurementKind::nearfield;
  if (name == "headphone") return MeasurementKind::headphone;
  throw InputError("--kind: '" + name + "' is not room, nearfield or headphone");
}

}  // namespace autoeq
