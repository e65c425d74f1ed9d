// Measurements through the C interface: an impulse response at a fit rate, a frequency response
// from arrays, response text from a buffer.
#include <string>
#include <vector>

#include "api/objects.h"
#include "input/response_text.h"

using namespace autoeq;

extern "C" {

// The samples are copied, so the caller's array need not outlive the call. Bad input gives an
// object with an error status, not a null pointer; ameq_aeq_measurement_free releases either kind.
ameq_aeq_measurement* ameq_aeq_measurement_impulse(const double* ir, int32_t n, int32_t fs, const char* name) noexcept {
  return makeMeasurement([&] {
    const std::string shown = nameOr(name);
    if (!ir || n <= 0) throw InputError(shown + ": no samples");
    return impulseInput(std::vector<double>(ir, ir + n), fs, shown);
  });
}

ameq_aeq_measurement* ameq_aeq_measurement_response(const double* freq_hz, const double* level_db,
                                                    const double* phase_deg, int32_t n, const char* name) noexcept {
  return makeMeasurement([&] {
    const std::string shown = nameOr(name);
    if (!freq_hz || !level_db || n <= 0) throw InputError(shown + ": no points");
    FrequencyResponse fr;
    fr.freqHz.assign(freq_hz, freq_hz + n);
    fr.levelDb.assign(level_db, level_db + n);
    // hasPhase tells a response without phase from one whose phase really is 0 degrees, as the
    // array is filled with zeros in both cases.
    fr.hasPhase = phase_deg != nullptr;
    fr.phaseDeg = phase_deg ? std::vector<double>(phase_deg, phase_deg + n) : std::vector<double>(fr.freqHz.size(), 0.0);
    // Has to come before the next line, which moves fr away.
    checkResponsePoints(fr, shown);
    return responseInput(std::move(fr), shown);
  });
}

ameq_aeq_measurement* ameq_aeq_measurement_text(const char* bytes, size_t size, const char* name,
                                                const ameq_aeq_options* options) noexcept {
  return makeMeasurement([&] {
    const std::string shown = nameOr(name);
    // The column choice is the one setting read here; the other options matter when the fit is
    // made.
    const Columns columns = options ? options->settings.columns : Settings().columns;
    // A null buffer is parsed as empty text, whatever size says.
    return responseInput(parseResponseBytes(bytes ? std::string(bytes, size) : std::string(), shown, columns), shown);
  });
}

void ameq_aeq_measurement_free(ameq_aeq_measurement* m) noexcept { delete m; }

int32_t ameq_aeq_measurement_status(const ameq_aeq_measurement* m) noexcept {
  return m ? m->status : AMEQ_AEQ_INPUT_ERROR;
}

// The text belongs to the measurement and goes with it; it is empty, not null, when nothing
// failed.
const char* ameq_aeq_measurement_message(const ameq_aeq_measurement* m) noexcept {
  return m ? m->message.c_str() : nullptr;
}

const char* ameq_aeq_measurement_description(const ameq_aeq_measurement* m) noexcept {
  return m && m->status == AMEQ_AEQ_OK ? m->input.m.description.c_str() : nullptr;
}

int32_t ameq_aeq_measurement_rate(const ameq_aeq_measurement* m) noexcept {
  // A stored impulse response is what marks an impulse measurement, so a frequency response gives
  // 0 here, as a failed or null measurement does.
  return m && m->status == AMEQ_AEQ_OK && !m->input.m.ir.empty() ? m->input.inputFs : 0;
}

int32_t ameq_aeq_measurement_is_impulse(const ameq_aeq_measurement* m) noexcept {
  return m && m->status == AMEQ_AEQ_OK && !m->input.m.ir.empty() ? 1 : 0;
}

}  // extern "C"
