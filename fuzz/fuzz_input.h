// What every harness shares: a reader that decodes the fuzzer's bytes into sizes, flags and values,
// arrays allocated at exactly the requested length (each its own heap block, so the address sanitizer
// catches any access past either end), sentinel checks and a check macro that aborts.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// A property that must hold whatever the values: report and abort, which libFuzzer records as a crash.
#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace ameq::fuzz {

// Reads the input front to back; once it is used up every read gives zero bytes.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  bool flag() { return (byte() & 1) != 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }
  uint64_t u64() { return u32() | (static_cast<uint64_t>(u32()) << 32); }

  // A value in lo ..= hi (lo when the range is empty).
  int32_t range(int32_t lo, int32_t hi) {
    if (hi < lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(u32() % span));
  }

  // Any int32, with the extremes and small values of either sign often.
  int32_t anyInt() {
    const uint8_t kind = byte();
    if (kind < 16) {
      static const int32_t kSpecial[] = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1,
                                         1 << 23, (1 << 23) + 1, 1 << 30, (1 << 30) + 1, 48000,
                                         96000, 44100, 1000};
      return kSpecial[kind];
    }
    if (kind < 128) return static_cast<int8_t>(byte());
    return static_cast<int32_t>(u32());
  }

  // Any double: often one of the values that break arithmetic (NaN, infinities, denormals, the
  // extremes, negative zero), sometimes a small round number, otherwise raw bits.
  double value() {
    const uint8_t kind = byte();
    if (kind < kSpecialCount) return special(kind);
    if (kind < 72) return static_cast<int8_t>(byte()) * 0.25;
    double v;
    const uint64_t bits = u64();
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // A finite double of magnitude at most 1e100 (denormals, tiny values and -0 included): value()
  // with non-finite values replaced and larger exponents folded into range.
  double bounded() {
    const double v = value();
    if (!std::isfinite(v)) return std::signbit(v) ? -1.0 : 1.0;
    int e = 0;
    const double m = std::frexp(v, &e);
    if (e > 332) e %= 333;
    return std::ldexp(m, e);
  }

  float valuef() {
    const uint8_t kind = byte();
    if (kind < kSpecialCount) return static_cast<float>(special(kind));
    if (kind < 72) return static_cast<float>(static_cast<int8_t>(byte()) * 0.25);
    float v;
    const uint32_t bits = u32();
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  static constexpr uint8_t kSpecialCount = 32;
  static double special(uint8_t k) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double table[kSpecialCount] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 2.0,
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), inf, -inf,
        std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        2.225073858507201e-308 /* largest denormal */, std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(), 1e100, -1e100, 1e-100, 3.141592653589793,
        -3.141592653589793, 6.283185307179586, 1e-20, 1e-10, -200.0, 48000.0, 20.0, 20000.0, 1e308,
        1e-5, 1e10};
    return table[k];
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

// Bit patterns no computation produces from the fuzzer's values by chance.
inline double sentinelDouble() {
  const uint64_t bits = 0x7ff4a3eeb5a5c0deULL;  // a signalling NaN with a private payload
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
constexpr int32_t kSentinelInt = 0x7eadbeef;
inline float sentinelFloat() {
  const uint32_t bits = 0x7fa5c0deU;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
template <typename T> T sentinel();
template <> inline double sentinel<double>() { return sentinelDouble(); }
template <> inline float sentinel<float>() { return sentinelFloat(); }
template <> inline int32_t sentinel<int32_t>() { return kSentinelInt; }

// An array of exactly n elements in its own heap block, filled with the sentinel.
template <typename T>
class Array {
 public:
  explicit Array(std::size_t n) : n_(n), p_(static_cast<T*>(std::malloc(n * sizeof(T)))) {
    if (p_ == nullptr && n != 0) std::abort();
    for (std::size_t i = 0; i < n; ++i) p_[i] = sentinel<T>();
  }
  ~Array() { std::free(p_); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  T* data() { return p_; }
  const T* data() const { return p_; }
  std::size_t size() const { return n_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

  // True when elements from .. to-1 still hold the sentinel.
  bool untouched(std::size_t from, std::size_t to) const {
    const T s = sentinel<T>();
    for (std::size_t i = from; i < to && i < n_; ++i)
      if (std::memcmp(&p_[i], &s, sizeof(T)) != 0) return false;
    return true;
  }
  bool untouched() const { return untouched(0, n_); }

  void copyFrom(const T* src, std::size_t count) { std::memcpy(p_, src, count * sizeof(T)); }

 private:
  std::size_t n_;
  T* p_;
};

inline bool bitsEqual(const void* a, const void* b, std::size_t bytes) {
  return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}
template <typename T>
bool bitsEqual(const Array<T>& a, const Array<T>& b) {
  return a.size() == b.size() && bitsEqual(a.data(), b.data(), a.size() * sizeof(T));
}

// Equal bits, or both NaN: for results of the same arithmetic in different code, where a NaN's
// sign and payload depend on the order the compiler chose for the operands.
inline bool sameValues(const double* a, const double* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!bitsEqual(&a[i], &b[i], sizeof(double)) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  return true;
}

// Fills the array from the input: any values, or finite ones of magnitude at most 1e100.
inline void fill(Array<double>& a, Input& in, bool boundedValues) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = boundedValues ? in.bounded() : in.value();
}

inline double maxAbs(const double* x, std::size_t n) {
  double m = 0;
  for (std::size_t i = 0; i < n; ++i) m = std::fmax(m, std::fabs(x[i]));
  return m;
}

// True when every value is finite and at most 1e100 in magnitude and the largest is a normal number
// well clear of the denormal range (at 1e-300 or above), so that an error bound relative to the largest
// magnitude is not swamped by the rounding of denormal arithmetic.
inline bool roundTripRange(const double* x, std::size_t n) {
  double m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || std::fabs(x[i]) > 1e100) return false;
    m = std::fmax(m, std::fabs(x[i]));
  }
  return m >= 1e-300;
}

// An FFT size within lo ..= hi (powers of two, exponent range), or, when guarded is set, one just
// outside the contract: not a power of two, too large, zero or negative.
inline int32_t fftSize(Input& in, int loExp, int hiExp, bool guarded) {
  if (!guarded) return int32_t{1} << in.range(loExp, hiExp);
  switch (in.byte() % 8) {
    case 0: return 0;
    case 1: return -static_cast<int32_t>(int32_t{1} << in.range(0, 30));
    case 2: return int32_t{1} << 24;
    case 3: return INT32_MIN;
    case 4: return loExp > 0 ? (int32_t{1} << loExp) - 1 : 0;
    case 5: return (int32_t{1} << in.range(2, 12)) + in.range(1, 3);
    case 6: return INT32_MAX;
    default: return in.range(-4, 4096) | 0x3;  // odd, or 3 mod 4: never a power of two above 2
  }
}

inline bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace ameq::fuzz
