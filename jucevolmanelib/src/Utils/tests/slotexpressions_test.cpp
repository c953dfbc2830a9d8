// Slot expressions: splitting, the tokenizer of argument lists, literals and source
// references, with the exact texts of every refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/tests/SignalTestKit.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;
using signaltest::Publisher;
using signaltest::Receiver;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

std::vector<std::string> Tokens(const std::string& text, bool& ok)
{
    std::vector<std::string_view> views;
    ok = SignalConnector::TokenizeAdapterArgs(text, views, "name");
    return {views.begin(), views.end()};
}

// A receiver with one slot per argument type, each recording its last argument.
struct TypedReceiver : Slots {
    TypedReceiver()
    {
        RegisterSlot<void(int)>("Int", [this](int v) { i = v; });
        RegisterSlot<void(int, float)>("Float", [this](int, float v) { f = v; });
        RegisterSlot<void(double)>("Double", [this](double v) { d = v; });
        RegisterSlot<void(std::string)>("Text", [this](const std::string& v) { s = v; });
        RegisterSlot<void(std::string)>("name", [this](const std::string& v) { s = v; });
        RegisterSlot<void(std::string)>("x", [this](const std::string& v) { s = v; });
        RegisterSlot<void(int)>("name ", [this](int v) { i = v; });
        RegisterSlot<void(int)>("", [this](int v) { i = v; });
    }
    int i = 0;
    float f = 0;
    double d = 0;
    std::string s;
};

} // namespace

TEST(TokenizeAdapterArgs, SplitsAtCommasBetweenSpaces)
{
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {" 1 , 2 ", {"1", "2"}},
        {"1,2,3", {"1", "2", "3"}},
        {"\t1,2\t", {"\t1", "2\t"}},
        {"'a, b (x)'", {"'a, b (x)'"}},
        {"`it's`", {"`it's`"}},
        {"''", {"''"}},
        {"\"a\", $1", {"\"a\"", "$1"}},
        {"y(1)", {"y(1)"}},
        {"'a'x", {"'a'"}}, // refused: see below
    };
    for (const Case& c : cases) {
        if (c.text == "'a'x")
            continue;
        bool ok = false;
        EXPECT_THAT(Tokens(c.text, ok), ElementsAreArray(c.tokens)) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST(TokenizeAdapterArgs, MalformedListsLogTheirExactText)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"1 2", "Bad argument list: name(1 2): missing comma after 1"},
        {"1,", "Bad argument list: name(1,): missing argument after last comma"},
        {"1, ", "Bad argument list: name(1,): missing argument after last comma"},
        {",1", "Bad argument list: name(,1): missing argument before comma."},
        {"1,,2", "Bad argument list: name(1,,2): missing argument before comma."},
        {" , 1", "Bad argument list: name( , 1): missing argument before comma."},
        {"'it''s'", "Bad argument list: name('it''s'): missing comma after 'it'"},
        {"'abc", "Bad argument list: name('abc): mismatched ' quote."},
        {"1, `abc  ", "Bad argument list: name(1, `abc): mismatched ` quote."},
        {"'a'x", "Bad argument list: name('a'x): missing comma after 'a'"},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        bool ok = true;
        Tokens(c.text, ok);
        EXPECT_FALSE(ok) << c.text;
        const auto lines = log.With(c.message);
        ASSERT_THAT(lines, SizeIs(1)) << c.text << "\n" << log.Text();
        EXPECT_THAT(lines[0], HasSubstr(" [TokenizeAdapterArgs] " + c.message));
    }
}

// Each malformed expression logs its text and connects nothing.
TEST(SlotExpressions, MalformedExpressionsConnectNothing)
{
    struct Case {
        std::string expression;
        std::string message;
    };
    const std::vector<Case> cases = {
        {")", " Bad slot name ')' : Missing parenthesis."},
        {"Text 'a')", " Bad slot name 'Text 'a')' : Missing parenthesis."},
        {"Text(1 2)", "Bad argument list: Text(1 2): missing comma after 1"},
        {"Text('a',)", "Bad argument list: Text('a',): missing argument after last comma"},
        {"Text(,'a')", "Bad argument list: Text(,'a'): missing argument before comma."},
        {"Text('a)", "Bad argument list: Text('a): mismatched ' quote."},
        {"Text('a', 'b')", "Bad number of arguments for slot Text. Expected 1, got 2."},
        {"Text(a)", "Bad value a for argument 1 of slot Text: Strings need to be between single quotes ' or back "
                    "quotes `."},
        {"Text(\"a\")", "Bad value \"a\" for argument 1 of slot Text: Strings need to be between single quotes ' "
                        "or back quotes `."},
        {"Text($0)", "Bad value $0 for argument 1 of slot Text: Strings need to be between single quotes ' or "
                     "back quotes `."},
        {"Int($4)", "Bad value '$4' for argument 1 of slot Int. Expected a int.\n(exception: invalid stoi argument)"},
        {"Int(\"1\")", "Bad value '\"1\"' for argument 1 of slot Int. Expected a int.\n(exception: invalid stoi "
                       "argument)"},
        {"Int(2147483648)", "Bad value '2147483648' for argument 1 of slot Int. Expected a int.\n(exception: stoi "
                            "argument out of range)"},
        {"Int(-2147483649)", "Bad value '-2147483649' for argument 1 of slot Int. Expected a int.\n(exception: "
                             "stoi argument out of range)"},
        {"Float(0, x)", "Bad value 'x' for argument 2 of slot Float. Expected a float.\n(exception: invalid stof "
                        "argument)"},
        {"Float(0, 1e39)", "Bad value '1e39' for argument 2 of slot Float. Expected a float.\n(exception: stof "
                           "argument out of range)"},
        {"Double(.)", "Bad value '.' for argument 1 of slot Double. Expected a double.\n(exception: invalid stod "
                      "argument)"},
        {"Double(1e400)", "Bad value '1e400' for argument 1 of slot Double. Expected a double.\n(exception: stod "
                          "argument out of range)"},
        {"Int($2)", "Can't connect argument $2 of signal signal1 to argument 1 of slot Int: signal has 1 "
                    "arguments."},
        {"Text($1)", "Can't connect argument $1 of signal signal1 to argument 1 of slot Text: not the same type"},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        Publisher publisher;
        TypedReceiver receiver;
        EXPECT_FALSE(SignalConnector(&publisher, &receiver).SplitSlotExpression("signal1", c.expression))
            << c.expression;
        EXPECT_THAT(log.With(c.message), SizeIs(1)) << c.expression << "\n" << log.Text();
        publisher.Signal<e_void_int>()(77);
        EXPECT_EQ(receiver.i, 0) << c.expression;
        EXPECT_TRUE(receiver.s.empty()) << c.expression;
    }
}

TEST(SlotExpressions, LiteralsAreReadLikeTheStandardConversions)
{
    struct Case {
        std::string expression;
        int i;
        float f;
        double d;
        std::string s;
    };
    const std::vector<Case> cases = {
        {"Int(12abc)", 12, 0, 0, ""},
        {"Int(-7)", -7, 0, 0, ""},
        {"Int(1.9)", 1, 0, 0, ""},
        {"Int(0x10)", 0, 0, 0, ""},
        {"Int(+2147483647)", 2147483647, 0, 0, ""},
        {"Int(-2147483648)", -2147483647 - 1, 0, 0, ""},
        {"Float(0, 1e3)", 0, 1000.0f, 0, ""},
        {"Float(0, .5)", 0, 0.5f, 0, ""},
        {"Float(0, 0.5f)", 0, 0.5f, 0, ""},
        {"Float(0, 0x1p-2)", 0, 0.25f, 0, ""},
        {"Double(-2.5e-3x)", 0, 0, -2.5e-3, ""},
        {"Double(\t7)", 0, 0, 7, ""},
        {"Text('a, b (x)')", 0, 0, 0, "a, b (x)"},
        {"Text(`it's`)", 0, 0, 0, "it's"},
        {"Text('')", 0, 0, 0, ""},
        {"Text('$1')", 0, 0, 0, "$1"},
        {"x(y(1))", 0, 0, 0, ""}, // refused below: y(1) is one token, not a quoted text
        {"name (1)", 1, 0, 0, ""}, // the slot "name " with a trailing space
        {"(9)", 9, 0, 0, ""},      // the slot with the empty name
    };
    for (const Case& c : cases) {
        Publisher publisher;
        TypedReceiver receiver;
        receiver.i = 5;
        const bool connected = SignalConnector(&publisher, &receiver).SplitSlotExpression("signal0", c.expression);
        if (c.expression == "x(y(1))") {
            EXPECT_FALSE(connected);
            continue;
        }
        ASSERT_TRUE(connected) << c.expression;
        receiver.i = 0;
        publisher.Signal<e_void_void>()();
        EXPECT_EQ(receiver.i, c.i) << c.expression;
        EXPECT_EQ(receiver.f, c.f) << c.expression;
        EXPECT_EQ(receiver.d, c.d) << c.expression;
        EXPECT_EQ(receiver.s, c.s) << c.expression;
    }
}

TEST(SlotExpressions, InfinityAndNotANumberAreFloatLiterals)
{
    Publisher publisher;
    TypedReceiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    ASSERT_TRUE(connector.SplitSlotExpression("signal0", "Float(0, -inf)"));
    ASSERT_TRUE(connector.SplitSlotExpression("signal1", "Double(nan)"));
    publisher.Signal<e_void_void>()();
    publisher.Signal<e_void_int>()(1);
    EXPECT_TRUE(std::isinf(receiver.f) && receiver.f < 0);
    EXPECT_TRUE(std::isnan(receiver.d));
}

TEST(SlotExpressions, SpaceAfterTheClosingParenthesisMakesABareName)
{
    testsupport::LogCapture log;
    Publisher publisher;
    TypedReceiver receiver;
    EXPECT_FALSE(SignalConnector(&publisher, &receiver).SplitSlotExpression("signal1", "Int(1) "));
    EXPECT_THAT(log.With("this slot has not been created: Int(1) "), SizeIs(1));
}

TEST(SlotExpressions, SourceReferencesNeedTheSameTypeAtThatPosition)
{
    testsupport::LogCapture log;
    Publisher publisher;
    Receiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    EXPECT_FALSE(connector.SplitSlotExpression("signal4", "slot4($1, $1)"));
    EXPECT_THAT(log.With("Can't connect argument $1 of signal signal4 to argument 2 of slot slot4: not the same type"),
                SizeIs(1));
    EXPECT_FALSE(connector.SplitSlotExpression("signal4", "slot4($1, $3)"));
    EXPECT_THAT(log.With("Can't connect argument $3 of signal signal4 to argument 2 of slot slot4: signal has 2 "
                         "arguments."),
                SizeIs(1));
    EXPECT_FALSE(connector.SplitSlotExpression("signal8", "slot2($1, 5)"));
    EXPECT_THAT(log.With("argument 2 of slot slot2"), IsEmpty());
    ASSERT_TRUE(connector.SplitSlotExpression("signal4", "slot4($1, $2)"));
    publisher.Signal<e_void_int_float>()(3, 0.25f);
    EXPECT_EQ(receiver.recordings[4].args[0].i, 3);
    EXPECT_EQ(receiver.recordings[4].args[1].f, 0.25f);
}

// Numbers are read in the "C" locale whatever locale the process has set.
TEST(SlotExpressions, NumbersIgnoreTheProcessLocale)
{
    Publisher publisher;
    TypedReceiver receiver;
    const SignalConnector connector(&publisher, &receiver);
    {
        const testsupport::CommaLocale comma;
        if (!comma.IsActive())
            GTEST_SKIP() << "no locale with a decimal comma can be built here";
        ASSERT_EQ(std::strtod("0,5", nullptr), 0.5); // the process really reads decimal commas now
        ASSERT_TRUE(connector.SplitSlotExpression("signal0", "Double(0.5)"));
        ASSERT_TRUE(connector.SplitSlotExpression("signal1", "Float($1, 1.25e1)"));
    }
    publisher.Signal<e_void_void>()();
    publisher.Signal<e_void_int>()(0);
    EXPECT_EQ(receiver.d, 0.5);
    EXPECT_EQ(receiver.f, 12.5f);
}

// Random argument texts from the characters that matter never crash the tokenizer or the
// binding, and every token is a non-empty view inside the text.
TEST(TokenizeAdapterArgs, BoundedFuzz)
{
    const std::string alphabet = " ,'`\"$123()ax.-e\t";
    std::mt19937 random(1234);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 12);
    Publisher publisher;
    TypedReceiver receiver;
    Receiver all;
    const std::string quiet = "LogInRelease 0\n"; // tens of thousands of refusals stay off the console
    testsupport::LogCapture log(quiet);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (size_t n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        std::vector<std::string_view> tokens;
        if (SignalConnector::TokenizeAdapterArgs(text, tokens, "name")) {
            for (std::string_view token : tokens) {
                ASSERT_FALSE(token.empty()) << text;
                ASSERT_GE(token.data(), text.data()) << text;
                ASSERT_LE(token.data() + token.size(), text.data() + text.size()) << text;
            }
        }
        const std::string signal = "signal" + std::to_string(round % 13);
        SignalConnector(&publisher, &all).SplitSlotExpression(signal, "slot" + std::to_string(round % 13) + "(" + text + ")");
        SignalConnector(&publisher, &all).Disconnect(signal, "slot" + std::to_string(round % 13));
    }
}
