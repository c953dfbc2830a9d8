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
#include <atomic>
#include <cstdint>

namespace Volmane::dsplibv1 {

namespace detail {

// The choice as bits; 0 while it is not made yet.
inline constexpr uint8_t kChoiceMade = 1;
inline constexpr uint8_t kChoiceAvx2 = 2;
inline constexpr uint8_t kChoiceAvx2Fma = 4;

// Constant-initialised to 0, so that it reads correctly whichever file's static initialiser asks
// first; made when the library is loaded (or on the first question, if that comes earlier),
// then never changed. Atomic so that the block loops read it without a race.
extern std::atomic<uint8_t> gChoice;

// Makes the choice once, stores it in gChoice and answers it.
uint8_t MakeChoice() noexcept;

// The choice: one relaxed load of a byte on every call after the first, so that the block
// loops can ask on every block.
inline uint8_t Choice() noexcept
{
    const uint8_t choice = gChoice.load(std::memory_order_relaxed);
    return choice != 0 ? choice : MakeChoice();
}

} // namespace detail

// Whether the AVX2 forms of the four-lane loops and double lanes run.
inline bool UseAvx2() noexcept
{
    return (detail::Choice() & detail::kChoiceAvx2) != 0;
}

// Whether the AVX2 and fused multiply-add forms of the convolution kernels run.
inline bool UseAvx2Fma() noexcept
{
    return (detail::Choice() & detail::kChoiceAvx2Fma) != 0;
}

} // namespace Volmane::dsplibv1
