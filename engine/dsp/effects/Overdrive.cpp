#include "engine/dsp/effects/Overdrive.h"

#include "engine/dsp/effects/TaperCurve.h"

#include <cmath>

namespace Volmane::dsplibv1 {

void TubeScreamer808::Slew(float& ioPosition, float inTarget, float inStep) noexcept {
    const float distance = inTarget - ioPosition;
    if (distance > inStep) {
        ioPosition += inStep;
    } else if (distance >= -inStep) {
        ioPosition = inTarget;
    } else {
        ioPosition -= inStep;
    }
}

float TubeScreamer808::WrightOmega(float inX) noexcept {
    const float x = inX;
    if (x > 20.0f) {
        return x - std::log(x);
    }
    if (x > 0.0f) {
        return ((((0.00014539552f - 1.6799623e-6f * x) * x - 0.004629406f) * x + 0.07086761f) * x + 0.36189625f) * x +
               0.56714326f;
    }
    if (x >= -7.0f) {
        return ((((0.000116507035f - 1.7108663e-5f * x) * x + 0.008224752f) * x + 0.08612126f) * x + 0.36189625f) * x +
               0.56714326f;
    }
    return 0.0f; // also NaN
}

void TubeScreamer808::SetupRate(float inRate) noexcept {
    mRate = inRate;
    const float k = 2.0f * inRate;
    mMaxStep = 10.0f * 32.0f / inRate;
    mInB = 0.01377f * k / (1.0f + 0.013797f * k);
    mInA = (1.0f - 0.013797f * k) / (1.0f + 0.013797f * k);
    mCouplingCoef = (1000000.0f / k) / (1000000.0f / k + 10000.0f);
    const float g = 21276596.0f / k;
    mNetCoef = 2.0f * g / (g + 4700.0f);
    mCapCoef = 0.5f / g;
    mZ51 = 1.9607843e10f / k;
    mTa0 = (1.0648e-4f * k + 4.9324f) * k + 11000.0f;
    mTa1 = (0.0121f * k + 58.3f) * k;
    mTa2 = (-60.5f - 0.0121f * k) * k;
    mTb0 = 0.484f * k + 10000.0f;
    mTb1 = 57.2f * k;
    mTb2 = -55.0f * k;
    mTc0 = 10000.0f - 0.484f * k;
    mTd0 = 22000.0f - 2.1296e-4f * k * k;
    mTd1 = 0.0242f * k * k;
    mTe0 = (1.0648e-4f * k - 4.9324f) * k + 11000.0f;
    mTe1 = (0.0121f * k - 58.3f) * k;
    mTe2 = (60.5f - 0.0121f * k) * k;
    Reset();
    UpdateCoefficients(true);
}

void TubeScreamer808::Reset() noexcept {
    mDrivePosition = mTonePosition = mLevelPosition = 0.0f;
    mInState = mCouplingState = mNetworkState = mFeedbackState = 0.0f;
    mToneState1 = mToneState2 = 0.0f;
}

void TubeScreamer808::UpdateCoefficients(bool inForce) noexcept {
    if (inForce || mCopies[eDrive] != mDriveLast) {
        mDriveLast = mCopies[eDrive];
        mDriveTarget = TaperCurve(mDriveLast);
    }
    if (inForce || mCopies[eTone] != mToneLast) {
        mToneLast = mToneTarget = mCopies[eTone];
    }
    if (inForce || mCopies[eLevel] != mLevelLast) {
        mLevelLast = mLevelTarget = mCopies[eLevel];
    }
    if (inForce || mDrivePosition != mDriveTarget) {
        Slew(mDrivePosition, mDriveTarget, mMaxStep);
        mRd = 51000.0f + 500000.0f * mDrivePosition;
        mRdRatio = mRd / (mRd + mZ51);
        const float m = mRdRatio * mZ51 + 0.568f;
        mOut = 0.5f * mRdRatio * mZ51 / m;
        mLog = std::log(5.5620887e-8f * m) + 5.5620887e-8f * m;
        // With an exact Wright omega, 5.04e-9 * m equals 0.09061344 * omega(mLog), so the diode
        // current is 0 at p = 0. The polynomial estimate misses that by a little, which turned
        // silence into a constant offset circulating in the feedback state; taking the term
        // from the estimate itself keeps the curve through 0 and odd-symmetric.
        mIs = 0.09061344f * WrightOmega(mLog);
    }
    if (inForce || mTonePosition != mToneTarget) {
        Slew(mTonePosition, mToneTarget, mMaxStep);
        const float u = mTonePosition;
        const float a0 = (mTa2 * u + mTa1) * u + mTa0;
        const float b = (mTb2 * u + mTb1) * u;
        mB0 = (b + mTb0) / a0;
        mB1 = 20000.0f / a0;
        mB2 = (mTc0 - b) / a0;
        mA1 = ((u - 1.0f) * mTd1 * u + mTd0) / a0;
        mA2 = ((mTe2 * u + mTe1) * u + mTe0) / a0;
    }
    if (inForce || mLevelPosition != mLevelTarget) {
        Slew(mLevelPosition, mLevelTarget, mMaxStep);
        mOutputGain = 0.9783966f * mLevelPosition;
    }
}

int32_t TubeScreamer808::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                                 const KernelContext& inContext) noexcept {
    Refresh();
    const float* in = inInputs[0];
    float* out = outOutputs[0];
    const int32_t n = inContext.mSampleCount;
    for (int32_t i = 0; i < n; ++i) {
        if ((i & mUpdateMask) == 0) {
            UpdateCoefficients(false);
        }
        const float x = in[i];
        const float e = mInB * x + mInState;
        mInState = -(mInA * e + mInB * x);
        const float v = (mCouplingState + e) * mCouplingCoef;
        const float y = mCouplingState + e - v;
        mCouplingState -= 2.0f * v;
        const float h = (mNetworkState + y) * mNetCoef;
        mNetworkState -= h;
        const float j = h * mCapCoef * mRd;
        const float p = (j - mFeedbackState) * mRdRatio - j;
        float d;
        if (p >= 0.0f) {
            d = (mIs + p) - 0.09061344f * WrightOmega(mLog + 22.071781f * p);
        } else {
            d = (p - mIs) + 0.09061344f * WrightOmega(mLog - 22.071781f * p);
        }
        const float r = (p - d) * mOut - p;
        mFeedbackState = 2.0f * r - mFeedbackState;
        const float z = y + r;
        const float t = mB0 * z + mToneState1;
        mToneState1 = mB1 * z - mA1 * t + mToneState2;
        mToneState2 = mB2 * z - mA2 * t;
        out[i] = t * mOutputGain;
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
