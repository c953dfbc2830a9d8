#pragma once
// The MIDI configurations of one user: the factory and user configurations read from
// configuration files, the current configuration, and the configuration chosen for each
// hardware controller.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jucevolmanelib/src/Midi/MidiConfig.h"

namespace Volmane::JuceVolmaneLib {

class MidiConfigManager {
public:
    static constexpr size_t kControllerCount = 16;
    // The hardware controllers configurations can be chosen for, by row.
    static const std::array<std::string_view, kControllerCount>& GetControllerNames();
    // The names a factory file may give its configurations.
    static const std::array<std::string_view, 3>& GetLayoutNames();

    MidiConfigManager() = default;
    virtual ~MidiConfigManager() = default;

    // Reads a configuration file into the list: with inFactory, as factory configurations
    // (only layout names; "Default" reads as "Generic"; an "Empty" configuration is added),
    // else as user configurations (one named "Empty" is skipped; "defaultmidiconfig" becomes
    // current). "include" elements name further files beside it. False, logged, when the file
    // cannot be read or has no "rootnode", or names a factory configuration no layout has.
    bool LoadMIDIConfigs(const std::string& inPath, bool inFactory);
    // Makes current the configuration chosen for a controller's row ("defaultconfigcontrollers"),
    // else the row's layout configuration; an unknown or empty name uses row 0.
    void SelectDefaultMIDIConfig(const std::string& inControllerName);
    // Makes the configuration of that name and kind current; a name not in the list takes the
    // list's first configuration (the name is kept); an empty list changes nothing.
    void SetCurrentMidiConfigName(const std::string& inName, bool inFactory);
    // Replaces the entry of that name and kind, or appends it.
    void StoreMidiConfig(const MidiConfig& inConfig);

    const MidiConfig& GetCurrentMidiConfig() const { return mCurrent; }
    const std::string& GetCurrentMidiConfigName() const { return mCurrentName; }
    const std::vector<MidiConfig>& GetMidiConfigs() const { return mConfigs; }
    const std::string& GetCurrentControllerName() const { return mControllerName; }
    // The row of a controller name; 0 for the empty name, and (logged) for unknown names.
    static size_t GetMidiControllerIndex(const std::string& inName);

private:
    const MidiConfig* FindMidiConfig(const std::string& inName, bool inFactory) const;

    std::vector<MidiConfig> mConfigs;
    MidiConfig mCurrent;
    std::string mCurrentName;
    std::string mControllerName;
    std::array<std::string, kControllerCount> mControllerConfigs;
};

} // namespace Volmane::JuceVolmaneLib
