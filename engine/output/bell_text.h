// The bells as equaliser settings: one line per bell in the plain text form that equaliser
// software imports, "Filter 1: ON PK Fc 63 Hz Gain -6.0 dB Q 4.80".
//
// The library's bells are grid triples (freqHz, gainIdx, qIdx). Its section is the bilinear
// transform, pre-warped to the centre, of H(s) = (s^2 + s*V/Qe + 1)/(s^2 + s/Qe + 1) for a boost of
// linear gain V (the reciprocal for a cut), where Qe is the grid Q scaled by a gain-dependent
// factor. The usual peaking section of equaliser software, H(s) = (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1)
// with A = 10^(gain/40), is the same section when Q = Qe/sqrt(V), which is the Q written.
#pragma once

#include <complex>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "ameq_grid.h"
#include "constants.h"

namespace autoeq {

struct Bell {
  std::int32_t freqHz = 0;
  std::int32_t gainIdx = 30;
  std::int32_t qIdx = 0;
};

// The library's bell grid (its published tables in ameq_grid.h).
constexpr int kGainIdxFlat = AMEQ_GAIN_IDX_FLAT;
constexpr int kGainIdxMax = AMEQ_GAIN_IDX_MAX;
constexpr int kQIdxMax = AMEQ_Q_IDX_MAX;
double gridGainDb(int gainIdx);              // -15 + 0.5*gainIdx
double gridQ(int qIdx);                      // 0.4 .. 128
double effectiveQ(int gainIdx, int qIdx);    // Qe: gridQ scaled by the gain-dependent factor
int largestQIdx(double maxQ);                // largest index whose grid Q does not exceed maxQ
int largestGainIdx(double maxBoostDb);       // largest gain index whose boost does not exceed maxBoostDb

// A written Q as the bell file prints it: two decimals, three below 1 (a broad, strong bell's Q,
// 0.17 and up, within 0.3 %).
std::string writtenQText(double q);

// A peaking filter as equaliser software describes it.
struct PeakingFilter {
  double fcHz = 0;
  double gainDb = 0;
  double q = 0;
};

// The standard peaking filter that reproduces a grid bell at fs. At fs = 48000 the centre is
// freqHz; at other rates the library designs bells as 96000 Hz (and with a lowered design rate at
// 60 Hz and below), so the written centre is where the section really has it at fs = 96000.
PeakingFilter toPeaking(const Bell& bell, int fs);

// The preamp that keeps the bells' largest boost (dB) from clipping, rounded up to 0.1 dB.
double preampFor(double peakBoostDb);

// The preamp of a chain written: chainDb keeps the whole chain (filters and FIR together, at every
// rate written) from clipping; filtersDb the filters alone, for an equaliser that loads only them.
struct PreampInfo {
  double chainDb = 0, filtersDb = 0;
  double chainPeakDb = 0, filtersPeakDb = 0;  // the largest boost of each, dB (0 when it never boosts)
  bool fir = false;                           // the chain holds an FIR
};
PreampInfo preampInfo(double filtersPeakDb, double chainPeakDb, bool fir);

// The bell file: the preamp line first (the whole chain's), then comment lines ('#') with the
// preamp of the bells alone, the rate the bells were fitted at (fs) and the Q written, then one
// line per bell. inputFs, when not 0 and not fs, is the measurement's own rate, at which the
// standard form applies as well.
std::string formatBellFile(const std::vector<Bell>& bells, int fs, const PreampInfo& preamp, int inputFs = 0);
// The same for bells alone (no FIR): preampDb for them.
std::string formatBellFile(const std::vector<Bell>& bells, int fs, double preampDb, int inputFs = 0);

struct BellFile {
  double preampDb = 0;
  std::vector<PeakingFilter> filters;
  std::vector<std::string> types;  // PK, LSC or HSC, per filter
};
// Parses a bell file in that form ('#' lines are comments); throws InputError naming the line for
// a malformed one.
BellFile parseBellFile(std::istream& in, const std::string& name);

// The standard peaking section at fs, as the bilinear transform of
// H(s) = (s^2 + s*A/Q + 1)/(s^2 + s/(A*Q) + 1) pre-warped to fc gives it (not normalised: a0 != 1).
struct PeakingSection {
  double b0, b1, b2, a0, a1, a2;
};
PeakingSection peakingSection(const PeakingFilter& p, double fs);
// peakingLevelDb of the filter whose section s is.
double peakingSectionLevelDb(const PeakingSection& s, double fHz, double fs);
// The section's squared magnitude |H|^2 at z1 = e^(-jw): its level is 10*log10 of this, the very bits.
double peakingSquaredAt(const PeakingSection& s, std::complex<double> z1);

// The level in dB of that section at f, sample rate fs.
double peakingLevelDb(const PeakingFilter& p, double fHz, double fs);
// The summed level (dB) of filters at each frequency: each term as peakingLevelDb gives it, added
// in the filters' order, with each section designed once and each point's angle computed once.
std::vector<double> peakingLevelsDb(const std::vector<PeakingFilter>& filters, const std::vector<double>& freqHz,
                                    double fs);

}  // namespace autoeq
