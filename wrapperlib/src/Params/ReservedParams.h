#pragma once
// Parameters the framework adds to every slot or refers to by fixed name. Callers address
// entries by index, so the lists keep their order.
#include <array>
#include <cstdint>
#include <string_view>

namespace Volmane::WrapperLib {

// Reserved internal parameters, by reserved index.
inline constexpr std::array<std::string_view, 25> kReservedInternalParamNames = {
    "__Mapped__0",                                // 0
    "__HW_Mapped__0",                             // 1
    "MIDI Assign",                                // 2
    "CurrentParamIdSelectedForMidiCCAssignment",  // 3
    "ParamIdMidiAssignmentChanged",               // 4
    "MIDI Channel",                               // 5
    "CPU",                                        // 6
    "MIDI Controller",                            // 7
    "MidiControllerName",                         // 8
    "Hardware Display",                           // 9
    "Preview Mode",                               // 10
    "Hardware TesselMk2 Filter Mode",             // 11
    "Hardware TesselMk2 Filter Display",          // 12
    "MIDITakeOverMode",                           // 13
    "GUI Visible",                                // 14
    "PluginHostType",                             // 15
    "PolyLimiter",                                // 16
    "PolyBudget",                                 // 17
    "PolyMaxAllowedCPU",                          // 18
    "HardwareMappingChanged",                     // 19
    "EnableAccessibility",                        // 20
    "HardwareReceiveSoftConnect",                 // 21
    "HardwareSendSoftConnect",                    // 22
    "WarnSafetyClip",                             // 23
    "GlobalInputMidiChannel",                     // 24
};

// Reserved host-visible parameters, by reserved index.
inline constexpr std::array<std::string_view, 34> kReservedVstParamNames = {
    "MPE_PitchBend_0", "MPE_Aftertouch_0", "MPE_Brightness_0", "VST_ProgramChange_0",
    "Select Preset Timeout", "Browse Preset", "Validate Preset", "Browse Filter", "Validate Filter",
    "Select Multi Filter", "Clear Filters", "Active Filter Preset", "Active Filter Category", "Browse Back",
    "SendValuesToMIDIController", "Previous Preset", "Next Preset", "HW Controller Shift", "Oct Minus", "Oct Plus",
    "Select TesselMk2 Filter", "MPE_GlobalBrightness", "HardwareSaveControl", "HardwareUndoControl",
    "HardwareRedoControl", "HardwareDisplayControl1", "HardwareDisplayControl2", "HardwareDisplayControl3",
    "HardwareDisplayControl4", "HardwareDisplayControl5", "HardwareDisplayControl6", "HardwareDisplayControl7",
    "HardwareDisplayControl8", "HardwareBackControl",
};

// Parameters a slot may declare that the framework reads and writes, by reserved index. A
// name ending in 1 is the first of a run ("KeyboardNote1" to "KeyboardNote128").
inline constexpr std::array<std::string_view, 69> kReservedSlotParamNames = {
    "KeyboardNote1", "NoteColor1", "SlotActive1", "ControllerTabSelect1", "PresetLoading", "PresetMode",
    "GUI Size", "Anti-aliasing", "FrameLimiter", "Mono", "MonoInput", "MonoOutput", "MapAssignModeOn",
    "MapControllerTab", "Macro Edited", "CurrentMapAssignTargetParamId", "MacroAssignedParamIdChanged",
    "FirstPlayableNote", "MultiCore", "StandaloneTempo", "StandaloneTempoExternalSync", "Split Mode",
    "Split Point", "Bass On/Off", "Grey Keys", "Lower Split", "Upper Split", "MIDI Mode", "Piano Model",
    "Slot1_LowNote", "Slot1_HighNote", "Slot1_MidiChannel", "Slot1_Transpose", "Slot1_TransposeOctave",
    "Slot2_LowNote", "Slot2_HighNote", "Slot2_MidiChannel", "Slot2_Transpose", "Slot2_TransposeOctave",
    "StartPage", "SplitPointMode", "SplitPointSwap", "SplitOnOff", "ParamTransferAssignModeOn", "MPE_Enabled",
    "MPE_GlobalChannel", "MPE_NoteChannelsNb", "MPE_SlideCC", "MPE_SlideMode", "LatencyUpdated",
    "Firmware Update", "HardwarePartLEDControl", "HardwareDisplayLEDControl1", "HardwareDisplayLEDControl2",
    "HardwareDisplayLEDControl3", "HardwareDisplayLEDControl4", "UrlAudioStreamerPlay", "HardwareSaveLEDControl",
    "HardwareUndoLEDControl", "HardwareRedoLEDControl", "ControlPartShortcuts", "HWOctaveMinusLEDColor",
    "HWOctavePlusLEDColor", "HWTransposeMinusLEDColor", "HWTransposePlusLEDColor", "TransposeMinus",
    "TransposePlus", "MIDI Controller Lock", "MidiEvent",
};

// The host parameters through which a VST3 host delivers MIDI controllers, with the VST3
// SDK's controller number of each, in entry order.
struct Vst3ControllerParam {
    std::string_view mName;
    int32_t mController;
};
inline constexpr std::array<Vst3ControllerParam, 14> kVst3ControllerParams = {{
    {"VST3_PitchBend", 129},
    {"VST3_AfterTouch", 128},
    {"VST3_CtrlSustainOnOff", 64},
    {"VST3_CtrlSustenutoOnOff", 66},
    {"VST3_CtrlSoftPedalOnOff", 67},
    {"VST3_CtrlExpression", 11},
    {"VST3_CtrlModWheel", 1},
    {"VST3_CtrlBreath", 2},
    {"VST3_CtrlAllNotesOff", 123},
    {"VST3_CtrlAllSoundsOff", 120},
    {"VST3_CtrlOmniModeOff", 124},
    {"VST3_CtrlOmniModeOn", 125},
    {"VST3_CtrlPolyModeOnOff", 126},
    {"VST3_CtrlPolyModeOn", 127},
}};

} // namespace Volmane::WrapperLib
