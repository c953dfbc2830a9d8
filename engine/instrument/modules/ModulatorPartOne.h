#pragma once
// Control half of a voice's modulator.
//
// A control voltage, bent by a piecewise-linear input stage that the amount and offset knobs
// set, drives the LEDs of two light-dependent resistor cells. The first cell attenuates the
// audio input; the conductances of both cells go to the modulator's second half. A cell's
// resistance falls quickly (its conductance follows a first-order filter) and rises slowly (a
// limited slew), as such cells do.
//
// Input 0 is the audio, input 1 the control voltage; output 0 is the attenuated audio, outputs
// 1 and 2 the conductances of cells 1 and 2.
//
// The voices of the instrument run side by side, one per lane of the processor's four-lane
// registers; a single voice runs the same code in one lane.

#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class ModulatorPartOne : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 2;
    static constexpr uint32_t kOutputCount = 3;

    // Parameter records, in table order.
    static constexpr uint32_t kMode = 0;
    static constexpr uint32_t kModulationAmount = 1;
    static constexpr uint32_t kModulationAmountModulation = 2;
    static constexpr uint32_t kModulationOffset = 3;
    static constexpr uint32_t kModulationOffsetModulation = 4;

    ModulatorPartOne();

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
    // The per-sample model with up to four voices in the lanes (defined with the processing).
    struct VoiceLanes;

    struct Cell {
        float lastInverseTarget = 0.0f; // 1 / the previous target resistance
        float resistance = 0.0f;        // ohms
        float conductance = 0.0f;       // siemens
    };

    Cell mCell1;
    Cell mCell2;
    float mSlope1 = 0.0f, mIntercept1 = 0.0f;
    float mSlope2 = 0.0f, mIntercept2 = 0.0f;
    float mSlope3 = 0.0f, mIntercept3 = 0.0f;
    float mLargestRise = 0.0f; // ohms per sample
    float mK1 = 0.0f, mK2 = 0.0f;
};

} // namespace Volmane::HalvernEngine
