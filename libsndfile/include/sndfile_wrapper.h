#pragma once
// Run-time binding of libsndfile, shared by the plug-in module and the engine. The library
// is not linked: it is loaded once per process and its entry points are bound by name.
// <sndfile.h> only gives the types here.
#include <sndfile.h>

#include <functional>
#include <string>

#include "basictools/DynamicLibrary.h"

namespace Volmane::SndfileWrapper {

// The name the system gives the library; on Linux it is the distribution's libsndfile.so.1
// unless the product ships its own in its shared-libraries folder.
inline constexpr const char* LIBRARY_NAME = "libsndfile-2";

// One callable per entry point, holding the address found in the library; a name the
// library does not export leaves its callable empty, and calling it throws
// std::bad_function_call. (libsndfile on Linux has no "sf_wchar_open": paths are UTF-8,
// open them with sf_open.)
class Library {
public:
    // The process's binding, created at the first call; a failed creation throws and is
    // tried again at the next call. Lives until the module unloads.
    static Library& Instance();

    // Loads and binds the library the system calls inName (Instance uses LIBRARY_NAME):
    // the product's shared-libraries folder first, else the system's copy. Throws
    // std::runtime_error "ERROR : unable to load libsndfile at <path>: <loader's text>".
    explicit Library(const std::string& inName);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    std::function<SNDFILE*(const char*, int, SF_INFO*)> sf_open;
    std::function<SNDFILE*(const wchar_t*, int, SF_INFO*)> sf_wchar_open;
    std::function<int(SNDFILE*)> sf_close;
    std::function<sf_count_t(SNDFILE*, float*, sf_count_t)> sf_readf_float;
    std::function<sf_count_t(SNDFILE*, sf_count_t, int)> sf_seek;
    std::function<const char*(SNDFILE*)> sf_strerror;
    std::function<void(SNDFILE*)> sf_write_sync;
    std::function<sf_count_t(SNDFILE*, const float*, sf_count_t)> sf_writef_float;
    std::function<SF_CHUNK_ITERATOR*(SNDFILE*, const SF_CHUNK_INFO*)> sf_get_chunk_iterator;
    std::function<int(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*)> sf_get_chunk_size;
    std::function<int(const SF_CHUNK_ITERATOR*, SF_CHUNK_INFO*)> sf_get_chunk_data;
    std::function<SNDFILE*(SF_VIRTUAL_IO*, int, SF_INFO*, void*)> sf_open_virtual;
    std::function<int(SNDFILE*, int, void*, int)> sf_command;
    std::function<sf_count_t(SNDFILE*, short*, sf_count_t)> sf_readf_short;

    const DynamicLibrary& GetDynamicLibrary() const { return mLibrary; }

private:
    DynamicLibrary mLibrary;
};

// Owner of one open sound file, closed through the binding. Used by one thread at a time.
class SoundFile {
public:
    SoundFile() = default;
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Closes the file held, then opens inPath (UTF-8) through "sf_open" with inMode
    // (SFM_READ, SFM_WRITE, SFM_RDWR) and inInfo as the description (zeroed for reading;
    // sample rate, channels and format for writing). Loads the library on first use
    // (and throws as Library::Instance does). False when libsndfile refused the file: its
    // reason is Library::Instance().sf_strerror(nullptr).
    bool Open(const std::string& inPath, int inMode, const SF_INFO& inInfo = SF_INFO{});
    // Closes the file held, if any; a failing close is logged, the handle is gone either way.
    void Close();

    bool IsOpen() const { return mHandle != nullptr; }
    SNDFILE* GetHandle() const { return mHandle; }
    const SF_INFO& GetInfo() const { return mInfo; }

private:
    SNDFILE* mHandle = nullptr;
    SF_INFO mInfo{};
};

} // namespace Volmane::SndfileWrapper
