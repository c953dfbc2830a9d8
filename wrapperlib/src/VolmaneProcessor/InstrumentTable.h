#pragma once
// The instrument table as far as the engine bridge uses it: an instrument's name for timing
// labels and the instrument identifier a display name stands for. The table belongs to the
// preset data; until it is attached, names are empty and no display name is known.
#include <cstdint>
#include <string>

namespace Volmane::WrapperLib {

class IInstrumentTable {
public:
    virtual ~IInstrumentTable() = default;
    // The entry's name; empty for identifiers outside the table.
    virtual std::string GetInstrumentName(int32_t inInstrumentId) const = 0;
    // The first identifier whose display name equals the text exactly; 0 when none does.
    virtual int32_t GetInstrumentIdFromDisplayName(const std::string& inDisplayName) const = 0;
};

} // namespace Volmane::WrapperLib
