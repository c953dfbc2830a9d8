#pragma once
// Core of a voice's complex oscillator: a circuit model, sample by sample, of the summing stage
// (key voltage and pitch modulation, rails at +-15 V), the transistor exponential converter and
// the relaxation core that charges and discharges a capacitor between two thresholds. It writes
// two raw waveforms, the core voltage (ramp-like) and the pulse, each corrected with band-limited
// steps at the switching instants and passed through its output coupling filter. The core runs
// at twice the sample rate below 88200 Hz.
//
// The voices of the instrument run side by side, one per lane of the processor's four-lane
// registers; a single voice runs the same code with the other lanes repeating it.
//
// Inputs: 0 key voltage (scaled by "Keyboard"), 1 pitch modulation, 2 linear modulation.
// Outputs: 0 core voltage, 1 pulse.

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class alignas(16) ComplexOscPartOne : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 2;

    enum ParameterIndex : uint32_t {
        kPitchAmount = 0,
        kPitchAmountModulation = 1,
        kPitchOffsetIsQuantized = 2,
        kPitchOffset = 3,
        kPitchOffsetQuantized = 4,
        kPitchOffsetModulation = 5,
        kPolarity = 6,
        kKeyboard = 7,
        kFine = 8,
        kFineModulation = 9,
    };

    // Rest values of the raw waveforms: the coupling filters start in their steady state for
    // them, and the core writes them when a cycle would be shorter than two sub-samples.
    static constexpr float kCoreRest = -0.047616f;
    static constexpr float kPulseRest = 1.752f;
    // Phase changes allowed within one sub-sample; a core that would switch more often than
    // this writes the rest values for the sub-sample instead of spinning.
    static constexpr int kMaxSwitchesPerStep = 16;

    ComplexOscPartOne();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // The core's sub-samples per output sample: 2 below 88200 Hz, else 1.
    uint32_t GetOversampling() const noexcept { return mOversampling; }

protected:
    bool RunsVoicesSideBySide() const noexcept override { return true; }
    bool OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                         uint32_t inCount) override;

private:
    struct ConverterSet {
        float g0, g1, g2;
    };

    // The pots' glide towards their targets during one block.
    struct PotGlide {
        float amountTarget = 0.0f;
        float offsetTarget = 0.0f;
        bool amountActive = false;
        bool offsetActive = false;
        bool offsetJumps = false; // a quantised offset (or a switch of the mode) takes its target at once
    };

    // The circuit of up to four voices, one per lane: the per-sample model lives here.
    struct VoiceLanes;

    PotGlide StartPotGlide() const noexcept;
    bool PotsMoving(const PotGlide& inGlide) const noexcept {
        return mDirty != 0 || inGlide.amountActive || inGlide.offsetActive;
    }
    // One sample of the glide, then the pot network for the new positions.
    void GlidePots(PotGlide& ioGlide) noexcept;
    // Pot network and stage set from the smoothed pots.
    void UpdatePotNetwork() noexcept;
    bool StateIsFinite() const noexcept;

    // ---- constants of the sample rate
    uint32_t mOversampling = 2;
    float mRate = 48000.0f;
    float mTs = 0.0f, mTF = 0.0f;
    float mKB = 0.0f, mKA = 0.0f, mKS = 0.0f;
    float mXa = 0.0f, mXb = 0.0f, mKFM = 0.0f, mKW = 0.0f;
    float mKE1 = 0.0f, mKE2 = 0.0f, mKE3 = 0.0f, mKE4 = 1.0f;
    ConverterSet mSets[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float mE1 = 0.0f, mKL = 0.0f, mLog2E1 = 0.0f;
    float mKC1 = 0.0f, mKC2 = 0.0f, mKC3 = 0.0f, mKC4 = 0.0f;
    float mB00 = 1.0f, mB01 = 0.0f, mA01 = 0.0f;
    float mB10 = 1.0f, mB11 = 0.0f, mA11 = 0.0f;
    float mSigma = 0.0f;
    float mT48 = 0.0f;

    // ---- converter settings of the polarity
    float mG0 = 0.0f, mG1 = 0.0f, mG2 = 0.0f;
    float mH0 = 0.0f, mH1 = 0.0f, mH2 = 0.0f, mH3 = 0.0f, mH4 = 0.0f, mH5 = 0.0f;
    float mVR = 0.0f, mVp = 1.0f;

    // ---- pot network and stage set
    float mC0 = 0.0f, mC1 = 0.0f, mC2 = 0.0f, mC3 = 0.0f, mC4 = 0.0f;
    float mFz = 0.0f, mFm = 1.0f;
    float mKX = 0.0f, mKY = 0.0f, mKP = 0.0f, mKT = 0.0f, mKU = 0.0f;
    float mKN = 0.0f, mKM = 0.0f, mKO = 0.0f, mKV = 0.0f, mKJ = 0.0f;
    float mOp = 0.0f, mOm = 0.0f;
    float mR[11] = {}; // thresholds r1..r10 (index 0 unused)

    // ---- state
    float mM0 = 0.0f, mM1 = 0.0f, mM2 = 0.0f;
    float mY = 0.0f;
    uint8_t mRising = 1;
    float mL = 0.0f;
    float mQPrev = kCoreRest;
    float mDPrev = 0.0f;
    float mG = 0.0f;
    float mH0State = 0.0f, mH1State = 0.0f;
    dsplibv1::OversamplingFilter mPulseDown;
    dsplibv1::OversamplingFilter mCoreDown;
    float mSP = 0.0f, mSO = 0.0f;
    uint8_t mDirty = 0;
    float mIS = 0.0f, mIB = 0.0f;
};

} // namespace Volmane::HalvernEngine
