#pragma once
// The notes held on an engine, kept from the MIDI that reaches it: the data manager keeps one per
// slot, and the record of an engine hand-over keeps a copy for the old main engine while it
// fades. A note-on of velocity 0 counts as a note-off.
#include "processorsdk/ProcessorInterface.h"

#include <cstdint>

namespace Volmane::WrapperLib {

inline bool IsNoteOn(const Processor::EngineMidiEvent& inEvent) noexcept
{
    return (inEvent.mData[0] & 0xf0) == 0x90 && inEvent.mData[2] > 0;
}

inline bool IsNoteOff(const Processor::EngineMidiEvent& inEvent) noexcept
{
    const uint8_t kind = inEvent.mData[0] & 0xf0;
    return kind == 0x80 || (kind == 0x90 && inEvent.mData[2] == 0);
}

// Bit n: MIDI note n (0 to 127); mCount is the number of bits set.
struct HeldNotes {
    uint64_t mBits[2] = {0, 0};
    int32_t mCount = 0;

    bool IsHeld(int32_t inNote) const noexcept { return (mBits[(inNote & 0x7f) >> 6] >> (inNote & 63)) & 1u; }
    void Press(int32_t inNote) noexcept
    {
        uint64_t& word = mBits[(inNote & 0x7f) >> 6];
        const uint64_t bit = uint64_t{1} << (inNote & 63);
        if (!(word & bit))
            ++mCount;
        word |= bit;
    }
    void Release(int32_t inNote) noexcept
    {
        uint64_t& word = mBits[(inNote & 0x7f) >> 6];
        const uint64_t bit = uint64_t{1} << (inNote & 63);
        if (word & bit)
            --mCount;
        word &= ~bit;
    }
};

} // namespace Volmane::WrapperLib
