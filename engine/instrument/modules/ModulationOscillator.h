#pragma once
// A voice's modulation oscillator.
//
// The circuit is simulated sample by sample in single precision, without oversampling: a
// summing stage mixes the key voltage and the frequency modulation, an exponential converter
// solved with transistor equations turns it into a charging current, and a relaxation core
// charges and discharges a capacitor between two fixed thresholds. The core voltage gives a
// triangle, a square or a sawtooth, each corrected with polynomial band-limited steps at its
// corners, then an output filter. Output 0 is that waveform through a fixed emphasis filter;
// output 1 is an affine copy of the waveform taken before the emphasis.
//
// Input 0 is the voice's key voltage (scaled by "Keyboard"), input 1 the frequency modulation
// (scaled by the frequency-amount pot).
//
// The voices of the instrument run side by side, one per lane of four-lane registers; a single
// voice runs the same code with its value repeated in the spare lanes.

#include "engine/dsp/EmphasisFilter.h"
#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class alignas(16) ModulationOscillator : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 2;
    static constexpr uint32_t kOutputCount = 2;

    // Parameter records, in table order.
    static constexpr uint32_t kFrequencyAmount = 0;
    static constexpr uint32_t kFrequencyAmountModulation = 1;
    static constexpr uint32_t kFrequencyOffsetIsQuantized = 2;
    static constexpr uint32_t kFrequencyOffset = 3;
    static constexpr uint32_t kFrequencyOffsetQuantized = 4;
    static constexpr uint32_t kFrequencyOffsetModulation = 5;
    static constexpr uint32_t kWaveform = 6;
    static constexpr uint32_t kWaveformModulation = 7;
    static constexpr uint32_t kKeyboard = 8;
    static constexpr uint32_t kRange = 9;
    static constexpr uint32_t kFine = 10;
    static constexpr uint32_t kFineModulation = 11;

    // The core voltage moves between these two thresholds.
    static constexpr float kLowerThreshold = 0.03946853f;
    static constexpr float kUpperThreshold = 5.8094826f;

    ModulationOscillator();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

    // Selected waveform: 0 triangle, 1 square, 2 sawtooth.
    int32_t GetWaveformIndex() const noexcept { return mWaveformIndex; }

protected:
    bool RunsVoicesSideBySide() const noexcept override { return true; }
    bool OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                         uint32_t inCount) override;

private:
    // The circuit of up to four voices, one per lane.
    struct VoiceLanes;

    // One set of converter components, picked by "Range" and "Keyboard".
    struct ConverterSet {
        float P, PC, E0, E4, E8, EC, F0, F4, F8, FC, VR;
    };

    // The circuit's rest state (the core discharging, filters and converter at rest).
    void ResetCircuit() noexcept;
    // The pot smoothers' targets for this block and whether they still move.
    struct PotTargets {
        float offset = 0.0f;
        bool jumpOffset = false;
        bool amountActive = false;
        bool offsetActive = false;
    };
    PotTargets BeginBlock() const noexcept;
    void UpdatePotNetwork(float inOffsetTarget, bool inJumpOffset, bool& ioAmountActive,
                          bool& ioOffsetActive) noexcept;

    // --- constants of the sample rate ---
    float mRate = 0.0f;
    float mTs = 0.0f;
    float mKV = 0.0f;  // node drift per sample
    float mKSa = 0.0f; // phase increment per unit of charge change, discharging
    float mKSc = 0.0f; // the same, charging
    float mKE1 = 0.0f, mKE2 = 0.0f, mKE4 = 0.0f, mKW = 0.0f;
    float mLowP = 0.0f, mLowPC = 0.0f;
    float mHighOffP = 0.0f, mHighOffPC = 0.0f;
    float mHighOnP = 0.0f, mHighOnPC = 0.0f;
    float mO0 = 0.0f, mO1 = 0.0f, mOa = 0.0f; // output filter
    float mSigma = 0.0f;                      // pot smoothing factor

    // --- parameter-derived values ---
    ConverterSet mSet{};
    float mRv = 0.0f;
    float mFz = 0.0f, mK1 = 0.0f, mK2 = 0.0f, mFm = 0.0f, mKK = 0.0f;
    float mK = 0.0f, mKi = 0.0f, mKT = 0.0f, mKF = 0.0f, mKG = 0.0f;
    bool mDirty = false;
    int32_t mWaveformIndex = 0;

    // --- pot network, recomputed while a smoother runs or after a change ---
    float mSA = 0.0f, mSO = 0.0f; // smoothed amount and offset pots
    float mKA = 0.0f, mKX0 = 0.0f, mKX1 = 0.0f, mKB = 0.0f;

    // --- circuit state ---
    uint8_t mRising = 1; // 1 while the capacitor discharges (the core voltage falls)
    float mG = 0.0f;     // capacitor charge
    float mQPrev = 0.0f; // core voltage at the end of the previous step
    float mOm = 0.0f;    // output filter memory
    float mSm = 0.0f;    // summing-stage memory
    float mNd = 0.0f;    // converter node voltage

    // The emphasis filter's switch: always on in this instrument.
    float mEmphasisOn = 1.0f;
    dsp::EmphasisFilter mEmphasis;
};

} // namespace Volmane::HalvernEngine
