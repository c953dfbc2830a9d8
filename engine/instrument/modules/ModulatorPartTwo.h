#pragma once
// Circuit half of a voice's modulator.
//
// A control voltage is integrated and drives two light-dependent-resistor (vactrol) models with
// opposite polarity; their conductances set the gain of a signal path whose result "Mode"
// routes to one of the two outputs, with a switchable output filter ("VCAGate1") on output 0.
// The core runs four times oversampled below 88200 Hz, twice below 176400 Hz, else at the
// sample rate, behind fixed fourth-order low-passes.
//
// Input 0 is the vactrols' control voltage, inputs 1 and 2 the two signals "Mode" routes,
// inputs 3 and 4 the two weights of the core's output mix.
//
// The voices of the instrument run side by side, one per lane of the processor's four-lane
// registers; a single voice runs the same code in one lane.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class alignas(16) ModulatorPartTwo : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 5;
    static constexpr uint32_t kOutputCount = 2;

    // Parameter records, in table order.
    static constexpr uint32_t kMode = 0;
    static constexpr uint32_t kVcaGate1 = 1;

    ModulatorPartTwo();
    ~ModulatorPartTwo() override;

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

    // Core runs per sample: 4, 2 or 1 by the sample rate.
    int32_t GetOversampling() const noexcept { return mOversampling; }

protected:
    bool RunsVoicesSideBySide() const noexcept override { return true; }
    bool OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                         uint32_t inCount) override;

private:
    // The per-sample model with up to four voices in the lanes (defined with the processing).
    struct VoiceLanes;

    // Fourth-order low-pass in transposed direct form II with the coefficients of the factor.
    struct LowPass {
        std::array<float, 5> b{};
        std::array<float, 4> a{}; // a1..a4 of 1 + a1 z^-1 + ... + a4 z^-4
        std::array<float, 4> s{};
        void Clear() noexcept { s = {}; }
    };

    struct Vactrol {
        float previousTarget = 0.0f; // previous target conductance
        float resistance = 0.0f;
        float conductance = 0.0f;
    };

    // --- constants of the sample rate ---
    int32_t mOversampling = 1;
    float mKc = 0.0f;
    float mRoute1Gain = 0.0f, mRoute1Pole = 0.0f;
    float mRoute2Gain = 0.0f, mRoute2Pole = 0.0f;
    float mFilterGain = 0.0f, mFilterPole = 0.0f;
    float mE = 0.0f, mEp = 0.0f; // conductance filter

    // --- parameter-derived values ---
    int32_t mMode = 0;
    float mRouteGain = 0.0f, mRoutePole = 0.0f;
    float mF0 = 0.0f, mF1 = 0.0f, mF2 = 0.0f;

    // --- state ---
    Vactrol mVactrol1;
    Vactrol mVactrol2;
    float mIntegrator = 0.0f;
    float mRouteState = 0.0f;
    float mPreviousInput = 0.0f;
    float mPreviousOutput = 0.0f;
    LowPass mUpControl;
    LowPass mUpSignal;
    LowPass mDown;
};

} // namespace Volmane::HalvernEngine
