#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"

#include "wrapperlib/src/VolmaneProcessor/InstrumentTable.h"
#include "wrapperlib/src/Params/LocatedLog.h"

#include "basictools/CLog.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"

#include "basictools/CTiming.h"
#include "basictools/Resources.h"
#include "basictools/stlutils/StringUtils.h"

#if defined(__SANITIZE_THREAD__)
// Asio's thread pool uses fences that ThreadSanitizer does not model; it says so at every use.
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

namespace Volmane::WrapperLib {

using namespace Processor;

namespace {

constexpr size_t kEnginePoolThreads = 4;

bool IsCacheAware(const PlugInSlot& inRecord)
{
    return inRecord.mHandler && inRecord.mHandler->GetProcessor() && inRecord.mHandler->GetInfo().mInterfaceLevel >= 6;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Slot records.
// ---------------------------------------------------------------------------------------------

PlugInSlot& PlugInSlot::operator=(PlugInSlot&& ioOther) noexcept
{
    if (this == &ioOther)
        return *this;
    mHandler = std::move(ioOther.mHandler);
    mProcessorIndex = ioOther.mProcessorIndex;
    mNeedsBinding = ioOther.mNeedsBinding;
    mSampleRate = ioOther.mSampleRate;
    mHostBlockSize = ioOther.mHostBlockSize;
    ioOther.mProcessorIndex = -1;
    ioOther.mNeedsBinding = true;
    ioOther.mSampleRate = 0.0f;
    ioOther.mHostBlockSize.reset();
    return *this;
}

void PlugInSlot::Reset()
{
    mHandler.reset();
    mProcessorIndex = -1;
    mNeedsBinding = true;
    mSampleRate = 0.0f;
    mHostBlockSize.reset();
}

// ---------------------------------------------------------------------------------------------
// The garbage collector.
// ---------------------------------------------------------------------------------------------

PlugInsManager::PluginCache::PluginGC::PluginGC()
{
    mGarbage.reserve(10);
    mDestroying.reserve(10);
}

PlugInsManager::PluginCache::PluginGC::~PluginGC()
{
    // The last pass destroys what is waiting; whatever came after it goes here.
    Stop();
    std::vector<PlugInSlot> left;
    {
        std::lock_guard<std::mutex> lock(mGarbageMutex);
        left.swap(mGarbage);
    }
    left.clear();
}

void PlugInsManager::PluginCache::PluginGC::Push(PlugInSlot&& ioRecord)
{
    {
        std::lock_guard<std::mutex> lock(mGarbageMutex);
        mGarbage.push_back(std::move(ioRecord));
    }
    Wake();
}

void PlugInsManager::PluginCache::PluginGC::Execute()
{
    try {
        CTiming timer("PluginGC::Execute ", LOG_NOTICE, "timing");
        {
            std::lock_guard<std::mutex> lock(mGarbageMutex);
            mDestroying.swap(mGarbage);
        }
        // Each handler terminates and deletes its engine, which may join the engine's threads:
        // never while holding the lock a Push needs.
        mDestroying.clear();
    } catch (...) {
        mDestroying.clear();
    }
}

size_t PlugInsManager::PluginCache::PluginGC::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(mGarbageMutex);
    return mGarbage.size();
}

// ---------------------------------------------------------------------------------------------
// The engine cache.
// ---------------------------------------------------------------------------------------------

PlugInsManager::PluginCache::PluginCache()
{
    mMap.max_load_factor(1.0f);
    mCollector.Start("PluginGC");
}

PlugInsManager::PluginCache::~PluginCache()
{
    mOrder.clear();
    mMap.clear();
}

void PlugInsManager::PluginCache::Insert(PlugInSlot&& ioRecord)
{
    const int32_t index = ioRecord.mProcessorIndex;
    auto entry = mMap.emplace(index, std::move(ioRecord));
    mOrder.push_back(&*entry);
}

PlugInsManager::PluginCache::Entry* PlugInsManager::PluginCache::FirstOf(std::optional<int32_t> inProcessorIndex)
{
    if (!inProcessorIndex)
        return mMap.empty() ? nullptr : &*mMap.begin();
    const auto found = mMap.find(*inProcessorIndex);
    return found == mMap.end() ? nullptr : &*found;
}

void PlugInsManager::PluginCache::Remove(Entry* inEntry)
{
    if (!inEntry)
        return;
    auto range = mMap.equal_range(inEntry->first);
    for (auto it = range.first; it != range.second; ++it) {
        if (&*it != inEntry)
            continue;
        mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), inEntry), mOrder.end());
        mCollector.Push(std::move(it->second));
        mMap.erase(it);
        return;
    }
}

bool PlugInsManager::PluginCache::Take(int32_t inProcessorIndex, PlugInSlot& ioSlot)
{
    // The oldest cached engine of that processor.
    auto oldest = std::find_if(mOrder.begin(), mOrder.end(),
                               [inProcessorIndex](const Entry* inEntry) { return inEntry->first == inProcessorIndex; });
    if (oldest == mOrder.end())
        return false;
    Entry* entry = *oldest;
    mOrder.erase(oldest);
    auto range = mMap.equal_range(inProcessorIndex);
    for (auto it = range.first; it != range.second; ++it) {
        if (&*it != entry)
            continue;
        std::swap(it->second, ioSlot);
        if (it->second.IsOccupied())
            mCollector.Push(std::move(it->second));
        mMap.erase(it);
        break;
    }
    return true;
}

void PlugInsManager::PluginCache::Reserve(size_t inCount)
{
    if (static_cast<float>(inCount) <= static_cast<float>(mMap.bucket_count()) * mMap.max_load_factor())
        return;
    if (mMap.empty()) {
        mMap.reserve(inCount);
        return;
    }
    std::vector<PlugInSlot> records;
    records.reserve(mOrder.size());
    for (Entry* entry : mOrder)
        records.push_back(std::move(entry->second));
    mOrder.clear();
    mMap.clear();
    mMap.reserve(inCount);
    for (PlugInSlot& record : records) {
        if (IsCacheAware(record))
            static_cast<IProcessor_V6*>(record.mHandler->GetProcessor())->NotifyCacheEnter();
        Insert(std::move(record));
    }
}

void PlugInsManager::PluginCache::Clear()
{
    mOrder.clear();
    mMap.clear();
}

// ---------------------------------------------------------------------------------------------
// The manager.
// ---------------------------------------------------------------------------------------------

PlugInsManager::PlugInsManager()
{
    mEngineCountLimits.max_load_factor(1.0f);
}

PlugInsManager::~PlugInsManager() = default;

bool PlugInsManager::Init(IParametersModifier* inParamsModifier, Performance::IPerformanceManager* inPerformanceManager)
{
    mParamsModifier = inParamsModifier;
    mPerformanceManager = inPerformanceManager;
    mInitialised = true;
    mLoaded = false;

    const ProcessorDescriptors& descriptors = *ProcessorDescriptors::GetInstance();
    const size_t count = descriptors.GetCount();
    const size_t slots = count == 1 ? 1 : 3;
    mSlots.resize(slots);
    mOldSlots.resize(slots);
    mPendingSlots.resize(slots);
    mParamReadTables.resize(slots);
    mParamShownTables.resize(slots);
    for (std::vector<PlugInSlot>* list : {&mSlots, &mOldSlots, &mPendingSlots}) {
        for (PlugInSlot& slot : *list) {
            // The rate and block size last applied stay: the next set-up compares with them.
            slot.mHandler.reset();
            slot.mProcessorIndex = -1;
            slot.mNeedsBinding = true;
        }
    }
    for (size_t i = 0; i < kGuardCount; ++i) {
        mSlotGuards[i].exchange(0);
        mParamReadGuards[i].exchange(0);
    }

    for (size_t i = 0; i < count; ++i) {
        const ProcessorDescriptor& descriptor = descriptors.GetDescriptorByIndex(static_cast<int64_t>(i));
        if (descriptor.mProcessorInstanceName.empty() || descriptor.mProcessorId != static_cast<int32_t>(i)) {
            VLOG("description", LOG_ERROR, "one of the processor is bad");
            return false;
        }
        if (mPlugInFactories.count(static_cast<int32_t>(i)) != 0) {
            VLOG("description", LOG_ERROR,
                 "twice the same " << LogValueLine("desc.mProcessorId", descriptor.mProcessorId)
                                   << LogValueLine("desc.mProcessorInstanceName", descriptor.mProcessorInstanceName)
                                   << " ProcessorDescriptor state:\n " << descriptors.ToString());
            return false;
        }
    }
    return true;
}

bool PlugInsManager::LoadPlugInsFactories()
{
    if (mLoaded) {
        VLOG("internal", LOG_ERROR, "Plugins already loaded, no need to reload");
        return true;
    }
    const ProcessorDescriptors& descriptors = *ProcessorDescriptors::GetInstance();
    const size_t count = descriptors.GetCount();
    // Factories go before the libraries that made them.
    for (auto it = mPlugInFactories.begin(); it != mPlugInFactories.end();)
        it = it->first >= static_cast<int32_t>(count) ? mPlugInFactories.erase(it) : std::next(it);
    mLibraries.resize(count);

    bool result = true;
    for (size_t i = 0; i < count; ++i) {
        const ProcessorDescriptor& descriptor = descriptors.GetDescriptorByIndex(static_cast<int64_t>(i));
        if (!LoadProcessorLibrary(static_cast<int32_t>(i))) {
            VLOG("internal", LOG_ERROR,
                 "could not load the engine " << LogValueLine("processor_name.c_str()", descriptor.mProcessorInstanceName));
            result = false;
            continue;
        }
        if (descriptor.mIsMain && !mSlots.empty() &&
            !PutProcessorInstanceInSlot(mSlots[0], static_cast<int32_t>(i), kMainInstrumentId))
            result = false;
    }
    mLoaded = true;
    InitEngineCache();
    return result;
}

bool PlugInsManager::LoadProcessorLibrary(int32_t inProcessorIndex)
{
    const ProcessorDescriptors& descriptors = *ProcessorDescriptors::GetInstance();
    if (inProcessorIndex < 0 || static_cast<size_t>(inProcessorIndex) >= descriptors.GetCount()) {
        VLOG("process", LOG_ERROR, "invalid processor id");
        return false;
    }
    const std::string& text = descriptors.GetDescriptorByIndex(inProcessorIndex).mType;
    if (text.empty())
        return false;

    Resources& resources = *Resources::GetInstance();
    resources.Initialise();
    std::string folder;
    std::string name = text;
    bool found = resources.FindFile(name, folder, false);
    if (!found && text.size() >= 3 && text.compare(0, 2, "./") == 0) {
        name = text.substr(2);
        found = resources.FindFile(name, folder, false);
    }
    if (!found) {
        // The description names the engine relative to the plug-in module's own folder.
        const std::string moduleFolder = stlutils::GetParentFolder(GetDyLibFullPath());
        if (!moduleFolder.empty() && !text.empty() && text.front() != '/' &&
            std::filesystem::exists(moduleFolder + "/" + text)) {
            folder = moduleFolder + "/";
            name = text;
            found = true;
        }
    }
    if (!found) {
        VLOG("process", LOG_ERROR, "unable to find lib: " << text);
        return false;
    }
    const std::string path = folder + name;
    VLOG("process", LOG_NOTICE, "Loading PlugIn " << path << "...");

    try {
        if (static_cast<size_t>(inProcessorIndex) >= mLibraries.size())
            mLibraries.resize(static_cast<size_t>(inProcessorIndex) + 1);
        // The factories of a library loaded before go first, then the library itself.
        mPlugInFactories.erase(inProcessorIndex);
        mLibraries[static_cast<size_t>(inProcessorIndex)].reset();
        auto library = std::make_unique<DynamicLibrary>();
        ProcessorFactoryPair factories = LoadProcessorFactories(*library, path);
        mLibraries[static_cast<size_t>(inProcessorIndex)] = std::move(library);
        ProcessorFactoryPair& stored = mPlugInFactories[inProcessorIndex];
        stored = std::move(factories);
        return stored.mProcessorFactory != nullptr;
    } catch (...) {
        VLOG("process", LOG_ERROR, "ERROR : exception caught");
        return false;
    }
}

std::string PlugInsManager::InstrumentName(int32_t inInstrumentId) const
{
    if (inInstrumentId < 0 || inInstrumentId >= kInstrumentTableSize)
        return {};
    if (!mInstrumentTable) {
        if (!mInstrumentTableMissingLogged.exchange(true))
            VLOG("internal", LOG_WARNING, "no instrument table attached: instruments are unnamed");
        return {};
    }
    return mInstrumentTable->GetInstrumentName(inInstrumentId);
}

int32_t PlugInsManager::InstrumentIdFromDisplayName(const std::string& inDisplayName) const
{
    if (!mInstrumentTable) {
        if (!mInstrumentTableMissingLogged.exchange(true))
            VLOG("internal", LOG_WARNING, "no instrument table attached: instruments are unnamed");
        return 0;
    }
    return mInstrumentTable->GetInstrumentIdFromDisplayName(inDisplayName);
}

bool PlugInsManager::PutProcessorInstanceInSlot(PlugInSlot& ioSlot, int32_t inProcessorIndex, int32_t inInstrumentId)
{
    CTiming timer("PutProcessorInstanceInSlot " + InstrumentName(inInstrumentId), LOG_INFO, "timing");
    if (!mInitialised)
        return false;
    if (ioSlot.IsOccupied()) {
        if (ioSlot.mProcessorIndex == inProcessorIndex)
            return SetUpPluginSlot(ioSlot);
        PlugInSlot released(std::move(ioSlot));
        AddToCacheOrDestroy(std::move(released));
    }
    if (inProcessorIndex == -1) {
        ioSlot.mProcessorIndex = -1;
        return true;
    }
    if (mCache.Take(inProcessorIndex, ioSlot)) {
        NotifyCacheLeave(ioSlot);
        return SetUpPluginSlot(ioSlot);
    }
    if (CountAllEngines() >= mMaxEngineCount)
        EvictOneCachedEngine();
    return CreateHandler(ioSlot, inProcessorIndex, inInstrumentId, inInstrumentId == kBasicInformationInstrumentId);
}

bool PlugInsManager::CreateHandler(PlugInSlot& ioSlot, int32_t inProcessorIndex, int32_t inInstrumentId,
                                   bool inUseBasicInformation)
{
    ioSlot.Reset();
    ioSlot.mProcessorIndex = inProcessorIndex;
    const auto found = mPlugInFactories.find(inProcessorIndex);
    if (found == mPlugInFactories.end()) {
        VLOG("process", LOG_ERROR, "invalid processorid " << inProcessorIndex << " for mPlugInFactories");
        return false;
    }
    const ProcessorFactoryPair& factories = found->second;
    if (!factories.mProcessorFactory) {
        VLOG("process", LOG_ERROR, "invalid handler " << inProcessorIndex << " for mPlugInFactories");
        return false;
    }
    const std::string name = FactoryText(factories.mProcessorFactory->mName);
    bool initialised = false;
    try {
        // Handlers of a library with a pre-processor share its handler: the first one creates
        // and initialises it, so they are made one at a time.
        std::unique_lock<std::mutex> sharedLock(mPreProcessorMutex, std::defer_lock);
        if (factories.mPreProcessorFactory)
            sharedLock.lock();
        ioSlot.mHandler =
            CreatePlugInHandler(name, inInstrumentId, factories, mPreProcessorHandler, mPerformanceManager);
        initialised = ioSlot.mHandler->Initialize(inUseBasicInformation);
    } catch (const std::exception& error) {
        // An engine that names two parameters alike is unusable, not fatal to the plug-in.
        VLOG("internal", LOG_ERROR, error.what());
    }
    if (!initialised) {
        VLOG("internal", LOG_ERROR, "could not init the engine " << name);
        return false;
    }
    ioSlot.mNeedsBinding = true;
    return SetUpPluginSlot(ioSlot);
}

bool PlugInsManager::SetUpPluginSlot(PlugInSlot& ioSlot)
{
    if (!ioSlot.IsOccupied()) {
        ioSlot.mSampleRate = 0.0f;
        ioSlot.mHostBlockSize.reset();
        return true;
    }
    PlugInHandler& handler = *ioSlot.mHandler;
    bool result = true;
    if (mSampleRate != ioSlot.mSampleRate) {
        if (handler.SetUpProcessing(mSampleRate)) {
            ioSlot.mSampleRate = mSampleRate;
        } else {
            VLOG("init", LOG_ERROR,
                 "error when setting processor::setup on plug in handler " << handler.GetName() << " "
                                                                                   << VOLMANE_LOCATED_PREFIX());
            ioSlot.mSampleRate = 0.0f;
            result = false;
        }
    }
    if (mHostBlockSize != ioSlot.mHostBlockSize) {
        if (mHostBlockSize && handler.SetHostBlockSize({*mHostBlockSize, true})) {
            ioSlot.mHostBlockSize = mHostBlockSize;
        } else if (!mHostBlockSize && handler.SetHostBlockSize({0, false})) {
            ioSlot.mHostBlockSize.reset();
        } else {
            VLOG("init", LOG_ERROR,
                 "error when setting processor::setup on plug in handler " << handler.GetName() << " "
                                                                                   << VOLMANE_LOCATED_PREFIX());
            ioSlot.mHostBlockSize.reset();
            return false;
        }
    }
    return result;
}

void PlugInsManager::ReleasePendingSlot(size_t inSlotIndex)
{
    if (inSlotIndex >= mPendingSlots.size())
        return;
    PlugInSlot released(std::move(mPendingSlots[inSlotIndex]));
    if (released.IsOccupied())
        AddToCacheOrDestroy(std::move(released));
}

// ---------------------------------------------------------------------------------------------
// Slot guards: 0 free, 1 held by the audio thread, 2 held by the controller.
// ---------------------------------------------------------------------------------------------

int32_t PlugInsManager::LockGuard(std::atomic<int32_t>& ioGuard, std::atomic<uint8_t>& ioRequest)
{
    const uint8_t previous = ioRequest.exchange(1);
    for (;;) {
        int32_t expected = 0;
        if (ioGuard.compare_exchange_strong(expected, 2))
            break;
        // The audio thread takes no new block of this slot while the request is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ioRequest.store(0);
    return previous;
}

bool PlugInsManager::TryAcquire(std::atomic<int32_t>& ioGuard, const std::atomic<uint8_t>& inRequest) noexcept
{
    if (inRequest.load() != 0)
        return false;
    int32_t expected = 0;
    return ioGuard.compare_exchange_strong(expected, 1);
}

void PlugInsManager::Release(std::atomic<int32_t>& ioGuard) noexcept
{
    // Only the audio thread's own hold: a guard the controller holds stays its.
    int32_t held = 1;
    ioGuard.compare_exchange_strong(held, 0);
}

int32_t PlugInsManager::SetSlotLocked(bool inLock, size_t inSlotIndex)
{
    if (inSlotIndex >= kGuardCount)
        return 0;
    return inLock ? LockGuard(mSlotGuards[inSlotIndex], mSlotLockRequests[inSlotIndex])
                  : mSlotGuards[inSlotIndex].exchange(0);
}

int32_t PlugInsManager::SetOldSlotLocked(bool inLock, size_t inSlotIndex)
{
    if (inSlotIndex >= kGuardCount)
        return 0;
    return inLock ? LockGuard(mOldSlotGuards[inSlotIndex], mOldSlotLockRequests[inSlotIndex])
                  : mOldSlotGuards[inSlotIndex].exchange(0);
}

bool PlugInsManager::TryAcquireSlot(size_t inSlotIndex) noexcept
{
    return inSlotIndex < kGuardCount && TryAcquire(mSlotGuards[inSlotIndex], mSlotLockRequests[inSlotIndex]);
}

void PlugInsManager::ReleaseSlot(size_t inSlotIndex) noexcept
{
    if (inSlotIndex < kGuardCount)
        Release(mSlotGuards[inSlotIndex]);
}

bool PlugInsManager::TryAcquireOldSlot(size_t inSlotIndex) noexcept
{
    return inSlotIndex < kGuardCount && TryAcquire(mOldSlotGuards[inSlotIndex], mOldSlotLockRequests[inSlotIndex]);
}

void PlugInsManager::ReleaseOldSlot(size_t inSlotIndex) noexcept
{
    if (inSlotIndex < kGuardCount)
        Release(mOldSlotGuards[inSlotIndex]);
}

// ---------------------------------------------------------------------------------------------
// Counting, caching and destroying engines.
// ---------------------------------------------------------------------------------------------

size_t PlugInsManager::CountEnginesOf(int32_t inProcessorIndex) const
{
    size_t count = mCache.CountOf(inProcessorIndex);
    for (const std::vector<PlugInSlot>* list : {&mSlots, &mOldSlots, &mPendingSlots}) {
        for (const PlugInSlot& slot : *list)
            count += slot.mProcessorIndex == inProcessorIndex ? 1 : 0;
    }
    return count;
}

size_t PlugInsManager::CountAllEngines() const
{
    size_t count = mCache.GetCount();
    for (const std::vector<PlugInSlot>* list : {&mSlots, &mOldSlots, &mPendingSlots}) {
        for (const PlugInSlot& slot : *list)
            count += slot.IsOccupied() ? 1 : 0;
    }
    return count;
}

EngineCountLimits PlugInsManager::LimitsOf(int32_t inProcessorIndex) const
{
    const auto found = mEngineCountLimits.find(inProcessorIndex);
    return found == mEngineCountLimits.end() ? EngineCountLimits{} : found->second;
}

void PlugInsManager::NotifyCacheEnter(PlugInSlot& ioRecord)
{
    if (IsCacheAware(ioRecord))
        static_cast<IProcessor_V6*>(ioRecord.mHandler->GetProcessor())->NotifyCacheEnter();
}

void PlugInsManager::NotifyCacheLeave(PlugInSlot& ioRecord)
{
    if (IsCacheAware(ioRecord))
        static_cast<IProcessor_V6*>(ioRecord.mHandler->GetProcessor())->NotifyCacheLeave();
}

bool PlugInsManager::AddToCacheOrDestroy(PlugInSlot&& ioRecord)
{
    CTiming timer("AddToCacheOrDestroy " + (ioRecord.mHandler ? ioRecord.mHandler->GetName() : std::string("Unknown")),
                  LOG_NOTICE, "timing");
    if (!ioRecord.IsOccupied())
        return false; // nothing to keep or to destroy
    const size_t enginesOfProcessor = CountEnginesOf(ioRecord.mProcessorIndex);
    const size_t allEngines = CountAllEngines();
    const ProcessorDescriptor* mainDescriptor = ProcessorDescriptors::GetInstance()->FindMainDescriptor();
    if (!mainDescriptor)
        VLOG("description", LOG_ERROR, "ProcessorDescriptors: main processor not found.");
    const bool main = mainDescriptor && mainDescriptor->mProcessorId == ioRecord.mProcessorIndex;
    const bool wanted =
        main || (mMaxEngineCount != 0 && enginesOfProcessor < LimitsOf(ioRecord.mProcessorIndex).mMaxCount);
    // The main engine is kept even when no room can be made.
    if (wanted && (allEngines < mMaxEngineCount || EvictOneCachedEngine() || main)) {
        NotifyCacheEnter(ioRecord);
        mCache.Insert(std::move(ioRecord));
        return true;
    }
    mCache.GetCollector().Push(std::move(ioRecord));
    return false;
}

bool PlugInsManager::EvictOneCachedEngine()
{
    for (PluginCache::Entry* entry : mCache.GetOrder()) {
        const int32_t index = entry->first;
        if (LimitsOf(index).mMinCount < CountEnginesOf(index)) {
            mCache.Remove(entry);
            return true;
        }
    }
    return false;
}

void PlugInsManager::SetEngineCacheSettings(const std::unordered_map<int32_t, EngineCountLimits>& inLimits,
                                            uint32_t inMaxEngineCount, int32_t inTransitionKind, bool inWaitForAsyncLoad)
{
    mEngineCountLimits = inLimits;
    mEngineCountLimits.max_load_factor(inLimits.max_load_factor());
    mMaxEngineCount = inMaxEngineCount;
    mTransitionKind = inTransitionKind;
    mWaitForAsyncLoad = inWaitForAsyncLoad;
    if (mLoaded)
        InitEngineCache();
}

void PlugInsManager::InitEngineCache()
{
    if (mMaxEngineCount == 0) {
        mCache.Clear();
        return;
    }
    mCache.Reserve(mMaxEngineCount);

    // Per processor: never more than its maximum in the current slots and the cache together.
    for (auto& [index, limits] : mEngineCountLimits) {
        if (limits.mMaxCount < limits.mMinCount)
            limits.mMinCount = limits.mMaxCount;
        size_t inSlots = 0;
        for (const PlugInSlot& slot : mSlots)
            inSlots += slot.mProcessorIndex == index ? 1 : 0;
        size_t cached = mCache.CountOf(index);
        while (inSlots + cached > limits.mMaxCount && cached > 0) {
            mCache.Remove(mCache.FirstOf(index));
            --cached;
        }
    }
    // In all: never more than the total.
    size_t occupied = 0;
    for (const PlugInSlot& slot : mSlots)
        occupied += slot.IsOccupied() ? 1 : 0;
    while (occupied + mCache.GetCount() > mMaxEngineCount && mCache.GetCount() > 0)
        mCache.Remove(mCache.FirstOf(std::nullopt));

    VLOG("init", LOG_NOTICE, "Initializing audio engine cache...");
    boost::asio::thread_pool pool(kEnginePoolThreads);
    struct Created {
        int32_t mIndex;
        PlugInSlot mRecord;
        bool mSucceeded = false;
    };
    std::vector<std::unique_ptr<Created>> created;
    size_t room = occupied + mCache.GetCount() < mMaxEngineCount ? mMaxEngineCount - occupied - mCache.GetCount() : 0;
    for (const auto& [index, limits] : mEngineCountLimits) {
        const size_t existing = CountEnginesOf(index);
        size_t wanted = limits.mMinCount > existing ? limits.mMinCount - existing : 0;
        wanted = std::min(wanted, room);
        room -= wanted;
        for (size_t i = 0; i < wanted; ++i) {
            created.push_back(std::make_unique<Created>());
            Created* record = created.back().get();
            record->mIndex = index;
            boost::asio::post(pool, [this, record]() {
                SetCurrentThreadName("PluginCache");
                record->mSucceeded = CreateCachedEngine(record->mIndex, record->mRecord);
            });
        }
    }
    {
        CTiming timer("Create " + std::to_string(created.size()) + " engines in cache", LOG_NOTICE, "timing");
        pool.join();
        for (std::unique_ptr<Created>& record : created) {
            if (!record->mSucceeded) {
                // A failed creation never enters the cache; an engine it made still dies off
                // this thread.
                if (record->mRecord.IsOccupied())
                    mCache.GetCollector().Push(std::move(record->mRecord));
                continue;
            }
            NotifyCacheEnter(record->mRecord);
            mCache.Insert(std::move(record->mRecord));
        }
    }
}

bool PlugInsManager::CreateCachedEngine(int32_t inProcessorIndex, PlugInSlot& ioRecord)
{
    try {
        const ProcessorDescriptor& descriptor = ProcessorDescriptors::GetInstance()->GetDescriptorByIndex(inProcessorIndex);
        int32_t instrumentId = 0;
        if (descriptor.mIsMain) {
            instrumentId = kMainInstrumentId;
        } else {
            for (const std::filesystem::path& element : std::filesystem::path(descriptor.mType)) {
                instrumentId = InstrumentIdFromDisplayName(element.string());
                if (instrumentId != 0)
                    break;
            }
        }
        if (CreateHandler(ioRecord, inProcessorIndex, instrumentId, false))
            return true;
        VLOG("init", LOG_ERROR, "Failed to create processor for " << descriptor.mProcessorInstanceName);
    } catch (...) {
        VLOG("init", LOG_ERROR, "Failed to create processor for processor " << inProcessorIndex);
    }
    return false;
}

void PlugInsManager::ReportAudioThreadEvents()
{
    for (std::vector<PlugInSlot>* list : {&mSlots, &mOldSlots, &mPendingSlots}) {
        for (PlugInSlot& slot : *list) {
            if (slot.mHandler)
                slot.mHandler->ReportAudioThreadEvents();
        }
    }
    if (mPreProcessorHandler)
        mPreProcessorHandler->ReportAudioThreadEvents();
}

const ProcessorFactoryPair* PlugInsManager::GetFactories(int32_t inProcessorIndex) const
{
    const auto found = mPlugInFactories.find(inProcessorIndex);
    return found == mPlugInFactories.end() ? nullptr : &found->second;
}

bool ReplacePlugInsManager(std::unique_ptr<PlugInsManager>& ioCurrent, std::unique_ptr<PlugInsManager> inNew,
                           bool inProcessingActive)
{
    if (inProcessingActive) {
        VLOG("internal", LOG_ERROR, "the engine-slot manager is not replaced while processing is active");
        return false;
    }
    ioCurrent = std::move(inNew);
    return true;
}

} // namespace Volmane::WrapperLib
