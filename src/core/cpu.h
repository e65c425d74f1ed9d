// What the processor runs, asked once on first use (a function-local static, so nothing runs at
// load). The vector paths of the FFT and of smoothing are chosen from these answers.
#pragma once

namespace ameq {

// AVX2 instructions, and an operating system that saves the 256-bit registers. False on every
// processor that is not x86-64.
bool cpuHasAvx2() noexcept;

// AVX2 and AVX-512 F and DQ, with an operating system that saves the 512-bit and mask registers.
bool cpuHasAvx512() noexcept;

}  // namespace ameq
