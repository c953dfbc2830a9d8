#include "jucevolmanelib/src/Preset/DefaultPreset.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"

namespace Volmane::JuceVolmaneLib {

namespace {

bool Exists(const std::string& inPath)
{
    struct stat st{};
    return !inPath.empty() && ::stat(inPath.c_str(), &st) == 0;
}

std::string Join(const std::string& inFolder, const std::string& inName)
{
    if (inFolder.empty())
        return inName;
    return inFolder.back() == '/' ? inFolder + inName : inFolder + "/" + inName;
}

// The first preset file of a factory bank folder, in byte-wise name order: a regular file
// whose name is one character long or does not begin with "."; side files (".info") are not
// presets.
std::string FirstFactoryFile(const std::string& inFolder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(inFolder, error))
        return {};
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(inFolder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string name = it->path().filename().string();
        const bool hidden = name.size() > 1 && name.front() == '.';
        const bool sideFile = name.size() > 5 && name.compare(name.size() - 5, 5, ".info") == 0;
        if (!hidden && !sideFile)
            names.push_back(std::move(name));
    }
    if (names.empty())
        return {};
    return *std::min_element(names.begin(), names.end());
}

} // namespace

std::string ResolveDefaultPresetPath(const std::string& inProductName, const std::string& inPresetsRoot,
                                     const std::string& inFeaturedFileName, const std::string& inBank)
{
    if (inProductName.empty())
        return {};

    // 1. The user's override.
    const std::string overridePath = PresetData::GetDefaultPresetPath(inBank);
    if (Exists(overridePath))
        return overridePath;

    // 2. The featured list; a missing or unreadable list ends the search.
    if (inPresetsRoot.empty())
        return {};
    const std::string featured = Join(Join(inPresetsRoot, inProductName), inFeaturedFileName);
    if (!Exists(featured))
        return {};
    xml_tools::Document document;
    std::string text;
    xml_tools::Node* root = nullptr;
    try {
        root = xml_tools::LoadRootNode(featured, document, text);
    } catch (const std::exception&) {
        return {};
    }
    if (!root)
        return {};
    const bool presetPlayer = inProductName == GetInstrumentDisplayName(60, true);
    for (xml_tools::Node* item = root->first_node("item"); item; item = item->next_sibling("item")) {
        std::string path = xml_tools::GetRequiredAttribute(item, "path");
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!IsResourceRelativeName(path))
            continue;
        if (presetPlayer)
            return path;
        std::vector<std::string> parts;
        stlutils::SplitString(path, parts, "/", true);
        if (parts.size() < 2 || parts[0] != inProductName)
            continue;
        // "<product>/Factory/<bank>/<file>": the bank is the third component.
        if (inBank.empty() || (parts.size() >= 3 && parts[2] == inBank))
            return path;
    }

    // 3. The first file of the bank's factory folder.
    const std::string bank = inBank.empty() ? std::string("Factory") : inBank;
    const std::string file = FirstFactoryFile(Join(inPresetsRoot, inProductName + "/Factory/" + bank));
    return file.empty() ? std::string() : inProductName + "/Factory/" + bank + "/" + file;
}

bool LoadDefaultPreset(const std::string& inPresetPath, const std::string& inPresetsRoot, PresetData& ioTarget)
{
    if (inPresetPath.empty()) {
        VLOG("init", LOG_ERROR, "Load default preset failed - init preset path empty");
        return false;
    }
    // Absolute: the user's override file. Relative: under the presets root only.
    std::string path = inPresetPath;
    if (path.front() != '/') {
        if (inPresetsRoot.empty() || !IsResourceRelativeName(path)) {
            VLOG("init", LOG_ERROR,
                 "Load preset failed [File not found] \n[LOG] ## initPresetPath = "
                     << inPresetPath << "\n[LOG] ## path = " << inPresetPath
                     << "\n[LOG] ## presetDBFolder = " << inPresetsRoot);
            return false;
        }
        path = Join(inPresetsRoot, path);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        VLOG("init", LOG_ERROR,
             "Load preset failed [File not found] \n[LOG] ## initPresetPath = "
                 << inPresetPath << "\n[LOG] ## path = " << path << "\n[LOG] ## presetDBFolder = " << inPresetsRoot);
        return false;
    }
    PresetData preset;
    try {
        PresetData::LoadFromTextStream(preset, in);
    } catch (const std::exception& e) {
        VLOG("init", LOG_ERROR,
             "Read preset failed : " << e.what() << " \n[LOG] ## initPresetPath = " << inPresetPath
                                     << "\n[LOG] ## path = " << path);
        return false;
    }
    preset.UpdateAfterLoad();
    ioTarget = std::move(preset);
    return true;
}

bool InitDefaultPreset(const std::string& inBank, PresetData& ioTarget)
{
    const std::string presetsFolder = PresetData::GetFactoryPresetsFolder();
    const std::string path = ResolveDefaultPresetPath(kProductName, presetsFolder, kFeaturedPresetsFileName, inBank);
    VLOG("state", LOG_INFO, "[InitDefaultPreset] Bank:" << inBank << " Preset:" << path);
    return LoadDefaultPreset(path, presetsFolder, ioTarget);
}

} // namespace Volmane::JuceVolmaneLib
