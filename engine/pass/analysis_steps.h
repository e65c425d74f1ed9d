// The analysis steps a single measurement and several positions share: levels of an impulse
// response, their fractional-octave smoothing, the mixing time, and the check that a library call
// wrote its output (it returns without writing when it cannot get its memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace autoeq {

// Of the analysis window, before the direct sound.
constexpr double kPreRollMs = 5.0;

// Outputs start as NaN, so that a library call that returned without writing shows.
std::vector<double> unwritten(std::size_t n);
// Throws RunError naming the call when any of the first n values is still NaN.
void requireWritten(const std::vector<double>& v, std::size_t n, const char* what);

// Level in dB per bin (nfft/2 + 1) of the first nfft samples of x (fewer are padded with zeros).
std::vector<double> levelsDb(int nfft, const double* x, std::size_t len);

// Hann smoothing of a whole half spectrum at the given width, in its nine pieces on nine threads.
std::vector<double> smoothLevels(int fs, int nfft, const std::vector<double>& in, double octaves);
// The same smoothing of the bins from 0 Hz to topHz only, each with the very bits smoothLevels gives
// it (a bin's sum does not depend on which others are smoothed): a wide window's cost grows with the
// square of the highest bin, so a curve that is read only low down costs a small part of the whole.
// Bins more than one above topHz are NaN, so that reading one shows.
std::vector<double> smoothLevelsUpTo(int fs, int nfft, const std::vector<double>& in, double octaves, double topHz);

// The mixing time (ms) after the direct sound at sample peak, judged with a 20 ms window over the
// first 150 ms after it (whose last tenth must still be diffuse tail well above the noise floor);
// -2 when the response is too short for that.
int mixingTimeAfter(const std::vector<double>& ir, std::int32_t peak, int fs);

}  // namespace autoeq
