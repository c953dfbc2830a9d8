#include "engine/dsp/effects/Phaser.h"

#include "engine/dsp/SemitoneRatio.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Zero for magnitudes below 2^-54 and for infinities and NaN, so the feedback path recovers.
inline float Guard(float inValue) noexcept {
    const float magnitude = std::fabs(inValue);
    return (magnitude >= 5.551115e-17f && magnitude <= 3.4028235e38f) ? inValue : 0.0f;
}

} // namespace

int32_t AnalogDualPhaser::SyncCode(float inValue) noexcept {
    const float sixteenths = std::floor(inValue * 16.0f);
    if (!(sixteenths >= 0.0f)) {
        return -15;
    }
    if (sixteenths <= 13.0f) {
        return -15 + static_cast<int32_t>(sixteenths);
    }
    return sixteenths < 15.0f ? 1 : 2;
}

float AnalogDualPhaser::FreeRate(float inValue) noexcept {
    return std::max(0.08140386f * (std::exp(5.0f * inValue) - 1.0f), 0.001f);
}

float AnalogDualPhaser::SyncedRate(int32_t inCode, float inTempo) noexcept {
    return inCode >= 0 ? inTempo * static_cast<float>(inCode) / 60.0f : inTempo / (60.0f * static_cast<float>(-inCode));
}

float AnalogDualPhaser::AllpassCoefficient(float inBreakHz, float inRate) noexcept {
    const float w = -kTwoPi * inBreakHz / inRate;
    return ((w * 0.16666667f + 0.5f) * w + 1.0f) * w + 1.0f;
}

float AnalogDualPhaser::Saturate(float inZ) noexcept {
    // The rational curve passes 1 near |z| = 5 and is limited to -1..1 beyond; answering there
    // directly also keeps z^6 from overflowing.
    if (!(std::fabs(inZ) < 5.0f)) {
        return inZ > 0.0f ? 1.0f : (inZ < 0.0f ? -1.0f : 0.0f);
    }
    const float z2 = inZ * inZ;
    const float z4 = z2 * z2;
    const float z6 = z4 * z2;
    const float s = inZ * (z6 + 378.0f * z4 + 17325.0f * z2 + 135135.0f) /
                    (28.0f * z6 + 3150.0f * z4 + 62370.0f * z2 + 135135.0f);
    return std::clamp(s, -1.0f, 1.0f);
}

void AnalogDualPhaser::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    Reset();
}

void AnalogDualPhaser::Reset() noexcept {
    mInitialised = false;
    for (Chain& chain : mChains) {
        chain = Chain();
    }
    for (Lfo& lfo : mLfos) {
        lfo = Lfo();
    }
    mLfos[0].mGenerator = 1000000u;
    mLfos[1].mGenerator = 2000000u;
    mSmoothStereo = 0.0f;
    mDryWet.Reset(mCopies[eDryWet]);
}

float AnalogDualPhaser::RandomStep(Lfo& ioLfo, float inRate, float inSampleRate) noexcept {
    const float k = 1.0f / std::tan((47.12389f * inRate + 0.94247776f) / inSampleRate);
    ioLfo.mGenerator = ioLfo.mGenerator * 196314165u + 907633515u;
    const float noise = static_cast<float>(static_cast<int32_t>(ioLfo.mGenerator)) * 4.656613e-10f;
    const float h = 1.0f / (k * k + 8.0f * k + 1.0f);
    const float y = Guard((noise + ioLfo.mX2) * h + 2.0f * h * ioLfo.mX1 - 2.0f * h * (1.0f - k * k) * ioLfo.mY1 -
                          (1.0f - 8.0f * k + k * k) * h * ioLfo.mY2);
    ioLfo.mX2 = ioLfo.mX1;
    ioLfo.mX1 = noise;
    ioLfo.mY2 = ioLfo.mY1;
    ioLfo.mY1 = y;
    return y;
}

float AnalogDualPhaser::RunChain(Chain& ioChain, float inInput) noexcept {
    const float p = ioChain.mP;
    const float l = ioChain.mL;
    const auto stage = [p, l](float& ioState, float inX) {
        const float u = Guard(-(inX * l));
        const float a = u + ioState;
        ioState = Guard(a * p + u);
        return a + inX;
    };
    float x = Guard(stage(ioChain.mStates[0], inInput) - Saturate(ioChain.mSmoothFeedback * ioChain.mFeedbackSource));
    for (int s = 1; s < 5; ++s) {
        x = stage(ioChain.mStates[s], x);
    }
    return x;
}

int32_t AnalogDualPhaser::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                                  const KernelContext& inContext) noexcept {
    const float* v = mCopies;
    if (Refresh() || !mInitialised) {
        mLfos[0].mSyncCode = SyncCode(v[eRate1Synced]);
        mLfos[1].mSyncCode = SyncCode(v[eRate2Synced]);
        mLfos[0].mFreeRate = FreeRate(v[eRate1]);
        mLfos[1].mFreeRate = FreeRate(v[eRate2]);
        mDual = static_cast<int32_t>(v[eDualMode]) == 1 ? 1 : 0;
        mNotDual = 1 - mDual;
        mDryWet.SetTarget(v[eDryWet]);
        mInitialised = true;
    }
    const float rate = inContext.mSampleRate;
    const int32_t n = inContext.mSampleCount;
    mSmoothStereo += (v[eStereo] - mSmoothStereo) * 0.01f;
    mChains[0].mSmoothDepth += (v[eDepth1] - mChains[0].mSmoothDepth) * 0.01f;
    mChains[1].mSmoothDepth += (v[eDepth2] - mChains[1].mSmoothDepth) * 0.01f;
    mChains[0].mSmoothFeedback += (v[eFeedback1] - mChains[0].mSmoothFeedback) * 0.25f;
    mChains[1].mSmoothFeedback += (v[eFeedback2] - mChains[1].mSmoothFeedback) * 0.25f;
    const bool synced = v[eMidiSync] > 0.0f;
    float lfoRates[2];
    for (int k = 0; k < 2; ++k) {
        lfoRates[k] = synced ? SyncedRate(mLfos[k].mSyncCode, inContext.mTempo) : mLfos[k].mFreeRate;
    }
    const float inputScale = mDual ? 0.5f : 1.0f;
    const auto advance = [n, rate](float& ioPhase, float inLfoRate) {
        ioPhase += static_cast<float>(n) * (kTwoPi / rate) * (inLfoRate * 0.5f);
        if (ioPhase >= kTwoPi) {
            // Long blocks at fast synced rates can advance more than one cycle.
            ioPhase = std::fmod(ioPhase, kTwoPi);
        }
    };
    float lfo1;
    if (v[eType1] == 0.0f) {
        lfo1 = std::sin(mLfos[0].mPhase);
        advance(mLfos[0].mPhase, lfoRates[0]);
    } else {
        lfo1 = 10.0f * RandomStep(mLfos[0], lfoRates[0], rate);
    }
    float lfo2;
    if (v[eType2] == 0.0f) {
        lfo2 = std::sin(mLfos[1].mPhase + kPi * mSmoothStereo);
        advance(mLfos[1].mPhase, lfoRates[1]);
    } else {
        const float y = RandomStep(mLfos[1], lfoRates[1], rate);
        lfo2 = (1.0f - mSmoothStereo) * lfo1 + mSmoothStereo * 10.0f * y;
    }
    const float lfos[2] = {lfo1, lfo2};
    for (int k = 0; k < 2; ++k) {
        const float fc = std::clamp(520.0f * dsp::SemitoneRatio(lfos[k] * mChains[k].mSmoothDepth * 100.0f), 10.0f, 16000.0f);
        mChains[k].mP = AllpassCoefficient(fc, rate);
        mChains[k].mL = 1.0f - mChains[k].mP;
    }
    const float dual = static_cast<float>(mDual);
    const float notDual = static_cast<float>(mNotDual);
    for (int32_t i = 0; i < n; ++i) {
        const float inL = inInputs[0][i];
        const float inR = inInputs[1][i];
        const float t = (dual * inR + inL) * inputScale;
        const float y1 = RunChain(mChains[0], t);
        mChains[0].mFeedbackSource = Guard(mFade * y1);
        const float y2 = RunChain(mChains[1], dual * y1 + notDual * inR);
        mChains[1].mFeedbackSource = Guard(mFade * y2);
        mFade += (1.0f - mFade) * 0.08f;
        const float wet1 = dual * y2 + notDual * y1;
        const float m = mDryWet.Next();
        const float dryGain = 1.0f - m * m;
        const float wetGain = ((2.0f - 2.0f * m) * m + 1.0f) * (2.0f * m - m * m);
        outOutputs[0][i] = dryGain * inL + wetGain * wet1;
        outOutputs[1][i] = dryGain * inR + wetGain * y2;
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
