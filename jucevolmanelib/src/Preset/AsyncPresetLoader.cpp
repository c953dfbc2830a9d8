#include "jucevolmanelib/src/Preset/AsyncPresetLoader.h"

#include <sys/stat.h>

#include <atomic>
#include <memory>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"

#define LOADER_LOCATED(function) "PresetLoader:" << __LINE__ << " [" << function << "] "

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr const char* kCategory = "preset";

thread_local bool tIsLoaderThread = false;

bool FileExists(const std::string& inPath)
{
    struct stat st{};
    return !inPath.empty() && ::stat(inPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPresetPlayer(int32_t inInstrumentId)
{
    return inInstrumentId == 1 || inInstrumentId == 50 || inInstrumentId == 60;
}

// The services a later layer provides are reported once each, not at every load.
void LogAbsentOnce(std::atomic<bool>& ioLogged, const char* inText)
{
    if (!ioLogged.exchange(true))
        VLOG(kCategory, LOG_NOTICE, inText);
}

std::atomic<bool> gBrowserAbsentLogged{false};

} // namespace

// --- PresetLoader -----------------------------------------------------------------------------

PresetLoader::PresetLoader(PresetManager& inManager) : mManager(inManager) {}

PresetLoader::~PresetLoader() = default;

void PresetLoader::Load(const PresetLoadRequest& inRequest)
{
    PresetData preset;
    if (InitPresetToLoad(inRequest, preset) != ePresetReady)
        return;
    PresetLoadRequest request;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        request = mRequest;
    }
    const bool applied = ApplyLoadedPreset(request, preset);
    mManager.FinishLoad(request, applied ? ePresetReady : ePresetRefused,
                        applied ? std::make_shared<PresetData>(std::move(preset)) : nullptr, mApplyAttempted.load());
}

int32_t PresetLoader::InitPresetToLoad(const PresetLoadRequest& inRequest, PresetData& outPreset)
{
    mBusy.store(0);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mRequest = inRequest;
    }
    mBusy.store(1);
    mApplyAttempted.store(false);

    outPreset = PresetData();
    if (inRequest.mSlot != 0) {
        // Part slots hold presets of the preset player's format, which this product does not
        // convert: only whole presets load.
        VLOG(kCategory, LOG_ERROR,
             LOADER_LOCATED("InitPresetToLoad") << "Error preset can not be loaded into slot " << inRequest.mSlot);
        return ePresetRefused;
    }
    if (!FileExists(inRequest.mPath)) {
        VLOG(kCategory, LOG_ERROR,
             LOADER_LOCATED("InitPresetToLoad") << "Error preset file does not exist at path: " << inRequest.mPath);
        return ePresetFileMissing;
    }
    PresetData preset;
    if (!PresetData::ReadPresetFile(inRequest.mPath, preset, inRequest.mReadFlags)) {
        VLOG(kCategory, LOG_ERROR, LOADER_LOCATED("InitPresetToLoad") << "Error could not read preset file");
        return ePresetRefused;
    }
    if (IncludesForbiddenInstrument(preset)) {
        std::string names;
        auto add = [&names](int32_t id) {
            if (!names.empty())
                names += ", ";
            names += GetInstrumentName(id);
        };
        add(preset.mId.mInstrumentId);
        for (const PresetDataId& part : preset.mPartIds)
            add(part.mInstrumentId);
        VLOG(kCategory, LOG_ERROR,
             LOADER_LOCATED("InitPresetToLoad") << "Error preset includes forbidden instrument: "
                                                << (names.empty() ? std::string("No instrument") : names));
        return ePresetRefused;
    }
    // A preset saved by a newer major version of its instrument may use what this one lacks.
    const std::string& version = preset.mId.mInstrumentVersion;
    const size_t dot = version.find('.');
    if (!version.empty() && dot != std::string::npos) {
        const std::string major = version.substr(0, dot);
        uint64_t value = 0;
        bool digits = !major.empty() && major.size() <= 9;
        for (char c : major) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (!digits) {
            VLOG(kCategory, LOG_ERROR,
                 LOADER_LOCATED("InitPresetToLoad")
                     << "Error while checking if the current plugin's version is compatible with the preset's version"
                     << " invalid major version " << major);
            return ePresetRefused;
        }
        const InstrumentCatalogueEntry* entry = FindInstrument(preset.mId.mInstrumentId);
        const uint64_t limit = entry ? entry->mMaxPresetMajorVersion : 0;
        if (limit < value) {
            VLOG(kCategory, LOG_ERROR,
                 LOADER_LOCATED("InitPresetToLoad")
                     << "Error instrument preset version mismatch: " << value << " > " << limit);
            return ePresetRefused;
        }
    }
    if (preset.mId.mPlaylistPreset != 0 && !IsPresetPlayer(inRequest.mTargetInstrument) &&
        IsPresetPlayer(preset.mId.mInstrumentId)) {
        // The preset player's playlist format is not converted by this product.
        VLOG(kCategory, LOG_ERROR,
             LOADER_LOCATED("InitPresetToLoad") << "Preset converted coming from instrument "
                                                << GetInstrumentName(preset.mId.mInstrumentId));
        return ePresetRefused;
    }
    preset.UpdateAfterLoad();
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mLastLoadedPath.clear();
    }
    if (!mManager.FindPresetBrowserController())
        LogAbsentOnce(gBrowserAbsentLogged, "No preset browser controller: loaded presets are not recorded as opened");
    outPreset = std::move(preset);
    return ePresetReady;
}

bool PresetLoader::ApplyLoadedPreset(const PresetLoadRequest& inRequest, const PresetData& inPreset)
{
    if (inPreset.mId.mName.empty() || inPreset.mId.mBank.empty()) {
        VLOG(kCategory, LOG_ERROR,
             "can not load a preset that has no bank nor preset name : " << inPreset.mId.ToSummaryString());
        return false;
    }
    if (inRequest.mSlot == 0) {
        if (inRequest.mPath.empty())
            return false;
        std::lock_guard<std::mutex> lock(mStateMutex);
        mLastLoadedPath = inRequest.mPath;
    }
    mApplyAttempted.store(true);
    const bool applied = mManager.ApplyToSlot(inPreset, inRequest.mSlot);
    mBusy.store(0);
    return applied;
}

bool PresetLoader::IncludesForbiddenInstrument(const PresetData& inPreset) const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (mForbidden.count(inPreset.mId.mInstrumentId))
        return true;
    for (const PresetDataId& part : inPreset.mPartIds)
        if (mForbidden.count(part.mInstrumentId))
            return true;
    return false;
}

void PresetLoader::SetForbiddenInstruments(std::set<int32_t> inInstruments)
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mForbidden = std::move(inInstruments);
}

std::string PresetLoader::GetLastLoadedPath() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mLastLoadedPath;
}

// --- AsyncPresetLoader ------------------------------------------------------------------------

AsyncPresetLoader::AsyncPresetLoader(PresetManager& inManager) : PresetLoader(inManager) {}

AsyncPresetLoader::~AsyncPresetLoader()
{
    Shutdown();
}

void AsyncPresetLoader::StartThread()
{
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping = false;
    }
    Start(kThreadName);
}

void AsyncPresetLoader::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping = true;
        for (auto& entry : mRing)
            entry.reset();
        mRingCount = 0;
    }
    mIdle.notify_all();
    Stop();
}

bool AsyncPresetLoader::IsLoaderThread()
{
    return tIsLoaderThread;
}

size_t AsyncPresetLoader::GetQueuedCount() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mRingCount;
}

bool AsyncPresetLoader::Request(const PresetLoadRequest& inRequest)
{
    if (inRequest.mAsynchronous != 0) {
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            if (mStopping)
                return false;
            // A newer request for a slot replaces the one still waiting for it.
            bool merged = false;
            for (size_t i = 0; i < mRingCount && !merged; ++i) {
                std::optional<PresetLoadRequest>& entry = mRing[(mRingStart + i) % kRingSize];
                if (entry && entry->mSlot == inRequest.mSlot) {
                    entry = inRequest;
                    merged = true;
                }
            }
            if (!merged) {
                if (mRingCount == kRingSize) {
                    VLOG(kCategory, LOG_WARNING,
                         "AsyncPresetLoader: too many requests, dropping " << mRing[mRingStart]->mPath);
                    mRing[mRingStart].reset();
                    mRingStart = (mRingStart + 1) % kRingSize;
                    --mRingCount;
                }
                mRing[(mRingStart + mRingCount) % kRingSize] = inRequest;
                ++mRingCount;
            }
        }
        Wake();
        return true;
    }

    {
        std::unique_lock<std::mutex> lock(mQueueMutex);
        mIdle.wait(lock, [this] { return mStopping || (!mRunning && mRingCount == 0); });
        if (mStopping)
            return false;
        mRunning = true;
    }
    bool applied = false;
    try {
        applied = Process(inRequest);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mRunning = false;
        mIdle.notify_all();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mRunning = false;
    }
    mIdle.notify_all();
    Wake(); // requests queued meanwhile
    return applied;
}

void AsyncPresetLoader::Execute()
{
    tIsLoaderThread = true;
    for (;;) {
        PresetLoadRequest request;
        {
            std::unique_lock<std::mutex> lock(mQueueMutex);
            mIdle.wait(lock, [this] { return mStopping || !mRunning; });
            if (mStopping || mRingCount == 0)
                return;
            request = std::move(*mRing[mRingStart]);
            mRing[mRingStart].reset();
            mRingStart = (mRingStart + 1) % kRingSize;
            --mRingCount;
            mRunning = true;
        }
        try {
            Process(request);
        } catch (const std::exception& e) {
            // Nothing may leave the worker thread: the load is reported as refused.
            VLOG(kCategory, LOG_ERROR, "AsyncPresetLoader: " << e.what());
        } catch (...) {
            VLOG(kCategory, LOG_ERROR, "AsyncPresetLoader: unknown error");
        }
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            mRunning = false;
        }
        mIdle.notify_all();
    }
}

bool AsyncPresetLoader::Process(const PresetLoadRequest& inRequest)
{
    auto preset = std::make_shared<PresetData>();
    int32_t result = InitPresetToLoad(inRequest, *preset);
    if (result == ePresetReady && !ApplyLoadedPreset(inRequest, *preset))
        result = ePresetRefused;
    mBusy.store(0);
    mManager.FinishLoad(inRequest, result, result == ePresetReady ? preset : nullptr, mApplyAttempted.load());
    return result == ePresetReady;
}

} // namespace Volmane::JuceVolmaneLib
