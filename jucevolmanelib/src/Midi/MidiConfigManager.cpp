#include "jucevolmanelib/src/Midi/MidiConfigManager.h"

#include <filesystem>
#include <memory>

#include "basictools/CLog.h"
#include "basictools/xml/xml_tools.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// The layout configuration of each controller row: 0 "Generic", 1 "Larkspan 3", 2 "Tessel".
constexpr std::array<uint8_t, MidiConfigManager::kControllerCount> kRowLayouts = {0, 0, 0, 0, 0, 2, 2, 2,
                                                                                 2, 2, 1, 1, 1, 0, 2, 1};

} // namespace

const std::array<std::string_view, MidiConfigManager::kControllerCount>& MidiConfigManager::GetControllerNames()
{
    static const std::array<std::string_view, kControllerCount> names = {
        "Generic MIDI Controller", "Generic 9 Knobs", "Generic 9 Knobs + 9 Faders", "Quaverly",
        "Ostrand VST",             "Tessel mk3",      "Tessel mkII",                "Tessel",
        "Tessel Essential mk3",    "Tessel Essential", "Larkspan 3",                "Larkspan mkII",
        "Larkspan",                "Pippet",          "Tessel Classic",             "Larkspan Classic"};
    return names;
}

const std::array<std::string_view, 3>& MidiConfigManager::GetLayoutNames()
{
    static const std::array<std::string_view, 3> names = {"Generic", "Larkspan 3", "Tessel"};
    return names;
}

size_t MidiConfigManager::GetMidiControllerIndex(const std::string& inName)
{
    if (inName.empty())
        return 0;
    const auto& names = GetControllerNames();
    for (size_t row = 0; row < names.size(); ++row)
        if (names[row] == inName)
            return row;
    CLog::LogTextAndString("midi", LOG_ERROR, "Unknown midi controller name required ", inName);
    return 0;
}

const MidiConfig* MidiConfigManager::FindMidiConfig(const std::string& inName, bool inFactory) const
{
    for (const MidiConfig& config : mConfigs)
        if (config.GetName() == inName && config.IsFactory() == inFactory)
            return &config;
    return nullptr;
}

void MidiConfigManager::StoreMidiConfig(const MidiConfig& inConfig)
{
    for (MidiConfig& config : mConfigs)
        if (config.GetName() == inConfig.GetName() && config.IsFactory() == inConfig.IsFactory()) {
            config = inConfig;
            return;
        }
    mConfigs.push_back(inConfig);
}

void MidiConfigManager::SetCurrentMidiConfigName(const std::string& inName, bool inFactory)
{
    mCurrentName = inName;
    CLog::LogTextAndString("midi", LOG_NOTICE, "SetCurrentMidiConfigName ", inName);
    if (const MidiConfig* config = FindMidiConfig(inName, inFactory))
        mCurrent = *config;
    else if (!mConfigs.empty())
        mCurrent = mConfigs.front();
}

void MidiConfigManager::SelectDefaultMIDIConfig(const std::string& inControllerName)
{
    const size_t row = GetMidiControllerIndex(inControllerName);
    if (!mControllerConfigs[row].empty())
        SetCurrentMidiConfigName(mControllerConfigs[row], false);
    else
        SetCurrentMidiConfigName(std::string(GetLayoutNames()[kRowLayouts[row]]), true);
}

bool MidiConfigManager::LoadMIDIConfigs(const std::string& inPath, bool inFactory)
{
    bool loaded = false;
    try {
        xml_tools::Document document;
        std::string text;
        const xml_tools::Node* root = xml_tools::LoadRootNode(inPath, document, text);
        if (root == nullptr) {
            CLog::LogTextAndString("midi", LOG_ERROR, " Error on opening XML file : filename_plug_prefmidi = ", inPath);
        } else {
            std::vector<MidiConfig> configs;
            GetMidiConfigsFromXmlDocument(configs, root, {});
            // Included files are read as if they stood here (their own includes are not).
            std::vector<std::unique_ptr<std::pair<xml_tools::Document, std::string>>> includes;
            for (const xml_tools::Node* include = root->first_node("include"); include != nullptr;
                 include = include->next_sibling("include")) {
                const std::string path = (std::filesystem::path(inPath).parent_path() /
                                          xml_tools::GetRequiredAttribute(include, "controllers"))
                                             .string();
                auto holder = std::make_unique<std::pair<xml_tools::Document, std::string>>();
                if (const xml_tools::Node* included = xml_tools::LoadRootNode(path, holder->first, holder->second))
                    GetMidiConfigsFromXmlDocument(configs, included, {});
                includes.push_back(std::move(holder));
            }
            loaded = true;
            for (MidiConfig& config : configs) {
                if (inFactory) {
                    config.SetFactory(true);
                    if (config.GetName() == "Default")
                        config.SetName("Generic");
                    bool layout = false;
                    for (const std::string_view name : GetLayoutNames())
                        layout = layout || config.GetName() == name;
                    if (!layout) {
                        CLog::LogTextAndString("midi", LOG_ERROR, "The factory midi config " + config.GetName(),
                                               " is not recognized as one of the expected layout");
                        loaded = false;
                        break;
                    }
                } else if (config.GetName() == "Empty") {
                    continue;
                }
                StoreMidiConfig(config);
            }
            if (loaded && inFactory && FindMidiConfig("Empty", true) == nullptr)
                mConfigs.emplace_back("Empty", true);
            if (loaded) {
                if (const xml_tools::Node* defaults = root->first_node("defaultmidiconfig"); defaults && !inFactory) {
                    const rapidxml::xml_attribute<char>* name = defaults->first_attribute("name");
                    const rapidxml::xml_attribute<char>* factory = defaults->first_attribute("factory");
                    SetCurrentMidiConfigName(name ? name->value() : "",
                                             factory != nullptr && std::string(factory->value()) == "1");
                }
                for (const xml_tools::Node* choice = root->first_node("defaultconfigcontrollers"); choice != nullptr;
                     choice = choice->next_sibling("defaultconfigcontrollers"))
                    mControllerConfigs[GetMidiControllerIndex(xml_tools::GetRequiredAttribute(
                        choice, "midicontrollername"))] = xml_tools::GetRequiredAttribute(choice, "config");
            }
        }
    } catch (const std::exception& e) {
        CLog::LogTextAndString("description", LOG_ERROR, "[XML] Error on parse midi config file " + inPath + " : ",
                               e.what());
        loaded = false;
    }
    if (!loaded && inFactory)
        CLog::LogTextAndString("midi", LOG_ERROR, "Failed to load factory MIDI Config on file ", inPath);
    return loaded;
}

} // namespace Volmane::JuceVolmaneLib
