#pragma once
// The controller's face that the engine bridge reads parameter values through, and the holder
// of the reserved parameter identifier tables of the processor slots (an active and a staging
// set). The plug-in object implements it; the bridge works without one (binding then sends the
// descriptors' default values).
#include <cstdint>
#include <optional>

#include "wrapperlib/src/Params/ReservedParamIdTables.h"

namespace Volmane::WrapperLib {

struct SlotParamView;

class IParametersModifier {
public:
    // The bytes of a parameter's current value: size 4 for a float, the byte count for data;
    // null with size 0 for an unknown parameter.
    struct ValueData {
        uint32_t mSize = 0;
        const void* mData = nullptr;
        bool mChanged = false;
    };
    // Up to three more values the controller wants sent to a slot's engine after all others.
    struct EngineExtra {
        uint32_t mGlobalId = 0;
        float mValue = 0.0f;
        bool mPresent = false;
    };
    struct EngineExtras {
        EngineExtra mValues[3];
    };

    virtual ~IParametersModifier() = default;

    // The current float value of the parameter with that global identifier; none when the
    // parameter is unknown or holds data.
    virtual std::optional<float> GetParamValue(uint32_t inGlobalId, const SlotParamView* inView) = 0;
    virtual ValueData GetParamValueData(uint32_t inGlobalId) = 0;
    // Whether read-back list B (parameters saved nowhere) of the slot is read and applied too.
    virtual bool ShouldReadAllParams(int32_t inSlotIndex) = 0;
    // 1 when the second of the controller's two slot layouts is active: the set chosen for
    // lookups on the calling thread.
    virtual int32_t GetActiveSlotLayout() { return GetSlotSetMode(); }
    // An entry of a slot's reserved-parameter table in a layout (entry 4: "PresetLoading");
    // -1 when the table holds none.
    virtual int32_t GetReservedParamId(int32_t inLayout, int32_t inSlotIndex, int32_t inEntry)
    {
        if (inSlotIndex < 0 || inEntry < 0)
            return -1;
        return mReservedParamIds.ForMode(inLayout).GetReservedId(static_cast<uint32_t>(inSlotIndex),
                                                                 static_cast<uint32_t>(inEntry));
    }
    // Null, or the extra values for the slot index (0 to 2).
    virtual const EngineExtras* GetEngineExtras(int32_t inSlotIndex) = 0;

    // --- Reserved parameter identifiers
    // The set lookups use on the calling thread: 1 selects the staging set, anything else the
    // active set. The controller answers 1 on the preset loader's thread while a load prepares
    // the staging set.
    virtual int32_t GetSlotSetMode() const { return 0; }
    // The global identifier of reserved slot parameter inIndex (kReservedSlotParamNames) of a
    // slot, in the set GetSlotSetMode chooses; none out of range or when the slot has none.
    std::optional<int32_t> GetReservedParamId(uint32_t inIndex, uint32_t inSlot) const
    {
        const int32_t id = mReservedParamIds.ForMode(GetSlotSetMode()).GetReservedId(inSlot, inIndex);
        return id == -1 ? std::nullopt : std::optional<int32_t>(id);
    }
    // Exchanges a slot's rows of the two sets when inFlag is set (a staged load completed).
    virtual void SwapSlotParamIds(uint32_t inSlot, bool inFlag)
    {
        if (inFlag)
            mReservedParamIds.GetActive().SwapSlot(mReservedParamIds.GetStaging(), inSlot);
    }
    ReservedParamIdSets& GetReservedParamIdSets() { return mReservedParamIds; }
    const ReservedParamIdSets& GetReservedParamIdSets() const { return mReservedParamIds; }

protected:
    ReservedParamIdSets mReservedParamIds;
};

} // namespace Volmane::WrapperLib
