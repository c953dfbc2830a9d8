#pragma once
// Fast scalar formulas of the circuit models and their shared oversampling filter. The
// coefficients are part of the instrument's sound: do not replace them with library calls.
// Single precision throughout; no library calls. The filter's coefficients come from the
// engine's constant tables.

#include <bit>
#include <cstdint>
#include <limits>

#include "engine/tables/EngineTables.h"

namespace Volmane::dsplibv1 {

// Base-2 logarithm of a positive finite x, from its exponent and a cubic in its mantissa.
inline float FastLog2(float inX) noexcept {
    const uint32_t bits = std::bit_cast<uint32_t>(inX);
    const float exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFFu) - 127);
    const float mantissa = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u); // 1 <= m < 2
    return ((0.16404256f * mantissa - 1.0988653f) * mantissa + 3.148298f) * mantissa + exponent - 2.2134752f;
}

// 2 to the power y, from the exponent field of floor(y) and a cubic in the fraction; 0 below
// -126. Arguments of 128 and above (outside what the exponent field can hold) give infinity.
inline float FastExp2(float inY) noexcept {
    if (inY < -126.0f) {
        return 0.0f;
    }
    if (!(inY < 128.0f)) {
        return inY != inY ? inY : std::numeric_limits<float>::infinity();
    }
    int32_t whole = static_cast<int32_t>(inY);
    if (static_cast<float>(whole) > inY) {
        whole -= 1;
    }
    const float fraction = inY - static_cast<float>(whole); // 0 <= f < 1
    const float power = std::bit_cast<float>(static_cast<uint32_t>(whole + 127) << 23);
    return power + power * fraction * ((0.07944154f * fraction + 0.22741129f) * fraction + 0.6931472f);
}

// Fourth-order recursive low-pass (transposed direct form II) shared by the modules that run
// their circuit at twice the sample rate: unity gain at 0 Hz, a ripple between 0 and +1.0 dB up to 0.22
// of the oversampled rate, -7.2 dB at a quarter, more than 26 dB down from 0.3125 upwards.
// A module owns two: the up-sampler gets each input (scaled by two) followed by a zero, the
// down-sampler gets both sub-sample results and its second output is the module's sample.
class OversamplingFilter {
    static constexpr const tables::OversamplingCoefficientSet& kSet = tables::OversamplingCoefficients2x;

public:
    // H(z) = (b0 + b1 z^-1 + b2 z^-2 + b3 z^-3 + b4 z^-4) / (1 + a1 z^-1 + ... + a4 z^-4).
    static constexpr float kB0 = kSet.feedForward[0];
    static constexpr float kB1 = kSet.feedForward[1];
    static constexpr float kB2 = kSet.feedForward[2];
    static constexpr float kB3 = kSet.feedForward[3];
    static constexpr float kB4 = kB0;
    static constexpr float kA1 = -kSet.negatedFeedback[0];
    static constexpr float kA2 = -kSet.negatedFeedback[1];
    static constexpr float kA3 = -kSet.negatedFeedback[2];
    static constexpr float kA4 = -kSet.negatedFeedback[3];

    float Process(float inSample) noexcept {
        const float y = kB0 * inSample + mState[0];
        mState[0] = kB1 * inSample - kA1 * y + mState[1];
        mState[1] = kB2 * inSample - kA2 * y + mState[2];
        mState[2] = kB3 * inSample - kA3 * y + mState[3];
        mState[3] = kB4 * inSample - kA4 * y;
        return y;
    }

    void Reset() noexcept { mState[0] = mState[1] = mState[2] = mState[3] = 0.0f; }

    // The states the filter holds after a long constant input, so that it answers that input
    // from its first sample on (its gain at 0 Hz is one).
    void SetSteadyState(float inInput) noexcept {
        mState[3] = (kB4 - kA4) * inInput;
        mState[2] = (kB3 - kA3) * inInput + mState[3];
        mState[1] = (kB2 - kA2) * inInput + mState[2];
        mState[0] = (kB1 - kA1) * inInput + mState[1];
    }

    float mState[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace Volmane::dsplibv1
