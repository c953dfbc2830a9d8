#include "engine/dsp/Smoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Volmane::dsp {

// ---- slew-rate limiter ----

float Smoother<float>::Next() noexcept {
    if (mCurrent == mTarget) {
        return mCurrent;
    }
    const float distance = mTarget - mCurrent;
    if (distance > mStep) {
        mCurrent += mStep;
    } else if (distance > -mStep) {
        mCurrent = mTarget;
    } else {
        mCurrent -= mStep;
    }
    return mCurrent;
}

void Smoother<float>::UpdateStep() noexcept {
    const double denominator = static_cast<double>(mRate) * static_cast<double>(mTime);
    if (!(denominator > 0.0)) {
        mStep = std::numeric_limits<float>::infinity();
        return;
    }
    mStep = static_cast<float>(static_cast<double>(mRange) * mUpdateInterval / denominator);
}

void Smoother<float>::FillBlock(float* outSamples, uint32_t inCount) noexcept {
    if (mCurrent == mTarget) {
        std::fill(outSamples, outSamples + inCount, mTarget);
        return;
    }
    const bool rising = mTarget > mCurrent;
    const float distance = std::fabs(mTarget - mCurrent);
    const float start = mCurrent;
    for (uint32_t k = 1; k <= inCount; ++k) {
        const float travelled = static_cast<float>(k) * mStep;
        if (travelled >= distance) {
            std::fill(outSamples + (k - 1), outSamples + inCount, mTarget);
            break;
        }
        outSamples[k - 1] = rising ? start + travelled : start - travelled;
    }
    if (inCount > 0) {
        mCurrent = outSamples[inCount - 1];
    }
}

// ---- one-pole low-pass ----

float Smoother<double>::Next() noexcept {
    const double delta = (mTarget - mCurrent) * mCoefficient;
    if (std::fabs(delta) >= mThreshold) {
        mCurrent += delta;
    } else {
        mCurrent = mTarget;
    }
    return static_cast<float>(mCurrent);
}

void Smoother<double>::SetTarget(float inTarget) noexcept {
    const double target = inTarget;
    if (target != mTarget) {
        mTarget = target;
        mThreshold = std::max(1e-20, std::fabs(target) * 1e-12);
    }
}

void Smoother<double>::Set(float inCurrent, float inTarget) noexcept {
    mCurrent = inCurrent;
    SetTarget(inTarget);
}

void Smoother<double>::Jump(float inValue) noexcept {
    SetTarget(inValue);
    mCurrent = mTarget;
}

void Smoother<double>::UpdateCoefficients() noexcept {
    // Without a rate or a time the exponent is minus infinity: pole 0, a jump to the target.
    const double denominator = mRate * mTime;
    const double pole = denominator > 0.0 ? std::exp(-5.0 * mUpdateInterval / denominator) : 0.0;
    mCoefficient = 1.0 - pole;
    mInverseCoefficient = 1.0 / mCoefficient;
    mPole4 = pole * pole * pole * pole;
}

void Smoother<double>::FillBlock(float* outSamples, uint32_t inCount) noexcept {
    if (mCurrent == mTarget) {
        std::fill(outSamples, outSamples + inCount, static_cast<float>(mTarget));
        return;
    }
    // Deviation from the target, four samples at a time from the deviation before the group:
    // d[k] = d0 x pole^k. A sample lands on the target once the deviation before it is below
    // threshold / coefficient (where Next would stop stepping).
    const double pole = 1.0 - mCoefficient;
    const double powers[4] = {pole, pole * pole, pole * pole * pole, mPole4};
    const double snap = mThreshold * mInverseCoefficient;
    double deviation = mCurrent - mTarget;
    uint32_t k = 0;
    while (k < inCount) {
        const double groupStart = deviation;
        const uint32_t group = std::min<uint32_t>(4, inCount - k);
        double previous = groupStart;
        for (uint32_t j = 0; j < group; ++j) {
            double next = groupStart * powers[j];
            if (!(std::fabs(previous) >= snap)) {
                next = 0.0;
            }
            outSamples[k + j] = static_cast<float>(mTarget + next);
            previous = next;
        }
        deviation = previous;
        k += group;
        if (deviation == 0.0) {
            std::fill(outSamples + k, outSamples + inCount, static_cast<float>(mTarget));
            break;
        }
    }
    mCurrent = mTarget + deviation;
}

} // namespace Volmane::dsp
