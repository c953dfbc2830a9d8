#pragma once
// The voltage sequencer: one track of 32 steps, each a one-step note that chooses one of the
// keyboard preset's four pads through "VoltagePad" (4 = no pad), which the instrument passes on
// to the keyboard preset. The pad of each step comes from the "OctaveState" record.

#include "engine/instrument/modules/StepSequencerData.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class VoltageSequencer : public dsplibv1::Sequencer {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 1;
    static constexpr uint32_t kTrackCount = 1;

    static constexpr uint32_t kVoltagePad = 17;  // parameter index of "VoltagePad"
    static constexpr uint32_t kOctaveState = 18; // parameter index of "OctaveState"
    static constexpr float kNoPad = 4.0f;        // "VoltagePad" value that selects no pad
    static constexpr uint32_t kStepPadBytes = StepSequencerData::kMaxSteps * sizeof(float);

    VoltageSequencer();

    void Release() override;
    void Generate(dsplibv1::ModuleProcessData& ioData) override;
    // The step's pad: a step pad value of 0.25, 0.5, 0.75 or 1.0 selects pad 0 to 3, 0 none.
    void NoteOn(uint32_t inTrack, float inStep, dsplibv1::ModuleProcessData& ioData) override;
    void NoteOff(uint32_t inTrack, float inStep, dsplibv1::ModuleProcessData& ioData) override;

    // The "OctaveState" record: one pad value per step (32 floats). False, changing nothing,
    // for another size.
    bool SetStepPads(const void* inData, uint32_t inBytes) noexcept;
    const std::array<float, StepSequencerData::kMaxSteps>& GetStepPads() const noexcept { return mStepPads; }

    // The "VoltagePad" value a step pad value selects.
    static float PadFor(float inStepPad) noexcept;

private:
    std::array<float, StepSequencerData::kMaxSteps> mStepPads{};
};

} // namespace Volmane::HalvernEngine
