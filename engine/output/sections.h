// Filters as an equaliser takes them and their second-order sections at a sample rate.
//
// A filter is written in standard form (type, Fc, gain, Q). Its section at a rate is the bilinear
// transform, pre-warped to Fc, of the usual analog prototypes:
//   peaking     H(s) = (s^2 + s*A/Q + 1) / (s^2 + s/(A*Q) + 1)
//   low shelf   H(s) = A * (s^2 + s*sqrt(A)/Q + A) / (A*s^2 + s*sqrt(A)/Q + 1)
//   high shelf  H(s) = A * (A*s^2 + s*sqrt(A)/Q + 1) / (s^2 + s*sqrt(A)/Q + A)
// with A = 10^(gain/40). Where a written peaking filter is a bell of the library at a rate it
// designs natively (48000 Hz at its own centre, other rates as 96000 Hz), its section is the
// library's own, computed with the library's arithmetic, so the coefficients are the very bits the
// library filters with.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "output/bell_text.h"

namespace autoeq {

enum class FilterType { Peaking, LowShelf, HighShelf };

struct EqFilter {
  FilterType type = FilterType::Peaking;
  double fcHz = 1000, gainDb = 0, q = 1;
  // The library's bell this filter writes, when it is one (bell.freqHz 0: none), and the rate it
  // was fitted at.
  Bell bell{0, kGainIdxFlat, 0};
  int bellFs = 0;
};

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The library's section of a grid bell at fs (its design, operation for operation).
Biquad librarySection(const Bell& bell, int fs);

// The standard section of a filter at fs; Fc must lie below fs/2.
Biquad standardSection(const EqFilter& f, int fs);

// True when the filter's section at fs is the library's: a bell whose library section at fs has
// its centre at the written Fc.
bool isLibrarySection(const EqFilter& f, int fs);

// The section written for a filter at fs: the library's where it is one, else the standard one.
Biquad writtenSection(const EqFilter& f, int fs);

// The level in dB of a section at fHz.
double sectionLevelDb(const Biquad& s, double fHz, int fs);
// The same at the point z1 = e^{-jw} of the unit circle (shared by the sections of a chain).
double sectionLevelDb(const Biquad& s, std::complex<double> z1);
std::complex<double> unitDelayAt(double fHz, int fs);

// A filter of the standard form from a grid bell fitted at fs (toPeaking, with its origin kept).
EqFilter filterFromBell(const Bell& bell, int fs);

// "PK", "LSC" or "HSC", as the text forms of equaliser software name the types.
const char* typeCode(FilterType t);

}  // namespace autoeq
