#pragma once
// An engine block record that owns the storage of its lists. The multi-slot mixer hands one to
// a slot's handler per host block; the re-blocking buffer keeps two of its own (the record of
// the engine block being filled and the record of outputs not yet delivered).
//
// Every list has a fixed capacity allocated with the record, so nothing on the audio thread
// ever allocates; writers stop at the capacity.
#include "processorsdk/ProcessorInterface.h"

#include <cstdint>
#include <memory>

namespace Volmane::WrapperLib {

class ProcessDataWithBuffers : public Processor::VolmaneProcessData {
public:
    static constexpr int32_t kMaxDataChanges = 4096;
    static constexpr int32_t kMaxMidiEvents = 1024;
    static constexpr int32_t kMaxOutputEvents = 1024;
    static constexpr int32_t kMaxMidiOutputSlots = 4;
    static constexpr int32_t kMaxSlotMidiEvents = 1024;
    static constexpr int32_t kMaxParameterChanges = 16384;
    static constexpr int32_t kMaxOutputPackets = 4096;

    // All counts 0, sample rate 44100 and tempo 120 in both transport records, every list
    // pointing at its own storage, no MIDI output slot in use.
    ProcessDataWithBuffers();
    ProcessDataWithBuffers(const ProcessDataWithBuffers&) = delete;
    ProcessDataWithBuffers& operator=(const ProcessDataWithBuffers&) = delete;
    ~ProcessDataWithBuffers();

    // Uses the first min(n, 4) MIDI output slots and empties them. More than 4 is logged
    // (message thread: called when a handler is configured).
    void ResetMidiOutputSlots(int32_t inCount);

    // Slot j's list when j is below the slot count in use, else null (the caller reports it).
    Processor::EngineMidiEventList* GetMidiOutputSlot(int32_t inSlot) noexcept;

    // Where a playing engine block restarts its musical position: the sample offset inside the
    // block and the position in quarter notes there (offset 0 and the block's own position when
    // the transport did not jump). Kept beside the shared record, which has no room for them.
    int32_t mRestartOffset = 0;
    float mRestartPosition = 0.0f;

private:
    struct Storage;
    std::unique_ptr<Storage> mStorage;
    Processor::EngineMidiEventList mSlotLists[kMaxMidiOutputSlots];
};

// Room left in a parameter change list of a ProcessDataWithBuffers (0 when it is full).
inline int32_t FreeRoom(const Processor::ParameterChangeList& inList) noexcept
{
    return inList.mCount >= ProcessDataWithBuffers::kMaxParameterChanges
               ? 0
               : ProcessDataWithBuffers::kMaxParameterChanges - inList.mCount;
}

} // namespace Volmane::WrapperLib
