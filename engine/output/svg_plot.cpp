#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/render.h"

namespace autoeq {

namespace {

// Geometry of the picture, in pixels.
constexpr int kWidth = 1000, kHeight = 640;
constexpr int kLeft = 70, kTop = 56, kPlotW = 900, kPlotH = 440;
constexpr double kLog10Hz = 1.0;                 // left edge of the frequency plot: 10 Hz
constexpr double kLog22kHz = 4.342422680822207;  // right edge: 22 kHz, or further for a band beyond it

std::string escapeXml(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

struct Curve {
  const char* id;
  const char* label;
  const char* colour;
  double width;
  const std::vector<double>* db;
  const char* extra;  // further stroke attributes (opacity, dashes)
};

std::string fmt(const char* f, double a, double b = 0, double c = 0, double d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

std::string freqLabel(double f) {
  char buf[32];
  if (f >= 1000)
    std::snprintf(buf, sizeof buf, "%gk", f / 1000);
  else
    std::snprintf(buf, sizeof buf, "%g", f);
  return buf;
}

// The positions of an average: thin, faint polylines under the average's curves.
std::string positionPolylines(const std::vector<std::vector<double>>& positionsDb, const std::vector<double>& logF,
                              double xScale, double yScale, double yMin) {
  std::string s;
  const auto n = static_cast<std::int32_t>(logF.size());
  std::vector<std::int32_t> vx(logF.size()), vy(logF.size());
  for (std::size_t p = 0; p < positionsDb.size(); ++p) {
    if (positionsDb[p].size() != logF.size() + 1) continue;
    const std::int32_t count = ComputePlotXY(1, 0, logF.data(), xScale, 0.0, 0.0, kPlotW, positionsDb[p].data() + 1, n,
                                             yScale, kPlotH, -yMin, vx.data(), vy.data());
    std::string pts;
    for (std::int32_t i = 0; i < count; ++i) {
      if (i) pts += ' ';
      pts += std::to_string(vx[static_cast<std::size_t>(i)]) + ',' + std::to_string(vy[static_cast<std::size_t>(i)]);
    }
    s += "<polyline id=\"position-" + std::to_string(p + 1) +
         "\" stroke=\"#a0785a\" stroke-opacity=\"0.5\" stroke-width=\"1\" points=\"" + pts + "\"/>\n";
  }
  return s;
}

// At most maxChars characters of UTF-8 text: a longer one keeps its start and its end (where a
// file name's distinguishing parts usually are) around an ellipsis.
std::string fitText(const std::string& text, std::size_t maxChars) {
  std::vector<std::size_t> starts;  // byte offset of each character
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= maxChars) return text;
  const std::size_t head = (maxChars - 1) * 2 / 3, tail = maxChars - 1 - head;
  return text.substr(0, starts[head]) + "\xE2\x80\xA6" + text.substr(starts[starts.size() - tail]);
}

std::string edgeText(double f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, f >= 100 ? "%.0f" : "%.1f", f);
  std::string t = buf;
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

}  // namespace

std::string bandText(double loHz, double hiHz) { return edgeText(loHz) + " - " + edgeText(hiHz) + " Hz"; }

std::string renderSvg(const PassResult& r, const std::string& title) { return renderSvg(r, title, {}); }

namespace {

// The curves drawn, in this order: the raw trace first, light and thin, so that the smoothed one
// lies on it; the FIR's curves only when an FIR is written.
std::vector<Curve> plotCurves(const PassResult& r) {
  std::vector<Curve> curves{
      {"measured", "measured (raw)", "#c9d3e3", 0.8, &r.measuredDb, " stroke-opacity=\"0.8\""},
      {"smoothed", "smoothed", "#1f5fbf", 1.6, &r.smoothedDb, ""},
      {"target", "target", "#2a2a2a", 1.4, &r.targetDb, ""},
      {"corrected", "corrected (bells)", "#d9480f", 1.8, &r.correctedDb, ""},
  };
  const std::size_t bins = r.freqHz.size();
  if (!r.fir.empty() && r.firCorrectedDb.size() == bins)
    curves.push_back({"fir-corrected", "corrected (bells + FIR)", "#2b8a3e", 1.8, &r.firCorrectedDb, ""});
  if (r.bellsEqDb.size() == bins)
    curves.push_back({"bells-eq", "EQ: bells", "#ae3ec9", 1.4, &r.bellsEqDb, " stroke-dasharray=\"6 3\""});
  if (!r.fir.empty() && r.totalEqDb.size() == bins)
    curves.push_back({"total-eq", "EQ: bells + FIR", "#f08c00", 1.4, &r.totalEqDb, " stroke-dasharray=\"2 2\""});
  return curves;
}

// The plot's axes: the level range from every curve but the raw one over the band (and the bells'
// gains), in 10 dB steps, at least 30 dB; the frequency axis from 10 Hz to 22 kHz, or to half the
// sample rate for a band reaching above 20 kHz (at 96 kHz).
struct Axes {
  double yMin = 0, yMax = 0, topHz = 0, logTop = 0, xScale = 0, yScale = 0;
  double col(double f) const { return xScale * (std::log10(f) - kLog10Hz); }
  double row(double db) const { return kPlotH - yScale * (db - yMin); }
};

Axes plotAxes(const PassResult& r, const std::vector<Curve>& curves) {
  double lo = 0, hi = 0;
  for (std::size_t k = 1; k < r.freqHz.size(); ++k) {
    if (r.freqHz[k] < r.bandLo || r.freqHz[k] > r.bandHi) continue;
    for (std::size_t c = 1; c < curves.size(); ++c) {
      lo = std::min(lo, (*curves[c].db)[k]);
      hi = std::max(hi, (*curves[c].db)[k]);
    }
  }
  for (const Bell& b : r.bells) {
    lo = std::min(lo, gridGainDb(b.gainIdx));
    hi = std::max(hi, gridGainDb(b.gainIdx));
  }
  Axes a;
  a.yMin = 10 * std::floor((lo - 4) / 10);
  a.yMax = 10 * std::ceil((hi + 4) / 10);
  while (a.yMax - a.yMin < 30) {
    a.yMin -= 5;
    a.yMax += 5;
  }
  a.topHz = r.bandHi > 20000 ? r.fs / 2.0 : 22000.0;
  a.logTop = r.bandHi > 20000 ? std::log10(a.topHz) : kLog22kHz;
  a.xScale = kPlotW / (a.logTop - kLog10Hz);  // pixels per decade
  a.yScale = kPlotH / (a.yMax - a.yMin);      // pixels per dB
  return a;
}

// The document's start: the title (lines joined by ", " in <title>, drawn one under the other),
// the background, the clip path and the plot's group.
std::string svgStart(const std::string& title) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
           "font-family=\"sans-serif\" font-size=\"12\">\n",
           kWidth, kHeight, kWidth, kHeight);
  std::vector<std::string> titleLines;
  for (std::size_t pos = 0;;) {
    const std::size_t nl = title.find('\n', pos);
    titleLines.push_back(title.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  std::string joined;
  for (const auto& l : titleLines) joined += (joined.empty() ? "" : ", ") + l;
  s += "<title>" + escapeXml(joined) + "</title>\n";
  s += fmt("<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"#ffffff\"/>\n", kWidth, kHeight);
  s += fmt("<defs><clipPath id=\"plot-area\"><rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\"/></clipPath></defs>\n",
           kPlotW, kPlotH);
  for (std::size_t i = 0; i < titleLines.size() && i < 2; ++i)
    s += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + (i == 0 ? "22\" font-size=\"15\">" : "42\" font-size=\"12\">") +
         escapeXml(fitText(titleLines[i], i == 0 ? 110 : 150)) + "</text>\n";
  return s + fmt("<g transform=\"translate(%g,%g)\">\n", kLeft, kTop);
}

// Outside the band shaded; the grid: decades and their 2x and 5x, every 5 dB.
std::string bandAndGrid(const PassResult& r, const Axes& a) {
  std::string s;
  const double bl = std::max(0.0, a.col(r.bandLo)), bh = std::min<double>(kPlotW, a.col(r.bandHi));
  if (bl > 0) s += fmt("<rect x=\"0\" y=\"0\" width=\"%.1f\" height=\"%g\" fill=\"#f1f1f1\"/>\n", bl, kPlotH);
  if (bh < kPlotW) s += fmt("<rect x=\"%.1f\" y=\"0\" width=\"%.1f\" height=\"%g\" fill=\"#f1f1f1\"/>\n", bh, kPlotW - bh, kPlotH);
  s += "<g stroke=\"#d0d0d0\" stroke-width=\"1\">\n";
  for (double dec = 10; dec <= 10000; dec *= 10)
    for (int m = 1; m <= 9; ++m) {
      const double f = dec * m;
      if (f > a.topHz) break;
      const double x = a.col(f);
      const bool major = m == 1 || m == 2 || m == 5;
      s += fmt("<line x1=\"%.1f\" y1=\"0\" x2=\"%.1f\" y2=\"%g\"", x, x, kPlotH);
      s += major ? "/>\n" : " stroke-opacity=\"0.45\"/>\n";
    }
  for (double db = a.yMin; db <= a.yMax + 1e-9; db += 5) {
    const double y = a.row(db);
    s += fmt("<line x1=\"0\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\"/>\n", y, kPlotW, y);
  }
  return s + "</g>\n";
}

// One curve as a polyline of the pixel vertices ComputePlotXY keeps (bin 0, 0 Hz, has no place),
// over what was measured only (bins from .. from + n - 1; logF is one bin behind).
std::string curvePolyline(const Curve& c, const std::vector<double>& logF, const Axes& a, const MeasuredBins& m) {
  const std::size_t from = std::max<std::size_t>(1, m.first);
  const auto n = static_cast<std::int32_t>(std::max(m.last + 1, from) - from);
  std::vector<std::int32_t> vx(logF.size()), vy(logF.size());
  std::int32_t count = 0;
  if (a.logTop == kLog22kHz) {
    count = ComputePlotXY(1, 0, logF.data() + from - 1, a.xScale, 0.0, 0.0, kPlotW, c.db->data() + from, n, a.yScale,
                          kPlotH, -a.yMin, vx.data(), vy.data());
  } else {
    // The frequency plot's stretch ends at 22 kHz; a wider axis is a general plot of log10 Hz
    // from 10 Hz, with the levels taken from the top row.
    std::vector<double> fromTop(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < fromTop.size(); ++k) fromTop[k] = (*c.db)[k + from] - a.yMax;
    count = ComputePlotXY(0, 0, logF.data() + from - 1, a.xScale, kLog10Hz, 0.0, kPlotW, fromTop.data(), n, a.yScale,
                          kPlotH, 0.0, vx.data(), vy.data());
  }
  std::string pts;
  pts.reserve(static_cast<std::size_t>(count) * 9);
  for (std::int32_t i = 0; i < count; ++i) {
    if (i) pts += ' ';
    pts += std::to_string(vx[static_cast<std::size_t>(i)]) + ',' + std::to_string(vy[static_cast<std::size_t>(i)]);
  }
  return std::string("<polyline id=\"") + c.id + "\" stroke=\"" + c.colour + "\" stroke-width=\"" + fmt("%g", c.width) +
         "\"" + c.extra + " points=\"" + pts + "\"/>\n";
}

// A marker at each bell: its centre (in standard form) and its gain.
std::string bellMarkers(const PassResult& r, const Axes& a) {
  std::string s = "<g id=\"bells\" fill=\"#ae3ec9\" stroke=\"#ffffff\" stroke-width=\"1\">\n";
  for (std::size_t i = 0; i < r.bells.size(); ++i) {
    const PeakingFilter p = toPeaking(r.bells[i], r.fs);
    if (!(p.fcHz > 0)) continue;
    const double x = a.col(p.fcHz), y = a.row(p.gainDb);
    s += fmt("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\">", x, y) +
         fmt("<title>bell %.0f: Fc %.0f Hz, gain %.1f dB", static_cast<double>(i + 1), p.fcHz, p.gainDb) +
         fmt(", Q %.2f</title></circle>\n", p.q);
    s += fmt("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" stroke=\"none\" text-anchor=\"middle\">", x,
             p.gainDb >= 0 ? y - 7 : y + 15) +
         std::to_string(i + 1) + "</text>\n";
  }
  return s + "</g>\n";
}

// The frame, the tick labels and the axis titles.
std::string frameAndLabels(const Axes& a) {
  std::string s = fmt("<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"#404040\"/>\n", kPlotW, kPlotH);
  s += "<g fill=\"#303030\" text-anchor=\"middle\">\n";
  for (double f : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 40000.0})
    if (f <= a.topHz) s += fmt("<text x=\"%.1f\" y=\"%g\">", a.col(f), kPlotH + 18) + freqLabel(f) + "</text>\n";
  s += fmt("<text x=\"%g\" y=\"%g\">Frequency (Hz)</text>\n", kPlotW / 2.0, kPlotH + 40);
  s += "</g>\n<g fill=\"#303030\" text-anchor=\"end\">\n";
  for (double db = a.yMin; db <= a.yMax + 1e-9; db += 10)
    s += fmt("<text x=\"-8\" y=\"%.1f\">%g</text>\n", a.row(db) + 4, db);
  s += "</g>\n";
  return s + fmt("<text transform=\"translate(-48,%g) rotate(-90)\" text-anchor=\"middle\" fill=\"#303030\">Level "
                 "(dB)</text>\n",
                 kPlotH / 2.0);
}

// The legend, below the plot, four entries a row: the curves, the bell markers, the band shading;
// an average's positions last, on a row of their own, so that the entries above keep their places.
std::string legend(const PassResult& r, const std::vector<Curve>& curves, bool positions) {
  std::string s = "<g id=\"legend\">\n";
  int entry = 0;
  auto place = [&](double& x, double& y) {
    x = 225.0 * (entry % 4);
    y = kPlotH + 66 + 20.0 * (entry / 4);
    ++entry;
  };
  double lx = 0, ly = 0;
  for (const Curve& c : curves) {
    place(lx, ly);
    s += fmt("<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\"", lx, ly - 4, lx + 28, ly - 4);
    s += std::string(" stroke=\"") + c.colour + "\" stroke-width=\"" + fmt("%g", c.width + 1) + "\"" + c.extra + "/>\n";
    s += fmt("<text x=\"%g\" y=\"%g\">", lx + 34, ly) + c.label + "</text>\n";
  }
  place(lx, ly);
  s += fmt("<circle cx=\"%g\" cy=\"%g\" r=\"4\" fill=\"#ae3ec9\"/>", lx + 14, ly - 4);
  s += fmt("<text x=\"%g\" y=\"%g\">bell: centre and gain</text>\n", lx + 34, ly);
  place(lx, ly);
  s += fmt("<rect x=\"%g\" y=\"%g\" width=\"28\" height=\"10\" fill=\"#f1f1f1\" stroke=\"#d0d0d0\"/>", lx, ly - 9);
  s += fmt("<text x=\"%g\" y=\"%g\">", lx + 34, ly) + "outside the band " + bandText(r.bandLo, r.bandHi) +
       ": not corrected" + "</text>\n";
  if (positions) {
    entry = (entry + 3) / 4 * 4;
    place(lx, ly);
    s += fmt("<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#a0785a\" stroke-opacity=\"0.5\" "
             "stroke-width=\"2\"/>\n", lx, ly - 4, lx + 28, ly - 4);
    s += fmt("<text x=\"%g\" y=\"%g\">positions</text>\n", lx + 34, ly);
  }
  return s + "</g>\n";
}

}  // namespace

std::string renderSvg(const PassResult& r, const std::string& title, const std::vector<std::vector<double>>& positionsDb) {
  const std::vector<Curve> curves = plotCurves(r);
  const Axes a = plotAxes(r, curves);
  std::vector<double> logF(r.freqHz.size() - 1);  // bin 0 (0 Hz) has no place on the axis
  for (std::size_t k = 0; k < logF.size(); ++k) logF[k] = std::log10(r.freqHz[k + 1]);
  std::string s = svgStart(title) + bandAndGrid(r, a);
  s += "<g clip-path=\"url(#plot-area)\" fill=\"none\" stroke-linejoin=\"round\">\n";
  s += positionPolylines(positionsDb, logF, a.xScale, a.yScale, a.yMin);
  for (const Curve& c : curves) s += curvePolyline(c, logF, a, measuredBins(r));
  s += bellMarkers(r, a) + "</g>\n";
  s += frameAndLabels(a) + legend(r, curves, !positionsDb.empty());
  return s + "</g>\n</svg>\n";
}

}  // namespace autoeq
