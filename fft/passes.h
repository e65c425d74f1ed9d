// The inner loops of the complex transform, shared by the pass schedule in complex_fft.cpp. Each
// works on interleaved complex arrays and defines the arithmetic of every value it writes; a faster
// variant of a loop must produce the same bits for every value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ameq::fft::passes {

// dst[i] = src[rev[i]] for complex indices i in [begin, end).
void reorder(const double* src, double* dst, const int32_t* rev, std::size_t begin,
             std::size_t end) noexcept;

// dst[i] = src[rev[i]] * scale (both parts) for complex indices i in [begin, end).
void reorderScaled(const double* src, double* dst, const int32_t* rev, double scale,
                   std::size_t begin, std::size_t end) noexcept;

// Two-point butterflies without multiplications over complex indices [begin, end) (begin and end
// even): dst[2j] = src[2j] + src[2j+1], dst[2j+1] = src[2j] - src[2j+1].
void firstPass(const double* src, double* dst, std::size_t begin, std::size_t end) noexcept;

// `count` butterflies of half-length h: for k in [0, count), with x = src[a+k], y = src[a+h+k] and
// w = tw[(j+k)*stride], t = (w.re*y.re - w.im*y.im, w.re*y.im + w.im*y.re), dst[a+k] = x + t and
// dst[a+h+k] = x - t.
void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept;

}  // namespace ameq::fft::passes
