#pragma once
// Fixed buffer of the parameter packets an engine produces during a block, handed to the
// plug-in through the processor's output-parameter operation. No allocation: safe on the
// audio thread.

#include "processorsdk/ProcessorInterface.h"

#include <cstdint>

namespace Volmane::Processor {

class OutputPacketManager {
public:
    static constexpr uint32_t kCapacity = 16;

    OutputPacketManager() noexcept { Clear(); }

    // Appends one packet; false (and nothing stored) when the buffer is full.
    bool Push(uint32_t inIndex, float inValue) noexcept {
        if (mCount >= kCapacity) {
            return false;
        }
        OutputParameter& packet = mPackets[mCount++];
        packet.mIndex = inIndex;
        packet.mOffset = 0;
        packet.mValue = inValue;
        return true;
    }

    // Hands out the queued packets (null when there are none) and empties the buffer. The list
    // stays readable until the next Push.
    void Take(OutputParameter** outList, int32_t* outCount) noexcept {
        if (outList) {
            *outList = mCount ? mPackets : nullptr;
        }
        if (outCount) {
            *outCount = static_cast<int32_t>(mCount);
        }
        mCount = 0;
    }

    // Empties the buffer and resets every entry to index -1, value 0.
    void Clear() noexcept {
        mCount = 0;
        for (OutputParameter& packet : mPackets) {
            packet.mIndex = static_cast<uint32_t>(-1);
            packet.mOffset = 0;
            packet.mValue = 0.0f;
        }
    }

    uint64_t GetCount() const noexcept { return mCount; }
    bool IsFull() const noexcept { return mCount >= kCapacity; }
    const OutputParameter* GetPackets() const noexcept { return mPackets; }

private:
    uint64_t mCount = 0;
    OutputParameter mPackets[kCapacity];
};

} // namespace Volmane::Processor
