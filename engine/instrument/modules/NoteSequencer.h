#pragma once
// The note sequencer: 24 tracks of 32 steps that play notes on the keyboard through the
// instrument's keyboard event list.
// Its stepping is not built yet: it carries its name, channels, parameter records (the six
// generator parameters and the eleven sequencer parameters first) and the data records it
// receives; its processing writes silence to its outputs.

#include "engine/dsplibv1/UnitModule.h"
#include "engine/instrument/modules/StepSequencerData.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class NoteSequencer : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 0;
    static constexpr uint32_t kTrackCount = 24;

    NoteSequencer();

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

private:
    StepSequencerData mData;
};

} // namespace Volmane::HalvernEngine
