#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/Params/IParamListener.h"

using namespace Volmane::WrapperLib;

namespace {

class Recorder : public IParamListener {
public:
    struct Call {
        uint32_t id;
        float value;
        int32_t origin;
    };
    void ParamChangedNotification(uint32_t inId, const ParamValue& inValue, int32_t inOrigin) override
    {
        mCalls.push_back({inId, inValue.IsFloat() ? inValue.GetFloat() : -1.f, inOrigin});
    }
    std::vector<Call> mCalls;
};

class Counter : public IParamListener {
public:
    void ParamChangedNotification(uint32_t, const ParamValue&, int32_t) override { mCount.fetch_add(1); }
    std::atomic<int> mCount{0};
};

} // namespace

TEST(ParameterNotifier, NotifiesTheListenersOfTheParameter)
{
    ParameterNotifier notifier;
    Recorder a;
    Recorder b;
    notifier.AddListener(5, &a);
    notifier.AddListener(5, &a); // once only
    notifier.AddListener(5, &b);
    notifier.AddListener(6, &b);
    notifier.Notify(5, ParamValue(0.25f), 13);
    notifier.Notify(7, ParamValue(1.f), 3);
    ASSERT_EQ(a.mCalls.size(), 1u);
    EXPECT_EQ(a.mCalls[0].id, 5u);
    EXPECT_EQ(a.mCalls[0].value, 0.25f);
    EXPECT_EQ(a.mCalls[0].origin, 13);
    EXPECT_EQ(b.mCalls.size(), 1u);
    EXPECT_EQ(notifier.GetListenerCount(5), 2u);
    EXPECT_EQ(b.GetRegistrations().size(), 2u);

    notifier.RemoveListener(5, &b);
    notifier.Notify(5, ParamValue(0.5f), 3);
    EXPECT_EQ(b.mCalls.size(), 1u);
    EXPECT_EQ(b.GetRegistrations().size(), 1u);
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    notifier.RemoveListener(5, &b);
    EXPECT_EQ(log.With("listener not registered").size(), 1u);
}

TEST(ParameterNotifier, DestroyedListenersUnregisterAndDestroyedNotifiersAreForgotten)
{
    auto notifier = std::make_unique<ParameterNotifier>();
    ParameterNotifier other;
    Recorder kept;
    {
        Recorder gone;
        notifier->AddListener(1, &gone);
        other.AddListener(1, &gone);
        notifier->AddListener(1, &kept);
    }
    EXPECT_EQ(notifier->GetListenerCount(1), 1u);
    EXPECT_EQ(other.GetListenerCount(1), 0u);
    notifier.reset();
    EXPECT_TRUE(kept.GetRegistrations().empty()); // no dangling notifier left behind
}

TEST(ParameterNotifier, ClosedNotifierRefusesRegistrations)
{
    ParameterNotifier notifier;
    Recorder listener;
    notifier.AddListener(1, &listener);
    notifier.Close();
    EXPECT_TRUE(notifier.IsClosed());
    EXPECT_TRUE(listener.GetRegistrations().empty());
    notifier.AddListener(1, &listener);
    EXPECT_EQ(notifier.GetListenerCount(1), 0u);
    notifier.Open();
    notifier.AddListener(1, &listener);
    EXPECT_EQ(notifier.GetListenerCount(1), 1u);
}

// A listener may unregister itself and another from inside a notification.
TEST(ParameterNotifier, ListenersMayUnregisterDuringANotification)
{
    ParameterNotifier notifier;
    struct SelfRemover : IParamListener {
        ParameterNotifier* notifier = nullptr;
        int calls = 0;
        void ParamChangedNotification(uint32_t inId, const ParamValue&, int32_t) override
        {
            ++calls;
            notifier->RemoveListener(inId, this);
        }
    } remover;
    remover.notifier = &notifier;
    notifier.AddListener(2, &remover);
    notifier.Notify(2, ParamValue(1.f), 0);
    notifier.Notify(2, ParamValue(1.f), 0);
    EXPECT_EQ(remover.calls, 1);
}

// Notifications from several threads while listeners come and go on another.
TEST(ParameterNotifier, NotifyingFromThreadsWhileRegistering)
{
    ParameterNotifier notifier;
    Counter steady;
    for (uint32_t id = 0; id < 4; ++id)
        notifier.AddListener(id, &steady);
    std::atomic<bool> stop{false};
    std::vector<std::thread> notifiers;
    std::atomic<int> sent{0};
    for (int t = 0; t < 3; ++t)
        notifiers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                notifier.Notify(static_cast<uint32_t>((t + i) % 4), ParamValue(0.5f), t);
                sent.fetch_add(1);
            }
        });
    std::thread registrar([&] {
        while (!stop.load()) {
            Counter transient;
            notifier.AddListener(9, &transient);
            notifier.Notify(9, ParamValue(1.f), 0);
            notifier.RemoveListener(9, &transient);
        }
    });
    for (std::thread& t : notifiers)
        t.join();
    stop.store(true);
    registrar.join();
    EXPECT_EQ(steady.mCount.load(), sent.load());
}
