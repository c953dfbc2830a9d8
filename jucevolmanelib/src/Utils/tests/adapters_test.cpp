// Adapters: every pair of signal and slot signatures, what an emission delivers, and that it
// allocates nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Utils/SignalAdapter.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/tests/SignalTestKit.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/LogCapture.h"

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;
using signaltest::Arg;
using signaltest::Publisher;
using signaltest::Receiver;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// A literal for slot argument k (from 1) of each type: its text and the value it stands for.
void Literal(size_t k, int, std::string& text, Arg& value)
{
    text = std::to_string(-40 - static_cast<int>(k)) + "xyz";
    value.Set(-40 - static_cast<int>(k));
}
void Literal(size_t k, float, std::string& text, Arg& value)
{
    text = "0x1.8p" + std::to_string(k); // 1.5 * 2^k
    value.Set(1.5f * static_cast<float>(1 << k));
}
void Literal(size_t k, double, std::string& text, Arg& value)
{
    text = ".125e" + std::to_string(k);
    const double powers[] = {1, 10, 100, 1000};
    value.Set(0.125 * powers[k]);
}
void Literal(size_t k, const std::string&, std::string& text, Arg& value)
{
    text = "'literal (" + std::to_string(k) + "), with a comma'";
    value.Set("literal (" + std::to_string(k) + "), with a comma");
}

// The expression "slotS(...)" for a signal of signature G and what one emission must deliver:
// each slot argument takes the last signal argument of its type when useSources is set and
// one exists, otherwise a literal.
template <SignalSignature G, SignalSignature S>
std::string Expression(bool useSources, std::vector<Arg>& expected)
{
    const detail::ArgTypes signal = detail::ArgTypesOf<SignatureArgsOf<G>>::value;
    const ValuesOf<G> signalValues = signaltest::SignalValues<G>();
    std::vector<Arg> received;
    std::apply([&](const auto&... v) { (received.emplace_back().Set(v), ...); }, signalValues);

    std::vector<std::string> texts;
    std::apply(
        [&](const auto&... slotArg) {
            [[maybe_unused]] size_t k = 0;
            auto one = [&](const auto& typed) {
                ++k;
                using T = std::decay_t<decltype(typed)>;
                size_t source = 0;
                for (size_t j = 1; j <= signal.count; ++j)
                    if (useSources && signal.types[j - 1] == detail::kArgTypeOf<T>)
                        source = j;
                std::string text;
                Arg value;
                Literal(k, typed, text, value);
                if (source != 0) {
                    text = "$" + std::to_string(source);
                    value = received[source - 1];
                }
                texts.push_back(text);
                expected.push_back(value);
            };
            (one(slotArg), ...);
            static_cast<void>(one);
        },
        ValuesOf<S>{});
    std::string expression = "slot" + std::to_string(S) + "(";
    for (size_t k = 0; k < texts.size(); ++k)
        expression += (k ? ", " : "") + texts[k];
    return expression + ")";
}

template <size_t GI, size_t SI>
void CheckPair()
{
    constexpr auto G = static_cast<SignalSignature>(GI);
    constexpr auto S = static_cast<SignalSignature>(SI);
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    const std::string signalName = "signal" + std::to_string(GI);
    const ValuesOf<G> values = signaltest::SignalValues<G>();
    for (const bool useSources : {true, false}) {
        std::vector<Arg> expected;
        const std::string expression = Expression<G, S>(useSources, expected);
        SCOPED_TRACE(std::string(SignatureName(G)) + " -> " + expression);
        ASSERT_TRUE(connector.SplitSlotExpression(signalName, expression));
        const signaltest::Recording& recording = receiver.recordings[SI];
        const int before = recording.calls;
        {
            testsupport::ScopedAllocationCounter counter;
            signaltest::Fire<G>(publisher.Signal<G>(), values);
            EXPECT_EQ(counter.Count(), 0) << "an emission allocated";
        }
        ASSERT_EQ(recording.calls, before + 1);
        ASSERT_EQ(recording.count, expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(recording.args[k], expected[k]) << "slot argument " << k + 1;
        ASSERT_TRUE(connector.Disconnect(signalName, expression));
    }
}

template <size_t G, size_t... S>
void CheckRow(std::index_sequence<S...>)
{
    (CheckPair<G, S>(), ...);
}

template <size_t... G>
void CheckAllPairs(std::index_sequence<G...>)
{
    (CheckRow<G>(std::make_index_sequence<signaltest::kPairs>()), ...);
}

// One receiver slot under a chosen name, with its recording.
template <SignalSignature S>
struct NamedReceiver : Slots {
    explicit NamedReceiver(const std::string& name) { signaltest::RegisterRecorder<S>(*this, name, recording); }
    signaltest::Recording recording;
};

} // namespace

TEST(Adapters, EveryPairOfSignaturesDeliversItsArgumentsWithoutAllocating)
{
    CheckAllPairs(std::make_index_sequence<signaltest::kPairs>());
}

TEST(Adapters, ThirdAndSecondArgumentsOfATextAndTwoNumbersSignal)
{
    Publisher publisher;
    NamedReceiver<e_void_int_int> receiver("Set");
    ASSERT_TRUE(SignalConnector(&publisher, &receiver).SplitSlotExpression("signal8", "Set($3, $2)"));
    publisher.Signal<e_void_string_int_int>()("name", 2, 3);
    ASSERT_EQ(receiver.recording.calls, 1);
    EXPECT_EQ(receiver.recording.args[0].i, 3);
    EXPECT_EQ(receiver.recording.args[1].i, 2);
}

TEST(Adapters, SwapAndRepeat)
{
    Publisher publisher;
    NamedReceiver<e_void_int_int> swap("Swap");
    NamedReceiver<e_void_int_int> repeat("Swap");
    ASSERT_TRUE(SignalConnector(&publisher, &swap).SplitSlotExpression("signal2", "Swap($2, $1)"));
    ASSERT_TRUE(SignalConnector(&publisher, &repeat).SplitSlotExpression("signal2", "Swap($1, $1)"));
    publisher.Signal<e_void_int_int>()(1, 2);
    EXPECT_EQ(swap.recording.args[0].i, 2);
    EXPECT_EQ(swap.recording.args[1].i, 1);
    EXPECT_EQ(repeat.recording.args[0].i, 1);
    EXPECT_EQ(repeat.recording.args[1].i, 1);
}

TEST(Adapters, VoidSlotWithAnEmptyListTakesEverySignal)
{
    Publisher publisher;
    NamedReceiver<e_void_void> receiver("Refresh");
    const SignalConnector connector(&publisher, &receiver);
    ASSERT_TRUE(connector.SplitSlotExpression("signal3", "Refresh( )"));
    ASSERT_TRUE(connector.SplitSlotExpression("signal9", "Refresh()"));
    publisher.Signal<e_void_int_int_int>()(1, 2, 3);
    publisher.Signal<e_void_double>()(0.5);
    EXPECT_EQ(receiver.recording.calls, 2);
    EXPECT_EQ(receiver.recording.count, 0u);
}

TEST(Adapters, NumbersAreNeverConverted)
{
    testsupport::LogCapture log;
    Publisher publisher;
    NamedReceiver<e_void_double> receiver("SetValue");
    const SignalConnector connector(&publisher, &receiver);
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "SetValue($1)"));
    EXPECT_THAT(log.With("Can't connect argument $1 of signal signal1 to argument 1 of slot SetValue: not the same "
                         "type"),
                SizeIs(1));
    ASSERT_TRUE(connector.SplitSlotExpression("signal1", "SetValue(0.5)"));
    publisher.Signal<e_void_int>()(9);
    publisher.Signal<e_void_int>()(10);
    EXPECT_EQ(receiver.recording.calls, 2);
    EXPECT_EQ(receiver.recording.args[0].d, 0.5);
}

TEST(Adapters, SignalWithoutArgumentsFeedsOnlyLiterals)
{
    testsupport::LogCapture log;
    Publisher publisher;
    NamedReceiver<e_void_int> receiver("SetValue");
    const SignalConnector connector(&publisher, &receiver);
    EXPECT_FALSE(connector.SplitSlotExpression("signal0", "SetValue($1)"));
    EXPECT_THAT(log.With("Can't connect argument $1 of signal signal0 to argument 1 of slot SetValue: signal has 0 "
                         "arguments."),
                SizeIs(1));
    ASSERT_TRUE(connector.SplitSlotExpression("signal0", "SetValue(3)"));
    publisher.Signal<e_void_void>()();
    EXPECT_EQ(receiver.recording.args[0].i, 3);
}

TEST(Adapters, ArgumentCountMustMatchTheSlot)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "slot1()"));
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "slot1(1, 2)"));
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "slot3(1, 2, 3, 4)"));
    const auto lines = log.With("Bad number of arguments for slot ");
    ASSERT_THAT(lines, SizeIs(3));
    EXPECT_THAT(lines[0], HasSubstr(" [ParseAdapterArgs] Bad number of arguments for slot slot1. Expected 1, got 0."));
    EXPECT_THAT(lines[1], HasSubstr("Bad number of arguments for slot slot1. Expected 1, got 2."));
    EXPECT_THAT(lines[2], HasSubstr("Bad number of arguments for slot slot3. Expected 3, got 4."));
}

TEST(Adapters, OnlyTheFirstFailingArgumentIsExamined)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    EXPECT_FALSE(connector.SplitSlotExpression("signal8", "slot2($1, 5x)"));
    EXPECT_FALSE(connector.SplitSlotExpression("signal8", "slot2(x, $1)"));
    EXPECT_THAT(log.With("Can't connect argument $1 of signal signal8 to argument 1 of slot slot2: not the same type"),
                SizeIs(1));
    EXPECT_THAT(log.With("Bad value 'x' for argument 1 of slot slot2. Expected a int.\n(exception: invalid stoi "
                         "argument)"),
                SizeIs(1));
    EXPECT_THAT(log.With("argument 2 of slot slot2"), IsEmpty());
}

TEST(Adapters, PairIsConnectedOnceWhateverTheArgumentLists)
{
    testsupport::LogCapture log;
    Publisher publisher;
    NamedReceiver<e_void_int> receiver("name");
    const SignalConnector connector(&publisher, &receiver);
    ASSERT_TRUE(connector.SplitSlotExpression("signal1", "name($1)"));
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "name(5)"));
    EXPECT_FALSE(connector.SplitSlotExpression("signal1", "name"));
    EXPECT_THAT(log.With("[SignalConnector::Connect] connection already exists signal1"), SizeIs(2));
    publisher.Signal<e_void_int>()(8);
    EXPECT_EQ(receiver.recording.calls, 1);
    EXPECT_EQ(receiver.recording.args[0].i, 8);

    // Disconnected by any expression of the same slot name.
    ASSERT_TRUE(connector.Disconnect("signal1", "name(5)"));
    publisher.Signal<e_void_int>()(9);
    EXPECT_EQ(receiver.recording.calls, 1);
}

TEST(Adapters, EmptySlotCallableIsRefused)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Slots slots;
    slots.RegisterSlot<void(int)>("empty", SlotFunctionOf<e_void_int>());
    EXPECT_FALSE(SignalConnector(&publisher, &slots).SplitSlotExpression("signal1", "empty"));
    EXPECT_FALSE(SignalConnector(&publisher, &slots).SplitSlotExpression("signal1", "empty($1)"));
    EXPECT_THAT(log.With("[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed "), SizeIs(2));
    publisher.Signal<e_void_int>()(1);
}

TEST(Adapters, NullSignalIsRefused)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    SignalSlotRecord signal{"ghost", e_void_int, boost::any(static_cast<SignalOf<e_void_int>*>(nullptr))};
    SignalSlotRecord slot;
    ASSERT_TRUE(receiver.GetSlot("slot1", slot));
    const SignalConnector connector(&publisher, &receiver);
    EXPECT_FALSE(connector.CallWithSignature(e_void_int, signal, slot));
    EXPECT_FALSE(connector.CallWithSignature(e_void_int, slot, signal, "$1"));
    EXPECT_THAT(log.With("[SignalConnector::Connect] any_cast<boost::signals2::signal<??? *> failed "), SizeIs(2));
}
