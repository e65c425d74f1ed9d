#include "core/cpu.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace ameq {
namespace {

#if defined(__x86_64__)
// CPUID.1:ECX for OSXSAVE and AVX, XCR0 bits 1 and 2 (SSE and AVX state saved), CPUID.7:EBX AVX2.
bool probeAvx2() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  const bool osSaves = (c & bit_OSXSAVE) != 0;
  const bool avx = (c & bit_AVX) != 0;
  if (!osSaves || !avx) return false;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  if ((xcrLow & 0x6) != 0x6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}
// AVX2, CPUID.7:EBX AVX-512 F and DQ, and XCR0 bits 5 to 7 (the mask and 512-bit register state).
bool probeAvx512() noexcept {
  if (!probeAvx2()) return false;
  unsigned a = 0, b = 0, c = 0, d = 0;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  if ((xcrLow & 0xE6) != 0xE6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX512F) != 0 && (b & bit_AVX512DQ) != 0;
}
#else
bool probeAvx2() noexcept { return false; }
bool probeAvx512() noexcept { return false; }
#endif

}  // namespace

bool cpuHasAvx2() noexcept {
  static const bool has = probeAvx2();
  return has;
}

bool cpuHasAvx512() noexcept {
  static const bool has = probeAvx512();
  return has;
}

}  // namespace ameq
