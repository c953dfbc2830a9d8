#pragma once
// The mixer at the end of a voice: the two low-pass gate channels, each with a smoothed level
// knob plus modulation through an inverting level law, then a mute that fades the voice out
// when the host transport stops and fades it back in on the voice's next gate.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class MixMute : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3; // channel A, channel B, gate
    static constexpr uint32_t kOutputCount = 1;

    // Parameters.
    static constexpr uint32_t kChanA = 0;
    static constexpr uint32_t kChanB = 1;
    static constexpr uint32_t kChanAModulation = 2;
    static constexpr uint32_t kChanBModulation = 3;

    // Mute states.
    enum MuteState : int32_t { eFadingIn = 0, eOpen = 1, eFadingOut = 2, eMuted = 3 };

    MixMute();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

private:
    float mFadeInStep = 0.0f;
    float mFadeOutStep = 0.0f;
    int32_t mMuteState = eMuted;
    uint8_t mWasPlaying = 0;
    float mFadeGain = 0.0f;
    float mGain[2] = {0.0f, 0.0f};              // channel A, channel B
    float mSmoothed[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // indexed like the parameters
    float mKnobSmoothing = 0.0f;   // 1 - k
    float mKnobPole = 0.0f;        // k
    float mModSmoothing = 0.0f;    // 1 - m
    float mModPole = 0.0f;         // m
};

} // namespace Volmane::HalvernEngine
