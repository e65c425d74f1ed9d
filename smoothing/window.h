// The two smoothing windows, each holding the state of the current half-width n. A window is set
// to the half-width of each run of centre bins and gives the scale and the weighted neighbour terms
// that the sum adds up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/scratch.h"
#include "core/truncate.h"
#include "smoothing/paths.h"

namespace ameq::smoothing {

// Hann window: the neighbours at distance j = 1..n weigh (1 + cos(j*pi/(n+1)))/2, built by rotating
// a unit phasor (the rotation's rounding belongs to the result); the centre weighs 1 and the scale
// is 1/(n+1). The weights are rebuilt only when n changes.
class HannWindow {
 public:
  static constexpr bool kUnitWeights = false;

  // Room for the largest half-width of any bin up to `half`: trunc(spread*half) + 1 weights.
  HannWindow(double spread, int32_t half) noexcept
      : weight_(static_cast<std::size_t>(truncToInt(spread * half)) + 1) {}

  bool ok() const noexcept { return weight_.ok(); }

  void setHalfWidth(int32_t n) noexcept {
    if (!built_ || n != n_) rebuild(n);
  }
  int32_t halfWidth() const noexcept { return n_; }
  double scale() const noexcept { return scale_; }
  const double* weights() const noexcept { return weight_.get(); }  // [1..n]; [0] unused

  // The contribution of a neighbour value x at distance j.
  double term(int32_t j, double x) const noexcept { return weight_[j] * x; }

  // For a faster path: the rotation that builds the weights of half-width n into this window's
  // array during the last pass over the current ones (FusedRebuild), then adoptFused(n) once that
  // pass is done. The weights get the bits of setHalfWidth(n).
  const FusedRebuild* fusedRebuild(int32_t n, FusedRebuild& into) noexcept;
  void adoptFused(int32_t n) noexcept;

 private:
  void rebuild(int32_t n) noexcept;

  Scratch<double> weight_;
  int32_t n_ = 0;
  double scale_ = 1;
  bool built_ = false;
};

// Rectangular window: every one of the 2n + 1 bins weighs 1 and the scale is 1/(2n + 1).
class RectWindow {
 public:
  static constexpr bool kUnitWeights = true;  // bins of different half-widths can share a pass

  RectWindow(double, int32_t) noexcept {}

  bool ok() const noexcept { return true; }

  void setHalfWidth(int32_t n) noexcept {
    n_ = n;
    scale_ = 1.0 / (2 * n + 1);
  }
  int32_t halfWidth() const noexcept { return n_; }
  double scale() const noexcept { return scale_; }

  double term(int32_t, double x) const noexcept { return x; }

  // No weights to build.
  const FusedRebuild* fusedRebuild(int32_t, FusedRebuild&) noexcept { return nullptr; }
  void adoptFused(int32_t) noexcept {}

 private:
  int32_t n_ = 0;
  double scale_ = 1;
};

}  // namespace ameq::smoothing
