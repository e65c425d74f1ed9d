// The radix-2 decimation-in-time complex transform, out of place between two caller buffers, and
// the transform of two real sequences at once.
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/export.h"
#include "core/flag.h"
#include "fft/engine.h"
#include "fft/fft.h"
#include "fft/passes.h"
#include "fft/tables.h"

namespace ameq::fft {
namespace {

// Values per cache block: the passes that stay within a block run block by block, so that each
// block is reordered and carried through them while it sits in the cache.
constexpr std::size_t kBlock = std::size_t{1} << 12;

// The plain order for the smallest sizes: reordering copy into r, the two-point pass from r into
// s, then one pass per half-length h = 2, 4, ..., n/2, alternating between the buffers.
void plainPasses(const double* source, double* r, double* s, const double* tw, const int32_t* rev,
                 bool scaled, double scale, std::size_t n) noexcept {
  if (scaled)
    passes::reorderScaled(source, r, rev, scale, 0, n);
  else
    passes::reorder(source, r, rev, 0, n);
  passes::firstPass(r, s, 0, n);
  double* src = s;
  double* dst = r;
  for (std::size_t h = 2; h < n; h *= 2) {
    for (std::size_t b = 0; b < n; b += 2 * h) passes::butterflies(src, dst, b, h, tw, 0, n / (2 * h), h);
    std::swap(src, dst);
  }
}

// The reordering copy and the log2 n passes, each pass alternating between r and s as in the plain
// order, so that the last pass lands in s when log2 n is odd and in r when it is even. The passes
// are grouped without changing any value:
//  - the copy and the passes of half-lengths 1 and 2 run as one step into r;
//  - then pairs of passes (h, 2h) run in place on r: two passes in a row write r again, and the
//    value in between, which the plain order keeps in s, is overwritten there by a later pass;
//  - the last two passes are a pair that also stores the first one's values in s (log2 n even), or
//    the single pass of half-length n/2 from r into s (log2 n odd), so that both buffers end as
//    in the plain order: the result in one, the stage before it in the other.
// The steps within a block of kBlock values run block by block. `k` is the set of loops to run.
void blockedPasses(const passes::Kernels& k, const double* source, double* r, double* s,
                   const double* tw, const int32_t* rev, bool scaled, double scale, std::size_t n,
                   int32_t log2n) noexcept {
  const bool odd = log2n % 2 == 1;
  const std::size_t pairLimit = odd ? n / 2 : n / 4;  // largest 4h of the in-place pairs
  // Four blocks a quarter of the size apart are reordered side by side: the inputs of output
  // i + q*n/4 (q = 0 .. 3) are neighbours in the source, so each cache line of it is read once.
  const bool quarters = n >= 4 * kBlock;
  const std::size_t block = n < kBlock ? n : kBlock;
  const std::size_t regions = quarters ? 4 : 1;
  const std::size_t span = quarters ? n / 4 : n;
  const double* wA = tw;
  const double* wB = tw + 2 * (n / 4);
  for (std::size_t base = 0; base < span; base += block) {
    k.reorderFirstTwoPasses(source, r, rev, scaled, scale, wA, wB, base, base + block, regions,
                            n / 4);
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t first = base + q * (n / 4);
      for (std::size_t h = 4; 4 * h <= pairLimit && 4 * h <= block; h *= 4)
        k.twoPassesInPlace(r, nullptr, first, first + block, h, tw, n / (2 * h));
    }
  }
  for (std::size_t h = 4; 4 * h <= pairLimit; h *= 4) {
    if (4 * h <= block) continue;  // done block by block above
    k.twoPassesInPlace(r, nullptr, 0, n, h, tw, n / (2 * h));
  }
  if (odd)
    k.butterflies(r, s, 0, n / 2, tw, 0, 1, n / 2);
  else
    k.twoPassesInPlace(r, s, 0, n, n / 4, tw, 2);
}

}  // namespace

bool prepareComplex(int32_t nfft, bool inverse) noexcept {
  if (!isTransformSize(nfft, 0)) return false;
  if (nfft == 1) return true;
  const int32_t log2n = slotOf(nfft);
  return FFTTwiddleTable(nfft, log2n, inverse) != nullptr && FFTBitRevTable(nfft, log2n) != nullptr;
}

bool complexTransformWith(const passes::Kernels& kernels, const double* in, std::size_t inDoubles,
                          double* work, double* out, int32_t nfft, bool inverse) noexcept {
  if (!isTransformSize(nfft, 0)) return false;
  const std::size_t n = static_cast<std::size_t>(nfft);
  if (inDoubles > 2 * n) inDoubles = 2 * n;
  if (n == 1) {  // the one-point transform is the identity (its scaling is by 1)
    out[0] = inDoubles > 0 ? in[0] : 0.0;
    out[1] = inDoubles > 1 ? in[1] : 0.0;
    return true;
  }
  const int32_t log2n = slotOf(nfft);
  const double* tw = FFTTwiddleTable(nfft, log2n, inverse);
  if (tw == nullptr) return false;
  const int32_t* rev = FFTBitRevTable(nfft, log2n);
  if (rev == nullptr) return false;

  // The buffers alternate pass by pass; start so that the last pass writes out.
  double* r = (log2n % 2 == 1) ? work : out;
  double* s = (log2n % 2 == 1) ? out : work;

  const double* source = in;
  if (inDoubles < 2 * n) {  // zero fill into s, which the first pass overwrites afterwards
    if (inDoubles > 0) std::memcpy(s, in, inDoubles * sizeof(double));
    for (std::size_t i = inDoubles; i < 2 * n; ++i) s[i] = 0.0;
    source = s;
  }
  // The inverse scaling, 1/nfft, is applied in the reordering copy and nowhere else.
  const double scale = inverse ? 1.0 / nfft : 1.0;
  if (log2n < 3)
    plainPasses(source, r, s, tw, rev, inverse, scale, n);
  else
    blockedPasses(kernels, source, r, s, tw, rev, inverse, scale, n, log2n);
  return true;
}

bool complexTransformDoubles(const double* in, std::size_t inDoubles, double* work, double* out,
                             int32_t nfft, bool inverse) noexcept {
  return complexTransformWith(passes::kernels(), in, inDoubles, work, out, nfft, inverse);
}

bool complexTransform(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                      bool inverse) noexcept {
  const std::size_t values = n > 0 ? static_cast<std::size_t>(n) : 0;
  return complexTransformDoubles(in, 2 * values, work, out, nfft, inverse);
}

namespace {

// Two real sequences packed as the real (A) and imaginary (B) parts of one complex sequence:
// one forward transform into outA (outB as its scratch), then the two spectra separated.
bool complexPairTransform(const double* in, int32_t n, double* outA, double* outB, int32_t nfft,
                          bool halfOnly) noexcept {
  if (nfft < 2 || !complexTransform(in, n, outB, outA, nfft, false)) return false;
  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t m = size / 2;
  double* za = outA;  // holds Z until overwritten bin by bin
  const double z0r = za[0], z0i = za[1];
  outB[0] = z0i;
  outB[1] = 0.0;
  outA[0] = z0r;
  outA[1] = 0.0;
  const double zmr = za[2 * m], zmi = za[2 * m + 1];
  outB[2 * m] = zmi;
  outB[2 * m + 1] = 0.0;
  outA[2 * m] = zmr;
  outA[2 * m + 1] = 0.0;
  for (std::size_t k = 1; k < m; ++k) {
    const double a = za[2 * k], b = za[2 * k + 1];
    const double c = za[2 * (size - k)], d = za[2 * (size - k) + 1];
    outA[2 * k] = 0.5 * (a + c);
    outA[2 * k + 1] = 0.5 * (b - d);
    outB[2 * k] = 0.5 * (b + d);
    outB[2 * k + 1] = 0.5 * (c - a);
  }
  if (!halfOnly) {
    for (std::size_t k = 1; k < m; ++k) {
      outA[2 * (size - k)] = outA[2 * k];
      outA[2 * (size - k) + 1] = -outA[2 * k + 1];
      outB[2 * (size - k)] = outB[2 * k];
      outB[2 * (size - k) + 1] = -outB[2 * k + 1];
    }
  }
  return true;
}

}  // namespace
}  // namespace ameq::fft

AMEQ_EXPORT void cFFT(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                      ameq_flag inverse) noexcept {
  ameq::fft::complexTransform(in, n, work, out, nfft, ameq::isSet(inverse));
}

AMEQ_EXPORT void cdFFT(const double* in, int32_t n, double* outA, double* outB, int32_t nfft,
                       ameq_flag halfOnly) noexcept {
  ameq::fft::complexPairTransform(in, n, outA, outB, nfft, ameq::isSet(halfOnly));
}
