#pragma once
// Copies of the host's state chunks for diagnosis, written only while the log category
// "state" is at level "debug". They go to the product's writable data folder
// ($XDG_DATA_HOME/Volmane/<product>/), never into the installation.
#include <cstdint>
#include <string>
#include <vector>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

// The folder of the debug copies; empty when the platform names no data folder.
std::string GetStateDebugFolder();

// Writes the preset's archive to the named file of the debug folder.
void WriteDebugStateFile(const PresetData& inPreset, const std::string& inFileName);

// Writes bytes to the named file of the debug folder (created or truncated); nothing when it
// cannot be opened.
void WriteDebugBytesFile(const std::string& inBytes, const std::string& inFileName);

// Copies a host stream from its current position to its end into the named file and puts
// the position back, so the caller reads the stream as if nothing had happened. Stream is
// any type with the host stream's calls: tell(int64_t*), seek(int64_t, int32_t mode,
// int64_t*) with modes 0 (from the start) and 2 (from the end), and read(void*, int32_t,
// int32_t*), each answering 0 on success.
template <class Stream>
void WriteDebugStreamFile(Stream* inStream, const std::string& inFileName)
{
    if (!inStream || !CLog::GetInstance()->IsEnabled("state", LOG_DEBUG))
        return;
    int64_t position = 0;
    int64_t size = 0;
    if (inStream->tell(&position) != 0 || inStream->seek(0, 2, &size) != 0)
        return;
    if (size == 0) {
        VLOG("state", LOG_ERROR, "Error when writing file to stream");
        WriteDebugBytesFile(std::string(), inFileName);
        return;
    }
    std::string bytes;
    if (size > position && inStream->seek(position, 0, nullptr) == 0) {
        bytes.resize(static_cast<size_t>(size - position));
        int32_t read = 0;
        if (inStream->read(bytes.data(), static_cast<int32_t>(bytes.size()), &read) != 0 || read < 0)
            read = 0;
        bytes.resize(static_cast<size_t>(read));
    }
    inStream->seek(position, 0, nullptr);
    WriteDebugBytesFile(bytes, inFileName);
}

} // namespace Volmane::JuceVolmaneLib
