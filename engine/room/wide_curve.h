// The response at wide resolution above the transition: a smoothing whose width widens with
// frequency, from the fine width a sixth of an octave below the transition to kWideOctaves a sixth
// of an octave above it (log-linear in the width between), kept at kWideOctaves beyond. Below that
// it is the fine curve itself, value for value.
//
// Why a widening smoothing and not frequency-dependent windowing: it applies alike to an impulse
// response and to a text export of the same measurement (which carries no time to window), so both
// get the same curve and the same bells; and it is the library's own Hann smoothing, the same
// operation the fine curve is made with. Why one octave, reached within a third of an octave of the
// transition: the range just above it is where seats differ most (early reflections whose delays
// change with the seat, a diffuse field that decorrelates within half a wavelength), and at one
// octave what remains is the tonal balance (the loudspeaker's power response, the room's
// absorption) within about 1 dB of what a seat 10 - 50 cm away has; the dead band below takes out
// that last decibel. Two octaves, tried on the generated rooms, carried no better and hid a
// loudspeaker's octave-wide presence bump.
#pragma once

#include <vector>

namespace autoeq {

constexpr double kWideOctaves = 1.0;
constexpr double kWidenHalfOctaves = 1.0 / 6;

// The smoothing width (octaves) at f.
double wideWidthAt(double fHz, double transitionHz, double fineOct);

// Above the transition a correction (dB per bin, bins from 0 Hz at fs / nfft) is made to leave
// alone what lies within kAboveDeadBandDb of the target: each value moves toward 0 by that much
// (and no further), faded in with the widening. On generated rooms the two-octave curve of seats
// 10 - 50 cm apart still differs by about this much; correcting less than that fits the seat.
constexpr double kAboveDeadBandDb = 1.0;
void leaveSmallDeviations(std::vector<double>& correctionDb, int fs, int nfft, double transitionHz);

// levelsDb: unsmoothed levels per bin (nfft/2 + 1 at fs); fineDb: the same smoothed at fineOct.
// Widths between the fine and the wide one are interpolated (in log width) between smoothings at
// widths a factor of at most sqrt(2) apart.
std::vector<double> wideResolutionCurve(int fs, int nfft, const std::vector<double>& levelsDb,
                                        const std::vector<double>& fineDb, double fineOct, double transitionHz);

}  // namespace autoeq
