#pragma once
// What the controller hands the binding of one slot: which descriptor table describes the slot
// (its instrument identifier), the slot's index and its parameter objects. Internal parameters
// are indexed by their local identifier without bit 31, host parameters by their position; for
// slot index 0 the host parameters are the controller's own.
#include "wrapperlib/src/Params/BaseParameter.h"

#include <cstdint>
#include <vector>

namespace Volmane::WrapperLib {

struct SlotParamView {
    int32_t mSlotId = 0;
    uint32_t mSlotIndex = 0;
    std::vector<BaseParameter*> mInternalParams;
    std::vector<BaseParameter*> mHostParams;

    // The parameter object of a local identifier; null when the view has none.
    BaseParameter* Find(uint32_t inLocalId) const
    {
        const bool internal = (inLocalId & 0x80000000u) != 0;
        const uint32_t index = inLocalId & 0x7fffffffu;
        const std::vector<BaseParameter*>& list = internal ? mInternalParams : mHostParams;
        return index < list.size() ? list[index] : nullptr;
    }
};

// Called by the binding before, between and after its phases (the controller shows progress).
struct BindingProgress {
    void* mContext = nullptr;
    void (*mFunction)(void* inContext) = nullptr;
    bool mEnabled = false;

    void operator()() const
    {
        if (mEnabled && mFunction)
            mFunction(mContext);
    }
};

// One engine value read back for the controller: the parameter's local identifier, its engine
// identifier, the value and the engine's value count (0 for a continuous parameter). A data
// value is read into a buffer made when the table is built.
struct ParamReadbackEntry {
    int32_t mLocalId = 0;
    int32_t mEngineId = 0;
    ParamValue mValue;
    int32_t mValueCount = 0;
    std::vector<uint8_t> mDataBuffer;
    uint32_t mDataSize = 0;
};

struct ParamReadbackTable {
    // Parameters saved in the state, presets or the preferences.
    std::vector<ParamReadbackEntry> mSaved;
    // Parameters saved nowhere.
    std::vector<ParamReadbackEntry> mUnsaved;
    int32_t mProcessorIndex = -1;

    void Clear()
    {
        mSaved.clear();
        mUnsaved.clear();
    }
};

} // namespace Volmane::WrapperLib
