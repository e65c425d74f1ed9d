// The I/O layer through the C interface: impulse responses at any rate (resampled to a fit rate)
// and audio file bytes. The only part of the interface that needs libsamplerate and libsndfile.
#include <string>
#include <vector>

#include "api/objects.h"
#include "io/inputs.h"
#include "io/wav_io.h"

using namespace autoeq;

Resampler autoeq::interfaceResampler() noexcept { return resample; }

extern "C" {

ameq_aeq_measurement* ameq_aeq_measurement_impulse_resampled(const double* ir, int32_t n, int32_t fs,
                                                             const char* name) noexcept {
  return makeMeasurement([&] {
    const std::string shown = nameOr(name);
    if (!ir || n <= 0) throw InputError(shown + ": no samples");
    ImpulseResponse r;
    r.samples.assign(ir, ir + n);
    r.fs = fs;
    r.channels = 1;
    r.declaredFrames = n;
    return impulseFileInput(std::move(r), shown);
  });
}

ameq_aeq_measurement* ameq_aeq_measurement_audio(const void* bytes, size_t size, int32_t channel,
                                                 const char* name) noexcept {
  return makeMeasurement([&] {
    const std::string shown = nameOr(name);
    const std::string data = bytes ? std::string(static_cast<const char*>(bytes), size) : std::string();
    return impulseFileInput(readImpulseResponseBytes(data, shown, channel), shown);
  });
}

int32_t ameq_aeq_looks_like_audio(const void* bytes, size_t size) noexcept {
  if (!bytes) return 0;
  return guarded([&] { return static_cast<int32_t>(looksLikeAudioBytes(std::string(static_cast<const char*>(bytes), size))); },
                 0);
}

}  // extern "C"
