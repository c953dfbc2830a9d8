#pragma once
// One-pole glide of a kernel's dry/wet weight that lands exactly on its target: the snap
// threshold is chosen from the first step when the target is set, so a glide ends after a
// bounded number of samples instead of creeping forever (and never leaves denormal residue).
// A member of its kernel; audio thread only.

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

class Smoother {
public:
    explicit Smoother(float inTime) noexcept : mTime(inTime) {}
    virtual ~Smoother() = default;

    // coefficient = 1 - exp(-5 / (rate x time)): after `time` seconds e^-5 of the distance remains.
    void SetSampleRate(float inRate) noexcept {
        mCoefficient = 1.0f - std::exp(-5.0f / (inRate * mTime));
    }

    // No glide: target = current = value.
    void Reset(float inValue) noexcept { mTarget = mCurrent = inValue; }

    virtual void SetTarget(float inTarget) noexcept {
        if (inTarget == mTarget) {
            return;
        }
        mTarget = inTarget;
        const float a = mCurrent;
        const float firstStep =
            std::fabs(a - inTarget) >= mThreshold ? std::fabs(((inTarget - a) * mCoefficient + a) - a) : std::fabs(inTarget - a);
        const float relative = mCoefficient > 0.0f ? 1e-6f * inTarget / mCoefficient : 0.0f;
        mThreshold = std::max({firstStep, relative, 1e-6f});
    }

    float Next() noexcept {
        if (mThreshold <= std::fabs(mCurrent - mTarget)) {
            mCurrent = mCurrent + (mTarget - mCurrent) * mCoefficient;
        } else {
            mCurrent = mTarget;
        }
        return mCurrent;
    }

    float GetTarget() const noexcept { return mTarget; }
    float GetCurrent() const noexcept { return mCurrent; }
    float GetTime() const noexcept { return mTime; }
    float GetCoefficient() const noexcept { return mCoefficient; }
    float GetThreshold() const noexcept { return mThreshold; }

private:
    float mTarget = 0.0f;
    float mCurrent = 0.0f;
    float mTime;
    float mCoefficient = 0.0f;
    float mThreshold = 1e-6f;
};

} // namespace Volmane::dsplibv1
