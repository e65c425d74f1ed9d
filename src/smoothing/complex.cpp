// Complex spectra held as real and imaginary arrays: both are smoothed with the same window, side by
// side, through the same sum as the real-valued functions.
#include "core/export.h"
#include "core/flag.h"
#include "smoothing/sums.h"

using ameq::smoothing::HannWindow;
using ameq::smoothing::RectWindow;
using ameq::smoothing::SmoothingArgs;
using ameq::smoothing::Spectra;

// Real weights applied to both parts average the complex values themselves, so neighbours of
// opposite phase cancel: 1 and -1 with equal weights sum to 0.
AMEQ_EXPORT void fdCpxHannSmoothing(const double* inRe, const double* inIm, double* outRe,
                                    double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                    double fHigh, int32_t fs, int32_t nfft) noexcept {
  // The braces fill by position: inputs before outputs, real before imaginary.
  ameq::smoothing::smoothWholeBand<HannWindow, 2>(
      Spectra<2>{{inRe, inIm}, {outRe, outIm}},
      SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft});
}

// Covering the band takes a call for each part 0..7 with the other parameters unchanged, since the
// pieces follow from the band edges. part stands before nfft, and both are int32_t, so swapped
// arguments still compile.
AMEQ_EXPORT void fdpCpxHannSmoothing(const double* inRe, const double* inIm, double* outRe,
                                     double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                     double fHigh, int32_t fs, int32_t part, int32_t nfft) noexcept {
  ameq::smoothing::smoothPart<HannWindow, 2>(
      Spectra<2>{{inRe, inIm}, {outRe, outIm}},
      SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft}, part);
}

// Each bin of the window counts equally: half-width 2 averages five bins at 0.2 each.
AMEQ_EXPORT void fdCpxRectSmoothing(const double* inRe, const double* inIm, double* outRe,
                                    double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                    double fHigh, int32_t fs, int32_t nfft) noexcept {
  ameq::smoothing::smoothWholeBand<RectWindow, 2>(
      Spectra<2>{{inRe, inIm}, {outRe, outIm}},
      SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft});
}

// The pieces are cut by bin count, not by work: windows widen with frequency, so later pieces sum
// more terms per bin.
AMEQ_EXPORT void fdpCpxRectSmoothing(const double* inRe, const double* inIm, double* outRe,
                                     double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                     double fHigh, int32_t fs, int32_t part, int32_t nfft) noexcept {
  ameq::smoothing::smoothPart<RectWindow, 2>(
      Spectra<2>{{inRe, inIm}, {outRe, outIm}},
      SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft}, part);
}
