#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

namespace {

using namespace Volmane::JuceVolmaneLib;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FakePreviewPlayer : public IPresetPreviewPlayer {
public:
    std::string GetUrl() const override { return url; }
    void SetUrl(const std::string& inUrl) override { url = inUrl; }
    bool IsAudible() const override { return audible; }
    void OpenStream(bool inRestart) override { opened.push_back(inRestart); }

    std::string url;
    bool audible = false;
    std::vector<bool> opened;
};

// The plug-in object as the preset manager sees it: records every call in order; the test's
// thread is the message thread and runs posted tasks when it pumps.
class FakeController : public IPresetManagerController {
public:
    FakeController() : mMessageThread(std::this_thread::get_id()) {}

    bool IsMessageThread() const override { return std::this_thread::get_id() == mMessageThread; }
    void PostToMessageThread(std::function<void()> inTask) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back(std::move(inTask));
        mChanged.notify_all();
    }

    void SetPresetLoading(bool inLoading, int32_t inSlot) override
    {
        Record("SetPresetLoading " + std::to_string(inLoading) + " " + std::to_string(inSlot));
        std::lock_guard<std::mutex> lock(mMutex);
        mLoading = inLoading;
    }
    bool IsPresetLoading() const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLoading;
    }
    int32_t GetTransitionKind() const override { return transitionKind; }
    bool HasProcessed() const override { return processed; }
    void WaitEndOfSlotEngineSwap(int32_t inSlot, int32_t inId, bool inPending) override
    {
        Record("WaitEndOfSlotEngineSwap " + std::to_string(inSlot) + " " + std::to_string(inId) + " " +
               std::to_string(inPending));
    }
    void WaitEndOfEngineSwap(const std::array<int32_t, 3>& inIds, bool inPending) override
    {
        Record("WaitEndOfEngineSwap " + std::to_string(inIds[0]) + "," + std::to_string(inIds[1]) + "," +
               std::to_string(inIds[2]) + " " + std::to_string(inPending));
    }
    void WaitForSlotSilence(int32_t inSlot) override
    {
        Record("WaitForSlotSilence " + std::to_string(inSlot));
        std::unique_lock<std::mutex> lock(mMutex);
        ++mWaiting;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mGateClosed; });
        --mWaiting;
    }
    void DisposeRetiredEngines() override { Record("DisposeRetiredEngines"); }
    void SetEngineOutputsPaused(bool inPaused) override { Record("SetEngineOutputsPaused " + std::to_string(inPaused)); }
    void LockSlotsForController() override { Record("LockSlotsForController"); }
    void ReleaseSlotsForController() override { Record("ReleaseSlotsForController"); }
    bool ApplyPresetToSlot(const PresetData& inPreset, int32_t inSlot) override
    {
        Record("ApplyPresetToSlot " + inPreset.mId.mName + " " + std::to_string(inSlot) +
               (AsyncPresetLoader::IsLoaderThread() ? " loader" : " caller"));
        if (throwOnApply)
            throw std::runtime_error("engine refused");
        return applyResult;
    }
    void NotifySlotListeners(int32_t inSlot) override { Record("NotifySlotListeners " + std::to_string(inSlot)); }
    void RebindSlotParameters(int32_t inSlot) override { Record("RebindSlotParameters " + std::to_string(inSlot)); }
    void ResetSlotLoadState(int32_t inSlot) override { Record("ResetSlotLoadState " + std::to_string(inSlot)); }
    void ReloadAllSamples(int32_t inSlot) override { Record("ReloadAllSamples " + std::to_string(inSlot)); }
    bool RestoreLockedValues(int32_t inSlot) override
    {
        Record("RestoreLockedValues " + std::to_string(inSlot));
        return inSlot == lockedSlot;
    }
    void ApplyInstrumentsToPolyphonyLimiters() override { Record("ApplyInstrumentsToPolyphonyLimiters"); }
    bool GetCurrentPresetData(PresetData& ioPreset, int32_t inSlot) override
    {
        Record("GetCurrentPresetData " + std::to_string(inSlot));
        ioPreset.mParameters["Live"] = 0.75f;
        return true;
    }
    IPresetPreviewPlayer* GetPreviewPlayer() override { return hasPlayer ? &player : nullptr; }
    void ExportSampleFiles(const PresetData&, std::vector<FileToExport>& ioFiles, int32_t inFlag) override
    {
        ioFiles.push_back({"/samples/a.wav", "a.wav", "Quillon Halvern V/a.wav"});
        Record("ExportSampleFiles " + std::to_string(inFlag));
    }
    void ImportSampleFiles(const PresetData&, std::vector<FileToImport>& ioFiles, int32_t inFlag) override
    {
        Record("ImportSampleFiles " + std::to_string(ioFiles.size()) + " " + std::to_string(inFlag));
    }

    // --- Test side
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::string> calls;
        calls.swap(mCalls);
        return calls;
    }
    // Waits (hang guard only) until a task was posted, then runs every posted task.
    bool PumpOnce()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mChanged.wait_for(lock, 10s, [this] { return !mTasks.empty(); }))
                return false;
            tasks.swap(mTasks);
        }
        for (auto& task : tasks)
            task();
        return true;
    }
    size_t PendingTasks()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTasks.size();
    }
    void CloseGate()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGateClosed = true;
    }
    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGateClosed = false;
        mChanged.notify_all();
    }
    bool WaitUntilBlocked()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, 10s, [this] { return mWaiting > 0; });
    }

    int32_t transitionKind = 0;
    bool processed = false;
    bool applyResult = true;
    bool throwOnApply = false;
    int32_t lockedSlot = -2;
    bool hasPlayer = true;
    FakePreviewPlayer player;

private:
    void Record(std::string inCall)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(std::move(inCall));
    }

    const std::thread::id mMessageThread;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mCalls;
    std::deque<std::function<void()>> mTasks;
    bool mLoading = false;
    bool mGateClosed = false;
    int mWaiting = 0;
};

struct Listener : IPresetManager::IListener {
    void OnPresetManagerChanged() override { events.push_back("manager"); }
    void OnCurrentPresetChanged() override { events.push_back("current"); }
    void OnPresetLoadingFinished() override { events.push_back("finished"); }
    void OnPresetModified(const PresetDataId& inId, int32_t inSlot, int32_t inPart) override
    {
        events.push_back("modified " + inId.mName + " " + std::to_string(inSlot) + " " + std::to_string(inPart));
    }
    std::vector<std::string> events;
};

class PresetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<PresetManager>(&controller);
        manager->AddListener(&listener);
        manager->SetLoadStatusCallback([this](const PresetLoadRequest& inRequest, int32_t inResult) {
            statuses.push_back(inRequest.mPath + " " + std::to_string(inResult));
        });
    }
    void TearDown() override { manager.reset(); }

    std::string WritePreset(const std::string& inName, const std::string& inVersion = "1.13.4.6366")
    {
        PresetData preset;
        preset.mId.mName = inName;
        preset.mId.mBank = "Essentials";
        preset.mId.mInstrumentId = kProductInstrumentId;
        preset.mId.mInstrumentVersion = inVersion;
        preset.mParameters["OutputSection_MasterVolume"] = 0.6f;
        const std::string path = (home / "presets/Quillon Halvern V/Factory/Essentials" / inName).string();
        EXPECT_TRUE(PresetData::WritePresetFile(path, preset));
        return path;
    }

    static PresetLoadRequest Async(const std::string& inPath)
    {
        PresetLoadRequest request;
        request.mPath = inPath;
        request.mAsynchronous = 1;
        return request;
    }

    testsupport::TempHome home;
    FakeController controller;
    Listener listener;
    std::vector<std::string> statuses;
    std::unique_ptr<PresetManager> manager;
};

TEST_F(PresetManagerTest, AsynchronousLoadAppliesOnTheLoaderAndCompletesOnTheMessageThread)
{
    const std::string path = WritePreset("Basic Voice");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(path)));
    ASSERT_TRUE(controller.PumpOnce());

    const std::vector<std::string> expected = {
        "SetPresetLoading 1 0",
        "WaitForSlotSilence 0",
        "DisposeRetiredEngines",
        "SetEngineOutputsPaused 1",
        "LockSlotsForController",
        "ApplyPresetToSlot Basic Voice 0 loader",
        "NotifySlotListeners 0",
        "RebindSlotParameters 0",
        "ReleaseSlotsForController",
        "SetEngineOutputsPaused 0",
        "ResetSlotLoadState 0",
        // on the message thread
        "ReloadAllSamples 0",
        "RestoreLockedValues 0",
        "RestoreLockedValues 1",
        "RestoreLockedValues 2",
        "ApplyInstrumentsToPolyphonyLimiters",
        "SetPresetLoading 0 0",
    };
    EXPECT_EQ(controller.TakeCalls(), expected);
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Basic Voice");
    EXPECT_EQ(manager->GetCurrentPresetPath(), path);
    EXPECT_FALSE(manager->IsModified());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"current", "finished"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{path + " 0"}));
    EXPECT_EQ(manager->GetLoader().GetLastLoadedPath(), path);
}

TEST_F(PresetManagerTest, TransitionsWaitForTheEngineHandOver)
{
    controller.transitionKind = 1;
    controller.processed = true;
    ASSERT_TRUE(manager->RequestPresetLoad(Async(WritePreset("A"))));
    ASSERT_TRUE(controller.PumpOnce());
    const auto calls = controller.TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "WaitEndOfEngineSwap 27,0,0 1"); // the loader prepares the pending records

    // Before processing has run there is nothing to hand over: wait for silence.
    controller.processed = false;
    PresetData preset;
    preset.mId = PresetDataId("Bank", "Direct");
    PresetLoadRequest request;
    ASSERT_TRUE(manager->LoadPresetIntoSlot(preset, request));
    const auto direct = controller.TakeCalls();
    EXPECT_EQ(direct[1], "WaitForSlotSilence 0");
    EXPECT_EQ(direct[5], "ApplyPresetToSlot Direct 0 caller");
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Direct"); // finished at once on the message thread
}

TEST_F(PresetManagerTest, AFileThatFailsToParseChangesNothing)
{
    testsupport::LogCapture log("LogInRelease 1\npreset debug\n");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(WritePreset("Loaded"))));
    ASSERT_TRUE(controller.PumpOnce());
    controller.TakeCalls();
    listener.events.clear();

    const std::string broken = home.Folder().Write("broken", "22 serialization::archive 10 0 7 0 7 3 Bro").string();
    ASSERT_TRUE(manager->RequestPresetLoad(Async(broken)));
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_TRUE(controller.TakeCalls().empty()); // no slot touched, no loading flag
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Loaded");
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(statuses.back(), broken + " 2");
    EXPECT_EQ(log.With("Error could not read preset file").size(), 1u);
    EXPECT_EQ(log.With("Invalid preset : could not read data \"" + broken + "\" with error : input stream error").size(),
              1u);

    const std::string missing = (home / "missing").string();
    ASSERT_TRUE(manager->RequestPresetLoad(Async(missing)));
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_EQ(statuses.back(), missing + " 1");
    EXPECT_EQ(log.With("Error preset file does not exist at path: " + missing).size(), 1u);
}

TEST_F(PresetManagerTest, RefusedPresetsAreNotApplied)
{
    testsupport::LogCapture log("LogInRelease 1\npreset debug\n");
    const std::string newer = WritePreset("Newer", "2.0.1");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(newer)));
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_EQ(statuses.back(), newer + " 2");
    EXPECT_EQ(log.With("Error instrument preset version mismatch: 2 > 1").size(), 1u);

    const std::string odd = WritePreset("Odd", ".5");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(odd)));
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_EQ(statuses.back(), odd + " 2");
    EXPECT_EQ(log.With("Error while checking if the current plugin's version is compatible").size(), 1u);

    manager->GetLoader().SetForbiddenInstruments({kProductInstrumentId});
    const std::string forbidden = WritePreset("Forbidden");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(forbidden)));
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_EQ(statuses.back(), forbidden + " 2");
    EXPECT_EQ(log.With("Error preset includes forbidden instrument: Quillon Halvern V").size(), 1u);
    EXPECT_TRUE(controller.TakeCalls().empty());
}

TEST_F(PresetManagerTest, ControllerFailuresReleaseTheSlots)
{
    controller.throwOnApply = true;
    const std::string path = WritePreset("Throws");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(path)));
    ASSERT_TRUE(controller.PumpOnce());
    const auto calls = controller.TakeCalls();
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ReleaseSlotsForController", "SetEngineOutputsPaused 0",
                                              "ResetSlotLoadState 0", "SetPresetLoading 0 0"}));
    EXPECT_EQ(statuses.back(), path + " 2");
    EXPECT_FALSE(controller.IsPresetLoading());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"finished"}));
}

TEST_F(PresetManagerTest, QueuedRequestsMergePerSlot)
{
    controller.CloseGate();
    const std::string first = WritePreset("First");
    const std::string second = WritePreset("Second");
    const std::string third = WritePreset("Third");
    ASSERT_TRUE(manager->RequestPresetLoad(Async(first)));
    ASSERT_TRUE(controller.WaitUntilBlocked()); // the first is being applied
    EXPECT_TRUE(manager->GetLoader().IsLoading());
    ASSERT_TRUE(manager->RequestPresetLoad(Async(second)));
    ASSERT_TRUE(manager->RequestPresetLoad(Async(third)));
    EXPECT_EQ(manager->GetLoader().GetQueuedCount(), 1u); // the third replaced the second
    EXPECT_TRUE(controller.IsPresetLoading());
    controller.OpenGate();
    while (statuses.size() < 2)
        ASSERT_TRUE(controller.PumpOnce());
    EXPECT_EQ(statuses, (std::vector<std::string>{first + " 0", third + " 0"}));
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Third");
    EXPECT_FALSE(controller.IsPresetLoading());
}

TEST_F(PresetManagerTest, SynchronousRequestRunsOnTheCallerOnceTheLoaderIsIdle)
{
    controller.CloseGate();
    ASSERT_TRUE(manager->RequestPresetLoad(Async(WritePreset("Queued"))));
    ASSERT_TRUE(controller.WaitUntilBlocked());

    PresetLoadRequest request;
    request.mPath = WritePreset("Direct");
    bool applied = false;
    std::thread caller([&] { applied = manager->RequestPresetLoad(request); });
    // The caller waits for the loader; opening the gate lets both through.
    controller.OpenGate();
    caller.join();
    EXPECT_TRUE(applied);
    while (statuses.size() < 2)
        ASSERT_TRUE(controller.PumpOnce());
    std::vector<std::string> applies;
    for (const std::string& call : controller.TakeCalls())
        if (call.rfind("ApplyPresetToSlot", 0) == 0)
            applies.push_back(call);
    EXPECT_EQ(applies, (std::vector<std::string>{"ApplyPresetToSlot Queued 0 loader", "ApplyPresetToSlot Direct 0 caller"}));

    // On the message thread itself the whole load finishes before the call returns.
    request.mPath = WritePreset("Now");
    EXPECT_TRUE(manager->RequestPresetLoad(request));
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Now");
    EXPECT_EQ(controller.PendingTasks(), 0u);
}

// The loader's own synchronous load, on the message thread: prepared, applied and finished at
// once; a preset without a bank is prepared but not applied.
TEST_F(PresetManagerTest, LoaderLoadsOnTheCallingThread)
{
    PresetLoadRequest request;
    request.mPath = WritePreset("Direct");
    request.mNotifyListeners = true;
    manager->GetLoader().Load(request);
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Direct");
    EXPECT_TRUE(manager->IsModified()); // asked to notify: the loaded preset counts as edited
    EXPECT_EQ(statuses, (std::vector<std::string>{request.mPath + " 0"}));

    PresetData nameless;
    nameless.mId.mName = "No bank";
    request.mPath = (home / "presets/nameless").string();
    request.mReadFlags = 0; // the identity as stored, not as the file's place would give it
    ASSERT_TRUE(PresetData::WritePresetFile(request.mPath, nameless));
    controller.TakeCalls();
    manager->GetLoader().Load(request);
    EXPECT_TRUE(controller.TakeCalls().empty());
    EXPECT_EQ(manager->GetCurrentPresetId().mName, "Direct");
}

TEST_F(PresetManagerTest, RestoredLocksMarkTheLoadedPresetModified)
{
    controller.lockedSlot = 1;
    ASSERT_TRUE(manager->RequestPresetLoad(Async(WritePreset("Locked"))));
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_TRUE(manager->IsModified());
    EXPECT_EQ(manager->GetModifiedMark(), "*");
    EXPECT_EQ(listener.events, (std::vector<std::string>{"modified Locked 0 -1", "current", "finished"}));

    // Completing without reporting modifications leaves the flag alone.
    manager->SetModified(false);
    manager->CompletePresetLoad(1, false);
    EXPECT_FALSE(manager->IsModified());
}

TEST_F(PresetManagerTest, NotificationsFromOtherThreadsArePosted)
{
    std::thread other([&] { manager->PostNotification(IPresetManager::eNotifyPresetManagerChanged); });
    other.join();
    EXPECT_TRUE(listener.events.empty());
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"manager"}));

    manager->MarkPresetChanged(2);
    EXPECT_EQ(listener.events.back(), "modified  2 -1");
    manager->RemoveListener(&listener);
    manager->MarkCurrentPresetModified();
    EXPECT_EQ(listener.events.size(), 2u);
    EXPECT_TRUE(manager->IsModified());

    // Host edits mark the preset modified unless the parameter says otherwise.
    manager->SetModified(false);
    manager->ReportParamEdit(12, 0, 0x8);
    EXPECT_FALSE(manager->IsModified());
    manager->ReportParamEdit(12, 0, 0x2);
    EXPECT_TRUE(manager->IsModified());
}

TEST_F(PresetManagerTest, PostedWorkDoesNotOutliveTheManager)
{
    controller.CloseGate();
    ASSERT_TRUE(manager->RequestPresetLoad(Async(WritePreset("Late"))));
    ASSERT_TRUE(controller.WaitUntilBlocked());
    // Whether the gate opens before or while the destructor waits for the loader, the
    // loader's completion reaches the message thread only after the manager is gone.
    std::thread opener([&] { controller.OpenGate(); });
    manager.reset(); // waits for the loader to finish its request
    opener.join();
    // The completion was posted after the manager went: it must do nothing.
    ASSERT_TRUE(controller.PumpOnce());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(PresetManagerTest, NoRequestsAfterTerminate)
{
    manager->Terminate();
    EXPECT_FALSE(manager->RequestPresetLoad(Async(WritePreset("After"))));
    PresetLoadRequest request;
    request.mPath = WritePreset("After");
    EXPECT_FALSE(manager->RequestPresetLoad(request));
}

TEST_F(PresetManagerTest, PreviewUrl)
{
    manager->SetPreviewUrl("file:///a.mp3");
    EXPECT_EQ(controller.player.url, "file:///a.mp3");
    EXPECT_TRUE(controller.player.opened.empty()); // silent player: stored only
    controller.player.audible = true;
    manager->SetPreviewUrl("file:///a.mp3");
    EXPECT_TRUE(controller.player.opened.empty()); // same URL
    manager->SetPreviewUrl("file:///b.mp3");
    EXPECT_EQ(controller.player.opened, std::vector<bool>{true});
    controller.hasPlayer = false;
    manager->SetPreviewUrl("file:///c.mp3");
    EXPECT_EQ(controller.player.url, "file:///b.mp3");
}

TEST_F(PresetManagerTest, TemporaryFilesBelongToTheirInstance)
{
    PresetManager other(&controller);
    EXPECT_NE(manager->GetTemporaryFolder(), other.GetTemporaryFolder());
    EXPECT_EQ(fs::path(manager->GetTemporaryFolder()).parent_path(), home / "data/Volmane/Presets/tmp");

    PresetData preset;
    preset.mId = PresetDataId("Bank/..", "Name");
    std::string first, second, mine;
    ASSERT_TRUE(manager->WriteTemporaryPresetFile(first, preset));
    ASSERT_TRUE(manager->WriteTemporaryPresetFile(second, preset));
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path().parent_path(), fs::path(manager->GetTemporaryFolder()));
    ASSERT_TRUE(other.SaveCurrentStateToTempFile(mine));
    PresetData state;
    ASSERT_TRUE(PresetData::ReadPresetFile(mine, state));
    EXPECT_EQ(state.mParameters.at("Live"), 0.75f); // captured from the controller

    EXPECT_TRUE(manager->RemoveTemporaryPresetFolder());
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_FALSE(manager->RemoveTemporaryPresetFolder());
}

TEST_F(PresetManagerTest, BrowserModesNamedValuesAndStatistics)
{
    try {
        manager->GetPresetBrowserController();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The preset Browser Controller hasn't been created yet");
    }

    std::string text;
    EXPECT_FALSE(manager->GetNamedValue("__SKIN__", text, 0));
    manager->SetNamedValue("__SKIN__", "dark", true, 0);
    EXPECT_TRUE(manager->GetNamedValue("__SKIN__", text, 0));
    EXPECT_EQ(text, "dark");
    EXPECT_FALSE(manager->GetNamedValue("__SKIN__", text, 1));

    nlohmann::json content = "Quillon Halvern V";
    manager->AddStatsEvent("GUI", "Open Instrument", &content, 1);
    manager->AddStatsEvent("HW", "Connect", nullptr, 1);
    const nlohmann::json record = manager->GetSessionRecord();
    ASSERT_EQ(record["Events"].size(), 2u);
    EXPECT_EQ(record["Events"][0]["Event"], "Open Instrument");
    EXPECT_EQ(record["Events"][0]["Category"], "GUI");
    EXPECT_EQ(record["Events"][0]["content"], "Quillon Halvern V");
    EXPECT_EQ(record["Events"][0]["rev"], 1);
    EXPECT_GT(record["Events"][0]["ts"].get<int64_t>(), 1600000000);
    EXPECT_FALSE(record["Events"][1].contains("content"));

    std::vector<FileToExport> exports;
    manager->ExportPresetFiles(PresetData(), exports, 0);
    EXPECT_EQ(exports.size(), 1u);
    std::vector<FileToImport> imports(2);
    manager->ImportPresetFiles(PresetData(), imports, 0);
    EXPECT_EQ(controller.TakeCalls(), (std::vector<std::string>{"ExportSampleFiles 0", "ImportSampleFiles 2 0"}));
}

TEST(PresetManagerModes, MarkerFiles)
{
    testsupport::TempHome home;
    EXPECT_FALSE(IPresetManager::ReadModeFlags().mSoundDesignMarker);
    home.Folder().Write("data/Volmane/validatormode.txt", "");
    {
        PresetManager manager(nullptr);
        EXPECT_TRUE(manager.IsValidatorMode());
        EXPECT_FALSE(manager.IsSoundDesignModeAvailable());
        manager.SetSoundDesignMode(false);
    }
    // Writing the mode creates the sound-design marker, which then outranks the validator's.
    const auto flags = IPresetManager::ReadModeFlags();
    EXPECT_TRUE(flags.mSoundDesignMarker);
    EXPECT_FALSE(flags.mSoundDesignMode);
    EXPECT_FALSE(flags.mValidatorMode);
    home.Folder().Write("data/Volmane/sounddesignmode.txt", "1");
    PresetManager manager(nullptr);
    EXPECT_TRUE(manager.IsSoundDesignMode());
    EXPECT_FALSE(manager.IsValidatorMode());
    // Without a controller nothing is applied.
    PresetData preset;
    preset.mId = PresetDataId("Bank", "Name");
    EXPECT_FALSE(manager.LoadPresetIntoSlot(preset, PresetLoadRequest()));
}

} // namespace
