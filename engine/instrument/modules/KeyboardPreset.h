#pragma once
// The keyboard's preset voltages: four knobs, one of which the pad selection puts on the
// output. The output slews towards the selected knob's voltage at a fixed rate and jumps at
// once when the pad changes. The selected knob is also reported as a lamp value, and an extra
// voltage for the keyboard (the pad's own voltage or a share of the output) is published for
// the instrument to add to every pitch.

#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class KeyboardPreset : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 1;

    // Parameter indices, in table order.
    enum Parameter : uint32_t {
        kKnob1 = 0,
        kKnob1Modulation,
        kKnob2,
        kKnob2Modulation,
        kKnob3,
        kKnob3Modulation,
        kKnob4,
        kKnob4Modulation,
        kPad,
        kPadModulation,
        kAddToMain,
        kAddToMainVoltageToKeyboard,
        kLedOut,
    };

    KeyboardPreset();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

private:
    float mSlewPerSample = 0.0f; // volts per sample
    float mLastPad = -1.0f;      // pad selection of the previous block; -1: none yet
    float mVoltage = 0.0f;       // current output voltage
};

} // namespace Volmane::HalvernEngine
