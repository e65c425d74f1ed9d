#include "responses.h"

#include <cmath>

#include "input/room.h"

namespace autoeq {

namespace {

// A frequency response as a text measurement would give it: 1/96-octave points from 10 Hz to
// 24 kHz, zero phase.
template <class Level>
Measurement textResponse(const std::string& name, Level level) {
  Measurement m;
  m.description = name;
  m.fs = 48000;
  for (int j = 0;; ++j) {
    const double f = 10 * std::pow(2.0, j / 96.0);
    if (f > 24000) break;
    m.freqHz.push_back(f);
    m.levelDb.push_back(level(f));
    m.phaseDeg.push_back(0);
  }
  return m;
}

// Analogue Butterworth high-pass and low-pass of order n, level in dB.
double highPassDb(double f, double fc, int order) { return -10 * std::log10(1 + std::pow(fc / f, 2 * order)); }
double lowPassDb(double f, double fc, int order) { return -10 * std::log10(1 + std::pow(f / fc, 2 * order)); }

double bellsDb(const std::vector<PeakingFilter>& bells, double f) {
  double sum = 0;
  for (const PeakingFilter& b : bells) sum += peakingLevelDb(b, f, 1e7);
  return sum;
}

}  // namespace

std::vector<GeneratedResponse> generatedResponses() {
  std::vector<GeneratedResponse> out;
  {
    // Five broad bells off the grid, within the limits (written Q <= 10, summed boost <= 6 dB):
    // the response is their inverse, so the correction is exactly their sum.
    GeneratedResponse r;
    r.name = "five broad bells";
    r.answer = {{70, 4.3, 1.2}, {310, -5.2, 1.6}, {1250, 3.1, 0.9}, {4600, -4.4, 2.3}, {11500, 2.6, 1.4}};
    const auto answer = r.answer;
    r.measurement = textResponse(r.name, [&](double f) { return 75 - bellsDb(answer, f); });
    r.config.smoothing = 1.0 / 48;
    r.config.kind = MeasurementKind::headphone;  // a known answer over the whole band, at fine resolution
    out.push_back(r);
  }
  {
    GeneratedResponse r;
    r.name = "loudspeaker in a room";
    r.measurement.description = r.name;
    r.measurement.fs = 48000;
    r.measurement.ir = synthesizeRoom(roomLayout(1), 48000, analysisSize(48000));
    out.push_back(r);
  }
  {
    // A headphone: a bass lift, a treble peak, two narrow notches, a gentle top roll-off.
    GeneratedResponse r;
    r.name = "headphone";
    const std::vector<PeakingFilter> shape = {
        {40, 4, 0.5}, {3000, 7, 2}, {7500, -10, 6}, {11000, -8, 8}, {900, -1.5, 1}};
    r.measurement = textResponse(r.name, [shape](double f) { return 96 + bellsDb(shape, f) + lowPassDb(f, 26000, 2); });
    r.config.kind = MeasurementKind::headphone;
    out.push_back(r);
  }
  {
    // A tweeter: fourth-order high-pass at 2 kHz (about -110 dB at 30 Hz) and some ripple.
    GeneratedResponse r;
    r.name = "tweeter";
    const std::vector<PeakingFilter> ripple = {{5000, 2, 2}, {12000, -2.5, 3}, {17000, 1.5, 2}};
    r.measurement = textResponse(r.name, [ripple](double f) { return 88 + highPassDb(f, 2000, 4) + bellsDb(ripple, f); });
    r.rolloffLow = true;
    r.config.kind = MeasurementKind::nearfield;  // a close measurement of one driver
    out.push_back(r);
  }
  {
    // A subwoofer: fourth-order low-pass at 80 Hz, a port high-pass at 18 Hz, a room mode.
    GeneratedResponse r;
    r.name = "subwoofer";
    const std::vector<PeakingFilter> modes = {{45, 6, 5}, {31, -3, 4}};
    r.measurement = textResponse(r.name, [modes](double f) {
      return 90 + lowPassDb(f, 80, 4) + highPassDb(f, 18, 2) + bellsDb(modes, f);
    });
    r.rolloffHigh = true;
    r.config.kind = MeasurementKind::nearfield;
    out.push_back(r);
  }
  return out;
}

std::vector<GeneratedResponse> hardHeadphones() {
  const std::vector<std::vector<PeakingFilter>> shapes = {
      {{60, 5, 0.6}, {2800, 8, 1.5}, {5600, 6, 6}, {7300, -10, 8}, {9400, 5, 5}, {12200, -8, 7}, {15500, 4, 4}},
      {{45, 3, 0.7}, {3200, 6, 1.2}, {5200, -7, 9}, {6400, 7, 7}, {8300, -12, 10}, {10800, 6, 6}, {13900, -6, 5},
       {17200, 5, 4}},
      {{90, 4, 0.5}, {1200, -3, 1}, {3000, 9, 2}, {6000, -9, 5}, {7600, 6, 9}, {11000, -10, 8}, {14200, 7, 6}},
  };
  std::vector<GeneratedResponse> out;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    GeneratedResponse r;
    r.name = "hard headphone " + std::to_string(i + 1);
    const std::vector<PeakingFilter> shape = shapes[i];
    r.measurement = textResponse(r.name, [shape](double f) { return 100 + bellsDb(shape, f) + lowPassDb(f, 21000, 3); });
    r.config.kind = MeasurementKind::headphone;
    r.config.smoothing = 1.0 / 6;
    r.config.bandLo = 20;
    r.config.bandHi = 20000;
    out.push_back(r);
  }
  return out;
}

}  // namespace autoeq
