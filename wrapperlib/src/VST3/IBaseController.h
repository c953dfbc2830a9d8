#pragma once
// The plug-in object's controller face, as far as the controller services provide it: the
// reserved-parameter setters, macro queries, the current preset, the parameter-names export,
// host parameter information and the undo-recording switch. The plug-in object adds the rest
// of the face (editor, slot GUIs, state).
#include <cstdint>
#include <string>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::WrapperLib {

class IBaseController {
public:
    virtual ~IBaseController() = default;

    // Slot 0's "Mono" (1.0 when both are set, else 0.0), "MonoInput" and "MonoOutput", with
    // origin 3; true when any of the three exists.
    virtual bool SetMonoMode(bool inMonoInput, bool inMonoOutput) = 0;
    // Slot 0's internal "MIDI Controller" back to 0.0 (origin 2).
    virtual void ResetMidiController() = 0;
    // Whether one of the macros listed by slot 0's "Macro Edited" items was edited.
    virtual bool IsAnyMacroEdited() = 0;
    virtual bool HasEditedMacro() = 0;
    // A copy of the preset manager's current preset; empty without a preset manager.
    virtual JuceVolmaneLib::PresetData GetCurrentPresetData() = 0;
    // The parameter-names file of a slot's instrument (empty path: the desktop folder + "/" +
    // the instrument's display name + "_ParamNames.xml"); false above slot 2.
    virtual bool WriteParamNamesFile(const std::string& inPath, uint32_t inSlot) = 0;
    // Whether the host parameter is a list parameter, its item count and its name; false for
    // -1 or an identifier without a host parameter.
    virtual bool GetHostParamInfo(int32_t inParamId, bool& outIsList, int32_t& outItemCount, std::string& outName) = 0;
    // The master switch of undo recording; disabling with inClear also empties the history.
    virtual void SetUndoRecording(bool inEnabled, bool inClear) = 0;
    virtual bool IsUndoRecording() const = 0;
};

} // namespace Volmane::WrapperLib
