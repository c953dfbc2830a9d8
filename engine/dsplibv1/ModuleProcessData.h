#pragma once
// The per-block record every module's processing receives, and the event list it points to.

#include "processorsdk/ProcessorInterface.h"

#include <cstdint>

namespace Volmane::dsplibv1 {

using MidiEvent = Volmane::Processor::MidiEvent;

// Same layout as the processor's MIDI input queue: a count followed by room for 256 entries.
// Writers append only while fewer than kMaxEvents entries are held.
struct EventList {
    static constexpr uint32_t kCapacity = Volmane::Processor::kMidiEventQueueSize;
    static constexpr uint32_t kMaxEvents = Volmane::Processor::kMaxQueuedMidiEvents;

    uint32_t mCount = 0;
    MidiEvent mEvents[kCapacity];

    // Appends a three-byte MIDI message (kind 1); false when the list already holds kMaxEvents.
    bool Push(uint8_t inStatus, uint8_t inData1, uint8_t inData2, uint32_t inOffset = 0) noexcept {
        if (mCount >= kMaxEvents) {
            return false;
        }
        MidiEvent& event = mEvents[mCount++];
        event.mType = 1;
        event.mOffset = static_cast<int32_t>(inOffset);
        event.mData[0] = inStatus;
        event.mData[1] = inData1;
        event.mData[2] = inData2;
        event.mData[3] = 0;
        return true;
    }
    void Clear() noexcept { mCount = 0; }
};

struct ModuleProcessData {
    float* const* mInputs = nullptr;  // may be null when the input count is 0
    uint32_t mInputCount = 0;
    float* const* mOutputs = nullptr;
    uint32_t mOutputCount = 0;
    const EventList* mEvents = nullptr; // MIDI events of the block, may be null
    EventList* mOutputEvents = nullptr; // where a module may append events; usually null
    int32_t mSampleCount = 0;
    float mTempo = 0.0f;                // beats per minute
    uint8_t mPlaying = 0;               // 1 while the host transport runs
    float mSongPosition = 0.0f;
};

} // namespace Volmane::dsplibv1
