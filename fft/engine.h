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

// complexTransformDoubles with a given set of pass loops (the tests compare the sets).
bool complexTransformWith(const passes::Kernels& kernels, const double* in, std::size_t inDoubles,
                          double* work, double* out, int32_t nfft, bool inverse) noexcept;

// Fetches the tables of the complex transform of size nfft in one direction (none for size 1).
bool prepareComplex(int32_t nfft, bool inverse) noexcept;

}  // namespace ameq::fft
