#pragma once
// The framework's instrument table as the engine bridge reads it (the bridge knows instruments
// only by this face; the names live with the preset framework).
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/VolmaneProcessor/InstrumentTable.h"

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

} // namespace Volmane::WrapperLib
