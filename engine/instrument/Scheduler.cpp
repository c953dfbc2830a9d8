#include "engine/instrument/Scheduler.h"

#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace Volmane::HalvernEngine {

namespace {

const std::vector<std::string> kDestinationNames = {
    "PulserPeriodIn", "ModOscFrequencyIn", "ModOscModulationIn", "ComplexOscPitchIn", "ComplexOscTimbreIn",
    "Gate1In",        "Gate2In",           "InverterIn",         "PortamentoIn",      "ArpeggioIn",
};

constexpr const char* kModuleNames[Scheduler::kScheduledModuleCount + 1] = {
    "NoModule",
    "OutputSection",
    "Gate2",
    "Gate2InputSelector",
    "Gate1",
    "ModulatorPartTwo",
    "ComplexOscillatorPartTwo",
    "ComplexOscillatorPartOne",
    "ModulatorPartOne",
    "ModulationOscillator",
    "Pulser",
    "Inverter",
    "RandomVoltage",
    "Envelope",
    "Sequencer",
    "Keyboard",
    "AuxEnvelopeDetector",
    "AuxPreamp",
    "KeyboardPreset",
    "Clock",
    "Noise",
    "ModulesNb",
};

// The modules the walk starts from: everything the instrument hears is upstream of them.
constexpr int32_t kRoots[] = {13, 12, 2};

constexpr uint32_t kBitsPerSource = 5; // sources 0..16
constexpr uint64_t kSourceMask = (uint64_t{1} << kBitsPerSource) - 1;
static_assert(Scheduler::kDestinationCount * kBitsPerSource <= 64, "the packed patch must fit one word");

constexpr auto kPollInterval = std::chrono::milliseconds(10);

} // namespace

Scheduler::Scheduler()
    : HalvernUnitModule("Scheduler", 0, 0, kDestinationNames),
      mDestinationModules{10, 9, 8, 7, 6, 4, 2, 11, 15, 15},
      mSourceModules{0, 14, 13, 10, 12, 12, 12, 12, 15, 15, 15, 15, 11, 16, 9, 18, 15},
      mFixedConnections{{{2, 1},   {4, 1},   {3, 2},   {4, 3},   {5, 3},   {5, 4},   {17, 5},  {9, 5},
                         {8, 5},   {6, 5},   {7, 6},   {8, 7},   {9, 8},   {17, 16}, {15, 7},  {15, 9},
                         {15, 10}, {14, 10}, {19, 10}, {15, 12}, {10, 12}, {14, 12}, {15, 13}, {14, 13},
                         {10, 13}, {15, 14}, {10, 14}, {19, 14}, {18, 15}, {20, 17}}},
      mPatchConnections{},
      mRequestedSources{},
      mAdoptedSources{},
      mNewOrderSources{},
      mReached{} {
    mConnections.reserve(kConnectionCount);
    mPath.reserve(kModuleIdCapacity);
    mLoops.reserve(kModuleIdCapacity);
    mEmitted.reserve(kModuleIdCapacity);
    mNewOrder.reserve(kModuleIdCapacity);
    mAdoptedOrder.reserve(kModuleIdCapacity);
    mState.store(eIdle, std::memory_order_release);
    mWorker = std::thread(&Scheduler::WorkerLoop, this);
}

Scheduler::~Scheduler() {
    mState.exchange(eStop, std::memory_order_acq_rel);
    if (mWorker.joinable()) {
        mWorker.join();
    }
}

const char* Scheduler::GetModuleName(int32_t inModule) noexcept {
    return inModule >= 0 && inModule <= static_cast<int32_t>(kScheduledModuleCount) ? kModuleNames[inModule] : "";
}

void Scheduler::SetComputationObserver(ComputationObserver inObserver, void* inContext) noexcept {
    mObserverContext.store(inContext, std::memory_order_release);
    mObserver.store(inObserver, std::memory_order_release);
}

// ---- Audio thread ----

bool Scheduler::OnParametersChanged(dsplibv1::ModuleProcessData&) {
    UpdatePatch();
    return true;
}

void Scheduler::UpdatePatch() noexcept {
    if (!mAnyChanged) {
        return;
    }
    bool changed = false;
    for (uint32_t d = 0; d < kDestinationCount; ++d) {
        if (!mChanged[d]) {
            continue;
        }
        // The stepped conversion keeps the value in 0..16; the clamp only guards the table
        // reads against a parameter that was given another conversion (or none).
        const float value = mParameters[d].mValue;
        int32_t index = value >= 0.0f ? static_cast<int32_t>(value) : 0; // NaN gives 0 too
        index = std::min(index, static_cast<int32_t>(kSourceCount - 1));
        mRequestedSources[d] = index;
        mPatchConnections[d] = {mSourceModules[static_cast<uint32_t>(index)], mDestinationModules[d]};
        changed = true;
    }
    if (changed) {
        mPublishedSources.store(PackSources(mRequestedSources), std::memory_order_release);
        RequestComputation();
    }
}

void Scheduler::RequestComputation() noexcept {
    // Idle, ready or computing all become "requested": a ready order that no longer matches
    // the patch is not adopted, and a computation under way is repeated with the new patch.
    // Only the worker competes for the flag, so this settles after a retry or two.
    int32_t state = mState.load(std::memory_order_acquire);
    while (state != eStop && state != eRequested &&
           !mState.compare_exchange_weak(state, eRequested, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

bool Scheduler::AdoptOrder() noexcept {
    if (mState.load(std::memory_order_acquire) != eReady) {
        return false;
    }
    // While the flag says "ready" only this thread may change it (by a new request, which
    // cannot happen during this call), so the worker keeps off the new order.
    std::swap(mNewOrder, mAdoptedOrder);
    mAdoptedSources = mNewOrderSources;
    mState.exchange(eIdle, std::memory_order_acq_rel);
    return true;
}

bool Scheduler::IsOrderPending() const noexcept {
    const int32_t state = mState.load(std::memory_order_acquire);
    return state == eRequested || state == eComputing || state == eReady;
}

uint64_t Scheduler::PackSources(const std::array<int32_t, kDestinationCount>& inSources) noexcept {
    uint64_t packed = 0;
    for (uint32_t d = 0; d < kDestinationCount; ++d) {
        packed |= (static_cast<uint64_t>(inSources[d]) & kSourceMask) << (d * kBitsPerSource);
    }
    return packed;
}

int32_t Scheduler::UnpackSource(uint64_t inPacked, uint32_t inDestination) noexcept {
    return static_cast<int32_t>((inPacked >> (inDestination * kBitsPerSource)) & kSourceMask);
}

// ---- Worker ----

void Scheduler::WorkerLoop() {
    SetCurrentThreadName("Quillon Scheduler");
    for (;;) {
        int32_t state = mState.load(std::memory_order_acquire);
        if (state == eStop) {
            return;
        }
        if (state == eRequested &&
            mState.compare_exchange_strong(state, eComputing, std::memory_order_acq_rel, std::memory_order_acquire)) {
            TakePatchSnapshot();
            const uint32_t computation = mComputationCount.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (const ComputationObserver observer = mObserver.load(std::memory_order_acquire)) {
                observer(mObserverContext.load(std::memory_order_acquire), computation);
            }
            int32_t next = eReady;
            try {
                RebuildModuleOrder();
            } catch (const std::exception& e) {
                VLOG("audio_engine", LOG_ERROR, "Module order computation failed: " << e.what());
                next = eIdle;
            }
            // Fails when the patch changed meanwhile (the flag is "requested" again: the loop
            // computes at once with the newer patch) or when the scheduler is being destroyed.
            int32_t expected = eComputing;
            mState.compare_exchange_strong(expected, next, std::memory_order_acq_rel, std::memory_order_acquire);
            continue;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

void Scheduler::TakePatchSnapshot() {
    const uint64_t packed = mPublishedSources.load(std::memory_order_acquire);
    mConnections.assign(mFixedConnections.begin(), mFixedConnections.end());
    for (uint32_t d = 0; d < kDestinationCount; ++d) {
        const int32_t source = UnpackSource(packed, d);
        mNewOrderSources[d] = source;
        mConnections.emplace_back(mSourceModules[static_cast<uint32_t>(source)], mDestinationModules[d]);
    }
}

bool Scheduler::RebuildModuleOrder() {
    mNewOrder.clear();
    for (const int32_t root : kRoots) {
        mPath.clear();
        mReached.fill(0);
        mLoops.clear();
        FindLoops(root);
        MergeLoops();
        WeighLoops();
        OrderLoops();
        mLoopEmitted.assign(mLoops.size(), false);
        mEmitted.clear();
        EmitOrder(root);
        for (const int32_t module : mEmitted) {
            if (std::find(mNewOrder.begin(), mNewOrder.end(), module) == mNewOrder.end()) {
                mNewOrder.push_back(module);
            }
        }
    }
    return true;
}

bool Scheduler::LoopHolds(const Loop& inLoop, int32_t inModule) noexcept {
    return std::any_of(inLoop.begin(), inLoop.end(), [inModule](const LoopEntry& e) { return e.module == inModule; });
}

int32_t Scheduler::LoopOf(int32_t inModule) const noexcept {
    for (size_t i = 0; i < mLoops.size(); ++i) {
        if (LoopHolds(mLoops[i], inModule)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Depth-first upstream walk over every path (it does not stop at modules already reached),
// recording each cycle it closes.
void Scheduler::FindLoops(int32_t inModule) {
    if (inModule == 0) {
        return;
    }
    mPath.push_back({inModule, 0});
    mReached[static_cast<size_t>(inModule)] = 1;
    for (size_t c = 0; c < mConnections.size(); ++c) {
        const auto [producer, consumer] = mConnections[c];
        if (consumer != inModule) {
            continue;
        }
        const auto onPath = std::find_if(mPath.begin(), mPath.end(),
                                         [producer](const LoopEntry& e) { return e.module == producer; });
        if (onPath != mPath.end()) {
            mLoops.emplace_back(onPath, mPath.end());
        } else {
            FindLoops(producer);
        }
    }
    mPath.pop_back();
}

// Loops that share a module become one.
void Scheduler::MergeLoops() {
    for (size_t i = 0; i < mLoops.size(); ++i) {
        for (size_t j = 0; j < mLoops.size(); ++j) {
            if (j == i) {
                continue;
            }
            Loop& target = mLoops[i];
            Loop& other = mLoops[j];
            const bool shared = std::any_of(other.begin(), other.end(),
                                            [&target](const LoopEntry& e) { return LoopHolds(target, e.module); });
            if (!shared) {
                continue;
            }
            for (const LoopEntry& e : other) {
                if (!LoopHolds(target, e.module)) {
                    target.push_back(e);
                }
            }
            other.clear();
        }
    }
    for (size_t i = mLoops.size(); i-- > 0;) {
        if (mLoops[i].empty()) {
            mLoops.erase(mLoops.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// A loop module's weight: how many reached modules outside its loop it feeds, another loop
// counting once.
void Scheduler::WeighLoops() {
    std::vector<uint8_t> loopCounted(mLoops.size());
    for (size_t l = 0; l < mLoops.size(); ++l) {
        for (LoopEntry& entry : mLoops[l]) {
            std::fill(loopCounted.begin(), loopCounted.end(), uint8_t{0});
            int32_t weight = 0;
            for (const auto& [producer, consumer] : mConnections) {
                if (producer != entry.module || consumer <= 0 ||
                    !mReached[static_cast<size_t>(consumer)] || LoopHolds(mLoops[l], consumer)) {
                    continue;
                }
                const int32_t other = LoopOf(consumer);
                if (other < 0) {
                    ++weight;
                } else if (!loopCounted[static_cast<size_t>(other)]) {
                    loopCounted[static_cast<size_t>(other)] = 1;
                    ++weight;
                }
            }
            entry.weight = weight;
        }
    }
}

// Higher weight first, then lower module identifier.
void Scheduler::SortEntries(Loop& ioEntries) {
    std::sort(ioEntries.begin(), ioEntries.end(), [](const LoopEntry& a, const LoopEntry& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.module < b.module;
    });
}

// Each loop's list: the most-consumed modules first, then, layer by layer, their producers
// inside the loop.
void Scheduler::OrderLoops() {
    for (Loop& loop : mLoops) {
        Loop sorted = loop;
        SortEntries(sorted);
        Loop list;
        list.reserve(sorted.size());
        for (const LoopEntry& e : sorted) {
            if (e.weight != sorted.front().weight) {
                break;
            }
            list.push_back(e);
        }
        Loop collected;
        for (size_t k = 0; k < list.size(); ++k) {
            const int32_t module = list[k].module;
            collected.clear();
            for (const auto& [producer, consumer] : mConnections) {
                if (consumer != module || producer == 0) {
                    continue;
                }
                const auto inLoop = std::find_if(loop.begin(), loop.end(),
                                                 [p = producer](const LoopEntry& e) { return e.module == p; });
                if (inLoop == loop.end() || LoopHolds(list, producer) || LoopHolds(collected, producer)) {
                    continue;
                }
                collected.push_back(*inLoop);
            }
            SortEntries(collected);
            list.insert(list.end(), collected.begin(), collected.end());
        }
        loop = std::move(list);
    }
}

// Post-order walk: producers first; a loop is written whole, its outside producers first and
// its own modules from the deepest producer to the most-consumed ones.
void Scheduler::EmitOrder(int32_t inModule) {
    if (inModule == 0) {
        return;
    }
    for (size_t c = 0; c < mConnections.size(); ++c) {
        const auto [producer, consumer] = mConnections[c];
        if (consumer != inModule) {
            continue;
        }
        const int32_t loopIndex = LoopOf(producer);
        if (loopIndex < 0) {
            EmitOrder(producer);
            continue;
        }
        const size_t l = static_cast<size_t>(loopIndex);
        if (mLoopEmitted[l]) {
            continue;
        }
        mLoopEmitted[l] = true;
        // mLoops is not resized during the walk, so the loop can be read by reference.
        const Loop& loop = mLoops[l];
        for (const LoopEntry& entry : loop) {
            for (size_t q = 0; q < mConnections.size(); ++q) {
                const auto [outside, target] = mConnections[q];
                if (target == entry.module && !LoopHolds(loop, outside)) {
                    EmitOrder(outside);
                }
            }
        }
        for (auto it = loop.rbegin(); it != loop.rend(); ++it) {
            mEmitted.push_back(it->module);
        }
    }
    if (std::find(mEmitted.begin(), mEmitted.end(), inModule) == mEmitted.end()) {
        mEmitted.push_back(inModule);
    }
}

} // namespace Volmane::HalvernEngine
