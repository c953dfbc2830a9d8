// Parameter actions hearing changes on several threads at once, as notifications may arrive on
// any thread: their own state stays consistent, their writes go to the message thread as the
// controller posts them, and the samples manager's listeners (views) are only called there.
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basictools/Resources.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "wrapperlib/src/actions/ParamSplitter.h"
#include "wrapperlib/src/actions/PolyLimiter.h"
#include "wrapperlib/src/actions/PresetParametersLock.h"
#include "wrapperlib/src/actions/SamplesManager.h"
#include "wrapperlib/src/actions/XMLDataLoader.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;
using Volmane::JuceVolmaneLib::ISamplesManager;

namespace {

constexpr int32_t kSampler = 26;

// The controller's threading: off the message thread (this test's main thread) writes and
// message-thread tasks are queued; values are read under the controller's lock.
class ThreadedController : public FakeController {
public:
    using FakeController::FakeController;

    bool SetParamValue(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue) override
    {
        if (!IsOnMessageThread()) {
            const std::lock_guard<std::mutex> lock(mMutex);
            mQueued.push_back([this, inOrigin, inParamId, inValue]() { SetParamValue(inOrigin, inParamId, inValue); });
            return true;
        }
        // As the controller does: the value is stored, then the listeners are told, with no
        // lock held while they run.
        {
            const std::lock_guard<std::recursive_mutex> values(mValuesMutex);
            mWrites.push_back({inOrigin, inParamId, inValue});
            const auto found = mParams.find(inParamId);
            if (found == mParams.end())
                return false;
            found->second->SetValueSilently(inValue);
        }
        mNotifier.Notify(inParamId, inValue, inOrigin);
        return true;
    }
    float GetParamFloatValue(uint32_t inParamId) override
    {
        const std::lock_guard<std::recursive_mutex> values(mValuesMutex);
        return FakeController::GetParamFloatValue(inParamId);
    }
    std::optional<std::pair<const uint8_t*, uint64_t>> FindParamData(uint32_t inParamId) override
    {
        const std::lock_guard<std::recursive_mutex> values(mValuesMutex);
        return FakeController::FindParamData(inParamId);
    }
    bool IsOnMessageThread() override { return std::this_thread::get_id() == mMessageThread; }
    void RunOnMessageThread(std::function<void()> inTask) override
    {
        if (IsOnMessageThread()) {
            inTask();
            return;
        }
        const std::lock_guard<std::mutex> lock(mMutex);
        mQueued.push_back(std::move(inTask));
    }
    // The message thread's turn: runs what was queued (and what that queues) until none is left.
    size_t Pump()
    {
        size_t count = 0;
        for (;;) {
            std::deque<std::function<void()>> tasks;
            {
                const std::lock_guard<std::mutex> lock(mMutex);
                tasks.swap(mQueued);
            }
            if (tasks.empty())
                return count;
            for (auto& task : tasks)
                task();
            count += tasks.size();
        }
    }

    std::thread::id mMessageThread = std::this_thread::get_id();
    std::recursive_mutex mValuesMutex;

private:
    std::mutex mMutex;
    std::deque<std::function<void()>> mQueued;
};

class CountingListener : public ISamplesManager::IListener {
public:
    explicit CountingListener(std::thread::id inMessageThread) : mMessageThread(inMessageThread) {}
    void OnSampleLoaded(uint32_t, uint32_t, const std::string&) override
    {
        if (std::this_thread::get_id() != mMessageThread)
            mOffThread.fetch_add(1);
        mCalls.fetch_add(1);
    }
    void OnSamplesManagerDestroyed(ISamplesManager*) override {}
    void SamplesManagerReplaced(ISamplesManager*) override {}
    std::thread::id mMessageThread;
    std::atomic<int> mCalls{0};
    std::atomic<int> mOffThread{0};
};

} // namespace

TEST(ActionThreads, NotificationsFromManyThreads)
{
    testsupport::TempHome home("actionthreads");
    testsupport::LogCapture log("LogInRelease 1\n");
    testsupport::TempFolder folder("actionthreads_files");
    folder.Write("res/a.xml", "<rootnode><dest id=\"1\"><src id=\"2\"/></dest></rootnode>");
    folder.Write("res/b.xml", "<rootnode/>");
    Volmane::Resources::GetInstance()->AddNewResourcesPath((folder / "res").string() + "/");

    InstrumentParamDescArray& array = *InstrumentParamDescArray::GetInstance();
    BuildTable(array, kMainInstrumentKey, {Discrete("Mode", {"0", "1", "2", "3"}), Continuous("Depth"), Continuous("Keep"),
                                           Continuous("Rate"), Discrete("Algo", {"a", "b"}), Data("Matrix", 6)},
               {});
    BuildTable(array, kSampler,
               {Discrete("Poly", {"1", "2", "4", "8"}), Discrete("Unison", {"1", "2"}),
                Data("Sample", ISamplesManager::kArchiveSize), Data("SamplePath", 1)},
               {});
    ThreadedController controller(array);
    controller.SetSlot(0, kMainInstrumentKey);
    controller.SetSlot(1, kSampler);
    ActionsReader reader(controller, folder);
    ASSERT_EQ(reader.Load("<param_splitter param=\"Mode\"><case bit_pattern=\"aa\" param=\"Depth\" value=\"_a_ / 3\"/>"
                          "</param_splitter><preset_parameters_lock lock=\"Keep\"><param name=\"Rate\"/>"
                          "</preset_parameters_lock><xml_data_loader src=\"Algo\" dest=\"Matrix\"><child path=\"a.xml\"/>"
                          "<child path=\"b.xml\"/></xml_data_loader>"
                          "<poly_limiter slot_id=\"1\"><instrument name=\"Dunmere\" poly_param=\"Poly\" "
                          "unison_param=\"Unison\" max_voices=\"4\"/></poly_limiter>"),
              "");
    ASSERT_EQ(reader.Load("<samplesmanager><sample param=\"Sample\" processor_param=\"SamplePath\"/></samplesmanager>", 1),
              "");
    auto* limiter = dynamic_cast<PolyLimiter*>(reader.Slot(1).mPolyLimiter.get());
    auto* samples = dynamic_cast<SamplesManager*>(reader.Slot(1).mSamplesManager.get());
    ASSERT_NE(limiter, nullptr);
    ASSERT_NE(samples, nullptr);
    CountingListener listener(controller.mMessageThread);
    samples->AddListener(&listener);
    limiter->SetInstrument(kSampler, false);
    controller.mWrites.clear();

    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kRounds; ++i) {
                const float value = static_cast<float>((i + t) % 4) / 4.f + 0.1f;
                for (IParamAction* action : {reader.Slot(0).mParamActions[0].get(), reader.Slot(0).mParamActions[1].get(),
                                             reader.Slot(0).mPresetLocks[0].get()}) {
                    action->ParamChangedNotification(controller.Id(0, "Mode"), ParamValue(value), eOriginHost);
                    action->ParamChangedNotification(controller.Id(0, "Algo"), ParamValue(value), eOriginHost);
                    action->ParamChangedNotification(controller.Id(0, "Rate"), ParamValue(value), eOriginHost);
                }
                limiter->ParamChangedNotification(controller.Id(1, "Unison"), ParamValue(value), eOriginHost);
                (void)limiter->GetSubstitute(controller.Id(1, "Poly"));
                samples->ParamChangedNotification(controller.Id(1, "Sample"), ParamValue(value), eOriginHost);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Nothing was written off the message thread; the queued writes and reports run there.
    EXPECT_TRUE(controller.mWrites.empty());
    EXPECT_GT(controller.Pump(), 0u);
    EXPECT_EQ(listener.mOffThread.load(), 0);
    EXPECT_EQ(listener.mCalls.load(), kThreads * kRounds);
    EXPECT_FALSE(controller.WritesOf(controller.Id(0, "Depth")).empty());
    // Change-source loops end: pumping again finds nothing more to do.
    EXPECT_EQ(controller.Pump(), 0u);

    samples->RemoveListener(&listener);
    reader.Slot(0) = SlotActions{};
    reader.Slot(1) = SlotActions{};
    Volmane::Resources::DestroyInstance();
    InstrumentParamDescArray::DestroyInstance();
}
