#pragma once
// The owner of everything that makes engine instances exist: the loaded engine libraries and
// their factories, the shared pre-processor handler, the processor slots (current, old during a
// swap, pending for the next preset), the engine cache with its garbage collector, the engine
// count limits and the slot guards the audio thread and the controller share.
//
// Threads: the controller (message thread) and the preset-loading path call the slot
// operations one at a time; the audio thread only takes slot guards (never waits) and reads the
// slots it holds; engines are created on the caller's thread or, when the cache is filled, on a
// pool of 4 threads; they are destroyed on the "PluginGC" thread, or in place when the cache is
// cleared and when the manager itself is destroyed. Libraries are freed after every engine
// made from them.
#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorFactories.h"
#include "wrapperlib/src/VolmaneProcessor/SlotParamView.h"

#include "basictools/DynamicLibrary.h"
#include "basictools/thread/WorkerThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Volmane::Performance {
class IPerformanceManager;
}

namespace Volmane::WrapperLib {

class IInstrumentTable;
class IParametersModifier;
class InstrumentParamDesc;

// One processor slot: the handler of the engine it holds, which processor made it, whether
// its parameters still need binding, and the rate and host block size last applied to it.
struct PlugInSlot {
    PlugInSlot() = default;
    PlugInSlot(PlugInSlot&& ioOther) noexcept { *this = std::move(ioOther); }
    // Takes all five fields; the source is left empty.
    PlugInSlot& operator=(PlugInSlot&& ioOther) noexcept;
    PlugInSlot(const PlugInSlot&) = delete;
    PlugInSlot& operator=(const PlugInSlot&) = delete;

    bool IsOccupied() const { return mHandler != nullptr; }
    // Destroys the handler (and its engine) and empties the record.
    void Reset();

    std::unique_ptr<PlugInHandler> mHandler;
    int32_t mProcessorIndex = -1;
    bool mNeedsBinding = true;
    float mSampleRate = 0.0f; // 0: none applied
    std::optional<uint32_t> mHostBlockSize;
};

struct EngineCountLimits {
    uint32_t mMinCount = 0;
    uint32_t mMaxCount = 0;
};

class PlugInsManager {
public:
    static constexpr size_t kGuardCount = 3;
    // This product's instrument identifier, used for the main processor.
    static constexpr int32_t kMainInstrumentId = 27;
    // The one instrument whose engines initialise with the handler's special flag.
    static constexpr int32_t kBasicInformationInstrumentId = 16;
    static constexpr int32_t kInstrumentTableSize = 105;

    // The engine cache: engines kept alive for reuse, keyed by processor index, oldest first,
    // and the garbage collector that destroys the others off the audio thread.
    class PluginCache {
    public:
        class PluginGC : public WorkerThread<PluginGC> {
        public:
            PluginGC();
            ~PluginGC() override;
            // Queues an engine for destruction and wakes the worker. Never from the audio thread.
            void Push(PlugInSlot&& ioRecord);
            // One destruction pass. The list is taken out under the lock and destroyed outside
            // it, so a Push never waits for an engine's destruction.
            void Execute();
            size_t GetPendingCount();

        private:
            friend class WorkerThread<PluginGC>;
            std::mutex mGarbageMutex;
            std::vector<PlugInSlot> mGarbage;
            std::vector<PlugInSlot> mDestroying; // the worker's own
        };

        using Entry = std::pair<const int32_t, PlugInSlot>;

        // Starts the garbage collector's thread ("PluginGC").
        PluginCache();
        // Cached engines are destroyed on the destroying thread, then the collector is stopped.
        ~PluginCache();

        // Moves the oldest cached engine of the processor into the slot (whose former engine
        // goes to the collector); false when none is cached.
        bool Take(int32_t inProcessorIndex, PlugInSlot& ioSlot);
        void Reserve(size_t inCount);
        // Destroys every cached engine now, on the calling thread.
        void Clear();
        // Appends the record as the newest cached engine.
        void Insert(PlugInSlot&& ioRecord);
        // Pushes the entry's engine to the collector and forgets the entry.
        void Remove(Entry* inEntry);
        // The first entry of the processor (of any processor without one) in the map's own
        // order; null when there is none.
        Entry* FirstOf(std::optional<int32_t> inProcessorIndex);

        size_t GetCount() const { return mMap.size(); }
        size_t CountOf(int32_t inProcessorIndex) const { return mMap.count(inProcessorIndex); }
        const std::vector<Entry*>& GetOrder() const { return mOrder; }
        PluginGC& GetCollector() { return mCollector; }

    private:
        PluginGC mCollector;
        std::unordered_multimap<int32_t, PlugInSlot> mMap;
        std::vector<Entry*> mOrder; // oldest first
    };

    PlugInsManager();
    ~PlugInsManager();
    PlugInsManager(const PlugInsManager&) = delete;
    PlugInsManager& operator=(const PlugInsManager&) = delete;

    // Sizes the slots (1 for one processor descriptor, else 3), frees every guard and checks
    // the descriptors.
    bool Init(IParametersModifier* inParamsModifier, Performance::IPerformanceManager* inPerformanceManager);
    // Loads every descriptor's library, puts the main engine into slot 0, fills the cache.
    bool LoadPlugInsFactories();
    bool LoadProcessorLibrary(int32_t inProcessorIndex);
    // Puts an engine of the processor into the slot (its own again, a cached one or a new
    // one); processor index -1 empties the slot.
    bool PutProcessorInstanceInSlot(PlugInSlot& ioSlot, int32_t inProcessorIndex, int32_t inInstrumentId);
    bool CreateHandler(PlugInSlot& ioSlot, int32_t inProcessorIndex, int32_t inInstrumentId, bool inUseBasicInformation);
    // Applies the manager's rate and host block size to the slot's handler when they differ.
    bool SetUpPluginSlot(PlugInSlot& ioSlot);
    void ReleasePendingSlot(size_t inSlotIndex);

    // The controller's side of a slot guard: lock waits (1 ms sleeps) until the audio thread
    // lets go, which it does after the block under way at the latest; answers the former
    // request flag. Unlock answers the former guard value.
    int32_t SetSlotLocked(bool inLock, size_t inSlotIndex);
    int32_t SetOldSlotLocked(bool inLock, size_t inSlotIndex);
    // The audio thread's side: one compare-and-swap, never a wait. False (skip the slot for
    // this block) while the controller holds or wants the slot.
    bool TryAcquireSlot(size_t inSlotIndex) noexcept;
    void ReleaseSlot(size_t inSlotIndex) noexcept;
    bool TryAcquireOldSlot(size_t inSlotIndex) noexcept;
    void ReleaseOldSlot(size_t inSlotIndex) noexcept;
    // Whether the controller waits for the slot (it then gets it after the block under way).
    bool IsSlotLockRequested(size_t inSlotIndex) const noexcept
    {
        return inSlotIndex < kGuardCount && mSlotLockRequests[inSlotIndex].load() != 0;
    }
    bool IsOldSlotLockRequested(size_t inSlotIndex) const noexcept
    {
        return inSlotIndex < kGuardCount && mOldSlotLockRequests[inSlotIndex].load() != 0;
    }
    // The guard words as they are now (0 free, 1 audio thread, 2 controller).
    int32_t GetSlotGuard(size_t inSlotIndex) const noexcept
    {
        return inSlotIndex < kGuardCount ? mSlotGuards[inSlotIndex].load() : 0;
    }
    int32_t GetOldSlotGuard(size_t inSlotIndex) const noexcept
    {
        return inSlotIndex < kGuardCount ? mOldSlotGuards[inSlotIndex].load() : 0;
    }

    size_t CountEnginesOf(int32_t inProcessorIndex) const;
    size_t CountAllEngines() const;
    // Keeps a released engine in the cache or hands it to the collector (true when cached).
    bool AddToCacheOrDestroy(PlugInSlot&& ioRecord);
    bool EvictOneCachedEngine();
    // Applies the limits: trims the cache and pre-creates engines on a pool of 4 threads.
    void InitEngineCache();
    bool CreateCachedEngine(int32_t inProcessorIndex, PlugInSlot& ioRecord);

    // Logs what the handlers' processing threads only flagged. Message thread.
    void ReportAudioThreadEvents();

    // --- Binding host parameters to engine parameters (message thread, on a slot the audio
    // thread does not process: a pending slot, or a current one under its guard) ---
    // The whole binding of one slot: engine identifiers into the descriptors (once per engine),
    // the read-back tables, every current value sent, the engine warmed up. inSecondVariant
    // picks the second list of each kind of values to send.
    bool BindVst3ToEngineParameters(PlugInSlot& ioSlot, bool inSecondVariant, const SlotParamView& inView,
                                    const BindingProgress& inProgress);
    bool BindSlotParameters(PlugInSlot& ioSlot, const SlotParamView& inView);
    bool InitBindingParamId(PlugInSlot& ioSlot, uint32_t inGlobalId, uint32_t inSlotIndex, uint32_t inLocalId,
                            const ParamDescriptor& inDescriptor, InstrumentParamDesc& ioTable,
                            const SlotParamView& inView);
    bool ReportUnboundParam(InstrumentParamDesc& ioTable, uint32_t inLocalId, const ParamDescriptor& inDescriptor,
                            const PlugInHandler& inHandler);
    void RebuildParamReadbackTables(const SlotParamView& inView, int32_t inProcessorIndex, PlugInHandler& inHandler);
    void SendAllParametersToEngine(const SlotParamView& inView, PlugInHandler& inHandler, bool inSecondVariant,
                                   const BindingProgress& inProgress);
    // Audio thread: the engine's current values of the slot's read-back parameters; false at
    // once when the slot is busy (try again next block).
    bool ReadEngineValues(size_t inSlotIndex) noexcept;
    // Message thread: when values were read, makes them the shown tables (waiting, with thread
    // yields, for the audio thread to finish a read) and answers true.
    bool TakeEngineValues();
    const std::vector<ParamReadbackTable>& GetParamShownTables() const { return mParamShownTables; }

    // Settings.
    void SetSampleRate(float inSampleRate) { mSampleRate = inSampleRate; }
    float GetSampleRate() const { return mSampleRate; }
    void SetHostBlockSize(std::optional<uint32_t> inHostBlockSize) { mHostBlockSize = inHostBlockSize; }
    std::optional<uint32_t> GetHostBlockSize() const { return mHostBlockSize; }
    // The engine-cache action's values; InitEngineCache applies them once libraries are loaded.
    void SetEngineCacheSettings(const std::unordered_map<int32_t, EngineCountLimits>& inLimits, uint32_t inMaxEngineCount,
                                int32_t inTransitionKind, bool inWaitForAsyncLoad);
    int32_t GetTransitionKind() const { return mTransitionKind; }
    void SetTransitionKind(int32_t inKind) { mTransitionKind = inKind; }
    bool GetWaitForAsyncLoad() const { return mWaitForAsyncLoad; }
    void SetWaitForAsyncLoad(bool inWait) { mWaitForAsyncLoad = inWait; }
    uint32_t GetMaxEngineCount() const { return mMaxEngineCount; }
    bool IsLoaded() const { return mLoaded; }
    void SetInstrumentTable(const IInstrumentTable* inTable) { mInstrumentTable = inTable; }

    // The slots. The mixer reads mSlots and mOldSlots only under their guards.
    size_t GetSlotCount() const { return mSlots.size(); }
    std::vector<PlugInSlot>& GetSlots() { return mSlots; }
    std::vector<PlugInSlot>& GetOldSlots() { return mOldSlots; }
    std::vector<PlugInSlot>& GetPendingSlots() { return mPendingSlots; }
    PluginCache& GetCache() { return mCache; }
    PrePlugInHandler* GetPreProcessorHandler() const { return mPreProcessorHandler.get(); }
    const ProcessorFactoryPair* GetFactories(int32_t inProcessorIndex) const;

private:
    static int32_t LockGuard(std::atomic<int32_t>& ioGuard, std::atomic<uint8_t>& ioRequest);
    static bool TryAcquire(std::atomic<int32_t>& ioGuard, const std::atomic<uint8_t>& inRequest) noexcept;
    static void Release(std::atomic<int32_t>& ioGuard) noexcept;
    std::string InstrumentName(int32_t inInstrumentId) const;
    int32_t InstrumentIdFromDisplayName(const std::string& inDisplayName) const;
    void NotifyCacheEnter(PlugInSlot& ioRecord);
    void NotifyCacheLeave(PlugInSlot& ioRecord);
    EngineCountLimits LimitsOf(int32_t inProcessorIndex) const;

    IParametersModifier* mParamsModifier = nullptr;
    Performance::IPerformanceManager* mPerformanceManager = nullptr;
    const IInstrumentTable* mInstrumentTable = nullptr;
    bool mInitialised = false;
    float mSampleRate = 44100.0f;
    std::optional<uint32_t> mHostBlockSize;
    bool mLoaded = false;
    int32_t mTransitionKind = 0;
    bool mWaitForAsyncLoad = false;
    std::vector<std::unique_ptr<DynamicLibrary>> mLibraries;
    std::map<int32_t, ProcessorFactoryPair> mPlugInFactories;
    std::mutex mPreProcessorMutex; // the cache's pool threads may race to create it
    std::unique_ptr<PrePlugInHandler> mPreProcessorHandler;
    std::vector<PlugInSlot> mSlots;
    std::vector<PlugInSlot> mOldSlots;
    std::vector<PlugInSlot> mPendingSlots;
    PluginCache mCache;
    std::unordered_map<int32_t, EngineCountLimits> mEngineCountLimits;
    uint32_t mMaxEngineCount = 0;
    std::array<std::atomic<int32_t>, kGuardCount> mSlotGuards{};
    std::array<std::atomic<uint8_t>, kGuardCount> mSlotLockRequests{};
    std::array<std::atomic<int32_t>, kGuardCount> mOldSlotGuards{};
    std::array<std::atomic<uint8_t>, kGuardCount> mOldSlotLockRequests{};
    // Read-back: 0 free, 1 audio thread or rebuild, 2 the controller's exchange.
    std::array<std::atomic<int32_t>, kGuardCount> mParamReadGuards{};
    std::atomic<bool> mParamValuesRead{false};
    bool mMarkedNotTransmitted = false; // a binding marked parameters the engine lacks
    std::vector<ParamReadbackTable> mParamReadTables;
    std::vector<ParamReadbackTable> mParamShownTables;
    // Channels of the warm-up call.
    std::vector<std::vector<float>> mInputBuffers, mOutputBuffers;
    std::vector<std::vector<int32_t>> mFeedbackBuffers;
    std::vector<float*> mInputPointers, mOutputPointers;
    std::vector<int32_t*> mFeedbackPointers;
    mutable std::atomic<bool> mInstrumentTableMissingLogged{false};
};

// Replaces the controller's manager by a new one, destroying the old one, only while processing
// is inactive: an audio thread processing with the old manager would be left with destroyed
// slots. While processing is active nothing changes, the refusal is logged and false answered.
bool ReplacePlugInsManager(std::unique_ptr<PlugInsManager>& ioCurrent, std::unique_ptr<PlugInsManager> inNew,
                           bool inProcessingActive);

} // namespace Volmane::WrapperLib
