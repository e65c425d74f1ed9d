// Bells that fight: a boost and a cut beside each other (centres within kFightOctaves, each at
// least kFightGainDb) mostly cancel, and what they fit is noise in the measurement: two exports
// of one measurement give different sets. Such a pair is written only where it lowers the fit's
// error (its RMS over the window, fit.h) by at least kFightMarginDb against the best of dropping
// the boost, the cut or both; otherwise that best is taken. The margin is a tenth of a decibel
// of RMS over the band, about what two exports of one measurement differ by.
#pragma once

#include <string>
#include <vector>

#include "fit/fit.h"

namespace autoeq {

constexpr double kFightOctaves = 0.25;
constexpr double kFightGainDb = 4.0;
constexpr double kFightMarginDb = 0.1;

// True for a boost and a cut that fight by the rule above.
bool fighting(const Bell& a, const Bell& b);

// Applies the rule to every fighting pair, strongest first; a note per pair settled.
std::vector<Bell> settleFightingPairs(const FitPoints& p, std::vector<Bell> bells, std::vector<std::string>& notes);

// Two bells at one centre: of one sign, centres within kOneCentreOctaves. Together they are one
// broader or stronger bell, which the refinement's merge (Q within a factor of 1.5) misses when
// their Q differ. The pair is replaced by the one bell on the grid at the stronger one's centre,
// of that sign, that leaves the fit's error lowest within the limits (written Q, summed boost), where
// that error is at most kOneCentreMarginDb above the pair's; a note per pair merged. The margin is
// a quarter of the fewer-bells margin: the merge is followed by that rule, and the two together
// should not give up more than about one margin of fit.
constexpr double kOneCentreOctaves = 1.0 / 12;
constexpr double kOneCentreMarginDb = 0.005;
std::vector<Bell> mergeBellsAtOneCentre(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells,
                                        std::vector<std::string>& notes);

// Fewer bells where fewer do as well: a bell, a boost and a cut within kFightOctaves of each other,
// or a bell with every bell of the other sign within kFightOctaves of it (a +6 dB boost that only
// shapes the edge of the cuts beside it), is written only where it lowers the fit's error by at
// least kFewerMarginDb per bell, and only while the bells left fit within kFewerTotalDb of all that
// came in (on a curve of five broad bells two drops, each under the margin, gave up 0.035 dB
// together). The cheapest is dropped first and the rest looked at again, until every bell earns its
// place. The
// margin is a fiftieth of a decibel of RMS over the band: a narrow mode's cut lowers the error
// by a tenth or more, while a bell of half a decibel spread over an octave, which fits the
// smoothing's edge or what one seat alone has, buys a hundredth.
constexpr double kFewerMarginDb = 0.02;
constexpr double kFewerTotalDb = 2 * kFewerMarginDb;  // a pair's worth
std::vector<Bell> dropBellsThatBuyLittle(const FitPoints& p, std::vector<Bell> bells, std::vector<std::string>& notes);

// A cap held by the bells themselves, not only by the correction they are fitted to (the 0 dB
// above the band's top): where the bells' summed level on the points of weight above 0 rises more
// than kCapToleranceDb above the cap there (capOnPoints, per point), the boost that adds most there
// is lowered a gain step at a time, its written Q kept as near as the grid allows (to nothing, if
// need be); a note per bell lowered. A quarter decibel: half a gain step of the grid.
constexpr double kCapToleranceDb = 0.25;
// where names the cap in the note ("the band's top").
std::vector<Bell> holdBoostsUnderTheCap(const FitPoints& p, const std::vector<double>& capOnPoints,
                                        std::vector<Bell> bells, std::vector<std::string>& notes,
                                        const char* where);

}  // namespace autoeq
