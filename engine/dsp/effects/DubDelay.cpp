#include "engine/dsp/effects/DubDelay.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Volmane::dsplibv1 {

MDADubDelay::MDADubDelay()
    : mLeft(new (std::nothrow) float[kLastIndex + 2]), mRight(new (std::nothrow) float[kLastIndex + 2]) {}

void MDADubDelay::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    ClearLines();
    mDerivedValid = false;
}

void MDADubDelay::Reset() noexcept {
    if (mDerivedValid) {
        ClearLines();
    }
    mDerivedValid = false;
}

void MDADubDelay::UpdateDerived(float inRate) noexcept {
    const float* v = mCopies;
    mTime = 0.988f * v[eDelayTime] + 0.012f;
    const float lambda = 2.0f * (v[eFbTone] - 0.5f);
    float kappa;
    if (lambda >= 0.0f) {
        mDirect = 1.0f;
        mFiltered = -0.5f * lambda;
        kappa = 1.125f * lambda + 2.2f;
    } else {
        mDirect = 1.0f + lambda;
        mFiltered = -lambda;
        kappa = 4.5f * (v[eFbTone] - 0.5f) + 4.45f;
    }
    mPole = std::exp(std::pow(10.0f, kappa) * -6.2831855f / inRate);
    mFeedbackGain = std::fabs(v[eFeedback]);
    mRelease = v[eFeedback] > 0.5f ? 0.9997f : 0.8f;
    mLfoFrequency = 9.5f * v[eLfoRate] + 0.5f;
    mDerivedValid = true;
}

float MDADubDelay::Read(const float* inLine, float inDelay) const noexcept {
    // The read delay stays within 0..fs by construction; the clamp only guards the indices.
    const float delay = std::clamp(inDelay, 0.0f, static_cast<float>(kLastIndex - 1));
    const int32_t k = static_cast<int32_t>(delay);
    const float q = delay - static_cast<float>(k);
    int32_t i = mWrite + k;
    if (i > kLastIndex) {
        i -= kLastIndex + 1;
    }
    const int32_t next = i + 1 > kLastIndex ? 0 : i + 1;
    // Offset k was written k frames ago (offset 0 is about to be overwritten); anything written
    // before the last clear reads as silence.
    const bool allLive = mFramesSinceClear > kLastIndex;
    const float a = (allLive || (k >= 1 && k <= mFramesSinceClear)) ? inLine[i] : 0.0f;
    const float b = (allLive || k + 1 <= mFramesSinceClear) ? inLine[next] : 0.0f;
    return a + (b - a) * q;
}

float MDADubDelay::Feed(float* ioLine, float inEcho, float inInput, float& ioLowPass, float& ioEnvelope) const noexcept {
    const float y = inEcho * mFeedbackGain + inInput;
    ioLowPass = (ioLowPass - y) * mPole + y;
    float m = y * mDirect + ioLowPass * mFiltered;
    ioEnvelope = std::max(std::fabs(m), mRelease * ioEnvelope);
    if (ioEnvelope > 1.0f) {
        m = m / ioEnvelope;
    }
    ioLine[mWrite] = m;
    return m;
}

int32_t MDADubDelay::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                             const KernelContext& inContext) noexcept {
    if (!HasBuffers()) {
        return eKernelNotReady; // the lines could not be allocated at construction
    }
    const float fs = inContext.mSampleRate;
    Refresh();
    UpdateDerived(fs);
    const float d = fs * mTime;
    const float depth = mCopies[eLfoDepth] * 0.049f * d;
    const float increment = mLfoFrequency * 628.31854f / fs;
    const float wet = mCopies[eDryWet];
    const float dry = 1.0f - wet;
    float shadowLeft = mReadLeft;
    float shadowRight = mReadRight;
    float stepLeft = 0.0f, stepRight = 0.0f;
    int32_t countdown = 0;
    const float* inL = inInputs[0];
    const float* inR = inInputs[1];
    float* outL = outOutputs[0];
    float* outR = outOutputs[1];
    const int32_t n = inContext.mSampleCount;
    for (int32_t i = 0; i < n; ++i) {
        if (countdown == 0) {
            const float s = std::sin(mPhase);
            mPhase += increment;
            const float target = d - depth - s * depth;
            shadowLeft += 0.01f * (target - shadowLeft);
            stepLeft = 0.01f * (shadowLeft - mReadLeft);
            shadowRight += 0.01f * (target - shadowRight);
            stepRight = 0.01f * (shadowRight - mReadRight);
            if (mPhase > 6.2831855f) {
                mPhase -= 6.2831855f;
            }
            countdown = 100;
        }
        --countdown;
        mWrite = mWrite - 1 < 0 ? kLastIndex : mWrite - 1;
        mReadLeft += stepLeft;
        const float echoLeft = Read(mLeft.get(), mReadLeft);
        Feed(mLeft.get(), echoLeft, inL[i], mLowLeft, mEnvLeft);
        mReadRight += stepRight;
        const float echoRight = Read(mRight.get(), mReadRight);
        Feed(mRight.get(), echoRight, inR[i], mLowRight, mEnvRight);
        if (mFramesSinceClear <= kLastIndex) {
            ++mFramesSinceClear;
        }
        outR[i] = echoRight * wet + inR[i] * dry;
        outL[i] = inL[i] * dry + echoLeft * wet;
    }
    if (!(std::fabs(mLowLeft) >= 1.0e-10f)) {
        mLowLeft = mEnvLeft = 0.0f;
    }
    if (!(std::fabs(mLowRight) >= 1.0e-10f)) {
        mLowRight = mEnvRight = 0.0f;
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
