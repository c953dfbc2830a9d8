#pragma once
// Per-sample smoothers of the second module family: a slew-rate limiter (float) and a one-pole
// low-pass (double). Audio thread only; no allocation.

#include <cstdint>

namespace Volmane::dsp {

template <typename T>
class Smoother;

// Slew-rate limiter: moves towards the target by at most one step per call, where a step is the
// range covered in `time` seconds: step = range x update interval / (rate x time).
template <>
class Smoother<float> final {
public:
    Smoother() = default;
    virtual ~Smoother() = default;

    virtual float Next() noexcept;
    virtual void SetTarget(float inTarget) noexcept { mTarget = inTarget; }
    virtual void Set(float inCurrent, float inTarget) noexcept {
        mCurrent = inCurrent;
        mTarget = inTarget;
    }
    // Jumps: target = current = value.
    virtual void Jump(float inValue) noexcept { mTarget = mCurrent = inValue; }
    // Recomputes the step (in double precision); without a rate or a time the step is
    // unbounded, so the smoother jumps to its target.
    virtual void UpdateStep() noexcept;

    // Writes n samples of the ramp (n a multiple of 4) and leaves current at the last one.
    void FillBlock(float* outSamples, uint32_t inCount) noexcept;

    // Set-up; call UpdateStep afterwards.
    void SetTime(float inSeconds) noexcept { mTime = inSeconds; }
    void SetRate(float inSamplesPerSecond) noexcept { mRate = inSamplesPerSecond; }
    void SetRange(float inRange) noexcept { mRange = inRange; }
    void SetUpdateInterval(uint32_t inSamples) noexcept { mUpdateInterval = inSamples; }

    float GetTarget() const noexcept { return mTarget; }
    float GetCurrent() const noexcept { return mCurrent; }
    float GetStep() const noexcept { return mStep; }
    bool IsSettled() const noexcept { return mCurrent == mTarget; }

private:
    float mTarget = 0.0f;
    float mCurrent = 0.0f;
    float mTime = 1.0f; // seconds
    uint32_t mUpdateInterval = 1; // samples per call of Next
    float mRate = 0.0f; // samples per second
    float mRange = 1.0f; // the largest possible change
    float mStep = 0.0f;
};

// One-pole low-pass: after `time` seconds the distance to the target has fallen to e^-5 of its
// start; it lands exactly on the target once a step would be negligible next to the target.
template <>
class Smoother<double> final {
public:
    explicit Smoother(double inTimeSeconds = 1.0) noexcept : mTime(inTimeSeconds) {}
    virtual ~Smoother() = default;

    virtual float Next() noexcept;
    virtual void SetTarget(float inTarget) noexcept;
    virtual void Set(float inCurrent, float inTarget) noexcept;
    virtual void Jump(float inValue) noexcept;
    // pole = exp(-5 x update interval / (rate x time)).
    virtual void UpdateCoefficients() noexcept;

    // Writes n samples of the same recursion in closed form and leaves current at the last one.
    void FillBlock(float* outSamples, uint32_t inCount) noexcept;

    // Set-up; call UpdateCoefficients afterwards.
    void SetTime(double inSeconds) noexcept { mTime = inSeconds; }
    void SetRate(double inSamplesPerSecond) noexcept { mRate = inSamplesPerSecond; }
    void SetUpdateInterval(uint32_t inSamples) noexcept { mUpdateInterval = inSamples; }

    double GetTarget() const noexcept { return mTarget; }
    double GetCurrent() const noexcept { return mCurrent; }
    double GetCoefficient() const noexcept { return mCoefficient; }
    bool IsSettled() const noexcept { return mCurrent == mTarget; }

private:
    double mTarget = 0.0;
    double mCurrent = 0.0;
    double mTime; // seconds
    uint32_t mUpdateInterval = 1;
    double mRate = 0.0;
    double mCoefficient = 0.0;        // 1 - pole
    double mInverseCoefficient = 0.0; // 1 / (1 - pole)
    double mPole4 = 0.0;              // pole^4
    double mThreshold = 1e-12;
};

using SmootherSRL = Smoother<float>;
using SmootherLPF = Smoother<double>;

} // namespace Volmane::dsp
