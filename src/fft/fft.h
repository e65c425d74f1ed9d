// The FFT engine as the rest of the library calls it. Every operation returns false, having written
// nothing, when a table it needs cannot be had or the size lies outside its range; callers then
// return at once without writing their own outputs.
//
// Callers that must not leave an output half-written fetch every table first with the prepare...
// operations (for every size and direction they will transform), then transform.
#pragma once

#include <cstdint>

namespace ameq::fft {

// Complex transform of nfft points (a power of two, 1 ..= 2^23; size 1 is the identity), with the
// arguments and buffer rules of the exported cFFT.
bool complexTransform(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                      bool inverse) noexcept;

// Real forward transform (the exported rFFT; nfft a power of two, 2 ..= 2^23).
bool realForward(const double* in, int32_t n, double* out, int32_t nfft, bool halfOnly) noexcept;

// Inverse real transform (the exported rIFFT; nfft a power of two, 2 ..= 2^23).
bool realInverse(const double* in, double* work, double* out, int32_t nfft) noexcept;

// Fetch (building if needed) every table realForward / realInverse of size nfft uses.
bool prepareRealForward(int32_t nfft) noexcept;
bool prepareRealInverse(int32_t nfft) noexcept;

}  // namespace ameq::fft
