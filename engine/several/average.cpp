/*
 * Turns the text forms of averaging domains and weights into values, and averages level curves
 * point by point. Raw weights from parseWeights go through positionWeights, which checks them and
 * scales them to a sum of 1; averageLevels relies on that and does not scale again. Bad user input
 * throws InputError, while mismatched curves or weights, a caller's mistake, throw
 * std::invalid_argument.
 */
#include "several/average.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "errors.h"
#include "input/numbers.h"

namespace autoeq {

bool parseAverageDomain(const std::string& text, AverageDomain& domain) {
  if (text == "db") domain = AverageDomain::Db;
  else if (text == "amplitude") domain = AverageDomain::Amplitude;
  else if (text == "power") domain = AverageDomain::Power;
  else return false;
  return true;
}

const char* averageDomainName(AverageDomain domain) {
  switch (domain) {
    case AverageDomain::Db: return "db";
    case AverageDomain::Amplitude: return "amplitude";
    case AverageDomain::Power: return "power";
  }
  return "power";
}

std::vector<double> parseWeights(const std::string& text) {
  std::vector<double> w;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    // An empty item, as in "1,,2" or after a last comma, is passed to parseDouble like any other.
    const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    double v = 0;
    if (!parseDouble(item, v)) throw InputError("--weights: '" + item + "' is not a number");
    w.push_back(v);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return w;
}

std::vector<double> positionWeights(const std::vector<double>& given, std::size_t count) {
  // The inner test avoids dividing by zero when count is 0; the result is then empty.
  if (given.empty()) return std::vector<double>(count, count ? 1.0 / static_cast<double>(count) : 0.0);
  if (given.size() != count)
    throw InputError("--weights: " + std::to_string(given.size()) + " weights for " + std::to_string(count) +
                     " measurements");
  double sum = 0;
  for (double v : given) {
    // The negated comparison also refuses NaN.
    if (!(v >= 0) || !std::isfinite(v)) throw InputError("--weights: every weight must be a finite number >= 0");
    sum += v;
  }
  if (!(sum > 0)) throw InputError("--weights: the weights must not all be 0");
  // Finite weights can still overflow when added, and dividing by infinity would turn them all
  // into 0.
  if (!std::isfinite(sum)) throw InputError("--weights: the weights add up beyond the largest number; scale them down");
  std::vector<double> w(given.size());
  // Weights 1 and 3 become 0.25 and 0.75.
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = given[i] / sum;
  return w;
}

std::vector<double> averageLevels(const std::vector<std::vector<double>>& levelsDb, const std::vector<double>& weights,
                                  AverageDomain domain) {
  if (levelsDb.empty()) return {};
  if (weights.size() != levelsDb.size()) throw std::invalid_argument("averageLevels: one weight per curve");
  const std::size_t n = levelsDb.front().size();
  for (const auto& c : levelsDb)
    if (c.size() != n) throw std::invalid_argument("averageLevels: curves of different lengths");
  std::vector<double> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    double sum = 0;
    for (std::size_t i = 0; i < levelsDb.size(); ++i) {
      const double L = levelsDb[i][k];
      // Levels of 0 and -20 dB at equal weights give -10 dB in Db, about -5.2 dB in Amplitude
      // (mean 0.55) and about -3.0 dB in Power (mean 0.505).
      switch (domain) {
        case AverageDomain::Db: sum += weights[i] * L; break;
        case AverageDomain::Amplitude: sum += weights[i] * std::pow(10.0, L / 20); break;
        case AverageDomain::Power: sum += weights[i] * std::pow(10.0, L / 10); break;
      }
    }
    switch (domain) {
      case AverageDomain::Db: out[k] = sum; break;
      case AverageDomain::Amplitude: out[k] = 20 * std::log10(sum); break;
      case AverageDomain::Power: out[k] = 10 * std::log10(sum); break;
    }
  }
  return out;
}

}  // namespace autoeq
