#include "engine/dsp/effects/Degrade.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

void MDADegrade::ClearSignal() noexcept {
    mCoefficientsValid = false;
    mFrameCount = 0;
    mY1 = mY2 = mY3 = mY4 = mHeld = mY6 = mY7 = mY8 = mY9 = 0.0f;
}

void MDADegrade::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    ClearSignal();
}

void MDADegrade::Reset() noexcept { ClearSignal(); }

void MDADegrade::UpdateCoefficients(float inRate) noexcept {
    if (mCoefficientsValid) {
        if (!FetchParameters() && inRate == mRate) {
            return;
        }
    }
    mRate = inRate;
    const float* v = mCopies;
    mClip = static_cast<float>(std::pow(10.0, 1.5 * v[eClip] - 1.5));
    const int32_t bits = static_cast<int32_t>(12.0f * v[eBits]);
    const double q = std::ldexp(1.0, bits + 2);
    mQuantGain = static_cast<float>(-q);
    mQuantScale = static_cast<float>(1.0 / (2.0 * q));
    const float r = v[eRate] * 0.5f;
    const float f = 0.5f - r;
    // At least one frame: below 44100 Hz the formula can give 0, and a hold that never comes
    // would leave the phase counting forever.
    mHoldLength = std::max(static_cast<int32_t>(std::exp(18.0f * f) * inRate * 2.2675737e-5f), 1);
    const float w = std::pow(10.0f, 2.0f * v[ePostFilter] + 2.30104f);
    const float d = 2.0f - std::cos(w * 0.647f / inRate) * 1.9960021f;
    // The curve was fitted at 44100 Hz: at high rates and low settings d^2 falls just below the
    // constant and the pole reaches or passes 1 (NaN or an unstable filter). Keep it inside.
    mPole = std::min((std::sqrt(std::max(d * d - 1.598338e-5f, 0.0f)) - d) * -250.12994f, 0.9999f);
    const float oneMinus = 1.0f - mPole;
    mInputWeight = oneMinus * oneMinus * oneMinus * oneMinus;
    if (v[eNonLinear] > 0.5f) {
        const float l = std::pow(10.0f, (0.5f - v[eNonLinear]) * 0.3f);
        mExpPositive = mExpNegative = l;
    } else {
        mExpNegative = std::pow(10.0f, (v[eNonLinear] - 0.5f) * 0.3f);
        mExpPositive = 1.0f;
    }
    mOutGain = static_cast<float>(std::pow(10.0, 2.0 * v[eLevel] - 1.0));
    mSavedPhase = 1;
    mPhase = 1;
    mFrameCount = 0;
    mCoefficientsValid = true;
}

int32_t MDADegrade::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                            const KernelContext& inContext) noexcept {
    UpdateCoefficients(inContext.mSampleRate);
    const int32_t n = inContext.mSampleCount;
    mFrameCount += n;
    if (mFrameCount >= mHoldLength) {
        mPhase = mSavedPhase;
        mFrameCount = 0;
    }
    const float* in0 = inInputs[0];
    const float* in1 = inInputs[1];
    float* out0 = outOutputs[0];
    float* out1 = outOutputs[1];
    const float a = mPole;
    for (int32_t i = 0; i < n; ++i) {
        const float x = in1[i] + in0[i];
        if (mPhase == mHoldLength) {
            // std::trunc rather than an integer cast: no undefined behaviour for huge or NaN input.
            const float u = std::trunc(mQuantGain * x) * mQuantScale;
            if (u > 0.0f) {
                mHeld = std::min(std::pow(u, mExpPositive), mClip);
            } else {
                mHeld = std::max(-std::pow(-u, mExpNegative), -mClip);
            }
            mPhase = 0;
        }
        mPhase += 1;
        mY1 = mInputWeight * (mHeld * mOutGain) + a * mY1;
        mY2 = mY1 + a * mY2;
        mY3 = mY2 + a * mY3;
        mY4 = mY3 + a * mY4;
        mY6 = mInputWeight * mY4 + a * mY6;
        mY7 = mY6 + a * mY7;
        mY8 = mY7 + a * mY8;
        mY9 = mY8 + a * mY9;
        out0[i] = -mY9;
        out1[i] = -mY9;
    }
    if (std::fabs(mY1) >= 1.0e-10f) {
        mSavedPhase = mPhase;
    } else {
        mY1 = mY2 = mY3 = mY4 = mHeld = mY6 = mY7 = mY8 = mY9 = 0.0f;
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
