#pragma once
// The voltage sequencer: one track of 32 steps, each choosing one of the keyboard preset's four
// pads, which the instrument passes on to the keyboard preset.
// Its stepping is not built yet: it carries its name, channels, parameter records (the six
// generator parameters and the eleven sequencer parameters first) and the data records it
// receives; its processing writes silence to its outputs.

#include "engine/dsplibv1/UnitModule.h"
#include "engine/instrument/modules/StepSequencerData.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class VoltageSequencer : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 1;
    static constexpr uint32_t kTrackCount = 1;

    static constexpr uint32_t kVoltagePad = 17; // parameter index of "VoltagePad"
    static constexpr float kNoPad = 4.0f;       // "VoltagePad" value that selects no pad
    static constexpr uint32_t kStepPadBytes = StepSequencerData::kMaxSteps * sizeof(float);

    VoltageSequencer();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // Whole-record data: false, changing nothing, unless the size matches.
    bool SetMatrix(const void* inData, uint32_t inBytes) noexcept { return mData.SetMatrix(inData, inBytes); }
    bool SetGateLengths(const void* inData, uint32_t inBytes) noexcept { return mData.SetGateLengths(inData, inBytes); }
    bool SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept
    {
        return mData.SetGateRandomOffsets(inData, inBytes);
    }
    bool SetTrackLengths(const void* inData, uint32_t inBytes) noexcept { return mData.SetTrackLengths(inData, inBytes); }
    const StepSequencerData& GetData() const noexcept { return mData; }

    // The "OctaveState" record: one pad value per step (32 floats). False, changing nothing,
    // for another size.
    bool SetStepPads(const void* inData, uint32_t inBytes) noexcept;
    const std::array<float, StepSequencerData::kMaxSteps>& GetStepPads() const noexcept { return mStepPads; }

private:
    StepSequencerData mData;
    std::array<float, StepSequencerData::kMaxSteps> mStepPads{};
};

} // namespace Volmane::HalvernEngine
