// Hand-overs between threads: values set from worker threads reach the parameters on the message
// thread, in each thread's order; the VST3 controller rows read on an audio thread while the
// message thread fills and exchanges them.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;
using Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui;
using Volmane::JuceVolmaneLib::TestTools::PumpMessagesUntil;

namespace {

class OrderListener : public IParamListener {
public:
    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t) override
    {
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        mValues[inParamId].push_back(inValue.GetFloat());
        ++mCount;
    }
    std::map<uint32_t, std::vector<float>> mValues;
    int mCount = 0;
};

} // namespace

TEST(Threads, ValuesFromWorkerThreadsArriveInOrderOnTheMessageThread)
{
    EnsureJuceGui();
    InstrumentParamDescArray array;
    MakeTable(array, 27, {{"A"}, {"B"}, {"C"}}, {{"I"}});
    TestController controller(array);
    controller.Register(0, 27);
    controller.SetInitialised(true);
    OrderListener listener;
    const std::vector<uint32_t> ids = {controller.Id(0, "A"), controller.Id(0, "B"), controller.Id(0, "C"),
                                       controller.Id(0, "I")};
    for (const uint32_t id : ids)
        controller.AddParamAction(id, &listener);

    constexpr int kValues = 200;
    std::atomic<int> answeredTrue{0};
    std::vector<std::thread> workers;
    for (const uint32_t id : ids)
        workers.emplace_back([&controller, &answeredTrue, id] {
            for (int i = 1; i <= kValues; ++i)
                if (controller.SetParamValue(2, id, ParamValue(static_cast<float>(i) / kValues)))
                    ++answeredTrue;
        });
    // From the message thread itself the edit is made before the call returns.
    controller.SetParamValue(2, ids[0], ParamValue(0.f));
    EXPECT_EQ(listener.mValues[ids[0]].size(), 1u);
    ASSERT_TRUE(PumpMessagesUntil([&] { return listener.mCount == 1 + kValues * static_cast<int>(ids.size()); }));
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(answeredTrue.load(), kValues * static_cast<int>(ids.size()));
    for (const uint32_t id : ids) {
        std::vector<float> posted = listener.mValues[id];
        if (id == ids[0])
            posted.erase(std::find(posted.begin(), posted.end(), 0.f));
        ASSERT_EQ(posted.size(), static_cast<size_t>(kValues));
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(posted[i], static_cast<float>(i + 1) / kValues);
    }
    // Internal parameters went to the engine, host ones to the host, all on the message thread.
    EXPECT_EQ(controller.mEngine.FloatsOf(ids[3]).size(), static_cast<size_t>(kValues));
}

TEST(Threads, Vst3ControllerRowsReadWhileFilledAndExchanged)
{
    Vst3ControllerRows rows;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread audio([&] {
        while (!stop.load()) {
            // A row is always one writer's whole row.
            const Vst3ControllerRow row = rows.CopyRow(0, 0);
            for (const Vst3ControllerEntry& entry : row)
                ASSERT_EQ(entry, row.front());
            rows.Contains(0, 0, 5);
            ++reads;
        }
    });
    for (int generation = 1; generation <= 2000; ++generation) {
        Vst3ControllerRow row;
        row.fill({generation, true});
        rows.Publish(generation % 2, 0, row);
        if (generation % 3 == 0)
            rows.Swap(0);
    }
    while (reads.load() < 100) {
        Vst3ControllerRow row;
        row.fill({-5, true});
        rows.Publish(0, 0, row);
    }
    stop = true;
    audio.join();
}
