#pragma once
// Model of a classic guitar overdrive pedal: input high-pass, coupling high-pass, clipping
// amplifier with a drive potentiometer and antiparallel diodes (solved in closed form through a
// Wright-omega estimate, so no iteration and no oversampling), tone stage and level. Mono: an
// insert slot runs one instance per channel.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>

namespace Volmane::dsplibv1 {

class TubeScreamer808 : public KernelParameters<3> {
public:
    static constexpr const char* kModuleName = "TS808";
    static constexpr std::array<const char*, 3> kParameterNames = {"drive", "tone", "level"};
    enum { eDrive = 0, eTone = 1, eLevel = 2 };

    TubeScreamer808() noexcept = default;

    // Only marks the kernel prepared: the copies survive a prepare.
    void Initialise() noexcept { mPrepared = true; }
    // Rate-dependent coefficients, positions and states back to zero, forced update.
    void SetupRate(float inRate) noexcept;
    // Positions and states to zero; the coefficients follow at the next update.
    void Reset() noexcept;
    void UpdateCoefficients(bool inForce) noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    static float WrightOmega(float inX) noexcept;

    float GetDrivePosition() const noexcept { return mDrivePosition; }
    float GetOutputGain() const noexcept { return mOutputGain; }
    float GetMaxStep() const noexcept { return mMaxStep; }

private:
    static void Slew(float& ioPosition, float inTarget, float inStep) noexcept;

    float mUpdateInterval = 32.0f;
    int32_t mUpdateMask = 31;
    float mRate = 0.0f;
    float mMaxStep = 0.0f;
    // input high-pass
    float mInB = 0.0f, mInA = 0.0f, mInState = 0.0f;
    // drive
    float mDriveLast = -1.0f, mDrivePosition = 0.0f, mDriveTarget = 0.0f;
    float mZ51 = 0.0f, mCouplingCoef = 0.0f, mNetCoef = 0.0f, mCapCoef = 0.0f;
    float mRd = 0.0f, mRdRatio = 0.0f, mIs = 0.0f, mLog = 0.0f, mOut = 0.0f;
    float mCouplingState = 0.0f, mNetworkState = 0.0f, mFeedbackState = 0.0f;
    // tone
    float mToneLast = -1.0f, mTonePosition = 0.0f, mToneTarget = 0.0f;
    float mB0 = 0.0f, mB1 = 0.0f, mB2 = 0.0f, mA1 = 0.0f, mA2 = 0.0f;
    float mTa0 = 0.0f, mTa1 = 0.0f, mTa2 = 0.0f, mTb0 = 0.0f, mTb1 = 0.0f, mTb2 = 0.0f, mTc0 = 0.0f;
    float mTd0 = 0.0f, mTd1 = 0.0f, mTe0 = 0.0f, mTe1 = 0.0f, mTe2 = 0.0f;
    float mToneState1 = 0.0f, mToneState2 = 0.0f;
    // level
    float mLevelLast = -1.0f, mLevelPosition = 0.0f, mLevelTarget = 0.0f;
    float mOutputGain = 0.0f;
};

using OverdriveModule = Modulev2Wrapper<ModulesT<TubeScreamer808>, 1, 1>;

} // namespace Volmane::dsplibv1
