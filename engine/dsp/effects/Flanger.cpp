#include "engine/dsp/effects/Flanger.h"

#include "engine/dsp/effects/TaperCurve.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

FlangerStereo::FlangerStereo() {
    const size_t dry = static_cast<size_t>(std::ceil(0.005f * kLargestPlannedRate)) + 1;
    const size_t line = static_cast<size_t>(std::ceil(0.01f * kLargestPlannedRate)) + 1;
    for (int c = 0; c < 2; ++c) {
        mDry[c].reserve(dry);
        mLine[c].reserve(line);
    }
    Reset();
}

void FlangerStereo::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    Reset();
}

void FlangerStereo::SetupRate(float inRate) {
    mRate = inRate;
    mA = 99.99999f / inRate;
    mB = -std::exp(-mA);
    mSlewStep = 320.0f / inRate;
    mInverseRate = 1.0f / inRate;
    mSpan = 0.005f * inRate;
    const size_t dry = static_cast<size_t>(std::ceil(0.005f * inRate)) + 1;
    const size_t line = static_cast<size_t>(std::ceil(0.01f * inRate)) + 1;
    for (int c = 0; c < 2; ++c) {
        mDry[c].resize(dry); // within the reserved storage up to the planned rate
        mLine[c].resize(line);
    }
    Reset();
    UpdateControls(true);
}

void FlangerStereo::Reset() noexcept {
    mSmoothDelay = mSmoothDepth = 0.0f;
    mFeedbackCurrent = mWetCurrent = 0.0f;
    for (int c = 0; c < 2; ++c) {
        std::fill(mDry[c].begin(), mDry[c].end(), 0.0f);
        std::fill(mLine[c].begin(), mLine[c].end(), 0.0f);
    }
    mDryWrite = mLineWrite = 0;
    mPhase[0] = 0.0f;
    mPhase[1] = 0.25f;
}

void FlangerStereo::Glide(float& ioValue, float inTarget, float inStep) noexcept {
    const float distance = inTarget - ioValue;
    if (distance > inStep) {
        ioValue += inStep;
    } else if (distance < -inStep) {
        ioValue -= inStep;
    } else {
        ioValue = inTarget;
    }
}

void FlangerStereo::UpdateControls(bool inForce) noexcept {
    if (inForce || mCopies[eDepth] != mLast[eDepth]) {
        mLast[eDepth] = mCopies[eDepth];
        mDepthTapered = TaperCurve(mLast[eDepth]);
    }
    if (inForce || mCopies[eDelay] != mLast[eDelay]) {
        mLast[eDelay] = mDelayTarget = mCopies[eDelay];
    }
    if (inForce || mCopies[eFeedback] != mLast[eFeedback]) {
        mLast[eFeedback] = mFeedbackTarget = mCopies[eFeedback];
    }
    if (inForce || mCopies[eWet] != mLast[eWet]) {
        mLast[eWet] = mWetTarget = mCopies[eWet];
    }
    if (inForce || mCopies[eRate] != mLast[eRate]) {
        mLast[eRate] = mCopies[eRate];
        mIncrement = (TaperCurve(mLast[eRate]) * 1.95f + 0.05f) * mInverseRate;
    }
    if (inForce || mFeedbackCurrent != mFeedbackTarget) {
        Glide(mFeedbackCurrent, mFeedbackTarget, mSlewStep);
        mFeedbackGain = mFeedbackCurrent * 1.7f - 0.85f;
    }
    if (inForce || mWetCurrent != mWetTarget) {
        Glide(mWetCurrent, mWetTarget, mSlewStep);
        const float theta = mWetCurrent * 0.7853982f;
        mWetGain = std::sin(theta);
        mDryGain = std::cos(theta);
    }
}

float FlangerStereo::Tap(const std::vector<float>& inLine, int32_t inWrite, float inDelay) noexcept {
    const int32_t size = static_cast<int32_t>(inLine.size());
    // Delays stay within 1..size by construction; the clamp only guards the indices.
    const float delay = std::clamp(inDelay, 1.0f, static_cast<float>(size));
    const int32_t k = static_cast<int32_t>(delay);
    const float phi = delay - static_cast<float>(k);
    int32_t j = inWrite - k;
    if (j < 0) {
        j += size;
    }
    int32_t jPrevious = j - 1;
    if (jPrevious < 0) {
        jPrevious += size;
    }
    return (inLine[jPrevious] - inLine[j]) * phi + inLine[j];
}

int32_t FlangerStereo::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                               const KernelContext& inContext) noexcept {
    Refresh();
    const int32_t n = inContext.mSampleCount;
    const int32_t drySize = static_cast<int32_t>(mDry[0].size());
    const int32_t lineSize = static_cast<int32_t>(mLine[0].size());
    for (int32_t i = 0; i < n; ++i) {
        if ((i & mControlMask) == 0) {
            UpdateControls(false);
        }
        const float inL = inInputs[0][i];
        const float inR = inInputs[1][i];
        mSmoothDepth = std::min(mA * mDepthTapered - mB * mSmoothDepth, 1.0f);
        mSmoothDelay = std::min(mA * mDelayTarget - mB * mSmoothDelay, 1.0f);
        const float f = mSmoothDepth * mSpan;
        const float dryDelay = mSmoothDelay * f + 1.0f;
        const float dryL = Tap(mDry[0], mDryWrite, dryDelay);
        const float dryR = Tap(mDry[1], mDryWrite, dryDelay);
        float wet[2];
        for (int c = 0; c < 2; ++c) {
            mPhase[c] += mIncrement;
            if (mPhase[c] >= 1.0f) {
                mPhase[c] -= 1.0f;
            }
            const float t = mPhase[c] >= 0.5f ? 3.0f - 4.0f * mPhase[c] : 4.0f * mPhase[c] - 1.0f;
            wet[c] = Tap(mLine[c], mLineWrite, t * f + f + 1.0f);
        }
        outOutputs[0][i] = wet[0] * mWetGain + dryL * mDryGain;
        outOutputs[1][i] = wet[1] * mWetGain + dryR * mDryGain;
        mDry[0][mDryWrite] = inL;
        mDry[1][mDryWrite] = inR;
        if (++mDryWrite >= drySize) {
            mDryWrite = 0;
        }
        mLine[0][mLineWrite] = inL + mFeedbackGain * wet[0];
        mLine[1][mLineWrite] = inR + mFeedbackGain * wet[1];
        if (++mLineWrite >= lineSize) {
            mLineWrite = 0;
        }
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
