/*
 * Evaluates shelves from their formula, without building a filter, and parses their option text.
 * Both kinds share one computation and differ only in which term is divided by the other.
 */
#include "target/shelf.h"

#include <cmath>

#include "errors.h"
#include "input/numbers.h"

namespace autoeq {

Shelf bassShelf(double gainDb, double cornerHz, double q) { return Shelf{ShelfKind::Low, gainDb, cornerHz, q}; }
Shelf trebleShelf(double gainDb, double cornerHz, double q) { return Shelf{ShelfKind::High, gainDb, cornerHz, q}; }

double shelfLevelDb(const Shelf& s, double hz) {
  // A flat shelf returns early, so a default Shelf, whose corner and Q are 0, never reaches the
  // divisions.
  if (s.gainDb == 0) return 0;
  const double a = std::pow(10.0, s.gainDb / 40);
  const double w2 = (hz / s.cornerHz) * (hz / s.cornerHz);
  const double damping = a / (s.q * s.q) * w2;
  const double lowTerm = (a - w2) * (a - w2) + damping;       // |A - W^2 + j (sqrt(A)/Q) W|^2
  const double highTerm = (1 - a * w2) * (1 - a * w2) + damping;  // |1 - A W^2 + j (sqrt(A)/Q) W|^2
  // At the corner w2 is 1 and both terms are equal, so only 20 log10(a) remains: a 6 dB gain gives
  // a = 10^0.15 and 3 dB.
  const double ratio = s.kind == ShelfKind::Low ? lowTerm / highTerm : highTerm / lowTerm;
  return 20 * std::log10(a) + 10 * std::log10(ratio);
}

Shelf parseShelf(const std::string& option, const std::string& text, const Shelf& base) {
  Shelf s = base;
  // Values fill these in order and omitted ones keep base's: "6,80" sets gain and corner and
  // leaves Q.
  double* fields[3] = {&s.gainDb, &s.cornerHz, &s.q};
  std::size_t n = 0, start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    // n == 3 is tested first, so a fourth value is refused before fields[3] could be touched.
    if (n == 3 || !parseDouble(text.substr(start, comma - start), *fields[n]))
      throw InputError(option + ": '" + text + "' is not G[,FC[,Q]] (gain dB, corner Hz, Q)");
    ++n;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (std::fabs(s.gainDb) > 20) throw InputError(option + ": the gain must lie in -20 .. 20 dB");
  if (!(s.cornerHz >= 10 && s.cornerHz <= 40000)) throw InputError(option + ": the corner must lie in 10 .. 40000 Hz");
  if (!(s.q >= 0.1 && s.q <= 10)) throw InputError(option + ": the Q must lie in 0.1 .. 10");
  return s;
}

}  // namespace autoeq
