#pragma once
// Chooses what the second low-pass gate of a voice receives (input 0: the first gate's
// output, 1: the modulation oscillator, 2: the modulator's second output) and gives it the
// gain and the tone of the circuit path that the source, the gate's mode and the modulator's
// mode select: either a plain inverting gain or a one-pole low-pass.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class Gate2InputSelector : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 1;

    // Parameters.
    static constexpr uint32_t kSource = 0;
    static constexpr uint32_t kVca = 1;
    static constexpr uint32_t kBalExt = 2;

    static constexpr uint32_t kPathCount = 5;

    Gate2InputSelector();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

private:
    struct PathCoefficients {
        float pole = 0.0f;
        float gain = 0.0f;
    };

    void SelectPath(uint32_t inPath) noexcept;
    void SelectGain(float inGain) noexcept;

    PathCoefficients mPaths[kPathCount];
    float mP = 0.0f;  // pole
    float mGx = 0.0f; // gain on the current input
    float mGp = 0.0f; // gain on the previous input
    float mXp = 0.0f; // previous input
    float mYp = 0.0f; // previous output
};

} // namespace Volmane::HalvernEngine
