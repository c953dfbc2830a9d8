// Signals fired on one thread while another connects and disconnects, and slots that must run
// on the message thread. Also run under ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/tests/SignalTestKit.h"
#include "testsupport/LogCapture.h"

namespace juce {
// JUCE's own dispatch step of the Linux message loop (not in its public headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;
using signaltest::Publisher;
using testing::SizeIs;

namespace {

// Counts the calls of two slots with atomics, so the firing thread may run them.
class CountingReceiver : public Slots {
public:
    CountingReceiver()
    {
        RegisterSlot<void(int)>("count", [this](int v) {
            calls.fetch_add(1, std::memory_order_relaxed);
            sum.fetch_add(v, std::memory_order_relaxed);
        });
        RegisterSlot<void(int, int)>("pair", [this](int a, int b) {
            pairs.fetch_add(1, std::memory_order_relaxed);
            if (a != 3 || b != 2)
                wrong.fetch_add(1, std::memory_order_relaxed);
        });
    }

    std::atomic<int> calls{0};
    std::atomic<long> sum{0};
    std::atomic<int> pairs{0};
    std::atomic<int> wrong{0};
};

// Slots of a GUI object: they must run on the message thread.
class GuiReceiver : public Slots {
public:
    explicit GuiReceiver(std::vector<std::string>& received) : mReceived(received)
    {
        RunSlotsOnMessageThread();
        RegisterSlot<void(std::string, int)>("show", [this](const std::string& text, int n) {
            EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
            mReceived.push_back(text + " " + std::to_string(n));
        });
    }

private:
    std::vector<std::string>& mReceived;
};

// Runs the message loop until done answers true (a generous timeout guards against a hang).
template <class Done>
bool DispatchUntil(Done done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(SignalThreads, EmitsFromASecondThreadDuringConnects)
{
    Publisher publisher;
    std::vector<std::unique_ptr<CountingReceiver>> receivers;
    for (int n = 0; n < 8; ++n)
        receivers.push_back(std::make_unique<CountingReceiver>());

    std::atomic<bool> stop{false};
    std::atomic<long> fired{0};
    std::thread firing([&] {
        const std::string name = "a text long enough to live on the heap";
        while (!stop.load()) {
            publisher.Signal<e_void_int>()(1);
            publisher.Signal<e_void_string_int_int>()(name, 2, 3);
            fired.fetch_add(1);
        }
    });

    for (int round = 0; round < 200; ++round) {
        for (auto& receiver : receivers) {
            const SignalConnector connector(&publisher, receiver.get());
            ASSERT_TRUE(connector.SplitSlotExpression("signal1", "count"));
            ASSERT_TRUE(connector.SplitSlotExpression("signal8", "pair($3, $2)"));
        }
        for (auto& receiver : receivers) {
            const SignalConnector connector(&publisher, receiver.get());
            ASSERT_TRUE(connector.Disconnect("signal1", "count"));
            ASSERT_TRUE(connector.Disconnect("signal8", "pair"));
        }
    }
    // The firing thread has fired at least once while everything was connected.
    for (auto& receiver : receivers) {
        const SignalConnector connector(&publisher, receiver.get());
        ASSERT_TRUE(connector.SplitSlotExpression("signal1", "count"));
    }
    const long start = fired.load();
    while (fired.load() < start + 2)
        std::this_thread::yield();
    stop = true;
    firing.join();

    for (auto& receiver : receivers) {
        EXPECT_GT(receiver->calls.load(), 0);
        EXPECT_EQ(receiver->sum.load(), receiver->calls.load());
        EXPECT_EQ(receiver->wrong.load(), 0);
    }
}

TEST(SignalThreads, MessageThreadSlotsArePostedFromOtherThreads)
{
    juce::MessageManager::getInstance(); // this thread becomes the message thread
    std::vector<std::string> received;
    Publisher publisher;
    auto receiver = std::make_unique<GuiReceiver>(received);
    ASSERT_TRUE(SignalConnector(&publisher, receiver.get()).SplitSlotExpression("signal7", "show"));

    publisher.Signal<e_void_string_int>()("direct", 1);
    ASSERT_THAT(received, SizeIs(1));
    EXPECT_EQ(received[0], "direct 1");

    std::thread other([&] {
        std::string text = "posted from another thread";
        publisher.Signal<e_void_string_int>()(text, 2);
        text.assign("overwritten after the emission");
    });
    other.join();
    EXPECT_THAT(received, SizeIs(1)); // not run on the other thread
    ASSERT_TRUE(DispatchUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], "posted from another thread 2");

    // A destination destroyed before the posted call arrives is not called.
    std::thread late([&] { publisher.Signal<e_void_string_int>()("too late", 3); });
    late.join();
    receiver.reset();
    bool marker = false;
    juce::MessageManager::callAsync([&marker] { marker = true; });
    ASSERT_TRUE(DispatchUntil([&] { return marker; }));
    EXPECT_THAT(received, SizeIs(2));
    juce::MessageManager::deleteInstance();
}

TEST(SignalThreads, MessageThreadSlotsWithoutAMessageLoopAreDroppedWithALogLine)
{
    testsupport::LogCapture log;
    std::vector<std::string> received;
    Publisher publisher;
    GuiReceiver receiver(received);
    ASSERT_TRUE(SignalConnector(&publisher, &receiver).SplitSlotExpression("signal7", "show"));
    publisher.Signal<e_void_string_int>()("nobody", 1);
    EXPECT_THAT(received, testing::IsEmpty());
    EXPECT_THAT(log.With("the slot show runs on the message thread and was called outside it while no message "
                         "loop takes calls: the call is dropped"),
                SizeIs(1));
}
