// What the pieces of the FFT engine share beyond the interface in fft/fft.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ameq::fft {

// The complex transform of complexTransform, with the input given as a count of doubles rather than
// of complex values: an odd count ends on a value whose imaginary part is taken as 0. Counts above
// 2*nfft are cut to 2*nfft.
bool complexTransformDoubles(const double* in, std::size_t inDoubles, double* work, double* out,
                             int32_t nfft, bool inverse) noexcept;

namespace passes {
struct Kernels;
}

// The transforms with a given set of loops (the exports use passes::kernels(); the tests and the
// benchmark run every set). With keepStage false the complex transform's scratch buffer is left
// with other values than the stage before the last (the forward real transform overwrites it).
bool complexTransformWith(const passes::Kernels& kernels, const double* in, std::size_t inDoubles,
                          double* work, double* out, int32_t nfft, bool inverse,
                          bool keepStage) noexcept;
bool complexPairTransformWith(const passes::Kernels& kernels, const double* in, int32_t n,
                              double* outA, double* outB, int32_t nfft, bool halfOnly) noexcept;
bool realForwardWith(const passes::Kernels& kernels, const double* in, int32_t n, double* out,
                     int32_t nfft, bool halfOnly) noexcept;
bool realInverseWith(const passes::Kernels& kernels, const double* in, double* work, double* out,
                     int32_t nfft) noexcept;
bool powerSpectrumWith(const passes::Kernels& kernels, const double* in, double* spec, double* psd,
                       double* psdDb, int32_t nfft) noexcept;

// The memory traffic of complexTransformWith at size nfft (8 and up) as a count of whole-buffer
// transfers of 16*nfft bytes, reads plus writes: the reordering copy with the passes within the
// cache block, each sweep of passes beyond it, and the stage before the last where it is kept.
// Passes within a cache block are not counted. For the benchmark.
int complexTransformSweeps(int32_t nfft, bool keepStage) noexcept;

// Fetches the tables of the complex transform of size nfft in one direction (none for size 1).
bool prepareComplex(int32_t nfft, bool inverse) noexcept;

}  // namespace ameq::fft
