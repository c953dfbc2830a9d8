#pragma once
// Base of loaders whose file is read once per process per path: the first Load of a path
// reads it (on any loader object, on any thread), every later Load answers the stored state.
#include <cstdint>
#include <string>

namespace Volmane {

class MultiThreadLoader {
public:
    // Load states: 0 not loaded yet, otherwise what ReadContent answered; 2 when it threw.
    static constexpr int32_t NOT_LOADED = 0;
    static constexpr int32_t LOAD_FAILED = 2;

    virtual ~MultiThreadLoader();
    // Reads the file at mPath; answers the state to keep for that path (callers treat 2 as
    // failure).
    virtual int32_t ReadContent(void* inContext) = 0;

    // Serialises loads of the same path; loads of different paths run in parallel.
    int32_t Load(const std::string& inPath, void* inContext);

    // The stored state of a path (0 while it has never been loaded or is being loaded).
    // Never waits for a load in progress.
    static int32_t GetLoadState(const std::string& inPath);

protected:
    std::string mPath;
};

} // namespace Volmane
