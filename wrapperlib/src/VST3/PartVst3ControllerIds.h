#pragma once
// The VST3 controller row of a part slot (1 or 2). A part instrument need not declare the
// parameters named after the VST3 controllers; what it does with a controller may instead be
// said by its own MIDI mapping file "plugin.prefmidi.xml". Each entry of the row is the part's
// parameter of that name, else the part's parameter that its mapping file assigns (channel 0)
// to the controller that the main slot's description carries under that name.
//
// Mapping files tried, the first that opens is used, with P the program-data folder and N the
// part instrument's display name (with version): P/Volmane/N/tmp/plugin.prefmidi.xml (a working
// copy, user configurations), P/Volmane/N/resources/plugin.prefmidi.xml and
// P/Volmane/S/resources/N/resources/plugin.prefmidi.xml (S the preset player's display name;
// factory configurations).
#include <cstdint>
#include <string>

#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ReservedParamIdTables.h"

namespace Volmane::WrapperLib {

// Rewrites all 238 entries of the slot's row in the set (slots 1 and 2 only).
void LoadPartVst3ControllerIds(int32_t inMainKey, int32_t inPartKey, ReservedParamIdTables& ioSet, uint32_t inSlot,
                               const std::string& inPartDisplayName, const std::string& inProgramDataFolder,
                               const InstrumentParamDescArray& inDescriptors);

} // namespace Volmane::WrapperLib
