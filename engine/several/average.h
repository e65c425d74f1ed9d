// Averaging the level curves of several measurement positions into one response.
#pragma once

#include <string>
#include <vector>

namespace autoeq {

// The domain the levels are averaged in, each position's level L_i (dB) with weight w_i (the
// weights sum to 1):
//  Db         sum w_i L_i                           the mean level
//  Amplitude  20 log10(sum w_i 10^(L_i / 20))       the mean magnitude
//  Power      10 log10(sum w_i 10^(L_i / 10))       the mean energy, what a spatial average of
//                                                   pressure squared gives (the default)
// A dip at one position (a null of a room mode) pulls the dB mean down far more than the power
// mean, which follows what most of the positions hear.
enum class AverageDomain { Db, Amplitude, Power };

// "db", "amplitude", "power"; false for anything else.
bool parseAverageDomain(const std::string& text, AverageDomain& domain);
const char* averageDomainName(AverageDomain domain);

// Weights for `count` positions, scaled to sum to 1: equal when `given` is empty, else `given`
// (one finite value >= 0 per position, not all 0). Throws InputError naming --weights.
std::vector<double> positionWeights(const std::vector<double>& given, std::size_t count);

// Parses "w1,w2,..." (finite numbers); throws InputError naming --weights.
std::vector<double> parseWeights(const std::string& text);

// The weighted average, point by point, of level curves of equal length (dB). The weights are
// used as given (positionWeights scales them). An empty set of curves gives an empty curve.
std::vector<double> averageLevels(const std::vector<std::vector<double>>& levelsDb, const std::vector<double>& weights,
                                  AverageDomain domain);

}  // namespace autoeq
