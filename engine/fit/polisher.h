// The polish of the refinement: bells on the grid moved one at a time, then two neighbours at once,
// each change kept only where the library's error goes down and the limits hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fit/fit.h"

namespace autoeq {

// The Q index at a gain whose written Q lies nearest to q (on a log scale), within the limit; -1
// when no index holds the limit at that gain.
int nearestQIdx(int gainIdx, double q, double maxQ);

// Two bells that do nearly the same thing: both boosts or both cuts, centres within 1/12 octave and
// written Q within a factor of 1.5. One bell of their summed gain does it with one section fewer.
bool nearDuplicate(const Bell& a, const Bell& b);

// The levels of grid bells on the fit's points and on the boost scan (summedBoostDb's), each
// computed once for all the polishes of one refinement: they try the same bells again and again.
// An empty bell's level is 0. The cache stops growing at a bound and computes the rest each time.
class BellLevelCache {
 public:
  explicit BellLevelCache(const FitPoints& p);

  // The level of b on the points (first .. last - 1; 0 elsewhere) and on the scan, into out.
  void fitLevel(const Bell& b, std::vector<double>& out);
  void scanLevel(const Bell& b, std::vector<double>& out);
  const std::vector<double>& scanFreq() const { return scanFreq_; }

 private:
  static constexpr std::size_t kMaxFitEntries = 4096, kMaxScanEntries = 256;
  static std::uint64_t key(const Bell& b);
  const FitPoints& p_;
  std::vector<double> scanFreq_, scanPhi_;
  std::unordered_map<std::uint64_t, std::vector<double>> fit_, scan_;
};

// Bells with their levels on the fit's points, kept so that one bell can be changed cheaply. A bell
// of 0 dB is an empty slot: it changes nothing and is not written. fill: whether empty slots are
// given a bell.
class Polisher {
 public:
  Polisher(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells, BellLevelCache& levels, bool fill = true);

  double error() const { return err_; }
  // The bells that are not empty, in order of centre, gain and Q index.
  std::vector<Bell> bells() const;

  // Coordinate passes over the bells one at a time, then moves of two neighbouring bells at once
  // (a step of one in gain, Q index or 1/96 octave for each), until neither gains.
  void polish();

 private:
  // A bell in a slot and its level on the fit's points.
  struct Move {
    Bell bell;
    std::vector<double> level;
  };
  // A change of bells i and j to their moves a and b, and the error it gives.
  struct PairMove {
    double e;
    std::size_t i, j, a, b;
    bool operator<(const PairMove& o) const { return e < o.e; }
  };

  void levelOf(const Bell& b, std::vector<double>& out) const { levels_.fitLevel(b, out); }
  void scanLevelOf(const Bell& b, std::vector<double>& out) const { levels_.scanLevel(b, out); }
  void replace(std::size_t slot, const Bell& b, std::vector<double>& level);

  // The changes of bell i tried: for an empty slot a bell where the deviation left is largest;
  // else steps of its centre, gain and Q index, within the limits and duplicating no other bell.
  std::vector<Bell> candidates(std::size_t i) const;
  void addCandidate(std::vector<Bell>& out, const Bell& c, std::size_t i) const;
  void emptySlotCandidates(std::vector<Bell>& out, std::size_t i) const;
  void bellCandidates(std::vector<Bell>& out, std::size_t i) const;

  // The best candidate for bell i that lowers the error and holds the boost limit replaces it.
  bool improve(std::size_t i);

  // Whether the bells with those in `slots` changed hold the boost limit: on the fit's points
  // first (trial is the summed level there), then everywhere.
  bool holdsBoost(const std::vector<double>& trial, const std::vector<Bell>& changed,
                  const std::vector<std::size_t>& slots) const;
  // Whether bell b in slot i nearly duplicates a bell other than those in slots i and skip.
  bool makesDuplicate(const Bell& b, std::size_t i, std::size_t skip) const;

  // The best move of two neighbouring bells (centres within an octave) that lowers the error, holds
  // the boost limit and duplicates no bell is made.
  bool improvePair();
  std::vector<std::vector<Move>> stepMoves() const;
  std::vector<PairMove> betterPairs(const std::vector<std::vector<Move>>& moves) const;
  void pairTrial(const PairMove& c, const std::vector<std::vector<Move>>& moves, std::vector<double>& trial) const;

  const FitPoints& p_;
  const FitLimits& lim_;
  BellLevelCache& levels_;
  std::vector<Bell> bells_;
  bool fill_;
  std::vector<std::vector<double>> lev_;
  std::vector<double> sum_;
  std::vector<double> scanSum_;  // the summed level on the boost scan of summedBoostDb
  std::vector<std::vector<double>> scanLev_;
  double err_ = 0;
  int maxGainIdx_;
  std::int32_t fLo_, fHi_;
};

}  // namespace autoeq
