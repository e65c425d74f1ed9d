/*
 * Improves a set of grid bells by local search: a trial swaps one or two of them, takes its error
 * from the running sum of levels, and is kept if the error falls and the boost limit holds. The
 * constructor fills the levels per slot and their sums; polish() then alternates passes of
 * improve() with improvePair(). Both rely on bells_, lev_, sum_, scanLev_, scanSum_ and err_
 * describing the same bells, so an accepted change updates them together. Points, limits and level
 * cache are held by reference and must outlive the Polisher.
 */
#include "fit/polisher.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace autoeq {

namespace {

// Bounds both the passes of a round and the rounds, so polish() makes at most 12 x 12 = 144 passes
// even if small gains keep coming.
constexpr int kPolishPassesMax = 12;
constexpr double kDuplicateOctaves = 1.0 / 12;
constexpr double kDuplicateQRatio = 1.5;

}  // namespace

// Tries the indices from 0 to the largest allowed one. With a negative top the loop does not run
// and -1 comes back, which addCandidate later drops as a Q index below 0. On a tie the lower index
// stays, because the comparison is strict.
int nearestQIdx(int gainIdx, double q, double maxQ) {
  const int top = largestAllowedQIdx(gainIdx, maxQ);
  int best = -1;
  double bestD = HUGE_VAL;
  for (int i = 0; i <= top; ++i) {
    // The distance is a ratio, so half of q and twice q are equally far away. The 1000 Hz is a
    // fixed centre for the probe bell, as the caller passes none.
    const double d = std::fabs(std::log(writtenQ(Bell{1000, gainIdx, i}) / q));
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// An empty slot duplicates nothing, so several slots may be empty at once and a bell can be
// emptied beside others. Centres of 1000 and 1050 Hz are 0.07 octave apart and count as close
// (limit 0.083); 1000 and 1100 Hz, 0.14 apart, do not.
bool nearDuplicate(const Bell& a, const Bell& b) {
  if (a.gainIdx == kGainIdxFlat || b.gainIdx == kGainIdxFlat) return false;
  if ((a.gainIdx > kGainIdxFlat) != (b.gainIdx > kGainIdxFlat)) return false;
  if (std::fabs(std::log2(static_cast<double>(a.freqHz) / b.freqHz)) > kDuplicateOctaves) return false;
  return std::fabs(std::log(writtenQ(a) / writtenQ(b))) <= std::log(kDuplicateQRatio);
}

BellLevelCache::BellLevelCache(const FitPoints& p) : p_(p), scanFreq_(boostScanFreq(p.fs)) {
  std::vector<double> trig;
  pointTables(scanFreq_, p.fs, scanPhi_, trig);
}

// Packs centre, gain index and Q index into bits 63-32, 31-16 and 15-0. The casts to unsigned
// types of the field's width stop a negative value from spreading its sign bits over the higher
// fields. Two bells share a key if their indices differ by a multiple of 65536, so indices must
// stay within 16 bits.
std::uint64_t BellLevelCache::key(const Bell& b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.freqHz)) << 32) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(b.gainIdx)) << 16) | static_cast<std::uint16_t>(b.qIdx);
}

void BellLevelCache::fitLevel(const Bell& b, std::vector<double>& out) {
  out.resize(p_.freq.size());
  // A flat bell is answered before the lookup, so it takes up no entry whatever its centre and Q
  // index.
  if (b.gainIdx == kGainIdxFlat) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(p_.first), out.begin() + static_cast<std::ptrdiff_t>(p_.last), 0.0);
    return;
  }
  const auto it = fit_.find(key(b));
  if (it != fit_.end()) {
    std::copy(it->second.begin(), it->second.end(), out.begin());
    return;
  }
  bellLevels(b, p_.fs, p_.phi.data(), nullptr, p_.first, p_.last, out.data());
  // At the bound the level is already in out and is simply not stored; a later call for the same
  // bell computes it again.
  if (fit_.size() >= kMaxFitEntries) return;
  std::vector<double>& kept = fit_[key(b)];
  // Points outside first .. last - 1 are stored as 0, so a later hit can copy the whole vector
  // without carrying over what out held there.
  kept.assign(out.size(), 0.0);
  std::copy(out.begin() + static_cast<std::ptrdiff_t>(p_.first), out.begin() + static_cast<std::ptrdiff_t>(p_.last),
            kept.begin() + static_cast<std::ptrdiff_t>(p_.first));
}

void BellLevelCache::scanLevel(const Bell& b, std::vector<double>& out) {
  out.resize(scanFreq_.size());
  if (b.gainIdx == kGainIdxFlat) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  const auto it = scan_.find(key(b));
  if (it != scan_.end()) {
    out = it->second;
    return;
  }
  bellLevels(b, p_.fs, scanPhi_.data(), nullptr, 0, out.size(), out.data());
  if (scan_.size() < kMaxScanEntries) scan_.emplace(key(b), out);
}

// Whole-hertz centres must lie inside the limits, so the lower one is rounded up and the upper one
// down: 20.3 to 199.8 Hz allows 21 to 199.
Polisher::Polisher(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells, BellLevelCache& levels, bool fill)
    : p_(p), lim_(lim), levels_(levels), bells_(std::move(bells)), fill_(fill), maxGainIdx_(largestGainIdx(lim.maxBoostDb)),
      fLo_(static_cast<std::int32_t>(std::ceil(lim.centreLo))),
      fHi_(static_cast<std::int32_t>(std::floor(lim.centreHi))) {
  const std::size_t n = p_.freq.size();
  sum_.assign(n, 0.0);
  lev_.assign(bells_.size(), std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < bells_.size(); ++i) {
    levelOf(bells_[i], lev_[i]);
    for (std::size_t k = p_.first; k < p_.last; ++k) sum_[k] += lev_[i][k];
  }
  err_ = fitError(p_, sum_);
  const std::size_t scanSize = levels_.scanFreq().size();
  scanSum_.assign(scanSize, 0.0);
  scanLev_.assign(bells_.size(), std::vector<double>(scanSize, 0.0));
  for (std::size_t i = 0; i < bells_.size(); ++i) {
    scanLevelOf(bells_[i], scanLev_[i]);
    for (std::size_t k = 0; k < scanSum_.size(); ++k) scanSum_[k] += scanLev_[i][k];
  }
}

std::vector<Bell> Polisher::bells() const {
  std::vector<Bell> out;
  for (const Bell& b : bells_)
    if (b.gainIdx != kGainIdxFlat) out.push_back(b);
  // A total order over all three fields makes the result independent of which slot a bell ended up
  // in.
  std::sort(out.begin(), out.end(), [](const Bell& a, const Bell& b) {
    return a.freqHz != b.freqHz ? a.freqHz < b.freqHz : a.gainIdx != b.gainIdx ? a.gainIdx < b.gainIdx : a.qIdx < b.qIdx;
  });
  return out;
}

void Polisher::polish() {
  for (int round = 0; round < kPolishPassesMax; ++round) {
    for (int pass = 0; pass < kPolishPassesMax; ++pass) {
      bool changed = false;
      // Every empty slot has the same candidates until something changes: one that finds none
      // speaks for the rest.
      bool emptyTried = false;
      for (std::size_t i = 0; i < bells_.size(); ++i) {
        const bool empty = bells_[i].gainIdx == kGainIdxFlat;
        if (empty && (emptyTried || !fill_)) continue;
        const bool better = improve(i);
        changed |= better;
        // A success clears the flag, since the sum has changed and the remaining empty slots may
        // now find something. A failed empty slot sets it, and a failed bell leaves it as it was.
        emptyTried = better ? false : emptyTried || empty;
      }
      if (!changed) break;
    }
    // Single moves have run dry or reached their bound here. A successful pair move opens a new
    // round, because it may have made single moves worthwhile again.
    if (!improvePair()) break;
  }
}

// Bell `slot` becomes b: the caches follow.
void Polisher::replace(std::size_t slot, const Bell& b, std::vector<double>& level) {
  // The caller updates sum_ and err_ itself. The swap leaves the slot's former level in the
  // caller's vector, so that vector no longer belongs to b afterwards.
  bells_[slot] = b;
  lev_[slot].swap(level);
  std::vector<double> scan;
  scanLevelOf(b, scan);
  // The difference needs the old scan level, so it has to be added before the swap below.
  for (std::size_t k = 0; k < scan.size(); ++k) scanSum_[k] += scan[k] - scanLev_[slot][k];
  scanLev_[slot].swap(scan);
}

void Polisher::addCandidate(std::vector<Bell>& out, const Bell& c, std::size_t i) const {
  const Bell& b = bells_[i];
  // This is the gate for the single-bell candidates, so their generators may propose out-of-range
  // steps freely. A flat candidate skips the Q check, having no Q that matters.
  if (c.freqHz < fLo_ || c.freqHz > fHi_ || c.gainIdx < 0 || c.gainIdx > maxGainIdx_) return;
  if (c.gainIdx != kGainIdxFlat && (c.qIdx < 0 || c.qIdx > largestAllowedQIdx(c.gainIdx, lim_.maxQAt(c.freqHz, c.gainIdx)))) return;
  if (c.freqHz == b.freqHz && c.gainIdx == b.gainIdx && c.qIdx == b.qIdx) return;
  for (std::size_t j = 0; j < bells_.size(); ++j)
    if (j != i && nearDuplicate(c, bells_[j])) return;
  out.push_back(c);
}

// An empty slot goes where the deviation left is largest, at the gain it asks for.
void Polisher::emptySlotCandidates(std::vector<Bell>& out, std::size_t i) const {
  double worst = -1;
  std::size_t at = p_.first;
  for (std::size_t k = p_.first; k < p_.last; ++k) {
    // The weight decides which point is worst, but the gain wanted there is taken below from the
    // plain deviation.
    const double d = std::fabs(p_.weight[k] * (p_.corr[k] - sum_[k]));
    if (d > worst) {
      worst = d;
      at = k;
    }
  }
  const double want = p_.corr[at] - sum_[at];
  const auto f = std::clamp(static_cast<std::int32_t>(std::lround(p_.freq[at])), fLo_, fHi_);
  // The gain index counts half decibels from flat: a deviation of 3.2 dB gives lround(6.4) = 6
  // steps above it. At 0.2 dB the result is flat itself, which the loop skips, leaving one step up
  // and one down to try.
  const int g0 = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * want)), 0, maxGainIdx_);
  for (int g : {g0, g0 + 1, g0 - 1}) {
    if (g == kGainIdxFlat) continue;
    for (int q = 0; q <= kQIdxMax; q += 4) addCandidate(out, Bell{f, g, q}, i);
  }
}

void Polisher::bellCandidates(std::vector<Bell>& out, std::size_t i) const {
  const Bell b = bells_[i];
  // Centres: wide and narrow steps on a log scale, and the next whole hertz.
  std::set<std::int32_t> freqs;
  // The steps run from 1/96 to 1/6 octave. At 20 Hz the first two upward ones (20.14 and 20.29)
  // round back to 20, so low bells need the whole-hertz steps below to move finely; the set merges
  // centres reached both ways.
  for (int s : {1, 2, 4, 8, 16})
    for (int sign : {-1, 1}) freqs.insert(static_cast<std::int32_t>(std::lround(b.freqHz * std::pow(2.0, sign * s / 96.0))));
  for (int d : {-2, -1, 1, 2}) freqs.insert(b.freqHz + d);
  for (std::int32_t f : freqs) addCandidate(out, Bell{f, b.gainIdx, b.qIdx}, i);
  // Gains, keeping the Q index or the written Q; a gain of 0 dB empties the slot.
  const double q = writtenQ(b);
  for (int d : {-4, -2, -1, 1, 2, 4}) {
    const int g = b.gainIdx + d;
    if (g < 0 || g > maxGainIdx_) continue;
    if (g == kGainIdxFlat) {
      addCandidate(out, Bell{b.freqHz, g, 0}, i);
      continue;
    }
    addCandidate(out, Bell{b.freqHz, g, b.qIdx}, i);
    // The index nearest to the old written Q keeps the bell's width when the same index means
    // another Q at the new gain. A result of -1 is dropped by addCandidate.
    addCandidate(out, Bell{b.freqHz, g, nearestQIdx(g, q, lim_.maxQAt(b.freqHz, g))}, i);
    addCandidate(out, Bell{b.freqHz, g, largestAllowedQIdx(g, lim_.maxQAt(b.freqHz, g))}, i);
  }
  // Q indices, wide and narrow steps.
  for (int d : {-8, -4, -2, -1, 1, 2, 4, 8}) addCandidate(out, Bell{b.freqHz, b.gainIdx, b.qIdx + d}, i);
}

std::vector<Bell> Polisher::candidates(std::size_t i) const {
  std::vector<Bell> out;
  if (bells_[i].gainIdx == kGainIdxFlat)
    emptySlotCandidates(out, i);
  else
    bellCandidates(out, i);
  return out;
}

bool Polisher::improve(std::size_t i) {
  const std::vector<Bell> cands = candidates(i);
  std::vector<std::pair<double, std::size_t>> ranked;
  std::vector<double> level, trial(p_.freq.size(), 0.0);
  for (std::size_t c = 0; c < cands.size(); ++c) {
    levelOf(cands[c], level);
    for (std::size_t k = p_.first; k < p_.last; ++k) trial[k] = sum_[k] - lev_[i][k] + level[k];
    const double e = fitError(p_, trial);
    // The relative margin keeps rounding noise from counting as a gain, which could otherwise let
    // the search swap back and forth between equal states.
    if (e < err_ * (1 - 1e-12)) ranked.emplace_back(e, c);
  }
  // Errors are computed for all candidates first, and the costlier boost check then runs from the
  // best down, stopping at the first that holds. Equal errors fall back to candidate order, which
  // keeps the choice deterministic.
  std::sort(ranked.begin(), ranked.end());
  for (const auto& [e, c] : ranked) {
    levelOf(cands[c], level);  // kept from the first time, or the same bits again
    for (std::size_t k = p_.first; k < p_.last; ++k) trial[k] = sum_[k] - lev_[i][k] + level[k];
    if (!holdsBoost(trial, {cands[c]}, {i})) continue;
    replace(i, cands[c], level);
    for (std::size_t k = p_.first; k < p_.last; ++k) sum_[k] = trial[k];
    err_ = e;
    return true;
  }
  return false;
}

// Any change can raise the sum somewhere (a cut that moves away uncovers the boosts beside it).
bool Polisher::holdsBoost(const std::vector<double>& trial, const std::vector<Bell>& changed,
                          const std::vector<std::size_t>& slots) const {
  // The checks go from cheap to dear and leave at the first failure: the given sum on the points,
  // the updated sum on the scan, then summedBoostDb over the whole set of bells.
  for (std::size_t k = p_.first; k < p_.last; ++k)
    if (trial[k] > lim_.maxBoostDb) return false;
  std::vector<double> scan = scanSum_, one;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    scanLevelOf(changed[s], one);
    for (std::size_t k = 0; k < scan.size(); ++k) scan[k] += one[k] - scanLev_[slots[s]][k];
  }
  for (double v : scan)
    if (v > lim_.maxBoostDb) return false;
  std::vector<Bell> all;
  for (std::size_t j = 0; j < bells_.size(); ++j) {
    // slots and changed run in parallel: a slot found at position s takes changed[s], and other
    // slots keep their bell.
    const auto it = std::find(slots.begin(), slots.end(), j);
    const Bell& b = it == slots.end() ? bells_[j] : changed[static_cast<std::size_t>(it - slots.begin())];
    if (b.gainIdx != kGainIdxFlat) all.push_back(b);
  }
  return summedBoostDb(all, p_.fs, nullptr, &scan, &levels_.scanFreq()) <= lim_.maxBoostDb;
}

// For a pair move, skip is the partner's slot. Its old bell is about to go, so it must not veto b;
// the two new bells are compared with each other by the caller.
bool Polisher::makesDuplicate(const Bell& b, std::size_t i, std::size_t skip) const {
  for (std::size_t j = 0; j < bells_.size(); ++j)
    if (j != i && j != skip && nearDuplicate(b, bells_[j])) return true;
  return false;
}

// Per bell, its steps of one in gain, Q index and 1/96 octave within the limits, with their levels.
std::vector<std::vector<Polisher::Move>> Polisher::stepMoves() const {
  std::vector<std::vector<Move>> moves(bells_.size());
  for (std::size_t i = 0; i < bells_.size(); ++i) {
    const Bell b = bells_[i];
    // An empty slot keeps an empty list, so moves stays indexed by slot and betterPairs passes
    // over it.
    if (b.gainIdx == kGainIdxFlat) continue;
    std::vector<Bell> v;
    for (int d : {-1, 1}) {
      // A step to flat is left out here: emptying a slot is left to improve().
      const int g = b.gainIdx + d;
      if (g >= 0 && g <= maxGainIdx_ && g != kGainIdxFlat && b.qIdx <= largestAllowedQIdx(g, lim_.maxQAt(b.freqHz, g)))
        v.push_back(Bell{b.freqHz, g, b.qIdx});
      const int q = b.qIdx + d;
      if (q >= 0 && q <= largestAllowedQIdx(b.gainIdx, lim_.maxQAt(b.freqHz, b.gainIdx))) v.push_back(Bell{b.freqHz, b.gainIdx, q});
      const auto f = static_cast<std::int32_t>(std::lround(b.freqHz * std::pow(2.0, d / 96.0)));
      // A step that rounds back to the same centre is no move: at 60 Hz, 1/96 octave up is 60.43,
      // again 60.
      if (f >= fLo_ && f <= fHi_ && f != b.freqHz && b.qIdx <= largestAllowedQIdx(b.gainIdx, lim_.maxQAt(f, b.gainIdx)))
        v.push_back(Bell{f, b.gainIdx, b.qIdx});
    }
    for (const Bell& c : v) {
      Move m{c, std::vector<double>(p_.freq.size(), 0.0)};
      levelOf(c, m.level);
      moves[i].push_back(std::move(m));
    }
  }
  return moves;
}

void Polisher::pairTrial(const PairMove& c, const std::vector<std::vector<Move>>& moves, std::vector<double>& trial) const {
  for (std::size_t k = p_.first; k < p_.last; ++k)
    trial[k] = sum_[k] - lev_[c.i][k] - lev_[c.j][k] + moves[c.i][c.a].level[k] + moves[c.j][c.b].level[k];
}

// The moves of two neighbouring bells that lower the error, best first.
std::vector<Polisher::PairMove> Polisher::betterPairs(const std::vector<std::vector<Move>>& moves) const {
  std::vector<PairMove> better;
  std::vector<double> trial(p_.freq.size(), 0.0);
  for (std::size_t i = 0; i < bells_.size(); ++i)
    for (std::size_t j = i + 1; j < bells_.size(); ++j) {
      if (moves[i].empty() || moves[j].empty()) continue;
      if (std::fabs(std::log2(static_cast<double>(bells_[i].freqHz) / bells_[j].freqHz)) > 1) continue;
      // With at most six moves a bell, a pair costs up to 36 trials.
      for (std::size_t a = 0; a < moves[i].size(); ++a)
        for (std::size_t b = 0; b < moves[j].size(); ++b) {
          pairTrial(PairMove{0, i, j, a, b}, moves, trial);
          const double e = fitError(p_, trial);
          if (e < err_ * (1 - 1e-12)) better.push_back(PairMove{e, i, j, a, b});
        }
    }
  std::sort(better.begin(), better.end());
  return better;
}

bool Polisher::improvePair() {
  std::vector<std::vector<Move>> moves = stepMoves();
  std::vector<double> trial(p_.freq.size(), 0.0);
  for (const PairMove& c : betterPairs(moves)) {
    const Bell& bi = moves[c.i][c.a].bell;
    const Bell& bj = moves[c.j][c.b].bell;
    pairTrial(c, moves, trial);
    // Duplicates are checked here rather than in stepMoves, because whether a step duplicates a
    // bell depends on where the partner goes.
    if (makesDuplicate(bi, c.i, c.j) || makesDuplicate(bj, c.j, c.i) || nearDuplicate(bi, bj)) continue;
    if (!holdsBoost(trial, {bi, bj}, {c.i, c.j})) continue;
    for (std::size_t k = p_.first; k < p_.last; ++k) sum_[k] = trial[k];
    // The swap inside replace() hands the old levels to moves, and the remaining pairs were rated
    // against the old sum, so the loop must end after one change.
    replace(c.i, moves[c.i][c.a].bell, moves[c.i][c.a].level);
    replace(c.j, moves[c.j][c.b].bell, moves[c.j][c.b].level);
    err_ = fitError(p_, sum_);
    return true;
  }
  return false;
}

}  // namespace autoeq
