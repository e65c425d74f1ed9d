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
// block is reordered and carried through them while it sits in the cache. An even power of two
// (see blockedPasses).
constexpr int kBlockLog = 12;
constexpr std::size_t kBlock = std::size_t{1} << kBlockLog;
static_assert(kBlockLog % 2 == 0, "a lone last pass must fall on an odd log2 n");

// Most passes run in one sweep within a cache block, and beyond it over the whole buffer: each
// group of passes holds 2^passes values in registers.
constexpr int kMostPassesInBlock = 4;
constexpr int kMostPassesBeyond = 4;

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
    passes::plainLoops.passGroup(src, dst, nullptr, 0, n, h, 1, tw, n / (2 * h));
    std::swap(src, dst);
  }
}

// `count` consecutive passes in groups of at most `most`, as even as possible (larger first);
// returns the number of groups. No group has a single pass unless count is 1.
int splitPasses(int count, int most, int* sizes) noexcept {
  if (count <= 0) return 0;
  const int groups = (count + most - 1) / most;
  for (int g = 0; g < groups; ++g) sizes[g] = count / groups + (g < count % groups ? 1 : 0);
  return groups;
}

// The reordering copy and the log2 n passes, each pass alternating between r and s as in the plain
// order, so that the last pass lands in s when log2 n is odd and in r when it is even. The passes
// are grouped without changing any value:
//  - the copy and the passes of half-lengths 1 and 2 run as one step into r;
//  - then groups of up to four passes run in place on r: passes in a row write r again, and the
//    values in between, which the plain order keeps in s or r, are overwritten there by later
//    passes anyway;
//  - the last group also stores the values of the pass before the last in the other buffer (log2 n
//    even: s) or in place (log2 n odd: r, its last pass writing s), so that both buffers end as in
//    the plain order: the result in one, the stage before it in the other. A lone last pass (log2 n
//    odd only) goes from r into s and leaves r as it is.
// The groups within a block of kBlock values run block by block; the groups beyond it sweep the
// whole buffer, each sweep reading and writing every value once. `k` is the set of loops to run.
void blockedPasses(const passes::Kernels& k, const double* source, double* r, double* s,
                   const double* tw, const int32_t* rev, bool scaled, double scale, std::size_t n,
                   int32_t log2n, bool keepStage) noexcept {
  const bool odd = log2n % 2 == 1;
  const int blockLog = log2n < kBlockLog ? log2n : kBlockLog;
  const std::size_t block = std::size_t{1} << blockLog;
  int inBlock[kBlockLog], beyond[32];
  const int groupsIn = splitPasses(blockLog - 2, kMostPassesInBlock, inBlock);
  const int groupsBeyond = splitPasses(log2n - blockLog, kMostPassesBeyond, beyond);
  // The last group, with the pass before the last kept as the plain order leaves it.
  const auto lastGroup = [&](std::size_t h, int count) {
    const std::size_t stride = n / (2 * h);
    if (odd)
      k.passGroup(r, s, keepStage && count > 1 ? r : nullptr, 0, n, h, count, tw, stride);
    else
      k.passGroup(r, r, keepStage ? s : nullptr, 0, n, h, count, tw, stride);
  };
  // Four blocks a quarter of the size apart are reordered side by side: the inputs of output
  // i + q*n/4 (q = 0 .. 3) are neighbours in the source, so each cache line of it is read once.
  const bool quarters = n >= 4 * kBlock;
  const std::size_t regions = quarters ? 4 : 1;
  const std::size_t span = quarters ? n / 4 : n;
  const double* wA = tw;
  const double* wB = tw + 2 * (n / 4);
  const int blockGroups = groupsBeyond > 0 ? groupsIn : groupsIn - 1;
  for (std::size_t base = 0; base < span; base += block) {
    k.reorderFirstTwoPasses(source, r, rev, scaled, scale, wA, wB, base, base + block, regions,
                            n / 4);
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t first = base + q * (n / 4);
      std::size_t h = 4;
      for (int g = 0; g < blockGroups; h <<= inBlock[g], ++g)
        k.passGroup(r, r, nullptr, first, first + block, h, inBlock[g], tw, n / (2 * h));
    }
  }
  if (groupsBeyond == 0) {
    lastGroup(block >> inBlock[groupsIn - 1], inBlock[groupsIn - 1]);
    return;
  }
  std::size_t h = block;
  for (int g = 0; g + 1 < groupsBeyond; h <<= beyond[g], ++g)
    k.passGroup(r, r, nullptr, 0, n, h, beyond[g], tw, n / (2 * h));
  lastGroup(h, beyond[groupsBeyond - 1]);
}

}  // namespace

bool prepareComplex(int32_t nfft, bool inverse) noexcept {
  if (!isTransformSize(nfft, 0)) return false;
  if (nfft == 1) return true;
  const int32_t log2n = slotOf(nfft);
  return FFTTwiddleTable(nfft, log2n, inverse) != nullptr && FFTBitRevTable(nfft, log2n) != nullptr;
}

bool complexTransformWith(const passes::Kernels& kernels, const double* in, std::size_t inDoubles,
                          double* work, double* out, int32_t nfft, bool inverse,
                          bool keepStage) noexcept {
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
    blockedPasses(kernels, source, r, s, tw, rev, inverse, scale, n, log2n, keepStage);
  return true;
}

bool complexTransformDoubles(const double* in, std::size_t inDoubles, double* work, double* out,
                             int32_t nfft, bool inverse) noexcept {
  return complexTransformWith(passes::kernels(), in, inDoubles, work, out, nfft, inverse, true);
}

bool complexTransform(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                      bool inverse) noexcept {
  const std::size_t values = n > 0 ? static_cast<std::size_t>(n) : 0;
  return complexTransformDoubles(in, 2 * values, work, out, nfft, inverse);
}

// Two real sequences packed as the real (A) and imaginary (B) parts of one complex sequence:
// one forward transform into outA (outB as its scratch), then the two spectra separated.
bool complexPairTransformWith(const passes::Kernels& kernels, const double* in, int32_t n,
                              double* outA, double* outB, int32_t nfft, bool halfOnly) noexcept {
  const std::size_t values = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (nfft < 2 ||
      !complexTransformWith(kernels, in, 2 * values, outB, outA, nfft, false, true))
    return false;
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
  kernels.pairSeparate(outA, outB, size, halfOnly);
  return true;
}

}  // namespace ameq::fft

AMEQ_EXPORT void cFFT(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                      ameq_flag inverse) noexcept {
  ameq::fft::complexTransform(in, n, work, out, nfft, ameq::isSet(inverse));
}

AMEQ_EXPORT void cdFFT(const double* in, int32_t n, double* outA, double* outB, int32_t nfft,
                       ameq_flag halfOnly) noexcept {
  ameq::fft::complexPairTransformWith(ameq::fft::passes::kernels(), in, n, outA, outB, nfft,
                                     ameq::isSet(halfOnly));
}
