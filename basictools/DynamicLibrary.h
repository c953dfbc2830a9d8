#pragma once
// A shared library loaded at run time. The caller looks its symbols up with the handle
// (Volmane::platform::LibrarySymbol) and keeps the object alive while it uses them.
#include <string>

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library (dlopen, RTLD_NOW | RTLD_LOCAL); a library already held is freed
    // first. A file named the Windows way ("x.dll") is looked for under its Linux name.
    // A path without "/" goes through the system loader's own search. Never throws: on
    // failure the loader's text is kept as the last error.
    bool Open(const char* inPath);
    // Frees the library when one is held and empties the error text.
    void Close();

    void* GetHandle() const { return mModule; }
    bool IsLoaded() const { return mModule != nullptr; }
    const std::string& GetLastError() const { return mLastError; }

private:
    void* mModule = nullptr;
    std::string mLastError;
};
