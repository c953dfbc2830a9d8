#pragma once
// The plug-in object's faces towards the engine bridge, kept apart from the object so that the
// bridge's controller face (which is also a parameter-modifier face) is not a second base of
// the object: the process-data manager's controller, and the framework's instrument table.
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/VST3/BaseController.h"
#include "wrapperlib/src/VolmaneProcessor/InstrumentTable.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataServices.h"

namespace Volmane::WrapperLib {

// The framework's instrument table, as the engine bridge reads it.
class CatalogueInstrumentTable : public IInstrumentTable {
public:
    std::string GetInstrumentName(int32_t inInstrumentId) const override
    {
        return JuceVolmaneLib::GetInstrumentName(inInstrumentId);
    }
    int32_t GetInstrumentIdFromDisplayName(const std::string& inDisplayName) const override
    {
        return JuceVolmaneLib::GetInstrumentIdFromDisplayName(inDisplayName);
    }
};

// What the process-data manager asks of the plug-in object, forwarded to it.
class BaseController::ProcessDataFace : public IProcessDataController {
public:
    explicit ProcessDataFace(BaseController& inOwner) : mOwner(inOwner) {}

    std::optional<float> GetParamValue(uint32_t inGlobalId, const SlotParamView* inView) override
    {
        return mOwner.GetParamValue(inGlobalId, inView);
    }
    ValueData GetParamValueData(uint32_t inGlobalId) override { return mOwner.GetParamValueData(inGlobalId); }
    bool ShouldReadAllParams(int32_t inSlotIndex) override { return mOwner.ShouldReadAllParams(inSlotIndex); }
    int32_t GetActiveSlotLayout() override { return mOwner.GetActiveSlotLayout(); }
    int32_t GetReservedParamId(int32_t inLayout, int32_t inSlotIndex, int32_t inEntry) override
    {
        return mOwner.GetReservedParamId(inLayout, inSlotIndex, inEntry);
    }
    const EngineExtras* GetEngineExtras(int32_t inSlotIndex) override { return mOwner.GetEngineExtras(inSlotIndex); }
    int32_t GetSlotSetMode() const override { return mOwner.GetSlotSetMode(); }

    const ParamDescriptor& GetParamDescriptor(uint32_t inGlobalId) override
    {
        return mOwner.GetDescriptorForId(inGlobalId);
    }
    std::optional<int32_t> GetReservedInternalParamId(int32_t inIndex, int32_t inSlot) override
    {
        if (inIndex < 0 || inSlot < 0)
            return std::nullopt;
        return mOwner.GetReservedInternalParamId(static_cast<uint32_t>(inIndex), static_cast<uint32_t>(inSlot));
    }
    std::optional<int32_t> GetKeyboardReservedParamId(int32_t inIndex, int32_t inSlot) override
    {
        if (inIndex < 0 || inSlot < 0)
            return std::nullopt;
        return mOwner.GetReservedSlotParamId(static_cast<uint32_t>(inIndex), static_cast<uint32_t>(inSlot));
    }
    bool SetParamValueFromSource(int32_t inSource, uint32_t inGlobalId, const ParamValue& inValue) override;
    void ApplyEngineParamValues() override { mOwner.ApplyEngineParamValues(); }
    bool IsProcessingActive() const override { return mOwner.mProcessingActive.load(); }
    int32_t GetSlotInstrumentId(uint32_t inSlot) override { return mOwner.GetSlotInstrument(inSlot); }
    const IInstrumentTable* GetInstrumentTable() override { return &mInstruments; }

private:
    BaseController& mOwner;
    CatalogueInstrumentTable mInstruments;
};

} // namespace Volmane::WrapperLib
