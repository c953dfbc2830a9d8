// The registries of named signals and slots, and the connector's direct route, disconnection
// and lifetimes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/tests/SignalTestKit.h"
#include "testsupport/LogCapture.h"

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;
using signaltest::Publisher;
using signaltest::Receiver;
using signaltest::Recording;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// A publisher whose hook is scripted by the test.
class HookedSignals : public Signals {
public:
    bool CreateMissingSignal(const std::string& name) override
    {
        ++hookCalls;
        if (name == "onDemand") {
            onDemand = std::make_unique<SignalOf<e_void_int>>();
            RegisterSignal<void(int)>(name, onDemand.get());
            return true;
        }
        return name == "liar"; // claims success without registering
    }

    int hookCalls = 0;
    std::unique_ptr<SignalOf<e_void_int>> onDemand; // made when first asked for
};

class HookedSlots : public Slots {
public:
    bool CreateMissingSlot(const std::string& name) override
    {
        ++hookCalls;
        if (name == "onDemand") {
            RegisterSlot<void(int)>(name, [this](int v) { received.push_back(v); });
            return true;
        }
        return name == "liar";
    }

    int hookCalls = 0;
    std::vector<int> received;
};

// Publishes and receives under the same name.
class Both : public Signals, public Slots {
public:
    Both()
    {
        RegisterSignal<void()>("ping", &ping);
        RegisterSlot<void()>("ping", [this] { ++pinged; });
    }

    SignalOf<e_void_void> ping;
    int pinged = 0;
};

} // namespace

TEST(SignatureNames, FollowTheEnumeration)
{
    EXPECT_STREQ(SignatureName(e_void_void), "e_void_void");
    EXPECT_STREQ(SignatureName(e_void_string_int_int), "e_void_string_int_int");
    EXPECT_STREQ(SignatureName(e_void_string_double), "e_void_string_double");
    EXPECT_STREQ(SignatureName(e_void_bytes), "e_void_bytes");
    static_assert(kSignatureOf<void(std::string)> == e_void_string);
    static_assert(kSignatureOf<void(const std::string&, int)> == e_void_string_int);
    static_assert(kSignatureOf<void(double, int)> == e_void_double_int);
}

TEST(Signals, SecondRegistrationKeepsTheFirstSignal)
{
    testsupport::LogCapture log;
    Signals signals;
    SignalOf<e_void_int> first;
    SignalOf<e_void_int> second;
    signals.RegisterSignal<void(int)>("changed", &first);
    signals.RegisterSignal<void(int)>("changed", &second);
    EXPECT_THAT(log.With("[RegisterSignal] signal is registered for the second time : changed"), SizeIs(1));

    Recording recording;
    Slots slots;
    signaltest::RegisterRecorder<e_void_int>(slots, "show", recording);
    ASSERT_TRUE(SignalConnector(&signals, &slots).SplitSlotExpression("changed", "show"));
    second(2);
    EXPECT_EQ(recording.calls, 0);
    first(1);
    EXPECT_EQ(recording.calls, 1);
}

TEST(Slots, SecondRegistrationKeepsTheFirstCallable)
{
    testsupport::LogCapture log;
    Slots slots;
    int firstCalls = 0;
    int secondCalls = 0;
    slots.RegisterSlot<void()>("go", [&] { ++firstCalls; });
    slots.RegisterSlot<void()>("go", [&] { ++secondCalls; });
    EXPECT_THAT(log.With("[RegisterSlot] slot is registered for the second time : go"), SizeIs(1));

    SignalSlotRecord record;
    ASSERT_TRUE(slots.GetSlot("go", record));
    boost::any_cast<SlotFunctionOf<e_void_void>>(record.value)();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(Signals, SignalAndSlotMayShareAName)
{
    Both a;
    Both b;
    SignalSlotRecord signal;
    SignalSlotRecord slot;
    EXPECT_TRUE(a.GetSignal("ping", signal));
    EXPECT_TRUE(a.GetSlot("ping", slot));
    ASSERT_TRUE(SignalConnector(&a, &b).SplitSlotExpression("ping", "ping"));
    a.ping();
    EXPECT_EQ(b.pinged, 1);
    EXPECT_EQ(a.pinged, 0);
}

TEST(Signals, UnknownNameOnThePlainRegistryFailsAndLeavesTheRecord)
{
    testsupport::LogCapture log;
    Signals signals;
    SignalSlotRecord record{"kept", e_void_double, boost::any(3)};
    EXPECT_FALSE(signals.GetSignal("missing", record));
    EXPECT_EQ(record.name, "kept");
    EXPECT_EQ(record.signature, e_void_double);
    EXPECT_EQ(boost::any_cast<int>(record.value), 3);
    const auto lines = log.With("this signal has not been created: missing");
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_THAT(lines[0], HasSubstr("Signals.cpp:"));
    EXPECT_THAT(lines[0], HasSubstr(" [GetSignal] this signal has not been created: missing"));

    Slots slots;
    EXPECT_FALSE(slots.GetSlot("missing", record));
    EXPECT_THAT(log.With(" [GetSlot] this slot has not been created: missing"), SizeIs(1));
}

TEST(Signals, HookThatRegistersIsAskedOnce)
{
    HookedSignals signals;
    SignalSlotRecord record;
    ASSERT_TRUE(signals.GetSignal("onDemand", record));
    EXPECT_EQ(record.name, "onDemand");
    EXPECT_EQ(record.signature, e_void_int);
    EXPECT_EQ(boost::any_cast<SignalOf<e_void_int>*>(record.value), signals.onDemand.get());
    SignalSlotRecord again;
    ASSERT_TRUE(signals.GetSignal("onDemand", again));
    EXPECT_EQ(signals.hookCalls, 1);

    HookedSlots slots;
    ASSERT_TRUE(slots.GetSlot("onDemand", record));
    ASSERT_TRUE(slots.GetSlot("onDemand", record));
    EXPECT_EQ(slots.hookCalls, 1);
}

TEST(Signals, HookThatLiesIsAnErrorAndAskedAgain)
{
    testsupport::LogCapture log;
    HookedSignals signals;
    SignalSlotRecord record;
    EXPECT_FALSE(signals.GetSignal("liar", record));
    EXPECT_FALSE(signals.GetSignal("liar", record));
    EXPECT_EQ(signals.hookCalls, 2);
    EXPECT_THAT(log.With(" [GetSignal] SHOULD NEVER HAPPEN - this signal is not registered: liar"), SizeIs(2));

    HookedSlots slots;
    EXPECT_FALSE(slots.GetSlot("liar", record));
    EXPECT_THAT(log.With(" [GetSlot] SHOULD NEVER HAPPEN - this slot is not registered: liar"), SizeIs(1));
}

TEST(Signals, NamesAreExactBytesAndMayBeEmpty)
{
    Signals signals;
    SignalOf<e_void_void> lower;
    SignalOf<e_void_int> upper;
    SignalOf<e_void_double> empty;
    signals.RegisterSignal<void()>("value", &lower);
    signals.RegisterSignal<void(int)>("Value", &upper);
    signals.RegisterSignal<void(double)>("", &empty);
    SignalSlotRecord record;
    ASSERT_TRUE(signals.GetSignal("Value", record));
    EXPECT_EQ(record.signature, e_void_int);
    ASSERT_TRUE(signals.GetSignal("value", record));
    EXPECT_EQ(record.signature, e_void_void);
    ASSERT_TRUE(signals.GetSignal("", record));
    EXPECT_EQ(record.signature, e_void_double);

    Slots slots;
    slots.RegisterSlot<void(int)>("", [](int) {});
    EXPECT_TRUE(slots.HasSlot(""));
    EXPECT_FALSE(slots.HasSlot("VALUE"));
}

TEST(Slots, LookedUpRecordOwnsItsCopyOfTheCallable)
{
    auto state = std::make_shared<int>(0);
    Slots slots;
    slots.RegisterSlot<void(int)>("set", [state](int v) { *state = v; });
    EXPECT_EQ(state.use_count(), 2); // the test and the registry's copy
    {
        SignalSlotRecord record;
        ASSERT_TRUE(slots.GetSlot("set", record));
        EXPECT_EQ(state.use_count(), 3);
        boost::any_cast<SlotFunctionOf<e_void_int>>(record.value)(5);
        EXPECT_EQ(*state, 5);
    }
    EXPECT_EQ(state.use_count(), 2);
}

TEST(SignalConnector, SecondConnectionOfAPairIsRefused)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    ASSERT_TRUE(connector.SplitSlotExpression("signal1", "slot1"));
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "slot1"));
    EXPECT_THAT(log.With("[SignalConnector::Connect] connection already exists signal1"), SizeIs(1));
    publisher.Signal<e_void_int>()(4);
    EXPECT_EQ(receiver.recordings[1].calls, 1);

    // Disconnected, the pair connects again.
    ASSERT_TRUE(connector.Disconnect("signal1", "slot1"));
    publisher.Signal<e_void_int>()(5);
    EXPECT_EQ(receiver.recordings[1].calls, 1);
    ASSERT_TRUE(connector.SplitSlotExpression("signal1", "slot1"));
    publisher.Signal<e_void_int>()(6);
    EXPECT_EQ(receiver.recordings[1].calls, 2);
}

TEST(SignalConnector, DisconnectOfANeverConnectedPairIsRefused)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    EXPECT_FALSE(SignalConnector(&publisher, &receiver).Disconnect("signal2", "slot2"));
    EXPECT_THAT(log.With("[SignalConnector::Disconnect] connection does not exist signal2"), SizeIs(1));
}

TEST(SignalConnector, BareNameNeedsTheSameSignature)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    EXPECT_FALSE(SignalConnector(&publisher, &receiver).SplitSlotExpression("signal1", "slot5"));
    const auto lines = log.With("The signal type e_void_int is not compatible with the slot type e_void_string");
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_THAT(lines[0], HasSubstr(" [CheckConnection] "));
    // Written with a text literal, the same slot connects through an adapter.
    EXPECT_TRUE(SignalConnector(&publisher, &receiver).SplitSlotExpression("signal1", "slot5('x')"));
}

TEST(SignalConnector, EveryDirectSignatureConnects)
{
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    for (size_t s = 0; s < signaltest::kPairs; ++s)
        EXPECT_TRUE(connector.SplitSlotExpression("signal" + std::to_string(s), "slot" + std::to_string(s))) << s;
    publisher.Signal<e_void_string_double>()("text", 2.5);
    EXPECT_EQ(receiver.recordings[12].calls, 1);
    EXPECT_EQ(receiver.recordings[12].args[0].s, "text");
    EXPECT_EQ(receiver.recordings[12].args[1].d, 2.5);
}

TEST(SignalConnector, BytesSignatureIsRefusedOnBothRoutes)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    SignalSlotRecord signal;
    SignalSlotRecord slot;
    ASSERT_TRUE(publisher.GetSignal("signal0", signal));
    ASSERT_TRUE(receiver.GetSlot("slot0", slot));
    SignalSlotRecord bytes{"bytes", e_void_bytes, {}};

    EXPECT_FALSE(connector.CallWithSignature(e_void_bytes, bytes, bytes));
    EXPECT_FALSE(connector.CallWithSignature(e_void_bytes, slot, bytes, ""));
    EXPECT_FALSE(connector.CallWithSignature(e_void_void, bytes, signal, ""));
    EXPECT_FALSE(connector.CallWithSignature(static_cast<SignalSignature>(-1), slot, signal, ""));
    const auto lines = log.With("This signal type does not exist");
    ASSERT_THAT(lines, SizeIs(4));
    EXPECT_THAT(lines[0], HasSubstr(" [CallWithSignature] "));
}

TEST(SignalConnector, MissingSignalIsReportedBeforeTheSlotIsLookedUp)
{
    testsupport::LogCapture log;
    Publisher publisher;
    HookedSlots slots;
    const SignalConnector connector(&publisher, &slots);
    EXPECT_FALSE(connector.SplitSlotExpression("nosuch", "nothing"));
    EXPECT_FALSE(connector.SplitSlotExpression("nosuch", "nothing(1)"));
    EXPECT_FALSE(connector.Disconnect("nosuch", "nothing"));
    EXPECT_EQ(slots.hookCalls, 0);
    EXPECT_THAT(log.With(" [CheckConnection] The signal nosuch does not exist in this component"), SizeIs(1));
    EXPECT_THAT(log.With(" [ConnectWithAdapter] The signal nosuch does not exist in this component"), SizeIs(1));
    EXPECT_THAT(log.With(" [Disconnect] The signal nosuch does not exist in this component"), SizeIs(1));

    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "nothing"));
    EXPECT_EQ(slots.hookCalls, 1);
    EXPECT_THAT(log.With("this slot has not been created: nothing"), SizeIs(1));
    EXPECT_THAT(log.With(" [CheckConnection] The slot nothing does not exist in this component"), SizeIs(1));
}

TEST(SignalConnector, MissingEndsAreRefusedWithoutDereferencing)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    EXPECT_FALSE(SignalConnector(nullptr, &receiver).SplitSlotExpression("signal1", "slot1"));
    EXPECT_FALSE(SignalConnector(nullptr, &receiver).SplitSlotExpression("signal1", "slot1(3)"));
    EXPECT_FALSE(SignalConnector(nullptr, &receiver).Disconnect("signal1", "slot1"));
    EXPECT_THAT(log.With("No source object for the signal signal1"), SizeIs(3));
    EXPECT_FALSE(SignalConnector(&publisher, nullptr).SplitSlotExpression("signal1", "slot1"));
    EXPECT_THAT(log.With("No destination object for the slot slot1"), SizeIs(1));
}

TEST(SignalConnector, DestinationDestroyedWhileConnectedIsNoLongerCalled)
{
    Publisher publisher;
    auto heapReceiver = std::make_unique<Receiver>();
    ASSERT_TRUE(SignalConnector(&publisher, heapReceiver.get()).SplitSlotExpression("signal2", "slot2"));
    ASSERT_TRUE(SignalConnector(&publisher, heapReceiver.get()).SplitSlotExpression("signal2", "slot3($1, $2, 5)"));
    heapReceiver.reset();
    publisher.Signal<e_void_int_int>()(1, 2); // would reach freed memory without the tracking

    std::optional<Receiver> receiver(std::in_place);
    Slots* const address = &*receiver;
    ASSERT_TRUE(SignalConnector(&publisher, &*receiver).SplitSlotExpression("signal2", "slot2"));
    receiver.reset();

    // A new destination at the same address is not a duplicate of the dead one.
    receiver.emplace();
    ASSERT_EQ(address, static_cast<Slots*>(&*receiver));
    ASSERT_TRUE(SignalConnector(&publisher, &*receiver).SplitSlotExpression("signal2", "slot2"));
    publisher.Signal<e_void_int_int>()(3, 4);
    EXPECT_EQ(receiver->recordings[2].calls, 1);
    EXPECT_EQ(receiver->recordings[2].args[1].i, 4);
}

// Connect, then disconnect, destroy the destination and destroy the source, in every order;
// the signal fires between the steps while it exists. Clean under AddressSanitizer.
TEST(SignalConnector, ConnectDisconnectAndDestroyInEveryOrder)
{
    std::vector<char> steps = {'d', 'r', 's'}; // disconnect, destroy receiver, destroy source
    int orders = 0;
    do {
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(std::string(steps.begin(), steps.end()) + (onDemand ? " on demand" : " member"));
            // On the heap, so that a call reaching a destroyed object shows as freed memory.
            auto publisher = std::make_unique<Publisher>();
            auto hooked = std::make_unique<HookedSignals>();
            auto receiver = std::make_unique<Receiver>();
            Signals* const source = onDemand ? static_cast<Signals*>(hooked.get()) : publisher.get();
            const std::string signal = onDemand ? "onDemand" : "signal1";
            ASSERT_TRUE(SignalConnector(source, receiver.get()).SplitSlotExpression(signal, "slot1"));
            ASSERT_TRUE(SignalConnector(source, receiver.get()).SplitSlotExpression(signal, "slot2($1, 7)"));
            auto sourceAlive = [&] { return onDemand ? hooked != nullptr : publisher != nullptr; };
            bool connected = true;
            auto fireAndCheck = [&] {
                if (!sourceAlive())
                    return;
                const int before = receiver ? receiver->recordings[1].calls : 0;
                onDemand ? (*hooked->onDemand)(1) : publisher->Signal<e_void_int>()(1);
                if (receiver) {
                    EXPECT_EQ(receiver->recordings[1].calls, before + (connected ? 1 : 0));
                    EXPECT_EQ(receiver->recordings[2].calls, receiver->recordings[1].calls);
                }
            };
            for (const char step : steps) {
                fireAndCheck();
                if (step == 'd') {
                    // Only a living pair can be named; after either end is gone nothing is called.
                    if (receiver && sourceAlive()) {
                        EXPECT_TRUE(SignalConnector(source, receiver.get()).Disconnect(signal, "slot1"));
                        EXPECT_TRUE(SignalConnector(source, receiver.get()).Disconnect(signal, "slot2"));
                    }
                    connected = false;
                } else if (step == 'r') {
                    receiver.reset();
                } else if (onDemand) {
                    hooked.reset();
                } else {
                    publisher.reset();
                }
            }
            fireAndCheck();
        }
        ++orders;
    } while (std::next_permutation(steps.begin(), steps.end()));
    EXPECT_EQ(orders, 6);
}
