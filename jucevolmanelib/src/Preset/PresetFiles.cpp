// Preset files: writing through a temporary file with a read-back check, reading whole
// presets and identities, the ".info" side files and the preset folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/PresetData.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"

// Messages of the preset data operations are located at this unit's name, its line and the
// operation.
#define PRESET_LOCATED(function) "PresetData:" << __LINE__ << " [" << function << "] "

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr const char* kCategory = "preset";

// Not stlutils::GetParentFolder: a file directly under "/" keeps "/" as its folder here, so
// that its temporary file stays beside it and its identity takes the empty bank of "/".
std::string ParentFolder(const std::string& inPath)
{
    const size_t slash = inPath.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : inPath.substr(0, slash);
}

// Creates a temporary file beside inPath (same folder, so the final rename stays on one
// file system); answers its descriptor and name, or -1.
int CreateTemporaryBeside(const std::string& inPath, std::string& outTemporary)
{
    const std::string folder = ParentFolder(inPath);
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    }
    outTemporary = (folder.empty() ? std::string() : folder + "/") + "." + stlutils::GetFileName(inPath) + ".XXXXXX";
    const int fd = ::mkstemp(outTemporary.data());
    if (fd >= 0)
        ::fchmod(fd, 0644); // like any file the user creates; mkstemp makes it private
    return fd;
}

// No fsync: the rename is what keeps a failed or interrupted save from leaving a half file,
// and a flush to the disk per save costs more than the whole save (tens of milliseconds).
bool WriteAll(int inFd, const std::string& inBytes)
{
    size_t done = 0;
    while (done < inBytes.size()) {
        const ssize_t n = ::write(inFd, inBytes.data() + done, inBytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A temporary file that is removed unless it was renamed over its target.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& inTarget) : mTarget(inTarget)
    {
        mFd = CreateTemporaryBeside(inTarget, mPath);
    }
    ~TemporaryFile()
    {
        if (mFd >= 0)
            ::close(mFd);
        if (!mCommitted && !mPath.empty())
            ::unlink(mPath.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return mFd >= 0; }
    const std::string& Path() const { return mPath; }

    bool Write(const std::string& inBytes)
    {
        const bool ok = WriteAll(mFd, inBytes);
        const bool closed = ::close(mFd) == 0;
        mFd = -1;
        return ok && closed;
    }

    bool Commit()
    {
        if (::rename(mPath.c_str(), mTarget.c_str()) != 0)
            return false;
        mCommitted = true;
        return true;
    }

private:
    std::string mTarget;
    std::string mPath;
    int mFd = -1;
    bool mCommitted = false;
};

// Runs a read and logs its failure the way every preset reader does.
bool GuardedRead(const std::string& inPath, const char* inFunction, const std::function<void()>& inRead)
{
    try {
        inRead();
        return true;
    } catch (const std::exception& e) {
        VLOG(kCategory, LOG_ERROR,
             PRESET_LOCATED(inFunction) << "Invalid preset : could not read data \"" << inPath
                                        << "\" with error : " << e.what());
    } catch (...) {
        VLOG(kCategory, LOG_ERROR, PRESET_LOCATED(inFunction) << "Invalid preset : could not read data \"" << inPath
                                                              << "\"");
    }
    return false;
}

bool OpenForReading(const std::string& inPath, std::ifstream& outStream)
{
    outStream.open(inPath, std::ios::binary);
    if (outStream.is_open())
        return true;
    VLOG(kCategory, LOG_ERROR, "Could not read preset. File not found: \"" << inPath << "\"");
    return false;
}

// The identity follows the file's place: <...>/<Factory|User>/<bank>/<name>.
void AdjustToFileSystem(const std::string& inPath, PresetDataId& ioId)
{
    const std::string folder = ParentFolder(inPath);
    ioId.mName = stlutils::GetFileName(inPath);
    if (folder.empty())
        return;
    ioId.mBank = stlutils::GetFileName(folder);
    const std::string kind = stlutils::GetFileName(ParentFolder(folder));
    if (kind == "Factory")
        ioId.mIsFactory = true;
    else if (kind == "User")
        ioId.mIsFactory = false;
}

// Opens, reads (a whole preset or, for a parse helper, its identity), then follows the read
// flags; logs and answers false on failure.
template <class Record>
bool ReadPresetFileAs(const std::string& inPath, const char* inFunction, uint32_t inFlags, Record& outPreset)
{
    std::ifstream in;
    if (!OpenForReading(inPath, in))
        return false;
    if (!GuardedRead(inPath, inFunction, [&] { ReadPresetArchive(in, outPreset); }))
        return false;
    if (inFlags & PresetData::eReadCheckFileSystem)
        AdjustToFileSystem(inPath, outPreset.mId);
    if (inFlags & PresetData::eReadNormalise)
        outPreset.UpdateAfterLoad();
    return true;
}

} // namespace

bool PresetData::WritePresetFile(const std::string& inPath, const PresetData& inPreset)
{
    if (inPath.empty()) {
        VLOG(kCategory, LOG_ERROR, PRESET_LOCATED("WritePresetFile") << "Couldn't write preset file, empty path");
        return false;
    }
    TemporaryFile file(inPath);
    if (!file.IsOpen()) {
        VLOG(kCategory, LOG_ERROR,
             PRESET_LOCATED("WritePresetFile") << "could not reopen preset for save for error checking permissions: "
                                               << inPath);
        return false;
    }
    VLOG(kCategory, LOG_NOTICE, "save preset to file : " << inPath);

    PresetData written = inPreset;
    try {
        if (!file.Write(WritePresetArchive(written))) {
            VLOG(kCategory, LOG_ERROR, PRESET_LOCATED("WritePresetFile") << "Failed to write data to " << inPath);
            return false;
        }
    } catch (const std::exception& e) {
        VLOG(kCategory, LOG_ERROR,
             PRESET_LOCATED("WritePresetFile") << "Failed to write data to " << inPath << " : " << e.what());
        return false;
    } catch (...) {
        VLOG(kCategory, LOG_ERROR, PRESET_LOCATED("WritePresetFile") << "Failed to write data to " << inPath);
        return false;
    }

    // Read back what reached the disk before it replaces anything.
    PresetData readBack;
    try {
        std::ifstream in(file.Path(), std::ios::binary);
        if (!in.is_open()) {
            VLOG(kCategory, LOG_ERROR,
                 PRESET_LOCATED("WritePresetFile")
                     << "could not reopen preset for save for error checking permissions: " << inPath);
            return false;
        }
        ReadPresetArchive(in, readBack);
    } catch (const std::exception& e) {
        VLOG(kCategory, LOG_ERROR,
             PRESET_LOCATED("WritePresetFile") << "Invalid preset : could not read data \"" << inPath
                                               << "\" with error : " << e.what());
        return false;
    } catch (...) {
        VLOG(kCategory, LOG_ERROR, PRESET_LOCATED("WritePresetFile") << "Failed to check for errors in file " << inPath);
        return false;
    }
    if (IsDifferentFrom(readBack, written)) {
        VLOG(kCategory, LOG_ERROR, "error while writing preset " << written.mId.ToSummaryString());
        return false;
    }
    if (!file.Commit()) {
        VLOG(kCategory, LOG_ERROR, PRESET_LOCATED("WritePresetFile") << "Failed to write data to " << inPath);
        return false;
    }
    return true;
}

bool PresetData::ReadPresetFile(const std::string& inPath, PresetData& outPreset, uint32_t inFlags)
{
    PresetData preset;
    if (!ReadPresetFileAs(inPath, "ReadPresetFile", inFlags, preset))
        return false;
    outPreset = std::move(preset);
    return true;
}

bool PresetData::ReadPresetId(const std::string& inPath, PresetDataId& outId, uint32_t inFlags)
{
    PresetDataParseHelper preset;
    if (!ReadPresetFileAs(inPath, "ReadPresetId", inFlags, preset))
        return false;
    // A factory preset's favourite flag lives beside it: the file itself is read-only data.
    PresetDataFactoryModified info;
    if (preset.mId.mIsFactory && ReadInfoFile(inPath, info))
        preset.mId.mIsFavorite = info.mIsFavorite;
    outId = std::move(preset.mId);
    return true;
}

void PresetData::LoadFromTextStream(PresetData& outPreset, std::istream& ioStream)
{
    ReadPresetArchive(ioStream, outPreset);
}

void PresetData::WriteToStream(std::ostream& ioStream, const PresetData& inPreset)
{
    PresetData copy = inPreset;
    WritePresetArchive(ioStream, copy);
}

bool PresetData::WriteInfoFile(const std::string& inPresetPath, const PresetDataId& inId)
{
    const std::string path = inPresetPath + ".info";
    TemporaryFile file(path);
    if (!file.IsOpen()) {
        VLOG(kCategory, LOG_ERROR,
             PRESET_LOCATED("WriteInfoFile") << "could not reopen preset for save for error checking permissions: "
                                             << path);
        return false;
    }
    std::ostringstream bytes;
    WriteFactoryModifiedArchive(bytes, PresetDataFactoryModified{inId.mIsFavorite});
    if (!file.Write(bytes.str()) || !file.Commit()) {
        VLOG(kCategory, LOG_ERROR, PRESET_LOCATED("WriteInfoFile") << "Failed to write data to " << path);
        return false;
    }
    return true;
}

bool PresetData::ReadInfoFile(const std::string& inPresetPath, PresetDataFactoryModified& outRecord)
{
    const std::string path = inPresetPath + ".info";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false; // most factory presets have no side file
    return GuardedRead(path, "ReadInfoFile", [&] { ReadFactoryModifiedArchive(in, outRecord); });
}

std::string PresetData::GetPresetsFolder()
{
    const std::string folder = GetUserPresetsFolder();
    VLOG(kCategory, LOG_INFO, "[CONF] Presets located on " << folder);
    return folder;
}

std::string PresetData::GetFactoryPresetsFolder()
{
    return FindFactoryPresetsFolder();
}

std::string PresetData::GetDefaultPresetPath(const std::string& /*inBank*/)
{
    // One override for the instrument: the bank only selects a file for effect products.
    const std::string folder = GetProductUserFolder();
    return folder.empty() ? std::string() : folder + "/tmp/defaultpreset.pref";
}

} // namespace Volmane::JuceVolmaneLib
