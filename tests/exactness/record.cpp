/*
 * Reduces arrays of results to digest lines and makes the repeatable inputs behind them. Both add
 * overloads feed 64-bit words through mix and print the final hash; the input makers draw their
 * words from splitmix, which advances the caller's state on each call, so equal seeds give equal
 * arrays.
 */
#include "record.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace exactness {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Bytes are taken by shifts from the low end, so the host's byte order does not enter the digest.
uint64_t mix(uint64_t hash, uint64_t word) {
  for (int b = 0; b < 8; ++b) {
    hash ^= (word >> (8 * b)) & 0xFF;
    hash *= kFnvPrime;
  }
  return hash;
}

uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void Record::add(const std::string& name, const double* values, std::size_t count) {
  uint64_t hash = kFnvOffset;
  for (std::size_t i = 0; i < count; ++i) {
    uint64_t bits = 0x7FF8000000000000ull;  // the one NaN
    if (!std::isnan(values[i])) std::memcpy(&bits, &values[i], sizeof bits);
    hash = mix(hash, bits);
  }
  std::fprintf(out_, "%s %zu %016llx\n", name.c_str(), count,
               static_cast<unsigned long long>(hash));
}

void Record::add(const std::string& name, const int32_t* values, std::size_t count) {
  uint64_t hash = kFnvOffset;
  // The cast to unsigned zero-extends the value: -1 is hashed as 0x00000000FFFFFFFF.
  for (std::size_t i = 0; i < count; ++i) hash = mix(hash, static_cast<uint32_t>(values[i]));
  std::fprintf(out_, "%s %zu %016llx\n", name.c_str(), count,
               static_cast<unsigned long long>(hash));
}

std::vector<double> inputs(std::size_t count, uint64_t seed, double lo, double hi) {
  std::vector<double> v(count);
  uint64_t state = seed;
  for (double& x : v) x = lo + (hi - lo) * (static_cast<double>(splitmix(state) >> 11) * 0x1p-53);
  return v;
}

std::vector<double> hostileInputs(std::size_t count, uint64_t seed) {
  std::vector<double> v = inputs(count, seed);
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1.5e308, -1.7e308};
  uint64_t state = ~seed;
  // Two draws can land on one place, where the later special stays. count is the divisor, so it
  // must not be zero.
  for (double s : specials) v[splitmix(state) % count] = s;
  return v;
}

std::vector<double> sentinels(std::size_t count) { return std::vector<double>(count, -7.0e300); }

}  // namespace exactness
