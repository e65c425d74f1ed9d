// The WebAssembly build's sin, cos, tan and atan2 (js/libm/trig*.c), built natively: correctly
// rounded, so equal to the native C library's wherever that one rounds correctly. Where the two
// differ, the native result must be the one a wider reference puts farther from the true value,
// and such arguments must stay rare. The double-double path and the fixed-point one are separate
// computations (other reductions, other series); they must agree wherever the first decides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

extern "C" double rounded_sin(double);
extern "C" double rounded_cos(double);
extern "C" double rounded_tan(double);
extern "C" double rounded_atan2(double, double);
extern "C" void rounded_sincos(double, double *, double *);
extern "C" double rounded_trig_precise(int kind, double);  // kind 0 sin, 1 cos, 2 tan
extern "C" double rounded_atan2_precise(double, double);

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}

bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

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

struct Function {
  const char *name;
  double (*mine)(double);
  double (*native)(double);
  long double (*wide)(long double);
};
const Function kFunctions[] = {
    {"sin", rounded_sin, [](double x) { return std::sin(x); }, [](long double x) { return std::sin(x); }},
    {"cos", rounded_cos, [](double x) { return std::cos(x); }, [](long double x) { return std::cos(x); }},
    {"tan", rounded_tan, [](double x) { return std::tan(x); }, [](long double x) { return std::tan(x); }},
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793, kHalfPi = 1.5707963267948966;

// Arguments where the reductions and the short paths change: zeros, the tiny-argument bounds,
// subnormals, multiples of pi/2 (whose remainders are the tiniest), the fast reduction's limit,
// huge arguments whose remainders need hundreds of bits of 2/pi.
TEST(LibmTrig, EdgeArgumentsAsNative) {
  std::vector<double> xs = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 0x1p-1022, 0x1p-27, 0x1.fffffffffffffp-28,
                            0x1p-26, 0x1.fffffffffffffp-27, 0x1p-20, 0.5, 1.0, -1.0, 0.7853981633974483, 0.7853981633974484,
                            2.356194490192345, 1e5, 1.5 * 0x1p20, std::nextafter(1.5 * 0x1p20, 0.0), 0x1p30, 1e22, -1e22,
                            1e300, std::numeric_limits<double>::max(), 6381956970095103.0 * 0x1p797};
  for (int k = 1; k <= 64; ++k)
    for (double x = std::nextafter(k * kHalfPi, 0.0), i = 0; i < 3; ++i, x = std::nextafter(x, kInf)) xs.push_back(x);
  // The native library misrounds these (the correct values from 400-bit arithmetic).
  struct Known {
    const char *name;
    double x, correct;
  };
  const Known misrounded[] = {
      {"cos", 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61}, {"tan", 0x1.6ac5b262ca1ffp+849, -0x1.d9ba9a7975636p+60},
      {"cos", 0x1.921fb54442d19p+0, -0x1.72cece675d1fdp-53},   {"tan", 0x1.2d97c7f3321d2p+3, -0x1.a79394c9e8a0ap-52},
      {"tan", 0x1.2d97c7f3321d2p+4, -0x1.a79394c9e8a0ap-51},   {"tan", 0x1.2d97c7f3321d3p+2, -0x1.42c0d64d5de51p+50},
      {"tan", 0x1.46b9c347764a4p+4, -0x1.cfde61218ab9ep+49},   {"tan", 0x1.5fdbbe9bba775p+3, 0x1.093c3b4aebeb1p+51},
      {"tan", 0x1.78fdb9effea45p+4, 0x1.2326f4e8f2bb2p+47}};
  for (double x : xs)
    for (const Function &f : kFunctions) {
      double expected = f.native(x);
      for (const Known &k : misrounded)
        if (k.x == x && std::strcmp(k.name, f.name) == 0) expected = k.correct;
      EXPECT_TRUE(sameBits(f.mine(x), expected)) << f.name << "(" << std::hexfloat << x << ")";
    }
  for (double x : {kInf, -kInf, kNaN})
    for (const Function &f : kFunctions) EXPECT_TRUE(std::isnan(f.mine(x))) << f.name << "(" << x << ")";
  EXPECT_TRUE(std::signbit(rounded_sin(-0.0)) && std::signbit(rounded_tan(-0.0)));
  double s, c;
  rounded_sincos(2.5, &s, &c);
  EXPECT_TRUE(sameBits(s, rounded_sin(2.5)) && sameBits(c, rounded_cos(2.5)));
}

// Where mine and native differ: one ulp apart, native's no nearer the wide reference than mine.
void expectNativeMisrounded(const char *name, double x, double mine, double native, long double wide) {
  EXPECT_EQ(std::nextafter(mine, native), native) << name << "(" << std::hexfloat << x << ")";
  EXPECT_LE(std::fabs(wide - mine), std::fabs(wide - native) * (1 + 0x1p-20L))
      << name << "(" << std::hexfloat << x << "): " << mine << " vs native " << native;
}

struct Range {
  const char *name;
  std::function<double(XorShift &)> draw;
};

// The angles the library and the engine take: a turn and a few, small ones, the bell design's
// tangent near pi/2, room synthesis phases up to a million radians. Fewer than one in two hundred
// may differ from the native library, each a misrounding of the native one.
TEST(LibmTrig, RandomAnglesAsNativeOrNativeMisrounded) {
  const Range ranges[] = {
      {"0..2pi", [](XorShift &r) { return r.unit() * 2 * kPi; }},
      {"-16pi..16pi", [](XorShift &r) { return (r.unit() * 2 - 1) * 16 * kPi; }},
      {"2^-30..1", [](XorShift &r) { return std::exp2(-30 + 30 * r.unit()); }},
      {"near pi/2", [](XorShift &r) { return kHalfPi - std::exp2(-41 + 40 * r.unit()); }},
      {"0..1e6", [](XorShift &r) { return r.unit() * 1e6; }},
  };
  XorShift rng;
  const long n = 200000;
  for (const Range &range : ranges) {
    long differ = 0;
    for (long i = 0; i < n; ++i) {
      const double x = range.draw(rng);
      for (const Function &f : kFunctions) {
        const double mine = f.mine(x), native = f.native(x);
        if (sameBits(mine, native)) continue;
        ++differ;
        expectNativeMisrounded(f.name, x, mine, native, f.wide(x));
      }
    }
    EXPECT_LT(differ, 3 * n / 200) << range.name;
  }
}

// atan2's special values, then random pairs: as native, or native misrounded.
TEST(LibmTrig, Atan2) {
  struct Case {
    double y, x, expected;
  };
  const Case cases[] = {{0.0, 1.0, 0.0},        {-0.0, 1.0, -0.0},        {0.0, -0.0, kPi},         {-0.0, -1.0, -kPi},
                        {0.0, 0.0, 0.0},        {1.0, 0.0, kHalfPi},      {-1.0, -0.0, -kHalfPi},   {kInf, 1.0, kHalfPi},
                        {kInf, kInf, kPi / 4},  {-kInf, -kInf, -2.356194490192345},                 {1.0, kInf, 0.0},
                        {-1.0, -kInf, -kPi},    {1.0, 1.0, kPi / 4},      {1e-300, 1e300, 0.0},     {1e-300, -1.0, kPi},
                        {1.0, 1e-300, kHalfPi}, {5e-324, 3.0, 0.0}};
  for (const Case &c : cases) {
    EXPECT_TRUE(sameBits(rounded_atan2(c.y, c.x), c.expected)) << "atan2(" << c.y << ", " << c.x << ")";
    EXPECT_TRUE(sameBits(rounded_atan2(c.y, c.x), std::atan2(c.y, c.x))) << "atan2(" << c.y << ", " << c.x << ") vs native";
  }
  EXPECT_TRUE(std::isnan(rounded_atan2(kNaN, 1.0)) && std::isnan(rounded_atan2(1.0, kNaN)));
  XorShift rng;
  const long n = 400000;
  long differ = 0;
  for (long i = 0; i < n; ++i) {
    const double scale = i % 2 ? 1.0 : std::exp2(std::floor(rng.unit() * 120 - 60));
    const double y = (rng.unit() * 2 - 1) * scale, x = rng.unit() * 2 - 1;
    const double mine = rounded_atan2(y, x), native = std::atan2(y, x);
    if (sameBits(mine, native)) continue;
    ++differ;
    expectNativeMisrounded("atan2", y / x, mine, native, std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
  }
  EXPECT_LT(differ, 3 * n / 200);
}

// The double-double path, wherever it decides, gives the fixed-point path's result.
TEST(LibmTrig, FastPathAsPrecisePath) {
  XorShift rng;
  for (long i = 0; i < 20000; ++i) {
    const double x = (i % 3 == 0 ? std::exp2(-26 + 26 * rng.unit()) : rng.unit() * 40) * (i % 2 ? 1 : -1);
    EXPECT_TRUE(sameBits(rounded_sin(x), rounded_trig_precise(0, x))) << "sin(" << std::hexfloat << x << ")";
    EXPECT_TRUE(sameBits(rounded_cos(x), rounded_trig_precise(1, x))) << "cos(" << std::hexfloat << x << ")";
    EXPECT_TRUE(sameBits(rounded_tan(x), rounded_trig_precise(2, x))) << "tan(" << std::hexfloat << x << ")";
    const double y = rng.unit() * 2 - 1, z = rng.unit() * 2 - 1;
    EXPECT_TRUE(sameBits(rounded_atan2(y, z), rounded_atan2_precise(y, z))) << "atan2(" << std::hexfloat << y << ", " << z << ")";
  }
}

}  // namespace
