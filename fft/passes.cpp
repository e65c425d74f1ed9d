#include "fft/passes.h"

namespace ameq::fft::passes {

void reorder(const double* src, double* dst, const int32_t* rev, std::size_t begin,
             std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i) {
    const std::size_t r = static_cast<std::size_t>(rev[i]);
    dst[2 * i] = src[2 * r];
    dst[2 * i + 1] = src[2 * r + 1];
  }
}

void reorderScaled(const double* src, double* dst, const int32_t* rev, double scale,
                   std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i) {
    const std::size_t r = static_cast<std::size_t>(rev[i]);
    dst[2 * i] = src[2 * r] * scale;
    dst[2 * i + 1] = src[2 * r + 1] * scale;
  }
}

void firstPass(const double* src, double* dst, std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; i += 2) {
    const double xr = src[2 * i], xi = src[2 * i + 1];
    const double yr = src[2 * i + 2], yi = src[2 * i + 3];
    dst[2 * i] = xr + yr;
    dst[2 * i + 1] = xi + yi;
    dst[2 * i + 2] = xr - yr;
    dst[2 * i + 3] = xi - yi;
  }
}

void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept {
  const double* x = src + 2 * a;
  const double* y = src + 2 * (a + h);
  double* dx = dst + 2 * a;
  double* dy = dst + 2 * (a + h);
  const double* w = tw + 2 * j * stride;
  const std::size_t ws = 2 * stride;
  for (std::size_t k = 0; k < count; ++k, w += ws) {
    const double wr = w[0], wi = w[1];
    const double yr = y[2 * k], yi = y[2 * k + 1];
    const double tr = wr * yr - wi * yi;
    const double ti = wr * yi + wi * yr;
    const double xr = x[2 * k], xi = x[2 * k + 1];
    dx[2 * k] = xr + tr;
    dx[2 * k + 1] = xi + ti;
    dy[2 * k] = xr - tr;
    dy[2 * k + 1] = xi - ti;
  }
}

}  // namespace ameq::fft::passes
