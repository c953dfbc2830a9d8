#pragma once
// Fast scalar formulas of the circuit models and their shared oversampling filter. The
// coefficients are part of the instrument's sound: do not replace them with library calls.
// Single precision throughout; no tables, no library calls.

#include <bit>
#include <cstdint>
#include <limits>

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
public:
    static constexpr float kB0 = 0.043332368f;
    static constexpr float kB1 = 0.17332947f;
    static constexpr float kB2 = 0.25999421f;
    static constexpr float kA1 = -1.151526f;
    static constexpr float kA2 = 1.3424125f;
    static constexpr float kA3 = -0.762187f;
    static constexpr float kA4 = 0.26461843f;

    float Process(float inSample) noexcept {
        const float y = kB0 * inSample + mState[0];
        mState[0] = kB1 * inSample - kA1 * y + mState[1];
        mState[1] = kB2 * inSample - kA2 * y + mState[2];
        mState[2] = kB1 * inSample - kA3 * y + mState[3];
        mState[3] = kB0 * inSample - kA4 * y;
        return y;
    }

    void Reset() noexcept { mState[0] = mState[1] = mState[2] = mState[3] = 0.0f; }

    float mState[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace Volmane::dsplibv1
