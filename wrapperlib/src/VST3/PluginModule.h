#pragma once
// The plug-in module's own globals: the handle the loader gave, the module's folder, the
// reference count of the module entry points, and the time the module was loaded.
#include <cstdint>
#include <string>

namespace Volmane::WrapperLib {

class PluginModule {
public:
    // The load of the module: keeps the handle and the folder of the module that holds this
    // code (its path cut just after the last "/"; empty when the path is unknown or has none).
    static void OnLoad(void* inHandle);
    static void* GetHandle();
    static std::string GetFolder();

    // One more user of the module; always true.
    static bool InitDll();
    // One user less; true while the count is still 0 or more.
    static bool ExitDll();
    static int32_t GetReferenceCount();

    // Monotonic nanoseconds when the module was loaded.
    static int64_t GetStartTime();
};

// A module path's folder with its trailing "/"; empty when the path has no "/".
std::string ModuleFolderOf(const std::string& inPath);

} // namespace Volmane::WrapperLib
