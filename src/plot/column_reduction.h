// The pixel-column reduction: turns a stream of pixel vertices into the fewest vertices that draw the
// same polyline. Each column the curve passes through yields one vertex or a (top, bottom) pair at
// that column; a vertex whose column is not to the right of the pending one joins that column, so
// columns that step backwards are folded in instead of drawing back. At most one vertex is written per
// vertex fed (the first one included), never more than that.
#pragma once

#include <cstdint>

namespace ameq::plot {

class ColumnReduction {
 public:
  // The first vertex of the stream becomes the pending one; nothing is written yet.
  ColumnReduction(int32_t* outX, int32_t* outY, int32_t firstX, int32_t firstY) noexcept
      : outX_(outX), outY_(outY), px_(firstX), py_(firstY) {}

  void feed(int32_t x, int32_t y) noexcept {
    if (!inColumn_) {
      outX_[k_] = px_;
      if (x > px_) {
        outY_[k_] = py_;
        ++k_;
        px_ = x;
        py_ = y;
      } else {
        outX_[k_ + 1] = px_;
        rowMin_ = py_ < y ? py_ : y;
        rowMax_ = py_ > y ? py_ : y;
        outY_[k_] = rowMin_;
        outY_[k_ + 1] = rowMax_;
        k_ += 2;
        inColumn_ = true;
      }
    } else if (x > px_) {
      px_ = x;
      py_ = y;
      inColumn_ = false;
    } else if (y < rowMin_) {
      rowMin_ = y;
      outY_[k_ - 2] = y;
    } else if (y > rowMax_) {
      rowMax_ = y;
      outY_[k_ - 1] = y;
    }
  }

  // Writes the pending vertex unless the last one fed closed a column pair; returns the count.
  // With nothing fed after the first vertex nothing is written and the count is 0.
  int32_t finish() noexcept {
    if (k_ > 0 && !inColumn_) {
      outX_[k_] = px_;
      outY_[k_] = py_;
      ++k_;
    }
    return k_;
  }

 private:
  int32_t* outX_;
  int32_t* outY_;
  int32_t k_ = 0;
  bool inColumn_ = false;
  int32_t px_, py_;
  int32_t rowMin_ = 0, rowMax_ = 0;
};

}  // namespace ameq::plot
