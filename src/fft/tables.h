// The process-wide FFT table caches: twiddle factors (one cache per direction) and bit-reversed
// indices, one slot per base-2 logarithm of the size, 1 ..= 23 (slot 0 is never used).
//
// A table is built on the first request for its slot, published with an atomic compare-and-swap
// (a thread that loses the race frees its own copy and uses the winner's) and then kept, unchanged,
// for the life of the process. Readers take no lock. A table that cannot be allocated leaves its
// slot empty, so a later request tries again.
#pragma once

#include <cstdint>

namespace ameq::fft {

constexpr int32_t kSlotCount = 24;
constexpr int32_t kLargestLog2 = kSlotCount - 1;

// Slot of a size N: the smallest log2n >= 1 with 2^log2n >= N (log2 N for a power of two N >= 2).
int32_t slotOf(int32_t n) noexcept;

// True when n is a power of two from 2^minLog2 to 2^23.
bool isTransformSize(int32_t n, int32_t minLog2) noexcept;

// Twiddle table of size n (n/2 interleaved complex entries, e^(-+2*pi*i*k/n), minus sign forward)
// from slot log2n of the forward or the inverse cache. Null when the table cannot be allocated, or
// when n is not 2^log2n with 1 <= log2n <= 23.
const double* FFTTwiddleTable(int32_t n, int32_t log2n, bool inverse) noexcept;

// Bit-reversal table of size n (entry i is i with its log2n low bits reversed) from slot log2n.
// Null on failure, as above.
const int32_t* FFTBitRevTable(int32_t n, int32_t log2n) noexcept;

// Which slots are filled, bit s for slot s, in each cache (for inspection by the tests).
struct FilledSlots {
  uint32_t forwardTwiddles;
  uint32_t inverseTwiddles;
  uint32_t bitReversal;
};
FilledSlots filledSlots() noexcept;

}  // namespace ameq::fft
