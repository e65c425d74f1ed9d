// The response at wide resolution above the transition: a smoothing whose width widens with
// frequency, from the fine width at the transition to kWideOctaves at kWidenOctaves above it
// (log-linear in between), kept at kWideOctaves beyond. Below the transition it is the fine curve
// itself, value for value.
//
// Why a widening smoothing and not frequency-dependent windowing: it applies alike to an impulse
// response and to a text export of the same measurement (which carries no time to window), so both
// get the same curve and the same bells; and it is the library's own Hann smoothing, the same
// operation the fine curve is made with. A one-octave width above the transition's two octaves
// averages the comb of every reflection later than about 1.5 ms at 1 kHz over at least two of its
// periods, so what remains is the tonal balance a listener a step away hears too.
#pragma once

#include <vector>

namespace autoeq {

constexpr double kWideOctaves = 1.0;
constexpr double kWidenOctaves = 2.0;

// The smoothing width (octaves) at f.
double wideWidthAt(double fHz, double transitionHz, double fineOct);

// levelsDb: unsmoothed levels per bin (nfft/2 + 1 at fs); fineDb: the same smoothed at fineOct.
// Widths between the fine and the wide one are interpolated (in log width) between smoothings at
// widths a factor of at most sqrt(2) apart.
std::vector<double> wideResolutionCurve(int fs, int nfft, const std::vector<double>& levelsDb,
                                        const std::vector<double>& fineDb, double fineOct, double transitionHz);

}  // namespace autoeq
