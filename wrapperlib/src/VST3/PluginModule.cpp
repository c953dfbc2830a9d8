#include "wrapperlib/src/VST3/PluginModule.h"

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
