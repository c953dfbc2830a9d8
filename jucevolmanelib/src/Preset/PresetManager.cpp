#include "jucevolmanelib/src/Preset/PresetManager.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr const char* kCategory = "preset";

// Instances of one process are told apart by a counter, processes by their id.
std::atomic<uint32_t> gInstanceCount{0};

// Presets of these kinds hold two parts whose engines change with them.
bool IsMultiKind(int32_t inInstrumentId)
{
    return inInstrumentId == 1 || inInstrumentId == 46 || inInstrumentId == 60;
}

// Keeps a file name inside its folder.
std::string FileComponent(std::string inText)
{
    for (char& c : inText)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    if (inText.empty() || inText == "." || inText == "..")
        inText.assign(1, '_');
    return inText;
}

} // namespace

PresetManager::PresetManager(IPresetManagerController* inController)
    : mController(inController), mLoader(std::make_unique<AsyncPresetLoader>(*this))
{
    const std::string root = GetUserPresetsFolder();
    if (!root.empty())
        mTemporaryFolder = root + "/tmp/" + std::to_string(::getpid()) + "-" + std::to_string(++gInstanceCount);
    mSession["Events"] = nlohmann::json::array();
    mLoader->StartThread();
}

PresetManager::~PresetManager()
{
    Terminate();
    // Posted tasks that arrive later find no manager.
    mAlive.reset();
    RemoveTemporaryPresetFolder();
}

void PresetManager::Terminate()
{
    if (mLoader)
        mLoader->Shutdown();
}

bool PresetManager::IsMessageThread() const
{
    return mController ? mController->IsMessageThread() : true;
}

void PresetManager::PostToMessageThread(std::function<void()> inTask)
{
    if (mController)
        mController->PostToMessageThread(std::move(inTask));
    else
        inTask();
}

// --- Loading ----------------------------------------------------------------------------------

bool PresetManager::RequestPresetLoad(const PresetLoadRequest& inRequest)
{
    return mLoader->Request(inRequest);
}

bool PresetManager::LoadPresetIntoSlot(const PresetData& inPreset, const PresetLoadRequest& inRequest)
{
    const bool applied = ApplyToSlot(inPreset, inRequest.mSlot);
    FinishLoad(inRequest, applied ? ePresetReady : ePresetRefused,
               applied ? std::make_shared<PresetData>(inPreset) : nullptr, true);
    return applied;
}

bool PresetManager::ApplyToSlot(const PresetData& inPreset, int32_t inSlot)
{
    ++mLoadsInFlight;
    if (!mController) {
        if (!mNoControllerLogged.exchange(true))
            VLOG(kCategory, LOG_WARNING, "PresetManager: no controller, presets are not applied");
        return false;
    }
    IPresetManagerController& c = *mController;
    c.SetPresetLoading(true, inSlot);
    const bool pending = AsyncPresetLoader::IsLoaderThread();
    bool applied = false;
    bool locked = false;
    try {
        if (c.GetTransitionKind() != 0 && c.HasProcessed()) {
            if (inSlot == 1 || inSlot == 2) {
                c.WaitEndOfSlotEngineSwap(inSlot, inPreset.mId.mInstrumentId, pending);
            } else {
                std::array<int32_t, 3> instruments = {inPreset.mId.mInstrumentId, 0, 0};
                if (IsMultiKind(inPreset.mId.mInstrumentId)) {
                    for (size_t part = 0; part < 2 && part < inPreset.mPartIds.size(); ++part)
                        instruments[part + 1] = inPreset.mPartIds[part].mInstrumentId;
                }
                c.WaitEndOfEngineSwap(instruments, pending);
            }
        } else {
            c.WaitForSlotSilence(inSlot);
        }
        c.DisposeRetiredEngines();
        c.SetEngineOutputsPaused(true);
        c.LockSlotsForController();
        locked = true;
        applied = c.ApplyPresetToSlot(inPreset, inSlot);
        c.NotifySlotListeners(inSlot);
        c.RebindSlotParameters(inSlot);
    } catch (const std::exception& e) {
        VLOG(kCategory, LOG_ERROR, "PresetManager: applying " << inPreset.mId.mName << " failed: " << e.what());
        applied = false;
    } catch (...) {
        VLOG(kCategory, LOG_ERROR, "PresetManager: applying " << inPreset.mId.mName << " failed");
        applied = false;
    }
    // The slots are given back whatever happened: the audio thread must not stay locked out.
    try {
        if (locked)
            c.ReleaseSlotsForController();
        c.SetEngineOutputsPaused(false);
        c.ResetSlotLoadState(inSlot);
    } catch (...) {
        VLOG(kCategory, LOG_ERROR, "PresetManager: releasing slot " << inSlot << " failed");
    }
    return applied;
}

void PresetManager::FinishLoad(const PresetLoadRequest& inRequest, int32_t inResult,
                               std::shared_ptr<PresetData> inPreset, bool inApplied)
{
    if (IsMessageThread()) {
        FinishLoadOnMessageThread(inRequest, inResult, inPreset, inApplied);
        return;
    }
    std::weak_ptr<IPresetManager*> alive = mAlive;
    PostToMessageThread([alive, inRequest, inResult, inPreset, inApplied] {
        if (const auto self = alive.lock())
            static_cast<PresetManager*>(*self)->FinishLoadOnMessageThread(inRequest, inResult, inPreset, inApplied);
    });
}

void PresetManager::FinishLoadOnMessageThread(const PresetLoadRequest& inRequest, int32_t inResult,
                                              const std::shared_ptr<PresetData>& inPreset, bool inApplied)
{
    if (inResult == ePresetReady && inPreset) {
        SetCurrentPreset(*inPreset, inRequest.mPath);
        SetModified(false);
        CompletePresetLoad(inRequest.mSlot, true);
        if (inRequest.mNotifyListeners)
            MarkCurrentPresetModified();
    }
    bool loadingEnded = false;
    if (inApplied && --mLoadsInFlight == 0) {
        SetPresetLoading(false, inRequest.mSlot);
        loadingEnded = true;
    }
    if (inResult == ePresetReady)
        NotifyCurrentPresetChanged();
    if (loadingEnded)
        NotifyPresetLoadingFinished();
    LoadStatusCallback callback;
    {
        std::lock_guard<std::mutex> lock(mCallbackMutex);
        callback = mLoadStatus;
    }
    if (callback)
        callback(inRequest, inResult);
}

void PresetManager::CompletePresetLoad(int32_t inSlot, bool inReportModifications)
{
    if (!mController)
        return;
    mController->ReloadAllSamples(inSlot);
    bool restored = false;
    if (inSlot >= 0)
        restored = mController->RestoreLockedValues(inSlot);
    if (inSlot == 0) {
        restored = mController->RestoreLockedValues(1) || restored;
        restored = mController->RestoreLockedValues(2) || restored;
    }
    if (restored && inReportModifications)
        MarkCurrentPresetModified();
    mController->ApplyInstrumentsToPolyphonyLimiters();
}

void PresetManager::SetPresetLoading(bool inLoading, int32_t inSlot)
{
    if (mController)
        mController->SetPresetLoading(inLoading, inSlot);
}

bool PresetManager::IsPresetLoading() const
{
    return mController && mController->IsPresetLoading();
}

void PresetManager::SetLoadStatusCallback(LoadStatusCallback inCallback)
{
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    mLoadStatus = std::move(inCallback);
}

// --- Preview ----------------------------------------------------------------------------------

void PresetManager::SetPreviewUrl(const std::string& inUrl)
{
    IPresetPreviewPlayer* player = mController ? mController->GetPreviewPlayer() : nullptr;
    if (!player || player->GetUrl() == inUrl)
        return;
    player->SetUrl(inUrl);
    if (player->IsAudible())
        player->OpenStream(true);
}

// --- Temporary files --------------------------------------------------------------------------

std::string PresetManager::GetTemporaryFolder() const
{
    return mTemporaryFolder;
}

bool PresetManager::WriteTemporaryPresetFile(std::string& outPath, const PresetData& inPreset)
{
    if (mTemporaryFolder.empty()) {
        VLOG(kCategory, LOG_ERROR, "No user data folder: cannot write a temporary preset");
        return false;
    }
    outPath = mTemporaryFolder + "/" + FileComponent(inPreset.mId.mBank) + "/" + FileComponent(inPreset.mId.mName) +
              "." + std::to_string(++mTemporaryCount);
    return PresetData::WritePresetFile(outPath, inPreset);
}

bool PresetManager::SaveCurrentStateToTempFile(std::string& outPath)
{
    return WriteTemporaryPresetFile(outPath, GetCurrentPresetData(0));
}

bool PresetManager::RemoveTemporaryPresetFolder()
{
    if (mTemporaryFolder.empty())
        return false;
    std::error_code error;
    const auto removed = std::filesystem::remove_all(mTemporaryFolder, error);
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

PresetData PresetManager::GetCurrentPresetData(int32_t inSlot)
{
    PresetData preset = GetCurrentPreset();
    if (mController)
        mController->GetCurrentPresetData(preset, inSlot);
    return preset;
}

// --- Bundles and statistics -------------------------------------------------------------------

void PresetManager::ExportPresetFiles(const PresetData& inPreset, std::vector<FileToExport>& ioFiles, int32_t inFlag)
{
    if (mController)
        mController->ExportSampleFiles(inPreset, ioFiles, inFlag);
}

void PresetManager::ImportPresetFiles(const PresetData& inPreset, std::vector<FileToImport>& ioFiles, int32_t inFlag)
{
    if (mController)
        mController->ImportSampleFiles(inPreset, ioFiles, inFlag);
}

void PresetManager::AddStatsEvent(const std::string& inCategory, const std::string& inEvent,
                                  const nlohmann::json* inContent, int32_t inRevision)
{
    try {
        nlohmann::json event;
        event["Event"] = inEvent;
        event["Category"] = inCategory;
        if (inContent)
            event["content"] = *inContent;
        event["ts"] = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        event["rev"] = inRevision;
        std::lock_guard<std::mutex> lock(mStatsMutex);
        mSession["Events"].push_back(std::move(event));
    } catch (const std::exception& e) {
        VLOG("stats", LOG_ERROR, "AddStatsEvent: " << e.what());
    }
}

nlohmann::json PresetManager::GetSessionRecord() const
{
    std::lock_guard<std::mutex> lock(mStatsMutex);
    return mSession;
}

} // namespace Volmane::JuceVolmaneLib
