#pragma once
// A vactrol low-pass gate; the instrument holds two per voice.
//
// A control stage turns the control voltage into the current of an LED, the LED lights a
// light-dependent resistor, and the resistor sets the corner and the gain of a small filter
// network the audio passes through. The circuit is simulated sample by sample in single
// precision, at twice the sample rate below 88200 Hz.
//
// Input 0 is the audio to gate, input 1 the control voltage; output 0 is the gated audio (it
// may share its buffer with input 0).
//
// The voices of the instrument run side by side, one per lane of the processor's four-lane
// registers; a gate processed alone takes the same path with one voice.

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class alignas(16) LowPassGate : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 2;
    static constexpr uint32_t kOutputCount = 1;

    // Parameter records, in table order.
    static constexpr uint32_t kMode = 0;
    static constexpr uint32_t kModeModulation = 1;
    static constexpr uint32_t kChannelAmount = 2;
    static constexpr uint32_t kChannelAmountMod = 3;
    static constexpr uint32_t kLedOut = 4;
    static constexpr uint32_t kLevelAmount = 5;
    static constexpr uint32_t kLevelAmountModulation = 6;
    static constexpr uint32_t kLevelOffset = 7;
    static constexpr uint32_t kLevelOffsetModulation = 8;
    static constexpr uint32_t kVactrolAttack = 9;
    static constexpr uint32_t kVactrolRelease = 10;
    static constexpr uint32_t kVactrolTime = 11;

    LowPassGate();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

protected:
    bool RunsVoicesSideBySide() const noexcept override { return true; }
    bool OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                         uint32_t inCount) override;

private:
    // The circuit of up to four voices in lanes; defined with the per-sample code.
    struct VoiceLanes;

    // One block of inCount (1..4) voices that share the oversampling factor and the block size
    // and all have an output.
    static void RunVoices(LowPassGate* const* inVoices, const dsplibv1::ModuleProcessData* const* inData,
                          uint32_t inCount) noexcept;

    void SetModeConstants(float inMode) noexcept;
    void UpdateModeCombination() noexcept;
    void UpdateChannel(float inAmount) noexcept;

    // --- constants of the sample rate ---
    float mRate = 0.0f;       // fs
    int mOversampling = 1;    // N
    float mCircuitRate = 0.0f; // F = N * fs
    float mInputScale = 0.01f;
    // control stage
    float mAlpha = 0.0f;
    float mC1 = 0.0f, mC2 = 0.0f, mC3 = 0.0f, mC4 = 0.0f, mC5 = 0.0f, mC6 = 0.0f, mC7 = 0.0f;
    float mC8 = 0.0f, mC9 = 0.0f, mC10 = 0.0f, mC12 = 0.0f;
    // LED fall
    float mLambda = 0.0f, mMu = 0.0f;
    // output stage (at fs)
    float mP1 = 0.0f, mP2 = 0.0f, mP3 = 0.0f, mP4 = 0.0f;
    // filter network (at F)
    float mQ1 = 0.0f, mQ2 = 0.0f, mQ3 = 0.0f, mQ4 = 0.0f, mQ5 = 0.0f, mQ6 = 0.0f;
    float mBeta0 = 0.0f, mOmega = 0.0f;
    float mCornerLimit = 20000.0f; // above this corner a stage counts as fully open
    // smoothing factors
    float mSigmaLevel = 0.0f, mSigmaAmount = 0.0f, mSigmaAmountMod = 0.0f;

    // --- coefficients kept between samples ---
    float mA0 = 0.0f, mA1 = 0.0f, mRho = 0.0f; // vactrol attack and release
    float mM1 = 0.0f, mM2 = 0.0f, mBetaM = 0.0f, mGammaM = 0.0f;
    bool mVca = false;
    float mLg = 0.0f, mLo = 0.0f;       // level coefficients
    float mHo = 0.0f, mHg = 0.0f;       // output stage
    float mEta[12] = {};                // network set, 1-based
    float mMc0 = 0.0f, mMc1 = 0.0f, mMc2 = 0.0f, mMc3 = 0.0f, mMc4 = 0.0f; // mode combination
    float mQc4 = 0.0f, mQc5 = 0.0f, mQc6 = 0.0f;

    // per-sample stage coefficients (functions of the conductance)
    float mR = 0.0f, mA1s = 0.0f, mB1s = 0.0f;
    float mU = 0.0f, mP = 0.0f, mB2 = 0.0f, mS = 0.0f, mSg = 0.0f;
    float mV = 0.0f, mSv = 0.0f, mY = 0.0f, mW = 0.0f, mZ = 0.0f, mVb = 0.0f, mRb = 0.0f;
    float mT1 = 0.0f, mT2 = 0.0f, mT3 = 0.0f;
    float mK1 = 0.0f, mK2 = 0.0f, mK3 = 0.0f, mK4 = 0.0f, mK5 = 0.0f;

    // --- state ---
    float mVc = 0.0f;   // control-stage memory
    float mLed = 0.0f;  // LED brightness 0..1
    float mTargetConductance = 0.0f; // gT
    float mResistance = 0.0f;        // R, ohms
    float mConductance = 0.0f;       // G
    float mZ0 = 0.0f, mZ1 = 0.0f, mZ2 = 0.0f;
    float mZ3 = 0.0f, mZ3p = 0.0f, mZ4 = 0.0f, mZ4p = 0.0f, mZ5 = 0.0f, mZ5p = 0.0f;
    float mHx = 0.0f, mHy = 0.0f;
    dsplibv1::OversamplingFilter mUp;
    dsplibv1::OversamplingFilter mDown;
    int32_t mSilentRun = 0; // samples since the audio input was last non-zero
    float mSmoothAmount = 0.0f, mSmoothAmountMod = 0.0f, mSmoothGain = 0.0f, mSmoothOffset = 0.0f;
};

} // namespace Volmane::HalvernEngine
