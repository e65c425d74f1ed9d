/*
 * Wraps malloc, calloc and free so that null means failure alone: an empty request still takes one
 * byte.
 */
#include "core/allocator.h"

#include <cstdint>
#include <cstdlib>

namespace ameq {

void* heapAllocate(std::size_t count, std::size_t size) noexcept {
  // The size test comes first to avoid dividing by zero.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  std::size_t bytes = count * size;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* heapAllocateZeroed(std::size_t count, std::size_t size) noexcept {
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);
}

void heapRelease(void* p) noexcept { std::free(p); }

}  // namespace ameq
