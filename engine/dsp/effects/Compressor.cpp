#include "engine/dsp/effects/Compressor.h"

#include <cmath>

namespace Volmane::dsplibv1 {

float Compressor::Curve(float inValue) noexcept { return (std::exp(3.0f * inValue) - 1.0f) * 0.052395698f; }

void Compressor::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    mInputPos = mOutputPos = mRatioPos = mThresholdPos = 0.0f;
    mLastAttack = mLastRelease = 0.0f;
    mInputGain = mOutputGain = mRatio = mThreshold = mAttackCoef = mReleaseCoef = 0.0f;
}

void Compressor::SetupRate(float inRate) noexcept {
    mRate = inRate;
    mBlockCoef = 1.0f - std::exp(-640.0f / inRate);
    UpdateCoefficients(true);
}

void Compressor::UpdateCoefficients(bool inForce) noexcept {
    // "Differs" is an ordinary comparison in which NaN counts as equal.
    const auto moves = [inForce](float inCopy, float inPosition) {
        return inForce || inCopy < inPosition || inCopy > inPosition;
    };
    if (moves(mCopies[eInputGain], mInputPos)) {
        mInputPos += mBlockCoef * (mCopies[eInputGain] - mInputPos);
        mInputGain = std::pow(10.0f, 1.2f * mInputPos - 0.6f);
    }
    if (moves(mCopies[eOutputGain], mOutputPos)) {
        mOutputPos += mBlockCoef * (mCopies[eOutputGain] - mOutputPos);
        mOutputGain = std::pow(10.0f, 3.6f * mOutputPos - 1.2f);
    }
    if (moves(mCopies[eRatio], mRatioPos)) {
        mRatioPos += mBlockCoef * (mCopies[eRatio] - mRatioPos);
        mRatio = 1.0f + 19.0f * Curve(mRatioPos);
    }
    if (moves(mCopies[eThreshold], mThresholdPos)) {
        mThresholdPos += mBlockCoef * (mCopies[eThreshold] - mThresholdPos);
        mThreshold = 50.0f * mThresholdPos - 50.0f;
    }
    if (inForce || mCopies[eAttack] != mLastAttack) {
        mLastAttack = mCopies[eAttack];
        const float t = 0.0001f + 0.9999f * Curve(mLastAttack);
        mAttackCoef = 1.0f - std::exp(-1.0f / (t * mRate));
    }
    if (inForce || mCopies[eRelease] != mLastRelease) {
        mLastRelease = mCopies[eRelease];
        const float t = 0.005f + 1.995f * Curve(mLastRelease);
        mReleaseCoef = 1.0f - std::exp(-1.0f / (t * mRate));
    }
}

int32_t Compressor::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                            const KernelContext& inContext) noexcept {
    FetchParameters();
    UpdateCoefficients(false);
    const float* in0 = inInputs[0];
    const float* in1 = inInputs[1];
    float* out0 = outOutputs[0];
    float* out1 = outOutputs[1];
    const float gIn = mInputGain;
    const float gOut = mOutputGain;
    const float threshold = mThreshold;
    const float ratio = mRatio;
    float envelope = mEnvelope;
    const int32_t n = inContext.mSampleCount;
    for (int32_t i = 0; i < n; ++i) {
        const float l = gIn * in0[i];
        const float r = gIn * in1[i];
        const float e = std::fabs(l) + std::fabs(r);
        if (e > envelope) {
            envelope += (e - envelope) * mAttackCoef;
        } else if (e < envelope) {
            envelope += (e - envelope) * mReleaseCoef;
        }
        const float level = envelope < 1.0e-7f ? -140.0f : std::log(envelope) * 8.685889f;
        float gain = gOut;
        if (level >= threshold) {
            const float delta = (level - threshold) / ratio + threshold - level;
            gain = std::pow(10.0f, 0.05f * delta) * gOut;
        }
        out0[i] = gain * l;
        out1[i] = gain * r;
    }
    // Far below the detector's -140 dB floor the envelope no longer matters; dropping it to 0
    // keeps a long release from creeping through denormals.
    if (envelope < 1.0e-15f) {
        envelope = 0.0f;
    }
    mEnvelope = envelope;
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
