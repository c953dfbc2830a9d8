#pragma once
// Loading a preset file into a slot: PresetLoader prepares a request (reads the file, checks
// that it may be loaded here, normalises it) and hands the preset to the preset manager,
// which applies it; AsyncPresetLoader does the same on its own worker thread
// ("AsyncPresetLoader"), from a ring of requests merged per slot.
//
// A file that fails to parse is reported and applies nothing: what was loaded before stays.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "basictools/thread/WorkerThread.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

class PresetManager;

struct PresetLoadRequest {
    std::string mPath;                                // the preset file
    int32_t mSlot = 0;                                // processor slot, 0 the main one
    int32_t mTargetInstrument = kProductInstrumentId; // the instrument that loads it
    uint32_t mReadFlags = PresetData::eReadCheckFileSystem;
    bool mNotifyListeners = false;                    // mark modified and notify after applying
    int32_t mAsynchronous = 0;                        // non-zero: run on the loader's thread
};

// Results of preparing a request.
enum PresetLoadResult : int32_t {
    ePresetReady = 0,
    ePresetFileMissing = 1,
    ePresetRefused = 2, // unreadable, forbidden instrument, version too new, or not applied
};

class PresetLoader {
public:
    explicit PresetLoader(PresetManager& inManager);
    virtual ~PresetLoader();
    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    // Prepares and applies one request on the calling thread; the result codes are not
    // reported.
    virtual void Load(const PresetLoadRequest& inRequest);
    // 0 when the preset is ready to apply, else a PresetLoadResult; outPreset is left empty
    // when the file could not be read or the preset may not be loaded.
    int32_t InitPresetToLoad(const PresetLoadRequest& inRequest, PresetData& outPreset);
    // Hands the prepared preset to the manager; false when it was not applied.
    bool ApplyLoadedPreset(const PresetLoadRequest& inRequest, const PresetData& inPreset);
    // Whether the preset's instrument, or one of its parts', may not be loaded here.
    bool IncludesForbiddenInstrument(const PresetData& inPreset) const;
    void SetForbiddenInstruments(std::set<int32_t> inInstruments);

    // 1 from taking a request until its preset is applied.
    bool IsBusy() const { return mBusy.load() != 0; }
    std::string GetLastLoadedPath() const;
    virtual bool IsLoading() const { return false; }

protected:
    PresetManager& mManager;
    std::atomic<int32_t> mBusy{0};
    // The current request reached the manager's application (the loading flag was set).
    std::atomic<bool> mApplyAttempted{false};

private:
    mutable std::mutex mStateMutex;
    PresetLoadRequest mRequest;    // guarded by mStateMutex
    std::string mLastLoadedPath;   // guarded by mStateMutex
    std::set<int32_t> mForbidden;  // guarded by mStateMutex
};

class AsyncPresetLoader : public PresetLoader, public WorkerThread<AsyncPresetLoader> {
public:
    static constexpr size_t kRingSize = 11;
    static constexpr const char* kThreadName = "AsyncPresetLoader";

    explicit AsyncPresetLoader(PresetManager& inManager);
    ~AsyncPresetLoader() override;

    // Starts the worker thread (the manager does it at construction).
    void StartThread();
    // Drops the queued requests and ends the worker thread; later requests are refused.
    void Shutdown();

    // An asynchronous request is queued (a queued request for the same slot is replaced)
    // and true is answered at once; any other request waits until the worker is idle and
    // runs on the calling thread, answering whether its preset was applied. False once shut
    // down.
    bool Request(const PresetLoadRequest& inRequest);

    // True while the worker prepares or applies a request.
    bool IsLoading() const override { return IsBusy(); }
    // Requests waiting in the ring.
    size_t GetQueuedCount() const;
    // True on the loader's worker thread.
    static bool IsLoaderThread();

    // One pass of the worker: runs the queued requests in order.
    void Execute();

private:
    // Prepares and applies, then reports the result to the manager.
    bool Process(const PresetLoadRequest& inRequest);

    mutable std::mutex mQueueMutex;
    std::condition_variable mIdle;
    std::array<std::optional<PresetLoadRequest>, kRingSize> mRing; // guarded by mQueueMutex
    size_t mRingStart = 0;                                           // guarded by mQueueMutex
    size_t mRingCount = 0;                                           // guarded by mQueueMutex
    bool mRunning = false;  // a request is being processed; guarded by mQueueMutex
    bool mStopping = false; // guarded by mQueueMutex
};

} // namespace Volmane::JuceVolmaneLib
