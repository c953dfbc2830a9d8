#include "wrapperlib/src/VST3/PartVst3ControllerIds.h"

#include <fstream>
#include <optional>

#include "jucevolmanelib/src/Midi/MidiConfigManager.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"

namespace Volmane::WrapperLib {

namespace {

// The instrument that keeps hosted instruments' resources in sub-folders.
constexpr int32_t kPresetPlayerInstrument = 60;

bool CanOpen(const std::string& inPath)
{
    return std::ifstream(inPath).good();
}

std::optional<uint32_t> ResolvePartVst3ControllerId(const std::string& inName, uint32_t inSlot,
                                                    const InstrumentParamDesc* inMain, const InstrumentParamDesc* inPart,
                                                    int32_t inPartKey, const JuceVolmaneLib::MidiConfig& inConfig,
                                                    const InstrumentParamDescArray& inDescriptors)
{
    if (inPart != nullptr)
        if (const std::optional<uint32_t> own = inPart->FindParamIdByName(inName))
            return MakeGlobalParamId(inSlot, *own);
    if (inMain == nullptr)
        return std::nullopt;
    const std::optional<uint32_t> mainId = inMain->FindParamIdByName(inName);
    if (!mainId)
        return std::nullopt;
    for (const auto& [controller, channels] : inMain->GetMidiChannelParams()) {
        if (channels[0] != mainId)
            continue;
        const int32_t assigned = inConfig.FindAssignmentIndex(controller, 0);
        if (assigned < 0 || inDescriptors.IsParamIndexOutOfRange(inPartKey, static_cast<uint32_t>(assigned), true))
            return std::nullopt;
        return MakeGlobalParamId(inSlot, static_cast<uint32_t>(assigned));
    }
    return std::nullopt;
}

} // namespace

void LoadPartVst3ControllerIds(int32_t inMainKey, int32_t inPartKey, ReservedParamIdTables& ioSet, uint32_t inSlot,
                               const std::string& inPartDisplayName, const std::string& inProgramDataFolder,
                               const InstrumentParamDescArray& inDescriptors)
{
    if (inSlot == 0 || inSlot >= ReservedParamIdTables::kSlotRows)
        return;
    JuceVolmaneLib::MidiConfigManager manager;
    const std::string root = inProgramDataFolder + "/Volmane/";
    const std::string player = JuceVolmaneLib::GetInstrumentDisplayName(kPresetPlayerInstrument, true);
    const std::pair<std::string, bool> candidates[] = {
        {root + inPartDisplayName + "/tmp/plugin.prefmidi.xml", false},
        {root + inPartDisplayName + "/resources/plugin.prefmidi.xml", true},
        {root + player + "/resources/" + inPartDisplayName + "/resources/plugin.prefmidi.xml", true},
    };
    for (const auto& [path, factory] : candidates) {
        if (!CanOpen(path))
            continue;
        manager.LoadMIDIConfigs(path, factory);
        break;
    }
    manager.SelectDefaultMIDIConfig(manager.GetCurrentControllerName());

    const InstrumentParamDesc* main = inMainKey != 0 ? inDescriptors.FindSlot(inMainKey) : nullptr;
    const InstrumentParamDesc* part = inPartKey != 0 ? inDescriptors.FindSlot(inPartKey) : nullptr;
    Vst3ControllerRow row{};
    for (uint32_t name = 0; name < kVst3ControllerParams.size(); ++name)
        for (uint32_t channel = 0; channel < kVst3ControllerChannels; ++channel)
            if (const std::optional<uint32_t> id =
                    ResolvePartVst3ControllerId(Vst3ControllerEntryName(name, channel), inSlot, main, part, inPartKey,
                                                manager.GetCurrentMidiConfig(), inDescriptors))
                row[Vst3ControllerEntryIndex(name, channel)] = {static_cast<int32_t>(*id), true};
    ioSet.SetVst3ControllerRow(inSlot, row);
}

} // namespace Volmane::WrapperLib
