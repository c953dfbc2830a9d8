#pragma once
// A test's own handle on a fake engine module: it keeps the module loaded while the test
// configures it and reads its figures (the bridge's dlopen of the same file shares the mapping).
#include "fake_engine/FakeEngine.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

class FakeEngineModule {
public:
    explicit FakeEngineModule(const char* inPath, const FakeEngine::Config& inConfig = {}) : mPath(inPath)
    {
        mHandle = dlopen(inPath, RTLD_NOW | RTLD_LOCAL);
        if (!mHandle)
            throw std::runtime_error(std::string("cannot load ") + inPath + ": " + dlerror());
        mConfigure = reinterpret_cast<FakeEngineConfigureFunction>(dlsym(mHandle, "FakeEngine_Configure"));
        mStats = reinterpret_cast<FakeEngineStatsFunction>(dlsym(mHandle, "FakeEngine_Stats"));
        if (!mConfigure || !mStats)
            throw std::runtime_error(std::string("not a fake engine: ") + inPath);
        Configure(inConfig);
    }
    ~FakeEngineModule() { Close(); }
    FakeEngineModule(const FakeEngineModule&) = delete;
    FakeEngineModule& operator=(const FakeEngineModule&) = delete;

    void Configure(const FakeEngine::Config& inConfig) { mConfigure(&inConfig); }
    FakeEngine::Stats& Stats() { return *mStats(); }
    const std::string& Path() const { return mPath; }

    // Lets go of the test's own reference.
    void Close()
    {
        if (mHandle)
            dlclose(mHandle);
        mHandle = nullptr;
    }

    // True while any user keeps the file mapped.
    static bool IsMapped(const std::string& inPath)
    {
        void* handle = dlopen(inPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return false;
        dlclose(handle);
        return true;
    }

private:
    std::string mPath;
    void* mHandle = nullptr;
    FakeEngineConfigureFunction mConfigure = nullptr;
    FakeEngineStatsFunction mStats = nullptr;
};
