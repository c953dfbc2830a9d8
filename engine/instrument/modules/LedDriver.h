#pragma once
// The end-of-cycle comparator and the LED of the envelope and the pulser.
//
// The comparator watches the module's output through a small filter: it fires (a 15 V pulse)
// when the output falls to the end of its cycle, and rearms once the output has risen again.
// Its pulse drives a diode stage whose node voltage (mLed) can retrigger the module; the
// brightness follows the module's output, rising at once and falling with a time constant, and
// stops at 0 instead of decaying into denormals.
//
// Each voice keeps its comparator and LED as plain values; the per-sample steps run on the four
// voices side by side (LaneCycleComparator, LaneLedDriver), loaded from and stored back into them.

#include "engine/dsplibv1/Lanes.h"
#include "engine/dsplibv1/WrightOmega.h"

#include <cmath>
#include <cstdint>

namespace Volmane::HalvernEngine {

struct CycleComparator {
    static constexpr float kPulse = 15.0f;

    // --- constants of the sample rate ---
    float mR1 = 0.0f, mR2 = 0.0f, mR3 = 0.0f, mR4 = 0.0f;
    float mFireLevel = 0.0f, mRearmLevel = 0.0f;

    // --- state ---
    float mCs = 0.0f; // filter state
    bool mFired = true;

    void SetSampleRate(float inRate) noexcept
    {
        const float e = 1.0f / (inRate * 2.6754e-4f + 1.0f);
        mR1 = (1.0f - inRate * 2.6754e-4f) * e;
        mR2 = (inRate * 1.82e-4f + 1.0f) * e;
        const float h = inRate * 0.0012831f * e;
        mR3 = -inRate * 0.0012831f * e - h * mR1;
        mR4 = (1.0f - inRate * 1.82e-4f) * e - mR2 * mR1;
        mFireLevel = 0.45572075f - h;
        mRearmLevel = 0.45572075f;
    }

    void Reset() noexcept
    {
        mCs = (mR4 * 0.084230915f + mR3) / (mR1 + 1.0f);
        mFired = true;
    }
};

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
};

// ---- Voices in lanes ---------------------------------------------------------------------------
// inVoices holds the voice of each lane (VoiceOfLane); the stores write the first inCount lanes.

// The Wright omega of one place in a block loop, remembered from the previous sample: the
// diode nodes often sit still for long stretches (an unlit LED, a held envelope), and an
// argument equal bit for bit to the previous one has the previous result. A diode held off (every
// argument at or below -30, where the omega is 0) needs no evaluation either. Only evaluations are
// skipped: every result is the one lanes::WrightOmega gives.
struct LaneOmegaMemo {
    dsplibv1::Lanes mArgument = {};
    dsplibv1::Lanes mResult = {};
    bool mValid = false;

    VOLMANE_LANE_INLINE dsplibv1::Lanes operator()(dsplibv1::Lanes inX) noexcept
    {
        using dsplibv1::LaneInts;
        namespace lanes = dsplibv1::lanes;
        const dsplibv1::LaneMask same = reinterpret_cast<LaneInts>(inX) == reinterpret_cast<LaneInts>(mArgument);
        if (!(mValid && lanes::All(same))) {
            mArgument = inX;
            mResult = lanes::Any(inX > -30.0f) ? lanes::WrightOmega(inX) : lanes::Splat(0.0f);
            mValid = true;
        }
        return mResult;
    }
};

// The comparator of four voices. Step returns the pulse (15 where it fires, else 0) and marks
// the firing lanes in outFires.
struct LaneCycleComparator {
    static constexpr float kPulse = CycleComparator::kPulse;

    dsplibv1::Lanes mR1, mR2, mR3, mR4, mFireLevel, mRearmLevel, mCs;
    dsplibv1::LaneMask mFired;

    // inComparator(lane) gives the comparator of the voice of a lane.
    template <class Get> void Load(Get&& inComparator) noexcept
    {
        CycleComparator* voices[dsplibv1::kLaneCount];
        for (uint32_t lane = 0; lane < dsplibv1::kLaneCount; ++lane) {
            voices[lane] = &inComparator(lane);
        }
        mR1 = dsplibv1::LoadLanes(voices, &CycleComparator::mR1);
        mR2 = dsplibv1::LoadLanes(voices, &CycleComparator::mR2);
        mR3 = dsplibv1::LoadLanes(voices, &CycleComparator::mR3);
        mR4 = dsplibv1::LoadLanes(voices, &CycleComparator::mR4);
        mFireLevel = dsplibv1::LoadLanes(voices, &CycleComparator::mFireLevel);
        mRearmLevel = dsplibv1::LoadLanes(voices, &CycleComparator::mRearmLevel);
        mCs = dsplibv1::LoadLanes(voices, &CycleComparator::mCs);
        mFired = dsplibv1::LoadLaneMask(voices, &CycleComparator::mFired);
    }

    template <class Get> void Store(Get&& inComparator, uint32_t inCount) const noexcept
    {
        for (uint32_t lane = 0; lane < inCount && lane < dsplibv1::kLaneCount; ++lane) {
            CycleComparator& voice = inComparator(lane);
            voice.mCs = mCs[lane];
            voice.mFired = mFired[lane] != 0;
        }
    }

    // One sample of the module's output inOutput.
    VOLMANE_LANE_INLINE dsplibv1::Lanes Step(dsplibv1::Lanes inOutput, dsplibv1::LaneMask& outFires) noexcept
    {
        using dsplibv1::LaneMask;
        using dsplibv1::Lanes;
        const Lanes z = inOutput * mR2 + mCs;
        // Armed: fires at the fire level, else the filter sees the pulse's feedback. Fired:
        // rearms at the rearm level, with the feedback from that sample on.
        const LaneMask fires = ~mFired & (z <= mFireLevel);
        const LaneMask rearms = mFired & (z >= mRearmLevel);
        const LaneMask feedback = (~mFired & ~fires) | rearms;
        const Lanes Q = feedback ? mR3 : dsplibv1::lanes::Splat(0.0f);
        mCs = inOutput * mR4 + Q - mCs * mR1;
        mFired = (mFired & ~rearms) | fires;
        outFires = fires;
        return fires ? dsplibv1::lanes::Splat(kPulse) : dsplibv1::lanes::Splat(0.0f);
    }
};

// The LED of four voices.
struct LaneLedDriver {
    dsplibv1::Lanes mQ1, mQ2, mQ3, mK1, mK2, mLed, mLs, mBrightness;
    LaneOmegaMemo mOmega; // the unlit LED's node does not move

    template <class Get> void Load(Get&& inDriver) noexcept
    {
        LedDriver* voices[dsplibv1::kLaneCount];
        for (uint32_t lane = 0; lane < dsplibv1::kLaneCount; ++lane) {
            voices[lane] = &inDriver(lane);
        }
        mQ1 = dsplibv1::LoadLanes(voices, &LedDriver::mQ1);
        mQ2 = dsplibv1::LoadLanes(voices, &LedDriver::mQ2);
        mQ3 = dsplibv1::LoadLanes(voices, &LedDriver::mQ3);
        mK1 = dsplibv1::LoadLanes(voices, &LedDriver::mK1);
        mK2 = dsplibv1::LoadLanes(voices, &LedDriver::mK2);
        mLed = dsplibv1::LoadLanes(voices, &LedDriver::mLed);
        mLs = dsplibv1::LoadLanes(voices, &LedDriver::mLs);
        mBrightness = dsplibv1::LoadLanes(voices, &LedDriver::mBrightness);
    }

    template <class Get> void Store(Get&& inDriver, uint32_t inCount) const noexcept
    {
        for (uint32_t lane = 0; lane < inCount && lane < dsplibv1::kLaneCount; ++lane) {
            LedDriver& voice = inDriver(lane);
            voice.mLed = mLed[lane];
            voice.mLs = mLs[lane];
            voice.mBrightness = mBrightness[lane];
        }
    }

    // One sample: inPulse is the comparator's pulse (15 or 0), inOutput the module's output.
    VOLMANE_LANE_INLINE void Step(dsplibv1::Lanes inPulse, dsplibv1::Lanes inOutput) noexcept
    {
        namespace lanes = dsplibv1::lanes;
        using dsplibv1::Lanes;
        constexpr float kDiodeScale = 13.592368f;
        constexpr float kDiodeGain = 0.0735707f;
        constexpr float kFloor = 1.0e-12f;

        const Lanes V = mOmega((inPulse - mLs) * kDiodeScale + mQ2) * kDiodeGain + mQ3;
        mLed = mLs + V;
        mLs = V - mLed * mQ1;

        Lanes X = lanes::Max(inOutput * 0.00215311f - 0.005296651f, lanes::Splat(0.0f)) * 37.037037f;
        X = (X < mBrightness) ? mBrightness * mK2 + X * mK1 : X;
        mBrightness = lanes::Min(lanes::Max(X, lanes::Splat(0.0f)), lanes::Splat(1.0f));
        mBrightness = (mBrightness < kFloor) ? lanes::Splat(0.0f) : mBrightness;
    }
};

// ---- Channels of a block -------------------------------------------------------------------------
} // namespace Volmane::HalvernEngine
