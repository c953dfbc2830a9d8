// Attribute values: kinds, display forms, conversions with their exact refusals, equality.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "jucevolmanelib/src/DeclarativeUI/AttributeValue.h"
#include "testsupport/CommaLocale.h"

using Volmane::JuceVolmaneLib::AttributeValue;

namespace {

// "invalid_argument: " or "out_of_range: " and the message, or the converted value's text.
std::string Outcome(const std::function<std::string()>& inConvert)
{
    try {
        return inConvert();
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    } catch (const std::invalid_argument& e) {
        return std::string("invalid_argument: ") + e.what();
    }
}

template <class T>
std::string As(const AttributeValue& inValue)
{
    return Outcome([&] {
        const T converted = inValue;
        if constexpr (std::is_same_v<T, bool>)
            return std::string(converted ? "true" : "false");
        else if constexpr (std::is_arithmetic_v<T>)
            return AttributeValue(converted).GetDisplayText();
        else if constexpr (std::is_same_v<T, juce::Colour>)
            return AttributeValue(converted).GetDisplayText();
        else
            return std::string(converted);
    });
}

const juce::Colour kRed(0xFFFF0000u);

} // namespace

TEST(AttributeValue, KindsAndDisplayForms)
{
    const std::string stored = "stored";
    struct Case {
        AttributeValue value;
        AttributeValue::Alternative alternative;
        int32_t kind;
        const char* display;
    };
    const Case cases[] = {
        {AttributeValue(true), AttributeValue::eBool, 0, "1"},
        {AttributeValue(-7), AttributeValue::eInt, 1, "-7"},
        {AttributeValue(int64_t(-9000000000)), AttributeValue::eInt, 1, "-9000000000"},
        {AttributeValue(uint64_t(18446744073709551615u)), AttributeValue::eUnsigned, 2, "18446744073709551615"},
        {AttributeValue(2.5f), AttributeValue::eReal, 3, "2.500000"},
        {AttributeValue(std::string("text")), AttributeValue::eText, 4, "text"},
        {AttributeValue::Ref(stored), AttributeValue::eTextRef, 4, "stored"},
        {AttributeValue(kRed), AttributeValue::eColour, 5, "FFFF0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetAlternative(), c.alternative) << c.display;
        EXPECT_EQ(c.value.GetKind(), c.kind) << c.display;
        EXPECT_EQ(c.value.GetDisplayText(), c.display);
    }
}

TEST(AttributeValue, Conversions)
{
    const std::string stored = "12";
    struct Case {
        const char* what;
        std::string outcome;
        std::string expected;
    };
    const Case cases[] = {
        {"true to double", As<double>(AttributeValue(true)), "1.000000"},
        {"true to int", As<int>(AttributeValue(true)), "1"},
        {"true to text", As<const std::string&>(AttributeValue(true)),
         "invalid_argument: Number attribute '1' can't implicitly convert to string. Use ToString()."},
        {"2.9 to int", As<int>(AttributeValue(2.9)), "2"},
        {"-2.9 to int", As<int>(AttributeValue(-2.9)), "-2"},
        {"2^63 to int", As<int>(AttributeValue(9223372036854775808.0)),
         "out_of_range: Attribute value '9223372036854775808.000000' doesn't fit in an int64."},
        {"2^31 to int", As<int>(AttributeValue(int64_t(2147483648))),
         "out_of_range: Attribute value '2147483648' doesn't fit in an int."},
        {"4294967296 to unsigned", As<unsigned>(AttributeValue(uint64_t(4294967296u))),
         "out_of_range: Attribute value '4294967296' doesn't fit in an unsigned."},
        {"-1 to unsigned", As<unsigned>(AttributeValue(-1)),
         "out_of_range: Attribute value '-1' doesn't fit in an uint64."},
        {"1e39 to float", As<float>(AttributeValue(1e39)),
         "out_of_range: Attribute value '999999999999999939709166371603178586112.000000' doesn't fit in a float."},
        {"-1e39 to float", As<float>(AttributeValue(-1e39)),
         "out_of_range: Attribute value '-999999999999999939709166371603178586112.000000' doesn't fit in a float."},
        {"NaN to int", As<int>(AttributeValue(std::numeric_limits<double>::quiet_NaN())),
         "out_of_range: Attribute value 'nan' doesn't fit in an int64."},
        {"NaN to bool", As<bool>(AttributeValue(std::numeric_limits<double>::quiet_NaN())), "false"},
        {"-0.0 to bool", As<bool>(AttributeValue(-0.0)), "false"},
        {"0.5 to bool", As<bool>(AttributeValue(0.5)), "true"},
        {"-0.5 to uint64", As<unsigned long long>(AttributeValue(-0.5)),
         "out_of_range: Attribute value '-0.500000' doesn't fit in an uint64."},
        {"2^64 to uint64", As<unsigned long long>(AttributeValue(18446744073709551616.0)),
         "out_of_range: Attribute value '18446744073709551616.000000' doesn't fit in an uint64."},
        {"big unsigned to int64", As<long long>(AttributeValue(uint64_t(9223372036854775808u))),
         "out_of_range: Attribute value '9223372036854775808' doesn't fit in an int64."},
        {"red to bool", As<bool>(AttributeValue(kRed)), "invalid_argument: Colour attribute 'FFFF0000' can't convert to bool"},
        {"red to unsigned", As<unsigned>(AttributeValue(kRed)),
         "invalid_argument: Colour attribute 'FFFF0000' can't convert to int"},
        {"red to int", As<int>(AttributeValue(kRed)), "invalid_argument: Colour attribute 'FFFF0000' can't convert to int"},
        {"red to double", As<double>(AttributeValue(kRed)),
         "invalid_argument: Colour attribute 'FFFF0000' can't convert to double"},
        {"red to text", As<const std::string&>(AttributeValue(kRed)),
         "invalid_argument: Colour attribute 'FFFF0000' can't implicitly convert to string. Use ToString()."},
        {"red to colour", As<juce::Colour>(AttributeValue(kRed)), "FFFF0000"},
        {"text to bool", As<bool>(AttributeValue("on")), "invalid_argument: std::string attribute 'on' can't convert to bool."},
        {"text to int", As<int>(AttributeValue("12")),
         "invalid_argument: std::string attribute '12' can't implicitly convert to int. Use ToInt()"},
        {"referenced text to int", As<int>(AttributeValue::Ref(stored)),
         "invalid_argument: std::string attribute '12' can't implicitly convert to int. Use ToInt()"},
        {"text to unsigned", As<unsigned>(AttributeValue("12")),
         "invalid_argument: std::string attribute '12' can't implicitly convert to unsigned. Use ToUnsigned()"},
        {"text to double", As<double>(AttributeValue("12")),
         "invalid_argument: std::string attribute '12' can't implicitly convert to double. Use ToDouble()"},
        {"text to colour", As<juce::Colour>(AttributeValue("red")),
         "invalid_argument: std::string attribute 'red' can't implicitly convert to Colour. Use ToColour()"},
        {"number to colour", As<juce::Colour>(AttributeValue(3)),
         "invalid_argument: Number attribute '3' can't convert to juce::Colour."},
        {"referenced text to text", As<const std::string&>(AttributeValue::Ref(stored)), "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.what;
}

TEST(AttributeValue, TextReferencesAreNotCopied)
{
    const std::string stored = "name";
    const AttributeValue reference = AttributeValue::Ref(stored);
    const std::string_view view = reference;
    EXPECT_EQ(view.data(), stored.data());
    const AttributeValue copy = reference; // a copy refers to the same text
    EXPECT_EQ(&copy.AsText(), &stored);
    const AttributeValue owned(std::string("name"));
    const AttributeValue ownedCopy = owned;
    EXPECT_NE(&ownedCopy.AsText(), &owned.AsText());
}

TEST(AttributeValue, ExplicitConversionsReadTexts)
{
    EXPECT_EQ(AttributeValue("12").ToInt(), 12);
    EXPECT_EQ(AttributeValue("2.9").ToInt(), 2);
    EXPECT_EQ(AttributeValue("2.5").ToDouble(), 2.5);
    EXPECT_EQ(AttributeValue("7").ToUnsigned(), 7u);
    EXPECT_EQ(AttributeValue("red").ToColour().getARGB(), 0xFFFF0000u);
    EXPECT_EQ(AttributeValue(2.5).ToString(), "2.500000");
    EXPECT_EQ(Outcome([] { return std::to_string(AttributeValue("x2").ToInt()); }),
              "invalid_argument: std::string attribute 'x2' is not a number.");
    EXPECT_EQ(Outcome([] { return std::to_string(AttributeValue("-1").ToUnsigned()); }),
              "out_of_range: Attribute value '-1.000000' doesn't fit in an uint64.");
}

TEST(AttributeValue, NumbersReadAndWriteTheSameUnderACommaLocale)
{
    testsupport::CommaLocale comma;
    if (!comma.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    EXPECT_EQ(AttributeValue(2.5).GetDisplayText(), "2.500000");
    EXPECT_EQ(AttributeValue("2.5").ToDouble(), 2.5);
    EXPECT_EQ(As<float>(AttributeValue(1e39)),
              "out_of_range: Attribute value '999999999999999939709166371603178586112.000000' doesn't fit in a float.");
}

TEST(AttributeValue, Equality)
{
    EXPECT_TRUE(AttributeValue(3) == AttributeValue(3.0));
    EXPECT_TRUE(AttributeValue(3.0) == AttributeValue(3));
    EXPECT_FALSE(AttributeValue(3.5) == AttributeValue(3));
    EXPECT_TRUE(AttributeValue(true) == AttributeValue(1));
    EXPECT_TRUE(AttributeValue("a") == AttributeValue::Ref(std::string("a")));
    EXPECT_TRUE(AttributeValue(kRed) == AttributeValue(juce::Colour(0xFFFF0000u)));
    // The left value decides: a number against a text refuses the conversion.
    EXPECT_EQ(Outcome([] { return std::to_string(AttributeValue(3) == AttributeValue("3")); }),
              "invalid_argument: std::string attribute '3' can't implicitly convert to int. Use ToInt()");
}
