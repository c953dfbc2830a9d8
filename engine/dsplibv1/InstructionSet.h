#pragma once
// The instruction set of the engine's kernels that exist twice: compiled for the base x86-64
// instruction set and for processors with AVX2 (the four-lane block loops, the complex
// oscillator's double lanes) or AVX2 with fused multiply-add (the convolution's filters and
// spectrum products). The choice is made once, when the library is loaded, from what the
// processor offers.
//
// The environment variable VOLMANE_INSTRUCTION_SET set to "base" at load time makes the base
// paths run on any processor, so that they can be tested on a machine with AVX2. The four-lane
// loops and the double lanes give the same results bit for bit on both paths (neither uses
// fused multiply-add); the convolution's paths differ by rounding only.

namespace Volmane::dsplibv1 {

// Whether the AVX2 forms of the four-lane loops and double lanes run.
bool UseAvx2() noexcept;
// Whether the AVX2 and fused multiply-add forms of the convolution kernels run.
bool UseAvx2Fma() noexcept;

} // namespace Volmane::dsplibv1
