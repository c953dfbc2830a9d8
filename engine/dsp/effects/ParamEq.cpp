#include "engine/dsp/effects/ParamEq.h"

#include "engine/dsp/effects/TaperCurve.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

using Eq = LegacyParamEq<2>;

float Eq::BandwidthTaper(float inValue) noexcept {
    const float v = inValue;
    return ((((1.92725f * v - 7.207023f) * v + 11.136607f) * v - 9.306213f) * v + 4.44938f) * v;
}

void Eq::Slew(float& ioPosition, float inTarget, float inStep) noexcept {
    const float distance = inTarget - ioPosition;
    if (distance > inStep) {
        ioPosition += inStep;
    } else if (distance >= -inStep) {
        ioPosition = inTarget;
    } else {
        ioPosition -= inStep;
    }
}

void Eq::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    mLow.mCutoffPosition = mLow.mGainPosition = 0.0f;
    mHigh.mCutoffPosition = mHigh.mGainPosition = 0.0f;
}

void Eq::SetupRate(float inRate) noexcept {
    mRate = inRate;
    mMaxStep = 5.0f * 32.0f / inRate;
    mPiOverRate = 3.1415927f / inRate;
    Reset();
    UpdateCoefficients(true);
}

void Eq::Reset() noexcept {
    std::fill(std::begin(mLow.mStates), std::end(mLow.mStates), 0.0f);
    std::fill(std::begin(mHigh.mStates), std::end(mHigh.mStates), 0.0f);
    for (Peak& peak : mPeaks) {
        std::fill(std::begin(peak.mStates), std::end(peak.mStates), 0.0f);
    }
    UpdateCoefficients(true);
}

void Eq::UpdatePeak(Peak& ioPeak, int inCutoff, int inGain, int inBandwidth, bool inForce) noexcept {
    if (inForce || mCopies[inCutoff] != ioPeak.mLastCutoff) {
        ioPeak.mLastCutoff = mCopies[inCutoff];
        ioPeak.mCutoffTarget = TaperCurve(ioPeak.mLastCutoff);
    }
    if (inForce || mCopies[inGain] != ioPeak.mLastGain) {
        ioPeak.mLastGain = ioPeak.mGainTarget = mCopies[inGain];
    }
    if (inForce || mCopies[inBandwidth] != ioPeak.mLastBandwidth) {
        ioPeak.mLastBandwidth = mCopies[inBandwidth];
        ioPeak.mBandwidthTarget = BandwidthTaper(ioPeak.mLastBandwidth);
    }
    if (!inForce && ioPeak.mCutoffPosition == ioPeak.mCutoffTarget && ioPeak.mGainPosition == ioPeak.mGainTarget &&
        ioPeak.mBandwidthPosition == ioPeak.mBandwidthTarget) {
        return;
    }
    bool shape = false;
    if (inForce || ioPeak.mCutoffPosition != ioPeak.mCutoffTarget) {
        Slew(ioPeak.mCutoffPosition, ioPeak.mCutoffTarget, mMaxStep);
        const float f0 = mPeakMin + mPeakSpan * ioPeak.mCutoffPosition;
        ioPeak.mOmegaHalf = f0 * mPiOverRate;
        ioPeak.mCosOmega = std::cos(2.0f * ioPeak.mOmegaHalf);
        shape = true;
    }
    if (inForce || ioPeak.mBandwidthPosition != ioPeak.mBandwidthTarget) {
        Slew(ioPeak.mBandwidthPosition, ioPeak.mBandwidthTarget, mMaxStep);
        ioPeak.mQ = mQNarrow + mQSpan * ioPeak.mBandwidthPosition;
        shape = true;
    }
    if (shape) {
        ioPeak.mT = std::tan(ioPeak.mOmegaHalf / ioPeak.mQ);
    }
    if (inForce || ioPeak.mGainPosition != ioPeak.mGainTarget) {
        Slew(ioPeak.mGainPosition, ioPeak.mGainTarget, mMaxStep);
        ioPeak.mK = std::exp((mGainSpan * ioPeak.mGainPosition + mGainMin) * 0.115129255f);
        ioPeak.mL = std::min(ioPeak.mK, 1.0f);
    }
    const float d = ioPeak.mL + ioPeak.mT;
    ioPeak.mC0 = (ioPeak.mL + ioPeak.mK * ioPeak.mT) / d;
    ioPeak.mC1 = -2.0f * ioPeak.mL * ioPeak.mCosOmega / d;
    ioPeak.mC2 = (ioPeak.mL - ioPeak.mK * ioPeak.mT) / d;
    ioPeak.mC3 = (ioPeak.mL - ioPeak.mT) / d;
}

void Eq::UpdateCoefficients(bool inForce) noexcept {
    if (inForce || mCopies[eLowCutoff] != mLow.mLastCutoff) {
        mLow.mLastCutoff = mCopies[eLowCutoff];
        mLow.mCutoffTarget = TaperCurve(mLow.mLastCutoff);
    }
    if (inForce || mCopies[eLowGain] != mLow.mLastGain) {
        mLow.mLastGain = mLow.mGainTarget = mCopies[eLowGain];
    }
    if (inForce || mCopies[eHighCutoff] != mHigh.mLastCutoff) {
        mHigh.mLastCutoff = mCopies[eHighCutoff];
        mHigh.mCutoffTarget = TaperCurve(mHigh.mLastCutoff);
    }
    if (inForce || mCopies[eHighGain] != mHigh.mLastGain) {
        mHigh.mLastGain = mHigh.mGainTarget = mCopies[eHighGain];
    }
    mGainSpan = mGainMax - mGainMin;
    mLowSpan = mLowMax - mLowMin;
    mHighSpan = mHighMax - mHighMin;
    mPeakSpan = mPeakMax - mPeakMin;
    mQSpan = mQWide - mQNarrow;

    if (inForce || mLow.mCutoffPosition != mLow.mCutoffTarget || mLow.mGainPosition != mLow.mGainTarget) {
        if (inForce || mLow.mCutoffPosition != mLow.mCutoffTarget) {
            Slew(mLow.mCutoffPosition, mLow.mCutoffTarget, mMaxStep);
            mLow.mCorner = mLowMin + mLowSpan * mLow.mCutoffPosition;
        }
        if (inForce || mLow.mGainPosition != mLow.mGainTarget) {
            Slew(mLow.mGainPosition, mLow.mGainTarget, mMaxStep);
            mLow.mA = std::sqrt(std::exp((mGainSpan * mLow.mGainPosition + mGainMin) * 0.057564627f));
        }
        const float t = std::tan(mLow.mCorner * mPiOverRate);
        const float a = mLow.mA;
        const float norm = 1.0f + t / a;
        mLow.mB0 = (1.0f + a * t) / norm;
        mLow.mB1 = (a * t - 1.0f) / norm;
        mLow.mA1 = (t / a - 1.0f) / norm;
    }
    UpdatePeak(mPeaks[0], eP1Cutoff, eP1Gain, eP1Bandwidth, inForce);
    UpdatePeak(mPeaks[1], eP2Cutoff, eP2Gain, eP2Bandwidth, inForce);
    if (inForce || mHigh.mCutoffPosition != mHigh.mCutoffTarget || mHigh.mGainPosition != mHigh.mGainTarget) {
        if (inForce || mHigh.mCutoffPosition != mHigh.mCutoffTarget) {
            Slew(mHigh.mCutoffPosition, mHigh.mCutoffTarget, mMaxStep);
            mHigh.mCorner = mHighMin + mHighSpan * mHigh.mCutoffPosition;
        }
        if (inForce || mHigh.mGainPosition != mHigh.mGainTarget) {
            Slew(mHigh.mGainPosition, mHigh.mGainTarget, mMaxStep);
            mHigh.mA = std::sqrt(std::exp((mGainSpan * mHigh.mGainPosition + mGainMin) * 0.057564627f));
        }
        const float t = std::tan(mHigh.mCorner * mPiOverRate);
        const float a = mHigh.mA;
        const float norm = 1.0f + a * t;
        mHigh.mB0 = (a * a + a * t) / norm;
        mHigh.mB1 = (a * t - a * a) / norm;
        mHigh.mA1 = (a * t - 1.0f) / norm;
    }
}

namespace {

inline float ShelfSection(float inX, float inB0, float inB1, float inA1, float& ioState) noexcept {
    const float y = inB0 * inX + ioState;
    ioState = inB1 * inX - inA1 * y;
    return y;
}

inline float PeakSection(float inX, const LegacyParamEq<2>::Peak& inPeak, float& ioS0, float& ioS1) noexcept {
    const float y = inPeak.mC0 * inX + ioS0;
    ioS0 = inPeak.mC1 * (inX - y) + ioS1;
    ioS1 = inPeak.mC2 * inX - inPeak.mC3 * y;
    return y;
}

} // namespace

int32_t Eq::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                    const KernelContext& inContext) noexcept {
    FetchParameters();
    const int32_t n = inContext.mSampleCount;
    for (int32_t i = 0; i < n; ++i) {
        if ((i & mUpdateMask) == 0) {
            UpdateCoefficients(false);
        }
        for (int c = 0; c < 2; ++c) {
            float x = inInputs[c][i];
            x = ShelfSection(x, mLow.mB0, mLow.mB1, mLow.mA1, mLow.mStates[c]);
            x = ShelfSection(x, mLow.mB0, mLow.mB1, mLow.mA1, mLow.mStates[2 + c]);
            x = PeakSection(x, mPeaks[0], mPeaks[0].mStates[2 * c], mPeaks[0].mStates[2 * c + 1]);
            x = PeakSection(x, mPeaks[1], mPeaks[1].mStates[2 * c], mPeaks[1].mStates[2 * c + 1]);
            x = ShelfSection(x, mHigh.mB0, mHigh.mB1, mHigh.mA1, mHigh.mStates[c]);
            x = ShelfSection(x, mHigh.mB0, mHigh.mB1, mHigh.mA1, mHigh.mStates[2 + c]);
            outOutputs[c][i] = x;
        }
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
