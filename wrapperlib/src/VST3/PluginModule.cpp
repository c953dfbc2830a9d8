#include "wrapperlib/src/VST3/PluginModule.h"

#include <dlfcn.h>
#include <fftw3.h>

#include <atomic>
#include <mutex>

#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"

namespace Volmane::WrapperLib {

namespace {

std::mutex gMutex;
void* gHandle = nullptr;       // guarded by gMutex
std::string gFolder;           // guarded by gMutex
std::atomic<int32_t> gReferences{0};
const int64_t gStartTime = platform::MonotonicNanoseconds();

// FFTW keeps its planner, and what it measured, in global state that only the end of the
// process frees. Unloading the module (and with it the engine library) would unload FFTW too
// and lose that memory: the library stays loaded for the rest of the process instead, and a
// module loaded again finds its plans measured.
const bool gFftwKept = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&fftwf_malloc), &info) == 0 || info.dli_fname == nullptr)
        return false;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}();

} // namespace

std::string ModuleFolderOf(const std::string& inPath)
{
    const size_t slash = inPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : inPath.substr(0, slash + 1);
}

void PluginModule::OnLoad(void* inHandle)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gHandle = inHandle;
    gFolder = ModuleFolderOf(GetDyLibFullPath());
}

void* PluginModule::GetHandle()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gHandle;
}

std::string PluginModule::GetFolder()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gFolder;
}

bool PluginModule::InitDll()
{
    ++gReferences;
    return true;
}

bool PluginModule::ExitDll()
{
    return --gReferences >= 0;
}

int32_t PluginModule::GetReferenceCount()
{
    return gReferences.load();
}

int64_t PluginModule::GetStartTime()
{
    return gStartTime;
}

} // namespace Volmane::WrapperLib
