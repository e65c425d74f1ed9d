/*
 * Plain scalar loops over interleaved complex doubles that carry out a radix-2 transform: a
 * permuting copy, then butterfly passes whose twiddles are read from one table at a stride set by
 * the pass length. No state is kept between calls, so the caller picks the ranges and must run the
 * passes in order of growing half-length. The AVX2 loops hand an odd last butterfly and
 * half-lengths below 2 to the functions here, so both must round alike.
 */
#include "fft/passes.h"

namespace ameq::fft::passes {
namespace {

struct Cpx {
  double re, im;
};

inline Cpx load(const double* p, std::size_t i) noexcept { return {p[2 * i], p[2 * i + 1]}; }
inline void store(double* p, std::size_t i, Cpx v) noexcept {
  p[2 * i] = v.re;
  p[2 * i + 1] = v.im;
}
inline Cpx add(Cpx x, Cpx y) noexcept { return {x.re + y.re, x.im + y.im}; }
inline Cpx sub(Cpx x, Cpx y) noexcept { return {x.re - y.re, x.im - y.im}; }
// The twiddle product of every butterfly.
inline Cpx mul(Cpx w, Cpx y) noexcept {
  // Two products per part, then one subtraction or addition; regrouping or fusing them would
  // change the rounding and break bit equality between the loop sets.
  return {w.re * y.re - w.im * y.im, w.re * y.im + w.im * y.re};
}

}  // namespace

// The permuted reads can reach any index, so dst must not overlap src: a value could be
// overwritten before it is read.
void reorder(const double* src, double* dst, const int32_t* rev, std::size_t begin,
             std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i) store(dst, i, load(src, static_cast<std::size_t>(rev[i])));
}

void reorderScaled(const double* src, double* dst, const int32_t* rev, double scale,
                   std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i) {
    const Cpx v = load(src, static_cast<std::size_t>(rev[i]));
    store(dst, i, {v.re * scale, v.im * scale});
  }
}

void firstPass(const double* src, double* dst, std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; i += 2) {
    // Both inputs are loaded before either store, so src and dst may be the same array.
    const Cpx x = load(src, i), y = load(src, i + 1);
    store(dst, i, add(x, y));
    store(dst, i + 1, sub(x, y));
  }
}

namespace {

// With unscaled reordered values 1, 2, 3, 4, w0 = 1 and w1 = -i, a is (3, -1, 7, -1) and the
// outputs are 10, -1+i, -4, -1-i.
inline void reorderGroupOfFour(const double* src, double* dst, const int32_t* rev, bool scaled,
                               double scale, Cpx w0, Cpx w1, std::size_t i) noexcept {
  Cpx v0 = load(src, static_cast<std::size_t>(rev[i]));
  Cpx v1 = load(src, static_cast<std::size_t>(rev[i + 1]));
  Cpx v2 = load(src, static_cast<std::size_t>(rev[i + 2]));
  Cpx v3 = load(src, static_cast<std::size_t>(rev[i + 3]));
  if (scaled) {
    v0 = {v0.re * scale, v0.im * scale};
    v1 = {v1.re * scale, v1.im * scale};
    v2 = {v2.re * scale, v2.im * scale};
    v3 = {v3.re * scale, v3.im * scale};
  }
  const Cpx a0 = add(v0, v1), a1 = sub(v0, v1), a2 = add(v2, v3), a3 = sub(v2, v3);
  const Cpx t0 = mul(w0, a2), t1 = mul(w1, a3);
  store(dst, i, add(a0, t0));
  store(dst, i + 1, add(a1, t1));
  store(dst, i + 2, sub(a0, t0));
  store(dst, i + 3, sub(a1, t1));
}

}  // namespace

void reorderFirstTwoPasses(const double* src, double* dst, const int32_t* rev, bool scaled,
                           double scale, const double* wA, const double* wB, std::size_t begin,
                           std::size_t end, std::size_t regions, std::size_t regionStride) noexcept {
  const Cpx w0 = {wA[0], wA[1]}, w1 = {wB[0], wB[1]};
  // begin and end bound the first region only. For begin 0, end 8, two regions and regionStride
  // 16, the groups start at 0, 16, 4, 20.
  for (std::size_t i = begin; i < end; i += 4)
    for (std::size_t q = 0; q < regions; ++q)
      reorderGroupOfFour(src, dst, rev, scaled, scale, w0, w1, i + q * regionStride);
}

void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept {
  for (std::size_t k = 0; k < count; ++k) {
    // j is the twiddle position of the value at a, which lets a block be run in pieces: j = 2,
    // stride = 4 and count = 2 read entries 8 and 12.
    const Cpx w = load(tw, (j + k) * stride);
    const Cpx x = load(src, a + k), t = mul(w, load(src, a + h + k));
    store(dst, a + k, add(x, t));
    store(dst, a + h + k, sub(x, t));
  }
}

namespace {

// One group of four values of a pair of passes, with its three twiddles.
inline void groupOfFour(double* buf, double* mid, std::size_t i0, std::size_t h, Cpx w1, Cpx w2,
                        Cpx w3) noexcept {
  const std::size_t i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
  const Cpx x0 = load(buf, i0), x2 = load(buf, i2);
  // Both first-pass butterflies sit at the same position in their blocks, so they share w1.
  const Cpx t1 = mul(w1, load(buf, i1)), t3 = mul(w1, load(buf, i3));
  const Cpx a0 = add(x0, t1), a1 = sub(x0, t1), a2 = add(x2, t3), a3 = sub(x2, t3);
  // Saved here because the stores below leave only second-pass values in buf.
  if (mid != nullptr) {
    store(mid, i0, a0);
    store(mid, i1, a1);
    store(mid, i2, a2);
    store(mid, i3, a3);
  }
  const Cpx t2 = mul(w2, a2), t4 = mul(w3, a3);
  store(buf, i0, add(a0, t2));
  store(buf, i2, sub(a0, t2));
  store(buf, i1, add(a1, t4));
  store(buf, i3, sub(a1, t4));
}

// Pairs with a small h: the 3h twiddles are gathered once, then every block reuses them.
template <std::size_t H>
void smallPairs(double* buf, std::size_t begin, std::size_t end, const double* tw,
                std::size_t stride) noexcept {
  Cpx w1[H], w2[H], w3[H];
  const std::size_t half = stride / 2;
  for (std::size_t j = 0; j < H; ++j) {
    // For H = 4 and stride = 8, w1 takes entries 0, 8, 16, 24, w2 takes 0, 4, 8, 12 and w3 takes
    // 16, 20, 24, 28.
    w1[j] = load(tw, j * stride);
    w2[j] = load(tw, j * half);
    w3[j] = load(tw, (j + H) * half);
  }
  // The range must be a whole number of 4H blocks, or the last one would run past end.
  for (std::size_t b = begin; b < end; b += 4 * H)
    for (std::size_t j = 0; j < H; ++j) groupOfFour(buf, nullptr, b + j, H, w1[j], w2[j], w3[j]);
}

}  // namespace

void twoPassesInPlace(double* buf, double* mid, std::size_t begin, std::size_t end, std::size_t h,
                      const double* tw, std::size_t stride) noexcept {
  // The gathered versions store no first-pass values, so a call with mid must take the general
  // loop below.
  if (mid == nullptr && h == 4) return smallPairs<4>(buf, begin, end, tw, stride);
  if (mid == nullptr && h == 16) return smallPairs<16>(buf, begin, end, tw, stride);
  const std::size_t half = stride / 2;
  for (std::size_t b = begin; b < end; b += 4 * h) {
    const double* w1 = tw;
    const double* w2 = tw;
    // Entry h * half, at two doubles per entry: h = 4 and stride = 8 give offset 32, which is
    // entry 16.
    const double* w3 = tw + 2 * h * half;
    for (std::size_t j = 0; j < h; ++j, w1 += 2 * stride, w2 += 2 * half, w3 += 2 * half)
      groupOfFour(buf, mid, b + j, h, {w1[0], w1[1]}, {w2[0], w2[1]}, {w3[0], w3[1]});
  }
}

}  // namespace ameq::fft::passes
