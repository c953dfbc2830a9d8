#include "jucevolmanelib/src/Preset/PresetFolders.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"

namespace Volmane::JuceVolmaneLib {

namespace {

bool IsFolder(const std::string& inPath)
{
    struct stat st{};
    return !inPath.empty() && ::stat(inPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::mutex gFactoryMutex;
std::string gFactoryFolder; // guarded by gFactoryMutex

} // namespace

std::string GetMakerUserFolder()
{
    std::string folder;
    if (!platform::GetKnownFolder(platform::KnownFolder::ProgramData, folder) || folder.empty())
        return {};
    return folder + "/Volmane";
}

std::string GetUserPresetsFolder()
{
    const std::string maker = GetMakerUserFolder();
    return maker.empty() ? std::string() : maker + "/Presets";
}

std::string GetProductUserFolder()
{
    const std::string maker = GetMakerUserFolder();
    return maker.empty() ? std::string() : maker + "/" + kProductName;
}

std::string FindFactoryPresetsFolder()
{
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (IsFolder(gFactoryFolder))
            return gFactoryFolder;
    }
    std::vector<std::string> candidates;
    // <bundle>/Contents/x86_64-linux/<module>.so -> <bundle>/Contents/Resources/Presets
    const std::string module = GetDyLibFullPath();
    if (!module.empty()) {
        const std::string contents = stlutils::GetParentFolder(stlutils::GetParentFolder(module));
        if (stlutils::GetFileName(contents) == "Contents")
            candidates.push_back(contents + "/Resources/Presets");
    }
    std::vector<std::string> dirs;
    stlutils::SplitString(platform::GetDataDirs(), dirs, ":");
    for (std::string& dir : dirs) {
        while (!dir.empty() && dir.back() == '/')
            dir.pop_back();
        // Relative entries are invalid in $XDG_DATA_DIRS and would name the working folder.
        if (!dir.empty() && dir.front() == '/')
            candidates.push_back(dir + "/Volmane/Presets");
    }
    for (const std::string& candidate : candidates)
        if (IsFolder(candidate))
            return candidate;
    return {};
}

void SetFactoryPresetsFolder(const std::string& inFolder)
{
    std::string folder = inFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactoryFolder = folder;
}

} // namespace Volmane::JuceVolmaneLib
