#pragma once
// Wave shaper of a voice's complex oscillator: from the core's pulse and core voltage and a
// timbre control voltage it makes the oscillator's single output. One of three circuit paths
// (chosen by "WaveformType") is crossfaded by a vactrol (LED and light-dependent resistor)
// against the timbre wavefolder, whose depth follows the timbre controls. The two nonlinear
// stages run oversampled by 1, 2, 4 or 8 so that they always run at 352800 Hz or more.
//
// Inputs: 0 pulse (rest 1.752), 1 core voltage, 2 timbre control voltage. Output 0: waveform.
//
// The voices run side by side, one per lane of the four-lane registers; a single voice runs the
// same code with its lanes repeating it.

#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class alignas(16) ComplexOscPartTwo : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 1;

    enum ParameterIndex : uint32_t {
        kWaveformType = 0,
        kWaveformTypeModulation = 1,
        kWaveformMix = 2,
        kWaveformMixModulation = 3,
        kTimbreAmount = 4,
        kTimbreAmountModulation = 5,
        kTimbreOffset = 6,
        kTimbreOffsetModulation = 7,
    };

    // Fourth-order recursive low-pass in transposed direct form II (double precision), as used
    // for the up- and down-sampling of the nonlinear stages: denominator
    // 1 - a1 z^-1 - a2 z^-2 - a3 z^-3 - a4 z^-4, numerator symmetric (b3 = b1, b4 = b0).
    struct Coefficients {
        double b0, b1, b2, a1, a2, a3, a4;
    };
    // A voice's filter between blocks; the processing loads the states of all voices into lanes.
    class Lowpass {
    public:
        // The state that a constant input gives, so that the filter starts without a transient.
        void SetSteadyState(double inValue) noexcept;
        void SetCoefficients(const Coefficients& inSet) noexcept { mSet = &inSet; }

        double mState[4] = {0.0, 0.0, 0.0, 0.0};

    private:
        const Coefficients* mSet = nullptr;
    };

    // Filter sets by oversampling factor (2, 4, 8).
    static const Coefficients& FilterSet(uint32_t inFactor) noexcept;
    // Oversampling factor of a sample rate: 8 below 88200 Hz, 4 below 176400, 2 below 352800, else 1.
    static uint32_t OversamplingFor(float inRate) noexcept;
    // Path selected by "WaveformType" + 2 x "WaveformTypeModulation": 0, 1 or 2.
    static int PathFor(float inType, float inTypeModulation) noexcept;

    ComplexOscPartTwo();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    uint32_t GetOversampling() const noexcept { return mOversampling; }

protected:
    bool RunsVoicesSideBySide() const noexcept override { return true; }
    bool OnProcessVoices(UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData, uint32_t inCount) override;

private:
    // The voices' states and constants in lanes for the length of a block.
    struct LaneState;

    // One sample of the timbre smoothers that still move (each flag clears when its smoother
    // arrives), then the timbre coefficients.
    void StepTimbre(bool& ioAmountActive, bool& ioOffsetActive) noexcept;
    void UpdateTimbre() noexcept;

    // ---- constants of the sample rate
    uint32_t mOversampling = 8;
    float mRho = 0.0f, mA0 = 0.0f, mA1 = 0.0f;
    float mE1 = 0.0f, mK1 = 0.0f, mK2 = 0.0f, mE2 = 0.0f, mK3 = 0.0f, mGg = 0.0f, mK4 = 0.0f, mHh = 0.0f;
    float mLl = 0.0f, mKA0 = 0.0f, mMm = 0.0f, mOo = 0.0f, mTt = 0.0f, mUu = 0.0f, mKS = 0.0f, mKH = 0.0f,
          mKQ = 0.0f;
    float mF0 = 0.0f, mF1 = 0.0f, mFa = 0.0f;
    float mB0 = 0.0f, mBv = 0.0f, mKD = 0.0f, mKE = 0.0f, mKF = 0.0f;
    double mCs = 0.0, mQ1 = 0.0, mQ2 = 0.0, mQ3 = 0.0, mQ4 = 0.0, mQ5 = 0.0, mQ6 = 0.0;
    float mSigma = 0.0f;

    // ---- mix target
    float mRt = 10000000.0f, mGt = 1e-7f;

    // ---- timbre coefficients
    float mDc = 0.0f, mBc = 0.0f, mCc = 0.0f, mAc = 1.0f, mWc = 0.0f, mVc = 0.0f, mUc = 0.0f;

    // ---- state
    float mR = 10000000.0f, mG = 1e-7f, mGT = 1e-7f;
    float mSb = 0.0f, mSc = 0.0f, mSf = 0.0f;
    float mGP = 0.0f, mFP = 0.0f;
    float mAl = 0.0f;
    double mTot = 0.0;
    float mMP = 0.0f, mTP = 0.0f;
    float mSA = 0.0f, mSO = 0.0f;
    Lowpass mStageOneUp, mStageOneDown, mStageTwoUp, mStageTwoDown, mPost;
};

} // namespace Volmane::HalvernEngine
