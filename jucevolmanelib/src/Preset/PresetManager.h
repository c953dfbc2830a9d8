#pragma once
// The plug-in's preset manager: loads presets into the processor slots through its
// asynchronous loader and the controller (IPresetManagerController), completes loads on the
// message thread, keeps the "tmp" working files of the instance and the session's usage
// events.
//
// A load, seen from the message thread:
//   RequestPresetLoad(request)  -> the loader reads and checks the file (its thread);
//   LoadPresetIntoSlot          -> the controller hands engines over and applies the values
//                                  (IPresetManagerController, in its documented order);
//   then, posted to the message thread: the preset becomes the current one, not modified,
//   CompletePresetLoad(slot), the loading flag is cleared and the listeners are told
//   (OnCurrentPresetChanged, OnPresetLoadingFinished), and the load-status callback gets
//   the result code.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jucevolmanelib/src/Preset/AsyncPresetLoader.h"
#include "jucevolmanelib/src/Preset/IPresetManager.h"
#include "jucevolmanelib/src/Preset/IPresetManagerController.h"

namespace Volmane::JuceVolmaneLib {

class PresetManager : public IPresetManager {
public:
    // The controller is not owned and may be null (no slots to apply to: loads fail).
    explicit PresetManager(IPresetManagerController* inController);
    ~PresetManager() override;

    // Stops the loader (the plug-in object's terminate); queued requests are dropped.
    void Terminate();

    IPresetManagerController* GetController() const { return mController; }
    AsyncPresetLoader& GetLoader() { return *mLoader; }

    // --- Loading
    // Queues an asynchronous request, or runs any other on the calling thread once the
    // loader is idle. The result of an asynchronous load arrives through the status callback.
    bool RequestPresetLoad(const PresetLoadRequest& inRequest);
    // Applies a prepared preset to the request's slot on the calling thread (the controller's
    // hand-over and application); records it as the current preset of the manager when the
    // call runs on the message thread, else posts that step. False when not applied.
    bool LoadPresetIntoSlot(const PresetData& inPreset, const PresetLoadRequest& inRequest);
    // The second step of a load into a slot, on the message thread: samples of the slot (of
    // every slot for slot -1), the slot's parameter locks (and those of slots 1 and 2 for
    // slot 0); when a lock restored a value and inReportModifications is set, the preset is
    // marked modified; then the polyphony limiters.
    void CompletePresetLoad(int32_t inSlot, bool inReportModifications);
    void SetPresetLoading(bool inLoading, int32_t inSlot);
    bool IsPresetLoading() const override;
    // Called with the request and its result code after every load (0 applied, 1 missing
    // file, 2 refused), on the message thread.
    using LoadStatusCallback = std::function<void(const PresetLoadRequest&, int32_t)>;
    void SetLoadStatusCallback(LoadStatusCallback inCallback);

    // --- Preview: stores a changed URL in the controller's player and restarts an audible
    // stream.
    void SetPreviewUrl(const std::string& inUrl);

    // --- The instance's "tmp" working files, under the user's presets root. Every file
    // gets its own name, so no two instances or undo steps share one.
    std::string GetTemporaryFolder() const;
    // Writes the preset to a new file named after its identity in the temporary folder.
    bool WriteTemporaryPresetFile(std::string& outPath, const PresetData& inPreset);
    // Writes the instrument's current state (the controller's current values) there.
    bool SaveCurrentStateToTempFile(std::string& outPath);
    // Removes this instance's temporary folder with everything in it; true when anything
    // was removed.
    bool RemoveTemporaryPresetFolder();

    // The current preset with the current values of the slot, captured by the controller;
    // the stored current preset when there is no controller.
    PresetData GetCurrentPresetData(int32_t inSlot = 0);

    // --- Bundle hooks: forwarded to the controller.
    void ExportPresetFiles(const PresetData& inPreset, std::vector<FileToExport>& ioFiles, int32_t inFlag) override;
    void ImportPresetFiles(const PresetData& inPreset, std::vector<FileToImport>& ioFiles, int32_t inFlag) override;

    // --- Usage statistics: one object per event in the "Events" array of the session
    // record ("Event", "Category", "content" when given, "ts" in seconds, "rev").
    void AddStatsEvent(const std::string& inCategory, const std::string& inEvent, const nlohmann::json* inContent,
                       int32_t inRevision);
    nlohmann::json GetSessionRecord() const;

protected:
    bool IsMessageThread() const override;
    void PostToMessageThread(std::function<void()> inTask) override;

private:
    friend class PresetLoader;
    friend class AsyncPresetLoader;
    // The hand-over and application, in the controller's documented order.
    bool ApplyToSlot(const PresetData& inPreset, int32_t inSlot);
    // Runs or posts the message-thread end of a load.
    // inApplied: the preset reached ApplyToSlot (which set the loading flag).
    void FinishLoad(const PresetLoadRequest& inRequest, int32_t inResult, std::shared_ptr<PresetData> inPreset,
                    bool inApplied);
    void FinishLoadOnMessageThread(const PresetLoadRequest& inRequest, int32_t inResult,
                                   const std::shared_ptr<PresetData>& inPreset, bool inApplied);

    IPresetManagerController* mController;
    std::unique_ptr<AsyncPresetLoader> mLoader;
    std::string mTemporaryFolder;

    mutable std::mutex mCallbackMutex;
    LoadStatusCallback mLoadStatus; // guarded by mCallbackMutex

    mutable std::mutex mStatsMutex;
    nlohmann::json mSession; // guarded by mStatsMutex

    std::atomic<uint32_t> mTemporaryCount{0};
    // Applications begun and not yet finished on the message thread: the loading flag stays
    // set until the last one ends.
    std::atomic<int32_t> mLoadsInFlight{0};
    std::atomic<bool> mNoControllerLogged{false};
};

} // namespace Volmane::JuceVolmaneLib
