// Parameter changes that arrive on other threads (host automation, the engine's output pump)
// reach a bound view only on the message thread, coalesced, and never after the view is gone.
#include <array>
#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "jucevolmanelib/src/DeclarativeUI/IViewControlled.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"
#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"

namespace {

using Volmane::JuceVolmaneLib::DeclarativeUI::IViewControlled;
using Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent;
using Volmane::JuceVolmaneLib::DeclarativeUI::ViewUpdateMailbox;
namespace TestTools = Volmane::JuceVolmaneLib::TestTools;

constexpr int kParameters = 8;

// The parameters as the controller layer keeps them: written by any thread.
struct Model {
    std::array<std::atomic<int>, kParameters> values{};
};

// A view bound to every parameter of the model: it shows each value as its text and checks
// that it is only ever updated on the message thread.
class BoundView : public SmartComponent, public IViewControlled {
public:
    explicit BoundView(const Model& inModel) : SmartComponent("View"), IViewControlled(this), mModel(inModel) {}

    void UpdateViewFromModel(int32_t inParamId) override
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            offThread = true;
        ++updates;
        if (inParamId < 0) {
            for (int i = 0; i < kParameters; ++i)
                shown[i] = mModel.values[static_cast<size_t>(i)].load();
        } else {
            shown[inParamId] = mModel.values[static_cast<size_t>(inParamId)].load();
        }
        SetText(std::to_string(inParamId)); // touches the framework: message thread only
    }

    std::map<int, int> shown;
    int updates = 0;
    bool offThread = false;

private:
    const Model& mModel;
};

class ViewUpdatesTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestTools::EnsureJuceGui();
        TestTools::PumpPendingMessages();
    }
};

TEST_F(ViewUpdatesTest, ChangesAreCoalescedUntilTheMessageLoopRuns)
{
    Model model;
    BoundView view(model);
    const std::shared_ptr<ViewUpdateMailbox> mailbox = view.GetViewUpdates();
    EXPECT_TRUE(mailbox->Post(3));
    EXPECT_TRUE(mailbox->Post(5));
    EXPECT_TRUE(mailbox->Post(3));
    EXPECT_EQ(mailbox->PendingCount(), 2u);
    EXPECT_EQ(view.updates, 0); // nothing happens on the caller's thread
    ASSERT_TRUE(TestTools::PumpMessagesUntil([&] { return mailbox->PendingCount() == 0; }));
    TestTools::PumpPendingMessages();
    EXPECT_EQ(view.updates, 2);
    EXPECT_EQ(view.GetText(), "5");

    // "All" replaces the single ids of the same delivery.
    mailbox->Post(1);
    mailbox->Post(-1);
    mailbox->Post(2);
    TestTools::PumpPendingMessages();
    EXPECT_EQ(view.updates, 3);
    EXPECT_EQ(view.GetText(), "-1");
}

TEST_F(ViewUpdatesTest, HostThreadsReachTheViewOnlyOnTheMessageThread)
{
    Model model;
    BoundView view(model);
    const std::shared_ptr<ViewUpdateMailbox> mailbox = view.GetViewUpdates();
    std::atomic<int> running{4};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t)
        hosts.emplace_back([&, t] {
            for (int i = 1; i <= 500; ++i) {
                const int id = (i * 7 + t) % kParameters;
                model.values[static_cast<size_t>(id)].store(i * 10 + t);
                mailbox->Post(id);
            }
            --running;
        });
    // The message loop runs while the hosts post.
    ASSERT_TRUE(TestTools::PumpMessagesUntil([&] { return running.load() == 0; }, 60000));
    for (std::thread& host : hosts)
        host.join();
    ASSERT_TRUE(TestTools::PumpMessagesUntil([&] { return mailbox->PendingCount() == 0; }));
    TestTools::PumpPendingMessages();
    EXPECT_FALSE(view.offThread);
    // Every parameter shows its last value: nothing posted was lost.
    for (int id = 0; id < kParameters; ++id)
        EXPECT_EQ(view.shown[id], model.values[static_cast<size_t>(id)].load()) << id;
    EXPECT_LT(view.updates, 4 * 500); // coalesced
}

TEST_F(ViewUpdatesTest, AViewDestroyedWhileHostsPostIsNeverReached)
{
    Model model;
    auto view = std::make_unique<BoundView>(model);
    const std::shared_ptr<ViewUpdateMailbox> mailbox = view->GetViewUpdates();
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 3; ++t)
        hosts.emplace_back([&, t] {
            int i = 0;
            while (!stop.load()) {
                if (!mailbox->Post((i++ + t) % kParameters))
                    ++refused;
                std::this_thread::yield();
            }
        });
    ASSERT_TRUE(TestTools::PumpMessagesUntil([&] { return view->updates > 20; }));
    view.reset(); // on the message thread, while the hosts keep posting
    ASSERT_TRUE(TestTools::PumpMessagesUntil([&] { return refused.load() > 100; }));
    stop = true;
    for (std::thread& host : hosts)
        host.join();
    TestTools::PumpPendingMessages();
    EXPECT_EQ(mailbox->PendingCount(), 0u);
    EXPECT_FALSE(mailbox->Post(1));
}

} // namespace
