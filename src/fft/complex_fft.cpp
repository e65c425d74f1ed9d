// The radix-2 decimation-in-time complex transform, out of place between two caller buffers, and
// the transform of two real sequences at once.
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/export.h"
#include "core/flag.h"
#include "fft/engine.h"
#include "fft/fft.h"
#include "fft/kernels.h"
#include "fft/tables.h"

namespace ameq::fft {
namespace {

// Values per cache block: the passes that stay within a block run block by block, so that each
// block is reordered and carried through them while it sits in the cache. Up to that many blocks
// n/regions apart are reordered side by side: the inputs of outputs i + q*n/regions are neighbours
// in the source, so each visit to a page of it reads a run of `regions` values rather than one.
// Up to 2^18 values, eight regions: the reordering copy reads whole cache lines with four
// already, and the eight blocks it fills (512 KiB) are still in the cache when their passes run.
// From 2^19 values on, smaller blocks in more regions: the copy, which visits a new page of the
// source for nearly every run, then reads longer runs, at the cost of one more sweep.
// Block sizes are even powers of two (see blockedPasses).
struct Blocking {
  int blockLog;
  int regionsLog;
};
constexpr Blocking kBlocking = {12, 3};
constexpr Blocking kLargeBlocking = {10, 6};
constexpr int32_t kLargeFromLog = 19;
static_assert(kBlocking.blockLog % 2 == 0 && kLargeBlocking.blockLog % 2 == 0,
              "a lone last pass must fall on an odd log2 n");

Blocking blockingFor(int32_t log2n) noexcept {
  Blocking b = log2n >= kLargeFromLog ? kLargeBlocking : kBlocking;
  if (log2n < b.blockLog) b.blockLog = log2n;
  return b;
}

// Most passes run in one sweep within a cache block, and beyond it over the whole buffer: each
// group of passes holds 2^passes values in registers.
constexpr int kMostPassesInBlock = 3;
constexpr int kMostPassesBeyond = 3;
// The last group writes two buffers (the result and the stage before it), so it holds fewer rows.
constexpr int kMostPassesLast = 2;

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

// `count` consecutive passes in groups of at most `most`, as even as possible (larger first), the
// last of them at most `lastMost`; returns the number of groups. No group has a single pass unless
// count is 1 or the last group is limited to 1.
int splitPasses(int count, int most, int lastMost, int* sizes) noexcept {
  if (count <= 0) return 0;
  const int last = count < lastMost ? count : lastMost;
  const int rest = count - last;
  const int groups = (rest + most - 1) / most;
  for (int g = 0; g < groups; ++g) sizes[g] = rest / groups + (g < rest % groups ? 1 : 0);
  sizes[groups] = last;
  return groups + 1;
}

// The reordering copy and the log2 n passes, each pass alternating between r and s as in the plain
// order, so that the last pass lands in s when log2 n is odd and in r when it is even. The passes
// are grouped without changing any value:
//  - the copy and the passes of half-lengths 1 and 2 run as one step into r;
//  - then groups of passes run in place on r: passes in a row write r again, and the
//    values in between, which the plain order keeps in s or r, are overwritten there by later
//    passes anyway;
//  - the last group also stores the values of the pass before the last in the other buffer (log2 n
//    even: s) or in place (log2 n odd: r, its last pass writing s), so that both buffers end as in
//    the plain order: the result in one, the stage before it in the other. A lone last pass (log2 n
//    odd only) goes from r into s and leaves r as it is.
// The groups within a cache block run block by block; the groups beyond it sweep the
// whole buffer, each sweep reading and writing every value once. `k` is the set of loops to run.
void blockedPasses(const passes::Kernels& k, const double* source, double* r, double* s,
                   const double* tw, const int32_t* rev, bool scaled, double scale, std::size_t n,
                   int32_t log2n, bool keepStage) noexcept {
  const bool odd = log2n % 2 == 1;
  const Blocking blocking = blockingFor(log2n);
  const int blockLog = blocking.blockLog;
  const std::size_t block = std::size_t{1} << blockLog;
  int inBlock[16], beyond[32];
  const int groupsBeyond = splitPasses(log2n - blockLog, kMostPassesBeyond, kMostPassesLast, beyond);
  const int groupsIn = splitPasses(blockLog - 2, kMostPassesInBlock,
                                   groupsBeyond > 0 ? kMostPassesInBlock : kMostPassesLast, inBlock);
  // The last group, with the pass before the last kept as the plain order leaves it.
  const auto lastGroup = [&](std::size_t h, int count) {
    const std::size_t stride = n / (2 * h);
    if (odd)
      k.passGroup(r, s, keepStage && count > 1 ? r : nullptr, 0, n, h, count, tw, stride);
    else
      k.passGroup(r, r, keepStage ? s : nullptr, 0, n, h, count, tw, stride);
  };
  std::size_t regions = 1;
  while (regions < (std::size_t{1} << blocking.regionsLog) && n >= 2 * regions * block) regions *= 2;
  const std::size_t span = n / regions;
  const double* wA = tw;
  const double* wB = tw + 2 * (n / 4);
  const int blockGroups = groupsBeyond > 0 ? groupsIn : groupsIn - 1;
  for (std::size_t base = 0; base < span; base += block) {
    if (span == block && n >= 16)  // all in one step: as four regions, which the copy prefers
      k.reorderFirstTwoPasses(source, r, rev, scaled, scale, wA, wB, 0, n / 4, 4, n / 4);
    else
      k.reorderFirstTwoPasses(source, r, rev, scaled, scale, wA, wB, base, base + block, regions,
                              span);
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t first = base + q * span;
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

int complexTransformSweeps(int32_t nfft, bool keepStage) noexcept {
  if (!isTransformSize(nfft, 0) || nfft < 8) return 0;
  const int32_t log2n = slotOf(nfft);
  const int blockLog = blockingFor(log2n).blockLog;
  int beyond[32];
  const int groupsBeyond = splitPasses(log2n - blockLog, kMostPassesBeyond, kMostPassesLast, beyond);
  // The reordering copy with the block passes reads the source and writes r; every group beyond
  // the block reads r and writes r (or s); the last writes the stage before it as well.
  int sweeps = 2 + 2 * groupsBeyond;
  const int lastCount = groupsBeyond > 0 ? beyond[groupsBeyond - 1] : 2;
  if (keepStage && (log2n % 2 == 0 || lastCount > 1)) sweeps += 1;
  return sweeps;
}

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
