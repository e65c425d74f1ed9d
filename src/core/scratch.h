// Scratch memory owned for the length of one call: taken from the heap at the start, released when
// the owner goes out of scope. Construction never throws; check ok() before use. A function whose
// scratch cannot be had returns before it writes any output.
#pragma once

#include <cstddef>

#include "core/allocator.h"

namespace ameq {

template <typename T>
class Scratch {
 public:
  enum class Fill { Uninitialised, Zeroed };

  explicit Scratch(std::size_t count, Fill fill = Fill::Uninitialised) noexcept
      : data_(static_cast<T*>(fill == Fill::Zeroed ? heapAllocateZeroed(count, sizeof(T))
                                                   : heapAllocate(count, sizeof(T)))),
        count_(count) {}
  ~Scratch() { heapRelease(data_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool ok() const noexcept { return data_ != nullptr; }
  T* get() const noexcept { return data_; }
  std::size_t size() const noexcept { return count_; }
  T& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  T* data_;
  std::size_t count_;
};

}  // namespace ameq
