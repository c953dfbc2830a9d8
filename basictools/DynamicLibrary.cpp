#include "basictools/DynamicLibrary.h"

#include <cerrno>

#include "basictools/platform/Platform.h"

namespace {

bool EndsWithDll(const std::string& path)
{
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".dll") == 0;
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

bool DynamicLibrary::Open(const char* inPath)
{
    Close();
    std::string path = inPath ? inPath : "";
    if (EndsWithDll(path))
        path = Volmane::platform::SharedLibraryFileName(path);
    if (path.empty()) {
        // dlopen(nullptr) would hand back the main program, which nobody asking for a
        // library means.
        mLastError = std::to_string(ENOENT);
        return false;
    }
    mModule = Volmane::platform::LibraryOpen(path.c_str(), mLastError);
    if (mModule)
        mLastError.clear();
    return mModule != nullptr;
}

void DynamicLibrary::Close()
{
    if (mModule) {
        Volmane::platform::LibraryClose(mModule);
        mModule = nullptr;
    }
    mLastError.clear();
}
