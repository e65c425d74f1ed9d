// Control of the test build's heap (tests/support/test_allocator.cpp), which replaces the library's
// plain allocator so that every allocation failure path can be exercised.
#pragma once

namespace ameq::test {

// Number of allocation attempts made so far in the process (successful or failed).
long allocationCount() noexcept;

// While alive, makes allocation attempts fail: only the attempt numbered `nth` (0 = the next one)
// or, with nth < 0, every attempt.
class FailAllocations {
 public:
  explicit FailAllocations(long nth = -1) noexcept;
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;
  // Attempts that failed while this guard was alive.
  long failures() const noexcept;
};

// Runs `call` once to count its allocations, then once more with each of them failing in turn,
// calling `check(i)` after the i-th failing run. Returns the number of allocations counted.
template <typename Call, typename Check>
long forEachAllocationFailing(Call call, Check check) {
  const long before = allocationCount();
  call();
  const long count = allocationCount() - before;
  for (long i = 0; i < count; ++i) {
    {
      FailAllocations fail(i);
      call();
    }
    check(i);
  }
  return count;
}

}  // namespace ameq::test
