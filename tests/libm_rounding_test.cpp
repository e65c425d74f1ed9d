// The WebAssembly build's log, log10, log2, exp and pow (js/libm/) against the native C library, bit for
// bit: the module's outputs equal the native tool's only where its C library functions round alike. The
// native library fuses products on x86-64 processors with fused multiply-add, which the versions
// in js/libm/ reproduce; elsewhere there is nothing to compare with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

extern "C" double rounded_log(double);
extern "C" double rounded_log10(double);
extern "C" double rounded_exp(double);
extern "C" double rounded_log2(double);
extern "C" double rounded_pow(double, double);

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}

bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

bool nativeFusesProducts() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

struct XorShift {
  std::uint64_t s = 0x9e3779b97f4a7c15ULL;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// Counts the arguments where a function differs from the native one, and shows them.
long differs(const char* name, double x, double mine, double native) {
  if (sameBits(mine, native)) return 0;
  ADD_FAILURE() << name << "(" << std::hexfloat << x << "): " << mine << " vs native " << native;
  return 1;
}

long expMismatches(double x) { return differs("exp", x, rounded_exp(x), std::exp(x)); }

long mismatches(double x) {
  long n = 0;
  const double l = rounded_log(x), l10 = rounded_log10(x);
  if (!sameBits(l, std::log(x))) {
    ADD_FAILURE() << "log(" << std::hexfloat << x << "): " << l << " vs native " << std::log(x);
    ++n;
  }
  n += differs("log2", x, rounded_log2(x), std::log2(x));
  if (!sameBits(l10, std::log10(x))) {
    ADD_FAILURE() << "log10(" << std::hexfloat << x << "): " << l10 << " vs native " << std::log10(x);
    ++n;
  }
  return n;
}

TEST(LibmRounding, EdgeArguments) {
  if (!nativeFusesProducts()) GTEST_SKIP() << "the native library does not fuse products here";
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {0.0, -0.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::denorm_min(), 0x1.8p-1060, 0x1p-1022, 0x1.fffffffffffffp-1023,
                          1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 1.0 - 0x1p-4, 1.0 + 0x1.09p-4,
                          0.5, 2.0, 10.0, 100.0, 1e-300, 1e300, std::numeric_limits<double>::max(), 48000.0};
  for (double x : cases) EXPECT_EQ(mismatches(x), 0) << std::hexfloat << x;
  const double expCases[] = {0.0, -0.0, 0x1p-60, -0x1p-60, 1.0, -1.0, 709.78, 709.79, 710.0, -708.0, -708.5, -740.0,
                             -745.2, -746.0, 512.0, -512.0, 1e-300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
  for (double x : expCases) EXPECT_EQ(expMismatches(x), 0) << std::hexfloat << x;
}

// Random arguments of four kinds: any positive double, near 1 (where the near-1 path runs), over
// e^-30 .. e^30 and over the audio band; a few million of them.
TEST(LibmRounding, MillionsOfRandomArguments) {
  if (!nativeFusesProducts()) GTEST_SKIP() << "the native library does not fuse products here";
  XorShift rng;
  long bad = 0;
  for (long t = 0; t < 4000000 && bad < 10; ++t) {
    double x = 0;
    switch (t % 4) {
      case 0: {
        const std::uint64_t u = rng.next() & 0x7fffffffffffffffULL;
        std::memcpy(&x, &u, 8);
        break;
      }
      case 1: x = 1.0 + (rng.unit() - 0.5) * 0.25; break;
      case 2: x = std::exp(rng.unit() * 60 - 30); break;
      default: x = rng.unit() * 48000; break;
    }
    bad += mismatches(x);
  }
  EXPECT_EQ(bad, 0);
}

// exp over its whole range (the subnormal results included), over +-1 and over the levels in dB
// a fit converts (x = ln(10) * dB / 20).
TEST(LibmRounding, ExpOverItsRange) {
  if (!nativeFusesProducts()) GTEST_SKIP() << "the native library does not fuse products here";
  XorShift rng;
  long bad = 0;
  for (long t = 0; t < 3000000 && bad < 10; ++t) {
    const double u = rng.unit();
    const double x = t % 3 == 0 ? -750 + 1460 * u : t % 3 == 1 ? 2 * u - 1 : (u - 0.5) * 60 * 0.11512925464970229;
    bad += expMismatches(x);
  }
  EXPECT_EQ(bad, 0);
}

long powMismatches(double x, double y) {
  const double mine = rounded_pow(x, y), native = std::pow(x, y);
  if (sameBits(mine, native)) return 0;
  ADD_FAILURE() << "pow(" << std::hexfloat << x << ", " << y << "): " << mine << " vs native " << native;
  return 1;
}

// Every pair of a table of x and y: zeros, infinities, NaNs, subnormals, negative x with odd,
// even and fractional y, y too small or too large to matter, results that overflow or fall into the
// subnormals.
TEST(LibmRounding, PowEdgeArguments) {
  if (!nativeFusesProducts()) GTEST_SKIP() << "the native library does not fuse products here";
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double xs[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 10.0, 0.5, -0.5, inf, -inf, nan, std::nextafter(1.0, 2.0),
                       std::nextafter(1.0, 0.0), std::numeric_limits<double>::denorm_min(), 0x1.8p-1060, 0x1p-1022,
                       -0x1p-1030, std::numeric_limits<double>::max(), 1e-300, 1e300, 48000.0, -3.0};
  const double ys[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 0.5, -0.5, 1e-20, 0x1p-66, -0x1p-66, 0x1p63,
                       -0x1p63, 0x1p53, 0x1p53 + 2, 1e10, inf, -inf, nan, 1023.5, 1075.0, -1075.0, 0.1, 7.0};
  for (double x : xs)
    for (double y : ys) EXPECT_EQ(powMismatches(x, y), 0) << std::hexfloat << x << " " << y;
}

// Random arguments: the powers of ten and of two the library and the engine take (10^x over
// +-10, 2^x over +-30), x over e^-10 .. e^10 with y over +-4, x near 1 with large y, results
// near the ends of the range (the subnormals included), negative x with integer y, and any bits.
TEST(LibmRounding, PowMillionsOfRandomArguments) {
  if (!nativeFusesProducts()) GTEST_SKIP() << "the native library does not fuse products here";
  XorShift rng;
  long bad = 0;
  for (long t = 0; t < 3500000 && bad < 10; ++t) {
    const double u = rng.unit(), v = rng.unit();
    double x = 0, y = 0;
    switch (t % 7) {
      case 0: x = 10, y = 20 * u - 10; break;
      case 1: x = 2, y = 60 * u - 30; break;
      case 2: x = std::exp(20 * u - 10), y = 8 * v - 4; break;
      case 3: x = 1 + (u - 0.5) * 0x1p-20, y = (v - 0.5) * 0x1p30; break;
      case 4: x = 2, y = u < 0.5 ? -1080 + 10 * v : 1018 + 8 * v; break;
      case 5: x = -std::exp(10 * u - 5), y = std::floor(40 * v - 20); break;
      default: {
        const std::uint64_t a = rng.next(), b = rng.next();
        std::memcpy(&x, &a, 8);
        std::memcpy(&y, &b, 8);
        y = std::fmod(y, 1000.0);
        break;
      }
    }
    bad += powMismatches(x, y);
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
