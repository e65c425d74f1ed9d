/*
 * Backs the heap with malloc, calloc and free while numbering the allocation attempts from 0, so
 * that a live FailAllocations guard can turn one chosen attempt, or each one, into a null return.
 */
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "core/allocator.h"
#include "support/alloc_control.h"

namespace {

std::atomic<long> attempts{0};
std::atomic<long> failed{0};
std::atomic<bool> failing{false};
std::atomic<long> failFrom{0};  // attempt number to fail; -1 means every attempt
std::atomic<long> failOnly{-1};

bool shouldFail() noexcept {
  const long n = attempts.fetch_add(1);
  if (!failing.load()) return false;
  const long only = failOnly.load();
  const bool fail = only < 0 ? n >= failFrom.load() : n == only;
  if (fail) failed.fetch_add(1);
  return fail;
}

}  // namespace

namespace ameq {

void* heapAllocate(std::size_t count, std::size_t size) noexcept {
  if (shouldFail()) return nullptr;
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const std::size_t bytes = count * size;
  // malloc(0) may return null, which a caller could not tell from a failure, so a request for zero
  // bytes asks for one.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* heapAllocateZeroed(std::size_t count, std::size_t size) noexcept {
  if (shouldFail()) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);
}

void heapRelease(void* p) noexcept { std::free(p); }

namespace test {

long allocationCount() noexcept { return attempts.load(); }

FailAllocations::FailAllocations(long nth) noexcept {
  failed.store(0);
  const long now = attempts.load();
  failFrom.store(now);
  // After 10 attempts, numbered 0 to 9, nth = 2 stores 12: attempts 10 and 11 go through and 12
  // fails.
  failOnly.store(nth < 0 ? -1 : now + nth);
  failing.store(true);
}

FailAllocations::~FailAllocations() { failing.store(false); }

long FailAllocations::failures() const noexcept { return failed.load(); }

}  // namespace test
}  // namespace ameq
