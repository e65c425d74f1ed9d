// The heap behind all scratch memory and the FFT table caches. The shipped library links the plain
// malloc/calloc/free implementation (core/allocator.cpp); the test build links a replacement that can
// be told to fail, so that every failure path can be exercised.
#pragma once

#include <cstddef>

namespace ameq {

// Returns null on failure (or when count·size overflows); never throws.
void* heapAllocate(std::size_t count, std::size_t size) noexcept;
void* heapAllocateZeroed(std::size_t count, std::size_t size) noexcept;
void heapRelease(void* p) noexcept;

}  // namespace ameq
