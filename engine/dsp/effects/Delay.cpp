#include "engine/dsp/effects/Delay.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

namespace {

inline float FlushTiny(float inValue) noexcept { return std::fabs(inValue) < 1.0e-15f ? 0.0f : inValue; }

} // namespace

Delay::Delay() : mDryWet(0.02f) {
    for (Line& line : mLines) {
        line.mBuffer.assign(kLineLength, 0.0f);
    }
}

float Delay::TimeSamples(float inValue) noexcept {
    static constexpr float kTable[9] = {200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f, 12800.0f, 17000.0f, 22050.0f};
    if (inValue >= 1.0f) {
        return 44100.0f;
    }
    if (!(inValue >= 0.0f)) {
        return 400.0f;
    }
    const int32_t k = static_cast<int32_t>(8.0f * inValue);
    const float t = 8.0f * inValue - static_cast<float>(k);
    return 2.0f * ((1.0f - t) * kTable[k] + t * kTable[k + 1]);
}

float Delay::SyncFactor(float inValue) noexcept {
    static constexpr float kFactors[17] = {32.0f, 16.0f, 12.0f, 8.0f, 6.0f, 4.0f, 3.0f, 2.6666667f, 2.0f,
                                           1.5f, 1.3333334f, 1.0f, 0.75f, 0.6666667f, 0.5f, 0.33333334f, 0.25f};
    for (int k = 0; k <= 16; ++k) {
        if (inValue == static_cast<float>(k) / 16.0f) {
            return kFactors[k];
        }
    }
    return inValue; // off the grid: the value is the factor itself
}

void Delay::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    mDryWet.Reset(mCopies[eDryWet]);
    Reset();
}

void Delay::Reset() noexcept {
    mInitialised = false;
    for (Line& line : mLines) {
        std::fill(line.mBuffer.begin(), line.mBuffer.end(), 0.0f);
        line.mFeedback = 0.0f;
        line.mFraction = 0.0f;
        line.mInputStage = 0.0f;
        line.mD = line.mB = line.mH = line.mL = 0.0f;
    }
    mDryWet.Reset(mCopies[eDryWet]);
    mTempo1 = mTempo2 = -1.0f;
}

int32_t Delay::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                       const KernelContext& inContext) noexcept {
    const float* v = mCopies;
    const int32_t n = inContext.mSampleCount;
    const float rate = inContext.mSampleRate;
    if (Refresh() || !mInitialised) {
        mFactors[0] = SyncFactor(v[eTime1Sync]);
        mTimes[0] = TimeSamples(v[eTime1]);
        mFeedbacks[0] = v[eFeedback1];
        if (v[eLink] > 0.0f) {
            mFactors[1] = SyncFactor(v[eTime1Sync]);
            mTimes[1] = TimeSamples(v[eTime1]);
            mFeedbacks[1] = v[eFeedback1];
        } else {
            mFactors[1] = SyncFactor(v[eTime2Sync]);
            mTimes[1] = TimeSamples(v[eTime2]);
            mFeedbacks[1] = v[eFeedback2];
        }
        if (!mInitialised) {
            for (int c = 0; c < 2; ++c) {
                mLines[c].mLength = std::clamp(mTimes[c], 65.0f, static_cast<float>(kLineLength));
            }
        }
        mDryWet.SetTarget(v[eDryWet]);
        mInitialised = true;
    }
    if (mTempo1 < 0.0f) {
        mTempo1 = mTempo2 = inContext.mTempo;
    } else {
        mTempo1 += (inContext.mTempo - mTempo1) * 0.001f;
        mTempo2 += (mTempo1 - mTempo2) * 0.001f;
    }
    const bool synced = v[eMidiSync] > 0.0f;
    const float longest = static_cast<float>(kLineLength - n);
    float gains[2], increments[2], remaining[2];
    for (int c = 0; c < 2; ++c) {
        float target = synced ? rate / std::min(mTempo2 * mFactors[c] * 0.016666668f, 2000.0f) : mTimes[c];
        target = std::max(std::min(target, longest), 65.0f);
        mTargets[c] = target;
        const float targetGain = mFeedbacks[c] * 1.6f;
        gains[c] = mLines[c].mFeedback;
        increments[c] = (targetGain - mLines[c].mFeedback) * 0.03125f;
        mLines[c].mFeedback = targetGain;
        remaining[c] = mLines[c].mLength - target;
    }
    const float pp = v[ePingPong] > 0.0f ? 1.0f : 0.0f;
    const float npp = 1.0f - pp;
    const float drive = 0.0375f * pp + 0.25f * npp;
    const float inverseDrive = 2.0f / drive;
    const float f = 2.0f * std::sin(942.47784f / rate);
    const float nf = static_cast<float>(n);
    const float hi = (2.0f * nf - 1.0f) / nf - 1.0f;
    const float lo = nf / (2.0f * nf - 1.0f) - 1.0f;
    const float damping = v[eDamping];
    const float echoSign = v[ePhaseInv] >= 0.5f ? -1.0f : 1.0f;
    Line& l1 = mLines[0];
    Line& l2 = mLines[1];
    for (int32_t i = 0; i < n; ++i) {
        float echo[2];
        for (int c = 0; c < 2; ++c) {
            const Line& line = mLines[c];
            const int32_t whole = static_cast<int32_t>(line.mFraction);
            const float phi = line.mFraction - static_cast<float>(whole);
            const int32_t j = (line.mRead + whole) % kLineLength;
            const int32_t j1 = j + 1 == kLineLength ? 0 : j + 1;
            echo[c] = (1.0f - phi) * line.mBuffer[j] + phi * line.mBuffer[j1];
        }
        const float in1 = inInputs[0][i];
        const float in2 = inInputs[1][i];
        const float a = 0.6f * (pp * (in1 + in2) + npp * in1 + gains[0] * echo[0]);
        const float previousB = l2.mInputStage;
        const float b = 0.6f * (npp * in2 + gains[1] * echo[1]);
        l1.mInputStage = a;
        l2.mInputStage = b;
        const float x[2] = {pp * 0.6f * previousB + npp * 0.5f * a, pp * 0.6f * a + npp * 0.5f * b};
        for (int c = 0; c < 2; ++c) {
            Line& line = mLines[c];
            line.mD = x[c] - line.mL;
            line.mB = line.mB + f * line.mL;
            line.mH = line.mD - line.mB;
            line.mL = line.mL + f * line.mH;
            const float y = ((0.5f * x[c] + line.mL) * damping * 0.9f + (1.0f - damping) * x[c]) * drive;
            float s;
            if (std::fabs(y) < 3.0f) {
                const float y2 = y * y;
                s = std::clamp(y * (y2 + 27.0f) / (9.0f * y2 + 27.0f), -1.0f, 1.0f);
            } else {
                s = y > 0.0f ? 1.0f : (y < 0.0f ? -1.0f : 0.0f); // the curve's limit; NaN writes 0
            }
            line.mBuffer[(line.mWrite + i) % kLineLength] = s * inverseDrive;
        }
        const float w = mDryWet.Next();
        outOutputs[0][i] = (1.0f - w) * in1 + w * echo[0];
        outOutputs[1][i] = (1.0f - w) * in2 + w * echoSign * echo[1];
        for (int c = 0; c < 2; ++c) {
            gains[c] += increments[c];
            const float step = std::max(std::min(remaining[c] * 0.005f, hi), lo);
            remaining[c] -= step;
            mLines[c].mFraction += 1.0f + step;
        }
    }
    for (int c = 0; c < 2; ++c) {
        Line& line = mLines[c];
        line.mLength = remaining[c] + mTargets[c];
        line.mFraction -= std::floor(line.mFraction);
        line.mWrite = (line.mWrite + n) % kLineLength;
        line.mRead = (line.mWrite - static_cast<int32_t>(line.mLength) + kLineLength) % kLineLength;
        line.mB = FlushTiny(line.mB);
        line.mL = FlushTiny(line.mL);
        line.mH = FlushTiny(line.mH);
        line.mD = FlushTiny(line.mD);
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
