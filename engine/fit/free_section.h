// The section of a free bell (fit.h: FreeBell) as the sums of its level formula, with their
// derivatives by the joint fit's parameters (log centre, gain, log written Q), so that the fit
// differentiates the level exactly instead of by differences.
//
// With phi = sin^2(w/2), the level is 10 log10(N / D),
//   N = sb - phi (pb + qb (1 - phi)),   D = sa - phi (pa + qa (1 - phi)),
// and its derivative by a parameter t is 10/ln 10 (N_t D - D_t N) / (N D), N_t and D_t the same
// sums of the sums' derivatives.
#pragma once

#include "fit/fit.h"

namespace autoeq {

struct FreeSection {
  double sb, pb, qb, sa, pa, qa;
};

// The sums as the level of a free bell has them (freeBellLevelDb).
FreeSection freeSection(const FreeBell& b, int fs);

// The sums' derivatives by log centre, gain (dB) and log written Q: d[t] is the section of
// derivatives by parameter t. The design rate below 60 Hz is taken as constant in the centre.
void freeSectionDerivatives(const FreeBell& b, int fs, FreeSection d[3]);

// N and D at phi, with oneMinusPhi = 1 - phi.
inline double sectionNumerator(const FreeSection& c, double phi, double oneMinusPhi) {
  return c.sb - phi * (c.pb + c.qb * oneMinusPhi);
}
inline double sectionDenominator(const FreeSection& c, double phi, double oneMinusPhi) {
  return c.sa - phi * (c.pa + c.qa * oneMinusPhi);
}

}  // namespace autoeq
