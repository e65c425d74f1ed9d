#include "fft/tables.h"

#include <atomic>
#include <cmath>
#include <cstddef>

#include "core/allocator.h"

namespace ameq::fft {
namespace {

// The caches start empty and are never freed. The explicit empty initialiser keeps them constant-
// initialised in every build (no load-time code, also under the sanitizers).
std::atomic<double*> forwardTwiddles[kSlotCount] = {};
std::atomic<double*> inverseTwiddles[kSlotCount] = {};
std::atomic<int32_t*> bitReversal[kSlotCount] = {};

constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kTwoPi = 6.283185307179586;

bool validSlot(int32_t n, int32_t log2n) noexcept {
  return log2n >= 1 && log2n <= kLargestLog2 && n == (int32_t{1} << log2n);
}

// Entries k = 0 .. n/2-1 of e^(sign*2*pi*i*k/n): exact values at the multiples of pi/4, one cos/sin
// evaluation per index of the first octant, the rest by symmetry.
double* buildTwiddles(int32_t n, bool inverse) noexcept {
  auto* t = static_cast<double*>(heapAllocate(static_cast<std::size_t>(n), sizeof(double)));
  if (t == nullptr) return nullptr;
  const double sign = inverse ? 1.0 : -1.0;  // sign of the imaginary parts at the octant points
  t[0] = 1.0;
  t[1] = 0.0;
  if (n == 2) return t;
  const int32_t quarter = n / 4;
  t[2 * quarter] = 0.0;
  t[2 * quarter + 1] = sign;
  if (n == 4) return t;
  const int32_t eighth = n / 8;
  t[2 * eighth] = kSqrtHalf;
  t[2 * eighth + 1] = sign * kSqrtHalf;
  t[2 * (3 * eighth)] = -kSqrtHalf;
  t[2 * (3 * eighth) + 1] = sign * kSqrtHalf;
  const double theta = kTwoPi / n;
  const int32_t half = n / 2;
  for (int32_t i = 1; i < eighth; ++i) {
    const double angle = static_cast<double>(i) * theta;
    if (inverse) {
      const double c = std::cos(angle), s = std::sin(angle);
      t[2 * i] = c;                  t[2 * i + 1] = s;
      t[2 * (quarter - i)] = s;      t[2 * (quarter - i) + 1] = c;
      t[2 * (quarter + i)] = -s;     t[2 * (quarter + i) + 1] = c;
      t[2 * (half - i)] = -c;        t[2 * (half - i) + 1] = s;
    } else {
      // cos and sin of -angle: c and -s.
      const double c = std::cos(-angle), ms = std::sin(-angle);
      t[2 * i] = c;                  t[2 * i + 1] = ms;
      t[2 * (quarter - i)] = -ms;    t[2 * (quarter - i) + 1] = -c;
      t[2 * (quarter + i)] = ms;     t[2 * (quarter + i) + 1] = -c;
      t[2 * (half - i)] = -c;        t[2 * (half - i) + 1] = ms;
    }
  }
  return t;
}

// Entry i is i with its log2 n low bits reversed, built by doubling the filled prefix.
int32_t* buildBitReversal(int32_t n) noexcept {
  auto* r = static_cast<int32_t*>(heapAllocate(static_cast<std::size_t>(n), sizeof(int32_t)));
  if (r == nullptr) return nullptr;
  r[0] = 0;
  for (int32_t half = n / 2, run = 1; half >= 1; half /= 2, run *= 2)
    for (int32_t i = 0; i < run; ++i) r[run + i] = r[i] + half;
  return r;
}

// Returns the table in `slot`, building and publishing it first if the slot is empty.
template <typename T, typename Build>
const T* fetch(std::atomic<T*>& slot, Build build) noexcept {
  T* table = slot.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  T* mine = build();
  if (mine == nullptr) return nullptr;
  if (slot.compare_exchange_strong(table, mine, std::memory_order_acq_rel,
                                   std::memory_order_acquire))
    return mine;
  heapRelease(mine);  // another thread published the same table first
  return table;
}

template <typename T>
uint32_t filledMask(const std::atomic<T*> (&cache)[kSlotCount]) noexcept {
  uint32_t mask = 0;
  for (int32_t s = 0; s < kSlotCount; ++s)
    if (cache[s].load(std::memory_order_acquire) != nullptr) mask |= uint32_t{1} << s;
  return mask;
}

}  // namespace

int32_t slotOf(int32_t n) noexcept {
  int32_t log2n = 1;
  for (int64_t p = 2; n > p; p *= 2) ++log2n;
  return log2n;
}

bool isTransformSize(int32_t n, int32_t minLog2) noexcept {
  return n >= (int32_t{1} << minLog2) && n <= (int32_t{1} << kLargestLog2) && (n & (n - 1)) == 0;
}

const double* FFTTwiddleTable(int32_t n, int32_t log2n, bool inverse) noexcept {
  if (!validSlot(n, log2n)) return nullptr;
  std::atomic<double*>& slot = inverse ? inverseTwiddles[log2n] : forwardTwiddles[log2n];
  return fetch(slot, [&] { return buildTwiddles(n, inverse); });
}

const int32_t* FFTBitRevTable(int32_t n, int32_t log2n) noexcept {
  if (!validSlot(n, log2n)) return nullptr;
  return fetch(bitReversal[log2n], [&] { return buildBitReversal(n); });
}

FilledSlots filledSlots() noexcept {
  return {filledMask(forwardTwiddles), filledMask(inverseTwiddles), filledMask(bitReversal)};
}

}  // namespace ameq::fft
