// The bell fit of the pass, in pieces: the points it is scored on, the limits on what is written,
// the greedy loop, the continuous joint least-squares fit and the refinement on the grid.
//
// The fit works on log-spaced points (kFitPointsPerOctave per octave from 10 Hz to fs/2), so each
// octave counts alike and a bell costs the same to score wherever it sits. Each point carries the
// band window's weight: 1 over the band, half-cosine tapers outside it, 0 elsewhere. Bells are
// designed, applied and scored by the library (fdAeqIirFindBellFreq, fdAeqIirFindBellQ,
// fdAeqIirApplyBell) on these points.
//
// The objective is the fit's own error, the library's: with r the correction the bells leave at
// each point and w its window weight, E = sum w^2 r^2, which is what fdAeqIirFindBellQ's score
// lowers. The correction is referred to the level of the band corrected (its median, pass.h), so E
// asks the bells to bring the response to the target there. The band mean is not taken out of E: that would let the bells
// trade overall level for shape (a broad deep cut that makes a roll-off look boosted), which costs
// output and sidesteps the boost limit. The headline figures do take it out (pass.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ameq_grid.h"
#include "output/bell_text.h"

namespace autoeq {

constexpr int kFitPointsPerOctave = 48;

// Regularisation of the inversions (fdMagnInvWithTarget): dips are boosted by at most about 14 dB.
constexpr double kInversionRegularisation = 0.01;

// Limits on the bells written.
struct FitLimits {
  int fs = 48000;
  int budget = 10;             // largest number of bells
  double maxQ = 10;            // every written (standard-form) Q at most this
  double maxBoostDb = 6;       // the summed level of all bells at most this, at every frequency
  double centreLo = 20, centreHi = 20000;  // centres in whole hertz within this range
  // A bell centred above wideFromHz (a room's transition) has a written Q of at most wideMaxQ, a
  // boost one of at most boostMaxQ (a room's boosts are for broad deficits only).
  double wideFromHz = HUGE_VAL, wideMaxQ = HUGE_VAL, boostMaxQ = HUGE_VAL;
  // The refinement also starts from a joint fit grown a bell at a time (growJointly): for the whole
  // band at fine resolution (a headphone), where it finds the last few hundredths of a decibel; a
  // room's fit keeps to the greedy bells' basin, so that two exports of one measurement, which
  // differ in fine detail, keep the same bells.
  bool growStart = false;
  double maxQAt(double centreHz, int gainIdx) const {
    double q = centreHz > wideFromHz ? std::min(maxQ, wideMaxQ) : maxQ;
    return gainIdx > AMEQ_GAIN_IDX_FLAT ? std::min(q, boostMaxQ) : q;
  }
};

struct PassConfig;

// The limits of a pass on the band it corrects.
FitLimits limitsFor(int fs, const PassConfig& cfg, double bandLo, double bandHi);

// The points, the window and the correction wanted there, with the per-point tables the library's
// bell functions take. Index 0 is a 0 Hz point that no bell changes and nothing reads.
struct FitPoints {
  int fs = 0;
  std::vector<double> freq, phi, trig, weight, corr;
  std::size_t first = 0, last = 0;  // the points of weight above 0: first .. last - 1
};

// Points from 10 Hz to fs/2 with the window (weight per point) and the correction interpolated
// from a per-bin curve (linear in frequency).
FitPoints makeFitPoints(int fs, const std::vector<double>& binFreq, const std::vector<double>& binCorr,
                        double bandLo, double bandHi, double taperLo, double taperHi);

// phi = sin^2(w/2) and cos w, cos 2w, sin w, sin 2w per frequency, as the library's bell functions take.
void pointTables(const std::vector<double>& freq, int fs, std::vector<double>& phi, std::vector<double>& trig);

// The library's level (dB) of one bell at every point of phi from index `from` to `to`: what
// fdAeqIirApplyBell takes out of a curve of zeros, negated, bit for bit. trig is not read (it may
// be null); it stays for the callers that pass the point tables whole.
void bellLevels(const Bell& b, int fs, const double* phi, const double* trig, std::size_t from, std::size_t to,
                double* out);

// The library's section of a grid bell as its header defines it, reduced to the six sums of its
// level formula; false where the library rejects the bell (its level is then -0.0 everywhere).
bool gridBellSums(const Bell& b, int fs, double sums[6]);
// The squared-magnitude ratio of that section at phi x: bellLevels' level is 10*log10 of it.
double bellSquaredAt(const double* sums, double x);
// phi = sin^2(w/2) at f, as the library's bell functions take it.
double phiAt(double f, int fs);

// The library's summed level of bells at arbitrary frequencies, dB.
std::vector<double> bellsLevelDb(const std::vector<Bell>& bells, const std::vector<double>& freqHz, int fs);

// The Q written for a bell, as the bell file prints it (rounded to its decimals).
double writtenQ(const Bell& b);

// The largest Q index whose written Q holds maxQ at this gain; -1 when none does.
int largestAllowedQIdx(int gainIdx, double maxQ);

// The largest summed level of the bells over 1 Hz .. fs/2, of the library's sections and of the
// standard sections the bell file writes, whichever is higher: a 1/192-octave scan plus the
// centres, each local maximum near the largest found by a golden-section search. atHz receives
// where the largest lies. scanSum, when given, is the library's summed level on boostScanFreq(fs).
// scanFreq, when given, is boostScanFreq(fs).
double summedBoostDb(const std::vector<Bell>& bells, int fs, double* atHz = nullptr,
                     const std::vector<double>* scanSum = nullptr, const std::vector<double>* scanFreq = nullptr);
std::vector<double> boostScanFreq(int fs);

// The objective on the points for a summed bell level (per point), and its RMS (sqrt(E / sum w^2)).
double fitError(const FitPoints& p, const std::vector<double>& level);
double fitRms(const FitPoints& p, const std::vector<double>& level);

// The greedy loop on the points: bells one at a time where the library's search puts them, each
// with the gain the correction asks for and the best Q index that keeps the written Q within the
// limit (trying larger gains where none does), its gain lowered until the summed boost holds.
struct GreedyResult {
  std::vector<Bell> bells;
  std::string stopReason;
  bool nothingLeft = false;  // the library's search found no stretch left to correct
};
GreedyResult greedyBells(const FitPoints& p, const FitLimits& lim);

// A bell with free parameters: centre Hz, gain dB, written (standard-form) Q.
struct FreeBell {
  double fHz = 1000, gainDb = 0, q = 1;
};

// The level of a free bell: the library's section (bilinear, pre-warped, the published design
// rate of the nearest whole hertz at rates other than 48 kHz) with the exact linear gain and
// Qe = q * 10^(|gain|/40), that is the standard peaking section of gain and Q. phi = sin^2(w/2).
double freeBellLevelDb(const FreeBell& b, int fs, double phi);

// A continuous joint least-squares fit of all bells at once (Levenberg-Marquardt on the objective
// above, with the level's exact derivatives), from `start`, within the limits: centres in range,
// gain -15 .. max boost, written Q between the grid's lowest at that gain and maxQ; the summed
// boost by a penalty on the points. Where the limits ask for a grown start (the whole band at fine
// resolution) the fit searches deeper: a parameter at its limit whose descent points out is held
// for the step, and the damping follows the step's predicted fall; a room's fit keeps the plain
// damping, which stays near the start's basin.
// fixedLevel (per point), when given, is the level of bells that stay as they are.
std::vector<FreeBell> jointLeastSquares(const FitPoints& p, const FitLimits& lim, std::vector<FreeBell> start,
                                        int maxIterations = 150, const std::vector<double>* fixedLevel = nullptr);
std::vector<double> freeLevelsOnPoints(const FitPoints& p, const std::vector<FreeBell>& bells);
double freeFitRms(const FitPoints& p, const std::vector<FreeBell>& bells);
double freeSummedBoostDb(const std::vector<FreeBell>& bells, int fs);

FreeBell toFree(const Bell& b);

// The joint fit grown one bell at a time (fit_grow.cpp): up to count bells, each added where the
// weighted correction left is largest, all fitted jointly after each (iterations per fit).
std::vector<FreeBell> growJointly(const FitPoints& p, const FitLimits& lim, std::size_t count, int iterations);

// The refinement. Slots the greedy loop left empty (up to the budget) may be filled (the pass
// refines nothing where the greedy loop found nothing at all to correct). Near duplicates (both
// boosts or both cuts, centres within 1/12 octave, written Q within a factor of 1.5) are merged
// into one bell and never made by a move. Last, bells that buy almost nothing are dropped: one, or
// a pair of opposite bells within 1/3 octave, whose removal (the rest polished again, no slot
// refilled) raises the objective by less than 2 % of it per bell, or by less than an RMS of
// 0.02 dB over the window, while it stays at most the greedy bells' objective. Candidates:
//  - the greedy bells as they are;
//  - a joint continuous fit from each of three fixed starts (the greedy bells, all Q halved, all Q
//    doubled), each put on the grid all at once (nearest grid point);
//  - the same put on the grid one bell at a time, strongest first, each at whichever neighbouring
//    grid point leaves the least error, the bells still free fitted again around it;
//  - where the limits ask for it (growStart, a dozen bells or fewer), a joint fit grown a bell at
//    a time (growJointly), put on the grid both ways as well.
// Each is polished by coordinate passes over centre (1/96 to 1/6 octave, 1 and 2 Hz), gain (1, 2
// and 4 steps, keeping the Q index or the written Q) and Q index (1 to 8 steps), then by moves of
// two neighbouring bells at once; a change is kept only where the objective goes down and every
// limit holds. The best (of candidates within 1e-9 of each other's objective, the first), never
// worse than the greedy bells, comes back in order of frequency.
std::vector<Bell> refineBells(const FitPoints& p, const FitLimits& lim, const std::vector<Bell>& greedy);

}  // namespace autoeq
