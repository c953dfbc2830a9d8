#pragma once
// A voice's five-stage sequencer: every rising edge of the selected trigger input moves a single
// active stage around a ring of three, four or five stages. Output 0 is the active stage's level
// through two one-pole stages (the circuit's buffer and output amplifier); output 1 is 15 while
// the trigger is high and the active stage's pulse switch is on. After each block the active
// stage is published as five lamps and a trigger state.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class Sequencer : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 2;
    static constexpr uint32_t kStageCount = 5;

    // Parameter indices.
    static constexpr uint32_t kFirstLevel = 0;  // "Level1" .. "Level5" at 0, 2, 4, 6, 8 (modulation +1)
    static constexpr uint32_t kFirstPulse = 10; // "Pulse1" .. "Pulse5" at 10, 12, .. 18 (modulation +1)
    static constexpr uint32_t kTrigger = 20;
    static constexpr uint32_t kStages = 21;
    static constexpr uint32_t kStagesModulation = 22;
    static constexpr uint32_t kFirstLedOut = 23; // "LedOut1" .. "LedOut5"
    static constexpr uint32_t kOutTrigger = 28;

    static constexpr float kHighThreshold = 8.8375f; // an input is high above this
    static constexpr float kPulseHigh = 15.0f;
    static constexpr float kVoltageLimit = 13.0f;

    Sequencer();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

    // The active stage, 0..4.
    uint32_t GetActiveStage() const noexcept;
    // The ring length a "Stages" value plus its modulation selects (3, 4 or 5).
    static uint32_t RingLength(float inStages, float inStagesModulation) noexcept;
    // The level-knob law: the stage's contribution per volt of stage weight.
    static float LevelGain(float inKnob) noexcept;

private:
    void StartAtFirstStage() noexcept;
    void Advance(uint32_t inRing) noexcept;

    float mA1 = 0.0f; // first filter pole
    float mC1 = 0.0f; // first filter gain
    float mA2 = 0.0f; // second filter pole
    float mC2 = 0.0f; // second filter gain
    uint8_t mTriggerWasHigh = 0;
    std::array<uint8_t, kStageCount> mStage{};  // exactly one is 1
    std::array<float, kStageCount> mWeight{};   // 15 for the active stage, else 0
    float mFirstState = 0.0f;
    float mSecondState = 0.0f;
    uint8_t mTransportWasPlaying = 0;
    uint8_t mRestartPending = 0;
    float mLastSongPosition = 0.0f;
};

} // namespace Volmane::HalvernEngine
