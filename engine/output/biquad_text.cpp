/*
 * Prints each filter of the chain as biquad coefficients, once per sample rate and in two sign
 * conventions. Coefficients depend on the rate, so writtenSection designs every filter anew for
 * each one. With no rates, only the heading and the preamp line come out.
 */
#include <cstdio>

#include "output/eq_files.h"
#include "number_text.h"

namespace autoeq {

namespace {

// Every digit a double needs to come back the same.
std::string num(double v) { return formatNumber(v, "%.17g"); }

}  // namespace

std::string renderBiquads(const EqChain& c) {
  std::string t = "# Biquad coefficients from ameq-autoeq, one section per filter, at each sample rate.\n"
                  "# standard: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)\n"
                  "# negated:  the same section with a1 and a2 negated, as DSP boards take them\n"
                  "#           (y = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2])\n";
  char line[160];
  std::snprintf(line, sizeof line, "# Preamp: %.1f dB (a gain before the sections)\n", c.preamp.chainDb);
  t += line;
  for (int fs : c.rates) {
    t += "\nrate " + std::to_string(fs) + "\n";
    for (std::size_t i = 0; i < c.filters.size(); ++i) {
      const EqFilter& f = c.filters[i];
      const Biquad s = writtenSection(f, fs);
      // This comment line is rounded for reading; the coefficients below come from the unrounded
      // filter.
      std::snprintf(line, sizeof line, "# %zu: %s Fc %.2f Hz Gain %.1f dB Q %.4f%s\n", i + 1, typeCode(f.type), f.fcHz,
                    f.gainDb, f.q, isLibrarySection(f, fs) ? " (the library's section)" : "");
      t += line;
      t += "biquad" + std::to_string(i + 1) + " standard b0=" + num(s.b0) + " b1=" + num(s.b1) + " b2=" + num(s.b2) +
           " a1=" + num(s.a1) + " a2=" + num(s.a2) + "\n";
      // Only the feedback terms change sign: a1 = -1.9 in the standard line reads a1=1.9 here, and
      // the b terms are the same.
      t += "biquad" + std::to_string(i + 1) + " negated  b0=" + num(s.b0) + " b1=" + num(s.b1) + " b2=" + num(s.b2) +
           " a1=" + num(-s.a1) + " a2=" + num(-s.a2) + "\n";
    }
  }
  return t;
}

}  // namespace autoeq
