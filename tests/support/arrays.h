// Array helpers for the tests: sentinel-filled outputs (so that writes outside the stated elements,
// and elements left unwritten, both show) and bitwise comparison.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace ameq::test {

constexpr double kSentinel = -7.0e300;

inline std::vector<double> sentinelArray(std::size_t n) { return std::vector<double>(n, kSentinel); }

// Number of elements in [from, to) that no longer hold the sentinel.
inline std::size_t countWritten(const std::vector<double>& v, std::size_t from, std::size_t to) {
  std::size_t written = 0;
  for (std::size_t i = from; i < to && i < v.size(); ++i)
    if (std::memcmp(&v[i], &kSentinel, sizeof(double)) != 0) ++written;
  return written;
}

inline bool allSentinel(const std::vector<double>& v) { return countWritten(v, 0, v.size()) == 0; }

// True when both arrays hold the same bits (NaNs included).
inline bool bitEqual(const double* a, const double* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}
inline bool bitEqual(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && bitEqual(a.data(), b.data(), a.size());
}

// The library's promise between processors and sets of loops: the same bits for every value that
// is not a NaN, and a NaN exactly where the other has one (its sign and payload left open).
inline bool sameValues(const double* a, const double* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!bitEqual(&a[i], &b[i], 1) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  return true;
}
inline bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && sameValues(a.data(), b.data(), a.size());
}

inline std::vector<double> randomArray(std::size_t n, uint32_t seed, double lo = -1, double hi = 1) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

}  // namespace ameq::test
