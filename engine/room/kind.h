// What was measured, which decides what is corrected where:
//  - room: a loudspeaker at the listening seat. Below the transition frequency the modal range,
//    corrected at the fine resolution (peaks cut with the Q they need, boosts only for broad
//    deficits); above it only the broad tonal balance (the response at wide resolution, low-Q bells,
//    an FIR that follows the same curve). No boost into nulls.
//  - nearfield: a close or gated measurement, in which reflections play little part: the whole
//    band at fine resolution, still no boost into nulls.
//  - headphone: a response on an ear simulator, the whole band at fine resolution to its target,
//    nothing held back (nulls there are the ear's and the seal's, repeatable from fit to fit).
#pragma once

#include <string>

namespace autoeq {

enum class MeasurementKind { room, nearfield, headphone };

const char* kindName(MeasurementKind k);
// Throws InputError for any other name.
MeasurementKind kindFromName(const std::string& name);

}  // namespace autoeq
