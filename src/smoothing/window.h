// The two smoothing windows, each holding the state of the current half-width n. A window is set
// to the half-width of each run of centre bins and gives the scale and the weighted neighbour terms
// that the sum adds up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/scratch.h"
#include "core/truncate.h"

namespace ameq::smoothing {

// Hann weights in a caller's array: the neighbours at distance j = 1..n weigh
// (1 + cos(j*pi/(n+1)))/2, built by rotating a unit phasor (the rotation's rounding belongs to the
// result); the centre weighs 1 and the scale is 1/(n+1). The weights are rebuilt only when n
// changes.
class HannWeights {
 public:
  explicit HannWeights(double* weight) noexcept : weight_(weight) {}

  void setHalfWidth(int32_t n) noexcept {
    if (!built_ || n != n_) rebuild(n);
  }
  int32_t halfWidth() const noexcept { return n_; }
  double scale() const noexcept { return scale_; }
  const double* weights() const noexcept { return weight_; }  // [1..n]; [0] unused

  // The contribution of a neighbour value x at distance j.
  double term(int32_t j, double x) const noexcept { return weight_[j] * x; }

 private:
  void rebuild(int32_t n) noexcept;

  double* weight_;
  int32_t n_ = 0;
  double scale_ = 1;
  bool built_ = false;
};

// Hann window: the weights' array, owned for one call.
class HannWindow {
 public:
  static constexpr bool kUnitWeights = false;
  static constexpr std::size_t kTableAlign = 8;  // doubles: one 64-byte cache line

  // Room for the largest half-width of any bin up to `half`: trunc(spread*half) + 1 weights, times
  // `tableRuns` for a faster set of loops that keeps the weights of that many half-widths side by
  // side, and kTableAlign doubles more so that the table can start on a cache line.
  HannWindow(double spread, int32_t half, int32_t tableRuns = 1) noexcept
      : weight_((static_cast<std::size_t>(truncToInt(spread * half)) + 1) * static_cast<std::size_t>(tableRuns) +
                kTableAlign),
        tableRuns_(tableRuns),
        weights_(weight_.get()) {}

  bool ok() const noexcept { return weight_.ok(); }

  void setHalfWidth(int32_t n) noexcept { weights_.setHalfWidth(n); }
  int32_t halfWidth() const noexcept { return weights_.halfWidth(); }
  double scale() const noexcept { return weights_.scale(); }
  const double* weights() const noexcept { return weights_.weights(); }
  double term(int32_t j, double x) const noexcept { return weights_.term(j, x); }

  // The array from its first cache line on, for a set of loops that builds its own weights in it
  // (SpanArgs::table): rows of whole cache lines are then read without a split.
  double* table() noexcept {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(weight_.get());
    const std::uintptr_t line = kTableAlign * sizeof(double);
    return weight_.get() + ((line - at % line) % line) / sizeof(double);
  }
  int32_t tableRuns() const noexcept { return tableRuns_; }

 private:
  Scratch<double> weight_;
  int32_t tableRuns_;
  HannWeights weights_;
};

// Rectangular window: every one of the 2n + 1 bins weighs 1 and the scale is 1/(2n + 1).
class RectWindow {
 public:
  static constexpr bool kUnitWeights = true;  // bins of different half-widths can share a pass

  RectWindow(double, int32_t, int32_t = 1) noexcept {}

  bool ok() const noexcept { return true; }

  void setHalfWidth(int32_t n) noexcept {
    n_ = n;
    scale_ = 1.0 / (2 * n + 1);
  }
  int32_t halfWidth() const noexcept { return n_; }
  double scale() const noexcept { return scale_; }

  double term(int32_t, double x) const noexcept { return x; }
  double* table() noexcept { return nullptr; }
  int32_t tableRuns() const noexcept { return 1; }

 private:
  int32_t n_ = 0;
  double scale_ = 1;
};

}  // namespace ameq::smoothing
