#include "sndfile_wrapper.h"

#include <stdexcept>

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"

namespace Volmane::SndfileWrapper {

namespace {

template <class Signature>
void Bind(std::function<Signature>& slot, void* module, const char* name)
{
    std::string ignored;
    void* address = platform::LibrarySymbol(module, name, ignored);
    if (address)
        slot = reinterpret_cast<Signature*>(address);
    else
        slot = nullptr;
}

} // namespace

Library& Library::Instance()
{
    // A function-local static is made once even under concurrent first calls, and a
    // construction that throws is tried again at the next call.
    static Library instance(LIBRARY_NAME);
    return instance;
}

Library::Library(const std::string& inName)
{
    const std::string path = Resources::GetInstance()->GetSharedLibraryLoadPath(inName);
    if (!mLibrary.Open(path.c_str()))
        throw std::runtime_error("ERROR : unable to load libsndfile at " + path + ": " + mLibrary.GetLastError());

    void* module = mLibrary.GetHandle();
    Bind(sf_open, module, "sf_open");
    Bind(sf_wchar_open, module, "sf_wchar_open");
    Bind(sf_close, module, "sf_close");
    Bind(sf_readf_float, module, "sf_readf_float");
    Bind(sf_seek, module, "sf_seek");
    Bind(sf_strerror, module, "sf_strerror");
    Bind(sf_write_sync, module, "sf_write_sync");
    Bind(sf_writef_float, module, "sf_writef_float");
    Bind(sf_get_chunk_iterator, module, "sf_get_chunk_iterator");
    Bind(sf_get_chunk_size, module, "sf_get_chunk_size");
    Bind(sf_get_chunk_data, module, "sf_get_chunk_data");
    Bind(sf_open_virtual, module, "sf_open_virtual");
    Bind(sf_command, module, "sf_command");
    Bind(sf_readf_short, module, "sf_readf_short");
}

Library::~Library()
{
    // No callable may outlive the code it points into.
    mLibrary.Close();
}

SoundFile::~SoundFile()
{
    Close();
}

bool SoundFile::Open(const std::string& inPath, int inMode, const SF_INFO& inInfo)
{
    Close();
    Library& library = Library::Instance();
    mInfo = inInfo;
    mHandle = library.sf_open(inPath.c_str(), inMode, &mInfo);
    return mHandle != nullptr;
}

void SoundFile::Close()
{
    if (!mHandle)
        return;
    SNDFILE* handle = mHandle;
    mHandle = nullptr;
    // A handle exists only once the library is loaded, so this never creates it.
    if (Library::Instance().sf_close(handle) != 0)
        VLOG("audio_engine", LOG_ERROR, "libsndfile: error while closing sample file");
}

} // namespace Volmane::SndfileWrapper
