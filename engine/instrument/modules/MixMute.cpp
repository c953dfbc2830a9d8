#include "engine/instrument/modules/MixMute.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kGateThreshold = 8.8375f;
constexpr float kSnapDistance = 0.001f;
constexpr float kLevelLawBend = -0.3030303f;

// The level law of the channel potentiometers: 0 at 0, -1 at 1, slightly bowed in between.
inline float LevelGain(float inKnob, float inModulation) noexcept
{
    const float x = std::clamp(inKnob + inModulation, 0.0f, 1.0f);
    return x / (kLevelLawBend * x * (1.0f - x) - 1.0f);
}

inline const float* InputChannel(const dsplibv1::ModuleProcessData& inData, uint32_t inChannel) noexcept
{
    return (inData.mInputs != nullptr && inChannel < inData.mInputCount) ? inData.mInputs[inChannel] : nullptr;
}

} // namespace

MixMute::MixMute()
    : UnitModule("MixMute", kInputCount, kOutputCount, ParameterNameList(kMixMuteParameterNames))
{
}

void MixMute::Release() {}

void MixMute::OnSampleRateChange(float inRate)
{
    mFadeInStep = 249.99998f / inRate;
    mFadeOutStep = 1.0f / inRate;
    mKnobPole = std::exp(-100.0f / inRate);
    mKnobSmoothing = 1.0f - mKnobPole;
    mModPole = std::exp(-1351.3513f / inRate);
    mModSmoothing = 1.0f - mModPole;
}

void MixMute::OnReset()
{
    mMuteState = eMuted;
    mWasPlaying = 0;
    mFadeGain = 0.0f;
    std::fill(std::begin(mGain), std::end(mGain), 0.0f);
    std::fill(std::begin(mSmoothed), std::end(mSmoothed), 0.0f);
}

bool MixMute::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;
    if (frames <= 0 || out == nullptr) {
        mWasPlaying = ioData.mPlaying;
        return true;
    }
    const float* inA = InputChannel(ioData, 0);
    const float* inB = InputChannel(ioData, 1);
    const float* gate = InputChannel(ioData, 2);

    // Level knobs and their modulation, smoothed per sample until they reach their targets.
    float target[4];
    bool moving[4];
    for (uint32_t i = 0; i < 4; ++i) {
        target[i] = mParameters[i].mValue;
        moving[i] = mSmoothed[i] != target[i];
    }
    auto step = [&](uint32_t inIndex, float inPole, float inSmoothing) {
        float& value = mSmoothed[inIndex];
        value = value * inPole + target[inIndex] * inSmoothing;
        if (std::fabs(value - target[inIndex]) <= kSnapDistance) {
            value = target[inIndex];
            moving[inIndex] = false;
        }
    };

    for (int32_t j = 0; j < frames; ++j) {
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const uint32_t knob = kChanA + channel;
            const uint32_t modulation = kChanAModulation + channel;
            if (!moving[knob] && !moving[modulation]) {
                continue;
            }
            if (moving[knob]) {
                step(knob, mKnobPole, mKnobSmoothing);
            }
            if (moving[modulation]) {
                step(modulation, mModPole, mModSmoothing);
            }
            mGain[channel] = LevelGain(mSmoothed[knob], mSmoothed[modulation]);
        }
        const float a = inA != nullptr ? inA[j] : 0.0f;
        const float b = inB != nullptr ? inB[j] : 0.0f;
        out[j] = b * mGain[1] + a * mGain[0];
    }

    // A stopped transport fades every sounding voice out.
    if (ioData.mPlaying == 0 && mWasPlaying != 0 && mMuteState != eMuted) {
        mMuteState = eFadingOut;
    }

    if (mMuteState != eOpen) {
        for (int32_t j = 0; j < frames; ++j) {
            if (mMuteState == eFadingOut || mMuteState == eMuted) {
                const float g = gate != nullptr ? gate[j] : 0.0f;
                if (g <= kGateThreshold) {
                    if (mMuteState == eFadingOut) {
                        mFadeGain -= mFadeOutStep;
                        if (mFadeGain <= 0.0f) {
                            mMuteState = eMuted;
                            mFadeGain = 0.0f;
                        }
                    }
                    out[j] *= mFadeGain;
                    continue;
                }
                // A gate opens the voice again from wherever the fade stands.
                mMuteState = eFadingIn;
            }
            mFadeGain += mFadeInStep;
            if (mFadeGain >= 1.0f) {
                mMuteState = eOpen;
                mFadeGain = 1.0f;
                break;
            }
            out[j] *= mFadeGain;
        }
    }

    mWasPlaying = ioData.mPlaying;
    return true;
}

} // namespace Volmane::HalvernEngine
