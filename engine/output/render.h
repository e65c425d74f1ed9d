// What a run writes and prints: the response as CSV, the plot as SVG, the console summary and the
// summary as JSON for programs that call the tool.
#pragma once

#include <string>
#include <vector>

#include "pass/pass.h"

namespace autoeq {

// The bins a curve is drawn or written for: those within what was measured (r.dataLoHz .. r.dataHiHz;
// all of them when that is not set), so that a text response starting at 500 Hz gets no curve from
// 0 Hz and none past its last point. first .. last, both included.
struct MeasuredBins {
  std::size_t first = 0, last = 0;
};
MeasuredBins measuredBins(const PassResult& r);


struct EqOutput;

// frequency, measured, smoothed, target, corrected (dB) for every measured bin (above); then
// the bells-only EQ when the pass computed it, and the response corrected by bells and FIR and the
// total EQ when an FIR is written.
std::string renderCsv(const PassResult& r);

// A frequency plot (logarithmic axis, 10 Hz to 22 kHz, or to half the sample rate for a band beyond
// 20 kHz): the raw measured trace (light, underneath),
// the smoothed, target and corrected responses, the FIR-corrected response and the EQ curves when
// computed, one polyline per curve drawn from the pixel vertices of ComputePlotXY; a marker at each
// bell; axes, grid, the band shading and a legend that explains it.
// A title of several lines, separated by '\n', is drawn one line under the other (the first
// larger, each shortened in its middle to the width of the picture) and joined by ", " in the
// SVG's <title>, whole.
std::string renderSvg(const PassResult& r, const std::string& title);
// The same with the positions of an average (levels per bin, like r.smoothedDb) drawn faintly
// behind its curves.
std::string renderSvg(const PassResult& r, const std::string& title, const std::vector<std::vector<double>>& positionsDb);

// "LO - HI Hz" as a plot shows a band: whole hertz from 100 Hz up, tenths below.
std::string bandText(double loHz, double hiHz);

// The closing summary: bells, RMS before and after, mixing time, FIR, preamp, headroom, files.
std::string renderSummary(const PassResult& r, const PassConfig& cfg, const std::vector<std::string>& files);

// The summary as one JSON object: the band, the bells (grid and standard form), the preamp and
// headroom, the figures before and after, the FIR and the files written; with eq, the preamp the
// files carry and the figures at each equaliser rate.
std::string renderJson(const PassResult& r, const PassConfig& cfg, const std::vector<std::string>& files, int inputFs,
                       const EqOutput* eq = nullptr);

// The equaliser files' part of the closing summary: the preamp they carry and each rate's figures.
std::string renderEqSummary(const EqOutput& eq);

}  // namespace autoeq
