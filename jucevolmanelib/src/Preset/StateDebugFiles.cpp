#include "jucevolmanelib/src/Preset/StateDebugFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"

namespace Volmane::JuceVolmaneLib {

namespace {

bool OpenDebugFile(const std::string& inFileName, std::ofstream& outFile)
{
    const std::string folder = GetStateDebugFolder();
    if (folder.empty() || inFileName.empty() || inFileName.find('/') != std::string::npos)
        return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    outFile.open(folder + "/" + inFileName, std::ios::binary | std::ios::trunc);
    return outFile.is_open();
}

} // namespace

std::string GetStateDebugFolder()
{
    return GetProductUserFolder();
}

void WriteDebugStateFile(const PresetData& inPreset, const std::string& inFileName)
{
    if (!CLog::GetInstance()->IsEnabled("state", LOG_DEBUG))
        return;
    std::ofstream file;
    if (!OpenDebugFile(inFileName, file))
        return;
    try {
        PresetData copy = inPreset;
        WritePresetArchive(file, copy);
    } catch (const std::exception&) {
        // A diagnosis copy never reports to the caller.
    }
}

void WriteDebugBytesFile(const std::string& inBytes, const std::string& inFileName)
{
    std::ofstream file;
    if (OpenDebugFile(inFileName, file))
        file.write(inBytes.data(), static_cast<std::streamsize>(inBytes.size()));
}

} // namespace Volmane::JuceVolmaneLib
