/*
 * Exports rectangular-window smoothing of a single array to callers, over the whole band or one
 * part of it, by packing the arguments for the shared templates.
 */
#include "core/export.h"
#include "core/flag.h"
#include "smoothing/sums.h"

using ameq::smoothing::RectWindow;
using ameq::smoothing::SmoothingArgs;
using ameq::smoothing::Spectra;

AMEQ_EXPORT void fdRectSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                                 double fLow, double fHigh, int32_t fs, int32_t nfft) noexcept {
  // The braces fill by position, so swapping fLow with fHigh, or fs with nfft, would still
  // compile.
  ameq::smoothing::smoothWholeBand<RectWindow, 1>(
      Spectra<1>{{in}, {out}}, SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft});
}

AMEQ_EXPORT void fdpRectSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                                  double fLow, double fHigh, int32_t fs, int32_t part,
                                  int32_t nfft) noexcept {
  // Here part goes last, outside SmoothingArgs, though the signature puts it before nfft.
  ameq::smoothing::smoothPart<RectWindow, 1>(
      Spectra<1>{{in}, {out}}, SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft},
      part);
}
