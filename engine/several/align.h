// Alignment of impulse responses on their direct sound.
//
// The direct sound's arrival is the sample where the analytic envelope |x + i H(x)| (H the Hilbert
// transform) peaks: the envelope does not care about the polarity or the phase of the pulse, so a
// band-limited or inverted direct sound is found at its energy peak where the largest sample
// alone can sit a sample or two either side, or on the other half-wave. It is to the sample, and
// the first of equal maxima wins. The envelope comes from the library's transforms: rFFT, the
// negative frequencies cleared and the positive ones doubled, the inverse cFFT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autoeq {

// The arrival of the direct sound in ir (its index). Only the first kArrivalSearchSamples samples
// are searched. Throws RunError when a transform could not get its memory; an empty ir gives 0.
constexpr std::size_t kArrivalSearchSamples = std::size_t{1} << 18;  // 5.4 s at 48 kHz
std::int32_t directSoundArrival(const std::vector<double>& ir);

// The arrivals of several responses at one rate, relative to the earliest. timeZero (empty: 0 for
// all) is, per response, the sample holding its time zero: a resampled response keeps the
// resampler's lead before it, which is no part of the arrival's time.
struct ArrivalSpread {
  std::vector<std::int32_t> arrival;  // per response, samples from its start
  std::vector<std::int32_t> time;     // per response, arrival - timeZero
  std::int32_t earliest = 0, latest = 0;  // of time
  double spreadMs = 0;                // (latest - earliest) in ms
};
ArrivalSpread arrivalSpread(const std::vector<const std::vector<double>*>& irs, int fs,
                            const std::vector<std::int32_t>& timeZero = {});

}  // namespace autoeq
