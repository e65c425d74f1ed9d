// The text outputs: the response as CSV, the plot as SVG, and the console report.
#pragma once

#include <string>
#include <vector>

#include "pass.h"

namespace autoeq {

// frequency, measured, smoothed, target, corrected (dB) for every bin of the half spectrum.
std::string renderCsv(const PassResult& r);

// A frequency plot (logarithmic axis, 10 Hz to 22 kHz) of the measured, smoothed, target and
// corrected responses, one polyline per curve drawn from the pixel vertices of ComputePlotXY, with
// axes, grid, band shading and legend.
std::string renderSvg(const PassResult& r, const std::string& title);
// The same with the positions of an average (levels per bin, like r.smoothedDb) drawn faintly
// behind its curves.
std::string renderSvg(const PassResult& r, const std::string& title, const std::vector<std::vector<double>>& positionsDb);

// The closing summary: bells, RMS before and after, mixing time, FIR, files.
std::string renderSummary(const PassResult& r, const PassConfig& cfg, const std::vector<std::string>& files);

}  // namespace autoeq
