#pragma once
// The LED of the envelope and the pulser, driven by their end-of-cycle comparator.
//
// The comparator's pulse drives a diode stage whose node voltage (mLed) can retrigger the
// module; the brightness follows the module's output, rising at once and falling with a time
// constant, and stops at 0 instead of decaying into denormals.

#include "engine/dsplibv1/WrightOmega.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

struct LedDriver {
    static constexpr float kRest = 0.14590617f; // node voltage of the unlit LED

    // --- constants of the sample rate ---
    float mQ1 = 0.0f, mQ2 = 0.0f, mQ3 = 0.0f; // diode stage
    float mK1 = 0.0f, mK2 = 0.0f;             // brightness fall

    // --- state ---
    float mLed = 0.0f; // LED node voltage
    float mLs = 0.0f;  // LED filter state
    float mBrightness = 0.0f;

    void SetSampleRate(float inRate) noexcept
    {
        const float l = 1.0f / (inRate * 2.2022e-4f + 1.0f);
        mQ1 = (1.0f - inRate * 2.2022e-4f) * l;
        mQ2 = std::log(l * 0.041116916f) - l * 1.9775516f;
        mQ3 = l * 0.14548986f;
        mK1 = 43.982296f / inRate;
        mK2 = std::exp(-43.982296f / inRate);
    }

    void Reset() noexcept
    {
        mLed = kRest;
        mLs = 0.0f;
        mBrightness = 0.0f;
    }

    // One sample: inPulse is the comparator's pulse (15 or 0), inOutput the module's output.
    void Step(float inPulse, float inOutput) noexcept
    {
        constexpr float kDiodeScale = 13.592368f;
        constexpr float kDiodeGain = 0.0735707f;
        constexpr float kFloor = 1.0e-12f;

        const float V = dsplibv1::WrightOmega((inPulse - mLs) * kDiodeScale + mQ2) * kDiodeGain + mQ3;
        mLed = mLs + V;
        mLs = V - mLed * mQ1;

        float X = std::max(inOutput * 0.00215311f - 0.005296651f, 0.0f) * 37.037037f;
        if (X < mBrightness) {
            X = mBrightness * mK2 + X * mK1;
        }
        mBrightness = std::min(std::max(X, 0.0f), 1.0f);
        if (mBrightness < kFloor) {
            mBrightness = 0.0f;
        }
    }
};

} // namespace Volmane::HalvernEngine
