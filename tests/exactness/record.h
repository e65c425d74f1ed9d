// What the exactness dump writes: one line per case, its name, its count of doubles and a 64-bit
// digest (FNV-1a) of their bits, so that two dumps compare with cmp. Every NaN counts as one and
// the same NaN: its sign and payload are not part of the arithmetic (x86 makes a negative NaN where
// 64-bit ARM makes a positive one), where it is.
//
// The inputs come from a generator of its own, built from integer operations and exact scalings,
// so that both architectures start from the same bits (the standard library's real distributions
// go through long double, which is 80 bits wide on x86-64 and 128 on aarch64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ameq::fft::passes {
struct Kernels;
}
namespace ameq::smoothing {
struct Kernels;
}

namespace exactness {

class Record {
 public:
  explicit Record(std::FILE* out) : out_(out) {}
  void add(const std::string& name, const double* values, std::size_t count);
  void add(const std::string& name, const std::vector<double>& values) {
    add(name, values.data(), values.size());
  }
  void add(const std::string& name, const int32_t* values, std::size_t count);

 private:
  std::FILE* out_;
};

// Doubles in [lo, hi) from splitmix64: 53 random bits scaled by 2^-53, then one multiply and one
// add.
std::vector<double> inputs(std::size_t count, uint64_t seed, double lo = -1, double hi = 1);

// inputs() with a NaN, both infinities and two values that overflow in sums, at places set by the
// seed.
std::vector<double> hostileInputs(std::size_t count, uint64_t seed);

// Outputs start as this value, so elements a function leaves alone are part of the digest.
std::vector<double> sentinels(std::size_t count);

// The parts of the dump: the transforms and the smoothing with a given set of loops, and every
// export as an application calls it (with the set this processor runs).
void dumpTransforms(Record& record, const ameq::fft::passes::Kernels& loops, int32_t largest);
void dumpSmoothing(Record& record, const ameq::smoothing::Kernels& loops);
void dumpExports(Record& record);

}  // namespace exactness
