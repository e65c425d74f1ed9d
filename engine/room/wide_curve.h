// The response at wide resolution above the transition: a smoothing whose width widens with
// frequency, from the fine width a sixth of an octave below the transition to kWideOctaves a sixth
// of an octave above it (log-linear in the width between), kept at kWideOctaves beyond. Below that
// it is the fine curve itself, value for value.
//
// Why a widening smoothing and not frequency-dependent windowing: it applies alike to an impulse
// response and to a text export of the same measurement (which carries no time to window), so both
// get the same curve and the same bells; and it is the library's own Hann smoothing, the same
// operation the fine curve is made with. Why two octaves, reached within a third of an octave: on
// generated rooms the response a step away differs by 1 - 2 dB even at one octave between 400 Hz
// and 2 kHz (early reflections whose delays change with the seat, a diffuse field that decorrelates
// within half a wavelength); what is left at two octaves is the tonal balance a listener a step away
// hears too (the loudspeaker's power response, the room's absorption), and the range just above the
// transition is where seats differ most.
#pragma once

#include <vector>

namespace autoeq {

constexpr double kWideOctaves = 2.0;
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
