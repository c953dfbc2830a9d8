#pragma once
// The module that owns the ten patch cables and computes the order in which the instrument
// runs its modules: every module after the modules that feed it, with feedback loops found,
// merged and cut at a deterministic place.
//
// Computing the order allocates and walks the graph recursively, so it runs on a worker
// thread of its own ("Quillon Scheduler"). The audio thread only records patch changes
// (UpdatePatch, through Process) and swaps a finished order in (AdoptOrder); neither
// allocates, locks nor waits.
//
// Hand-over between the two threads:
//   - the audio thread publishes the ten requested sources as one packed 64-bit word (five
//     bits per destination), so the worker always reads a consistent patch, never one that
//     is half written;
//   - the state flag says who owns the worker's output: idle, requested, computing (the
//     worker owns the new order), ready (the audio thread may take it);
//   - a change that arrives while the worker computes moves the flag back to "requested",
//     so the worker throws its now outdated result away and computes again; an order is
//     only published together with the sources it was computed from, and adoption takes
//     exactly those sources.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace Volmane::HalvernEngine {

class Scheduler : public HalvernUnitModule {
public:
    static constexpr uint32_t kDestinationCount = 10;
    static constexpr uint32_t kSourceCount = 17;
    static constexpr uint32_t kFixedConnectionCount = 30;
    static constexpr uint32_t kConnectionCount = kFixedConnectionCount + kDestinationCount;
    static constexpr uint32_t kScheduledModuleCount = 21; // ids 0..20 ("ModulesNb")
    static constexpr uint32_t kModuleIdCapacity = 33;     // every module identifier of the engine

    // Values of the state flag.
    enum State : int32_t {
        eStop = 0,
        eIdle = 1,
        eRequested = 2,
        eReady = 3,
        eComputing = 4, // the worker is computing; a new request during it restarts it
    };

    // {producer, consumer}: the producer runs before the consumer.
    using Connection = std::pair<int32_t, int32_t>;

    // Called on the worker at the start of each computation with the number of computations
    // started so far (1 for the first). Lets a test make a computation observable or slow.
    using ComputationObserver = void (*)(void* context, uint32_t computation);

    // Starts the worker thread; throws std::system_error when it cannot be created.
    Scheduler();
    // Stops the worker and waits for it; a computation under way is finished first.
    ~Scheduler() override;

    void Release() override {}
    void OnSampleRateChange(float) override {}
    void OnReset() override {}
    bool OnProcess(dsplibv1::ModuleProcessData&) override { return true; }
    // Records the changed patch destinations (UpdatePatch). Always true.
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

    // Audio thread, right after Process in every block: when a new order is ready, swaps it
    // into the adopted order, takes the sources it was computed from as the adopted sources
    // and answers true; otherwise answers false and changes nothing.
    bool AdoptOrder() noexcept;

    // True while an order is requested, being computed or ready but not yet adopted.
    bool IsOrderPending() const noexcept;
    State GetState() const noexcept { return static_cast<State>(mState.load(std::memory_order_acquire)); }

    // Audio thread's view, valid after AdoptOrder answered true.
    const std::vector<int32_t>& GetAdoptedOrder() const noexcept { return mAdoptedOrder; }
    const std::array<int32_t, kDestinationCount>& GetAdoptedSources() const noexcept { return mAdoptedSources; }
    const std::array<int32_t, kDestinationCount>& GetRequestedSources() const noexcept { return mRequestedSources; }
    const std::array<Connection, kDestinationCount>& GetPatchConnections() const noexcept { return mPatchConnections; }

    // The module fed by destination d, and the module producing source s.
    int32_t GetDestinationModule(uint32_t inDestination) const noexcept { return mDestinationModules[inDestination]; }
    int32_t GetSourceModule(uint32_t inSource) const noexcept { return mSourceModules[inSource]; }

    // Computations started by the worker since construction.
    uint32_t GetComputationCount() const noexcept { return mComputationCount.load(std::memory_order_acquire); }

    // Install before any patch change reaches the scheduler (the flag's hand-over then makes
    // it visible to the worker); null removes it.
    void SetComputationObserver(ComputationObserver inObserver, void* inContext) noexcept;

    // Module names by identifier, "NoModule" to "Noise" followed by "ModulesNb".
    static const char* GetModuleName(int32_t inModule) noexcept;

private:
    struct LoopEntry {
        int32_t module;
        int32_t weight;
    };
    using Loop = std::vector<LoopEntry>;

    void UpdatePatch() noexcept;
    void RequestComputation() noexcept;
    void WorkerLoop();
    // Worker: takes the published patch into the computation's own copy.
    void TakePatchSnapshot();
    bool RebuildModuleOrder();

    void FindLoops(int32_t inModule);
    void MergeLoops();
    void WeighLoops();
    void OrderLoops();
    void EmitOrder(int32_t inModule);
    int32_t LoopOf(int32_t inModule) const noexcept;
    static bool LoopHolds(const Loop& inLoop, int32_t inModule) noexcept;
    static void SortEntries(Loop& ioEntries);

    static uint64_t PackSources(const std::array<int32_t, kDestinationCount>& inSources) noexcept;
    static int32_t UnpackSource(uint64_t inPacked, uint32_t inDestination) noexcept;

    std::array<int32_t, kDestinationCount> mDestinationModules;
    std::array<int32_t, kSourceCount> mSourceModules;
    std::array<Connection, kFixedConnectionCount> mFixedConnections;
    // Audio thread: the cables as last recorded.
    std::array<Connection, kDestinationCount> mPatchConnections;
    // Worker: the connections of the computation under way (fixed, then the snapshot's patch).
    std::vector<Connection> mConnections;
    std::array<int32_t, kDestinationCount> mRequestedSources; // audio thread
    std::array<int32_t, kDestinationCount> mAdoptedSources;   // audio thread
    // Worker while computing, audio thread once ready: the sources the new order comes from.
    std::array<int32_t, kDestinationCount> mNewOrderSources;
    std::vector<LoopEntry> mPath;
    std::vector<Loop> mLoops;
    std::array<uint8_t, kModuleIdCapacity> mReached;
    std::vector<int32_t> mEmitted;
    std::vector<int32_t> mNewOrder;     // worker while computing, audio thread once ready
    std::vector<int32_t> mAdoptedOrder; // audio thread
    std::vector<bool> mLoopEmitted;

    // The requested sources as the audio thread last published them, packed.
    std::atomic<uint64_t> mPublishedSources{0};
    std::atomic<int32_t> mState{eIdle};
    std::atomic<uint32_t> mComputationCount{0};
    std::atomic<ComputationObserver> mObserver{nullptr};
    std::atomic<void*> mObserverContext{nullptr};
    std::thread mWorker; // last: started once everything it reads exists
};

} // namespace Volmane::HalvernEngine
