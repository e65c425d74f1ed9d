/*
 * Writes a chain of equaliser filters as text: a Preamp line, comment lines that explain it, then
 * one numbered line per filter. renderFilterFile builds the whole and leaves the filter lines to
 * renderFilterLines, which the console summary also calls. exactNumber stands apart, giving other
 * writers numbers that read back unchanged.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/eq_files.h"

namespace autoeq {

namespace {

// With a format that uses only the first value, printf ignores b.
std::string fmt(const char* format, double a, double b = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// The preamp comment: what line 1 covers, and the figure for the filters alone.
std::string preampComment(const PreampInfo& p) {
  if (!p.fir) return fmt("# The preamp keeps the filters from clipping: together they boost by up to %.2f dB.\n",
                         p.filtersPeakDb);
  return fmt("# The preamp keeps the filters and the FIR together from clipping (they boost by up to %.2f dB);\n",
             p.chainPeakDb) +
         fmt("# loaded without the FIR, the filters alone boost by up to %.2f dB and need a preamp of %.1f dB.\n",
             p.filtersPeakDb, p.filtersDb);
}

}  // namespace

std::string renderFilterLines(const std::vector<EqFilter>& filters) {
  std::string text;
  char line[200];
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const EqFilter& f = filters[i];
    char fc[32];
    // A whole frequency is written without decimals, another with two: 1000 gives "1000", 62.5
    // gives "62.50".
    if (f.fcHz == std::floor(f.fcHz))
      std::snprintf(fc, sizeof fc, "%.0f", f.fcHz);
    else
      std::snprintf(fc, sizeof fc, "%.2f", f.fcHz);
    std::snprintf(line, sizeof line, "Filter %zu: ON %s Fc %s Hz Gain %.1f dB Q %s\n", i + 1, typeCode(f.type), fc,
                  f.gainDb, writtenQText(f.q).c_str());
    text += line;
  }
  return text;
}

std::string renderFilterFile(const EqChain& c) {
  std::string text = fmt("Preamp: %.1f dB\n", c.preamp.chainDb) + preampComment(c.preamp);
  text += c.device.empty() ? "# Bells fitted at " + std::to_string(c.fitFs) + " Hz"
                           : "# Filters on the values of " + c.device + ", fitted at " + std::to_string(c.fitFs) + " Hz";
  // An inputFs of 0, or one equal to the fit rate, adds nothing here.
  if (c.inputFs > 0 && c.inputFs != c.fitFs) text += " (the measurement is at " + std::to_string(c.inputFs) + " Hz)";
  text += "; written in standard form (Fc, gain, Q), which an equaliser designs at its own sample rate.\n"
          "# Q is the standard peaking-filter Q: H(s) = (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1), A = 10^(gain/40).\n";
  if (std::any_of(c.filters.begin(), c.filters.end(), [](const EqFilter& f) { return f.type != FilterType::Peaking; }))
    text += "# Shelves: low H(s) = A*(s^2 + s*sqrt(A)/Q + A)/(A*s^2 + s*sqrt(A)/Q + 1), high the same with s^2 and 1 "
            "swapped.\n";
  return text + renderFilterLines(c.filters);
}

// Raises the precision until strtod gives back v exactly; 17 digits, enough for a finite double,
// is the last try. The starting precision matters: 44100 begins at 5 digits, because at 3 it would
// print as "4.41e+04", which also reads back equal and would end the loop.
std::string exactNumber(double v) {
  char buf[40];
  // At least the digits before the point, so that no exponent appears for the values written.
  const int whole = v != 0 && std::isfinite(v) ? std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1) : 1;
  for (int digits = std::min(whole, 17); digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace autoeq
