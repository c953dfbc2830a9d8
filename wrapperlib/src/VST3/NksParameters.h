#pragma once
// What NKS hosts learn of the plug-in's parameters: the performance page shown first on the
// host's hardware (the parameters of the "Larkspan 3" MIDI configuration's performance
// controllers), the sections and groups in which every exposed parameter of slot 0 is laid
// out, and per-parameter value hints (bipolar, on/off, waveform icons). The same lists make the
// NKS parameter file, a text file of the layout written into the user's data folder and shown
// as a nested popup menu.
//
// The plug-in object owns one NksParameters and answers the NKS metadata face with
// WriteNKSMetadata (on the host's calling thread: it only reads descriptors and configurations)
// and its "NKS file" command with WriteParameterFile and ShowParameterMenu (message thread).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>
#include <pluginterfaces/base/ibstream.h>

#include "jucevolmanelib/src/Midi/MidiConfigManager.h"
#include "jucevolmanelib/src/Midi/NKSMetadata.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

namespace Volmane::WrapperLib {

struct PerformanceEntry {
    int32_t mParamId = -1;
    std::string mText;
};

struct ParameterSections {
    struct Parameter {
        int32_t mIndex = -1;
        std::string mName;
    };
    struct Group {
        std::string mName;
        std::vector<Parameter> mParameters;
    };
    struct Section {
        std::string mName;
        std::vector<Group> mGroups;
    };
    std::vector<Section> mSections;
};

// Bipolar (1, 0, 0, no texts), on/off (2, 0, 2, "Off" and "On"), waveform icons (3, 6, items,
// one icon name per item).
struct ParameterValueHint {
    uint8_t mKind = 0;
    uint8_t mSubKind = 0;
    int32_t mValueCount = 0;
    std::vector<std::string> mTexts;
};

// Removes inPrefix from the start of ioName, with the blanks around the rest, unless the rest is
// then empty or starts with a digit.
void StripNamePrefix(std::string& ioName, const std::string& inPrefix);

class NksParameters {
public:
    // The MIDI configuration whose controllers make the performance page, and those controllers.
    static constexpr const char* kPerformanceConfig = "Larkspan 3";
    static constexpr int32_t kPerformanceControllers[] = {74, 71, 76, 77, 93, 18, 19, 16};
    static constexpr size_t kMaxPerformanceEntries = 8;

    // inTable: slot 0's descriptors; inConfigs: the MIDI configurations (may be null).
    NksParameters(const InstrumentParamDesc* inTable, const JuceVolmaneLib::MidiConfigManager* inConfigs);

    std::vector<PerformanceEntry> GetPerformanceParameters() const;
    ParameterSections BuildParameterSections() const;
    std::map<int32_t, ParameterValueHint> BuildValueHints() const;
    // The metadata the writer encodes.
    nks::metadata::v1::Metadata BuildMetadata() const;
    // Writes the encoded metadata into the host's stream in one write: 0 done, 1 no stream or a
    // refused metadata ("[NKS] Failed to write", category "parameters").
    int32_t WriteNKSMetadata(Steinberg::IBStream* inStream) const;

    // The parameter file: inFolder + "/" + inInstrumentName + "_NKS2.txt" (the folder made when
    // missing). Answers the path; empty when the file could not be written.
    std::string WriteParameterFile(const std::string& inFolder, const std::string& inInstrumentName) const;
    // The menu that mirrors the file: a "Performance" submenu, then one submenu per section
    // (with group submenus when it has two groups or more), items numbered from 1.
    juce::PopupMenu BuildParameterMenu() const;
    // Shows the menu at the mouse position. Message thread, with a display.
    static void ShowParameterMenu(juce::PopupMenu inMenu);

    static bool IsExposed(const ParamDescriptor& inDescriptor);

private:
    const InstrumentParamDesc* mTable;
    const JuceVolmaneLib::MidiConfigManager* mConfigs;
};

} // namespace Volmane::WrapperLib
