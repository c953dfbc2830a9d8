#pragma once
// Record types of the engine's constant tables (values in the generated tables).

#include <array>
#include <cstdint>
#include <span>

namespace Volmane::tables {

// One low-pass of the reduced-rate convolution: a cascade of sectionCount second-order sections
//   H(z) = gain * prod_k (1 + numerator[k] z^-1 + z^-2) / (1 + denominator[2k] z^-1 + denominator[2k+1] z^-2),
// section 0 first. The outer numerator coefficients are 1 and not stored. A filter that uses a
// record copies it; the records themselves are never written.
struct ResamplingFilterSpec {
    float gain = 1.0f;
    std::span<const float> numerator;   // b1 of each section
    std::span<const float> denominator; // a1 then a2 of each section
    uint32_t sectionCount = 0;
};

// Fourth-order low-pass in transposed direct form II, four lanes at a time: feedForward holds
// b0..b3 (b4 equals b0), negatedFeedback holds -a1..-a4.
struct OversamplingCoefficientSet {
    std::array<float, 4> feedForward;
    std::array<float, 4> negatedFeedback;
};

} // namespace Volmane::tables
