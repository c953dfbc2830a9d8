#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/ThrownMessage.h"

using testing::StartsWith;
using testsupport::kNothingThrown;
using testsupport::ThrownMessage;
using XMLUtils::Node;

namespace {

// A parsed fragment: its first element is the node, its second the style node.
class Fragment {
public:
    explicit Fragment(std::string inText) : mDocument(xml_tools::ParseString(std::move(inText), false)) {}
    Node* First() const { return mDocument->GetFirstNode(); }
    Node* Second() const { return First()->next_sibling(); }

private:
    std::unique_ptr<Volmane::XmlTextDocument> mDocument;
};

XMLUtils::NumericConstants Numbers()
{
    return {{"WIDTH", 120.0}, {"HALF", 0.5}, {"SOFT", 0.6}, {"TWO", 2.0}, {"ZERO", 0.0}};
}

} // namespace

// --- Lookup ---------------------------------------------------------------------------------

TEST(XMLUtilsLookup, NodeFirstThenStyleCaseSensitive)
{
    Fragment f(R"(<slider w="1" both="node" empty=""/><style w="2" both="style" only="s" empty="style"/>)");
    EXPECT_EQ(XMLUtils::ValueOf(XMLUtils::FindAttribute("both", f.First(), f.Second())), "node");
    EXPECT_EQ(XMLUtils::ValueOf(XMLUtils::FindAttribute("only", f.First(), f.Second())), "s");
    // Present with an empty value on the node hides the style's value.
    EXPECT_EQ(XMLUtils::ValueOf(XMLUtils::FindAttribute("empty", f.First(), f.Second())), "");
    EXPECT_EQ(XMLUtils::FindAttribute("W", f.First(), f.Second()), nullptr);
    EXPECT_EQ(XMLUtils::FindAttribute("only", f.First()), nullptr);
    // The empty name is the first attribute.
    EXPECT_EQ(XMLUtils::NameOf(XMLUtils::FindAttribute("", f.First())), "w");
    EXPECT_EQ(ThrownMessage([] { XMLUtils::FindAttribute("w", nullptr); }), "Node null when accessing to attribute w");
}

TEST(XMLUtilsLookup, PrefixedAttributes)
{
    Fragment f(R"(<slider hover-colour="red"/><style pressed-colour="blue"/>)");
    EXPECT_EQ(XMLUtils::ValueOf(XMLUtils::FindPrefixedAttribute("colour", "hover-", f.First(), f.Second())), "red");
    EXPECT_EQ(XMLUtils::ValueOf(XMLUtils::FindPrefixedAttribute("colour", "pressed-", f.First(), f.Second())),
              "blue");
    EXPECT_EQ(XMLUtils::FindPrefixedAttribute("colour", "down-", f.First(), f.Second()), nullptr);
    EXPECT_TRUE(XMLUtils::HasAttributeWithPrefix("hover", f.First(), f.Second()));
    EXPECT_TRUE(XMLUtils::HasAttributeWithPrefix("pressed", f.First(), f.Second()));
    EXPECT_FALSE(XMLUtils::HasAttributeWithPrefix("pressed", f.First()));
    EXPECT_EQ(ThrownMessage([] { XMLUtils::FindPrefixedAttribute("colour", "hover-", nullptr); }),
              "Node null when accessing to attribute hover-colour");
}

// --- Numbers --------------------------------------------------------------------------------

struct NumberCase {
    const char* text;              // the attribute's text; nullptr: absent
    std::function<std::string(const Node*, const XMLUtils::NumericConstants*)> read;
    std::string expected;          // the value read, or the message thrown
};

TEST(XMLUtilsNumbers, TypedReadersTable)
{
    using namespace XMLUtils;
    const auto asText = [](auto v) { return detail::FormatNumber(v); };
    const auto u32 = [asText](uint32_t def, uint32_t max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetUnsignedAttribute("v", n, nullptr, def, c, max)); };
    };
    const auto i32 = [asText](int32_t def, int32_t max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetIntAttribute("v", n, nullptr, def, c, max)); };
    };
    const auto f32 = [asText](float def, float max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetFloatAttribute("v", n, nullptr, def, c, max)); };
    };
    const auto u64 = [asText](uint64_t def) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetUInt64Attribute("v", n, nullptr, def, c)); };
    };
    const auto f64 = [asText](double max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetDoubleAttribute("v", n, nullptr, 0.0, c, max)); };
    };
    const auto reqU32 = [asText](const char* context, uint32_t max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetRequiredUnsignedAttribute("v", n, nullptr, c, context, max)); };
    };
    const auto reqF32 = [asText](const char* context, float max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetRequiredFloatAttribute("v", n, nullptr, c, context, max)); };
    };
    const auto reqI32 = [asText](const char* context) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetRequiredIntAttribute("v", n, nullptr, c, context)); };
    };
    const auto reqF64 = [asText](const char* context, double max) {
        return [=](const Node* n, const NumericConstants* c) { return asText(GetRequiredDoubleAttribute("v", n, nullptr, c, context, max)); };
    };
    const uint32_t u32Max = std::numeric_limits<uint32_t>::max();

    const NumberCase cases[] = {
        // Absent: the default, even above the maximum.
        {nullptr, u32(50, 10), "50"},
        {nullptr, f32(7.5f, 1.f), "7.500000"},
        // Present but empty: the evaluator's error, never the default.
        {"", i32(3, 100), "Unexpected end in expression:\n\n^\n"},
        {"2.9", u32(0, u32Max), "2"},
        {"2.9", i32(0, 100), "2"},
        {"-2.9", i32(0, 100), "-2"},
        {"-3.7", i32(0, 100), "-3"},
        {"WIDTH / 4", i32(0, 100), "30"},
        {"HALF", f32(0.f, 1.f), "0.500000"},
        {"-1", u32(0, 10), "attribute v too big: 4294967295 (max 10)"},
        {"-1", u32(0, u32Max), "4294967295"},
        {"10", u32(0, 10), "10"},
        {"11", i32(0, 10), "attribute v too big: 11 (max 10)"},
        {"2", f32(0.f, 1.f), "attribute v too big: 2.000000 (max 1.000000)"},
        {"1", f32(0.f, 1.f), "1.000000"},
        {"2 x", f32(0.f, 1.f), "Unknown character or missing operator in expression:\n2 x\n  ^\n"},
        {"NOPE", i32(0, 10), "Unknown constant: NOPE in expression:\nNOPE\n^\n"},
        // Values the type cannot hold are refused, never converted.
        {"3000000000", i32(0, std::numeric_limits<int32_t>::max()),
         "attribute v out of range: 3000000000.000000 is not a 32-bit integer"},
        {"0 - 3000000000", u32(0, u32Max), "attribute v out of range: -3000000000.000000 is not a 32-bit unsigned integer"},
        {"5000000000", u32(0, u32Max), "attribute v out of range: 5000000000.000000 is not a 32-bit unsigned integer"},
        {"0 / 0", i32(0, 10), "attribute v out of range: -nan is not a 32-bit integer"},
        {"1 / 0", i32(0, 10), "attribute v out of range: inf is not a 32-bit integer"},
        {"1 / 0", f32(0.f, std::numeric_limits<float>::max()), "attribute v too big: inf (max 340282346638528859811704183484516925440.000000)"},
        {"2 ^ 128", f32(0.f, 1.f),
         "attribute v out of range: 340282366920938463463374607431768211456.000000 is not a 32-bit float"},
        {"18446744073709551615", u64(0), "attribute v out of range: 18446744073709551616.000000 is not a 64-bit unsigned integer"},
        {"4294967296 * 4", u64(0), "17179869184"},
        {"2.5", f64(2.5), "2.500000"},
        {"2.75", f64(2.5), "attribute v too big: 2.750000 (max 2.500000)"},
        // Required readers.
        {nullptr, reqU32("", 10), "Attribute (v) required not defined"},
        {nullptr, reqU32("engine_cache", 10), "engine_cache: Attribute (v) required not defined"},
        {"11", reqU32("", 10), ": attribute v too big: 11 (max 10)"},
        {"11", reqU32("engine_cache", 10), "engine_cache: attribute v too big: 11 (max 10)"},
        {"2", reqF32("", 1.f), ": attribute v too big: 2.000000 (max 1.000000)"},
        {"-2.9", reqI32(""), "-2"},
        {nullptr, reqI32("poly"), "poly: Attribute (v) required not defined"},
        {"3", reqF64("x", 2.5), "x: attribute v too big: 3.000000 (max 2.500000)"},
    };
    const NumericConstants constants = Numbers();
    for (const NumberCase& c : cases) {
        const std::string xml = c.text ? std::string("<n v=\"") + c.text + "\"/>" : std::string("<n/>");
        Fragment f(xml);
        std::string got;
        const std::string thrown = ThrownMessage([&] { got = c.read(f.First(), &constants); });
        EXPECT_EQ(thrown == kNothingThrown ? got : thrown, c.expected) << (c.text ? c.text : "(absent)");
    }
}

TEST(XMLUtilsNumbers, StyleNodeAndConstantsAreOptional)
{
    Fragment f(R"(<n a="WIDTH"/><style b="4 * 2"/>)");
    const XMLUtils::NumericConstants constants = Numbers();
    EXPECT_EQ(XMLUtils::GetIntAttribute("b", f.First(), f.Second(), 0, nullptr), 8);
    EXPECT_EQ(XMLUtils::GetIntAttribute("a", f.First(), f.Second(), 0, &constants), 120);
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetIntAttribute("a", f.First(), nullptr, 0, nullptr); }),
              "Unknown constant: WIDTH in expression:\nWIDTH\n^\n");
    EXPECT_EQ(XMLUtils::EvaluateAttributeExpression("c", f.First(), f.Second()), std::nullopt);
    EXPECT_EQ(XMLUtils::EvaluateAttributeExpression("b", f.First(), f.Second()), 8.0);
    EXPECT_EQ(XMLUtils::EvaluateAttributeExpression("a", f.First(), nullptr, &constants), 120.0);
}

TEST(XMLUtilsNumbers, ReadTheSameUnderACommaLocale)
{
    testsupport::CommaLocale locale;
    if (!locale.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    Fragment f(R"(<n v="2.5"/>)");
    EXPECT_EQ(XMLUtils::GetFloatAttribute("v", f.First(), nullptr, 0.f, nullptr), 2.5f);
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetFloatAttribute("v", f.First(), nullptr, 0.f, nullptr, 1.25f); }),
              "attribute v too big: 2.500000 (max 1.250000)");
}

// --- Texts and booleans -----------------------------------------------------------------------

TEST(XMLUtilsTexts, RawRequiredAndDefaults)
{
    Fragment f(R"(<button label="Play" visible="true" bad="yes" flag="${SOFT}" two="TWO"/>)");
    const Node* n = f.First();
    EXPECT_EQ(XMLUtils::GetRequiredAttributeValue("label", n), "Play");
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetRequiredAttributeValue("title", n); }),
              "Attribute (title) required not defined");
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetRequiredAttributeValue("title", n, nullptr, "button"); }),
              "button: Attribute (title) required not defined");
    EXPECT_EQ(XMLUtils::GetAttributeValueOr("label", n, nullptr, "x"), "Play");
    EXPECT_EQ(XMLUtils::GetAttributeValueOr("title", n, nullptr, "x"), "x");

    EXPECT_TRUE(XMLUtils::GetBoolAttributeOr("visible", n, nullptr, false));
    EXPECT_FALSE(XMLUtils::GetBoolAttributeOr("hidden", n, nullptr, false));
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetBoolAttributeOr("bad", n, nullptr, false); }),
              "Invalid argument for attribute bad in node button: required one of 0, false, 1, true instead of : yes");

    const XMLUtils::NumericConstants constants = Numbers();
    // A numeric constant, bare or braced, rounded to the nearest integer.
    EXPECT_TRUE(XMLUtils::GetBoolConstantAttributeOr("flag", n, nullptr, false, &constants));
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetBoolConstantAttributeOr("two", n, nullptr, false, &constants); }),
              "Invalid argument for attribute two in node button: required one of 0, false, 1, true instead of : 2");
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetBoolOrConstant(nullptr, "Osc1_Tune", &constants); }),
              "Attribute empty for node Osc1_Tune");
}

TEST(XMLUtilsTexts, RequiredAttributeAndBooleansThroughTheTable)
{
    Fragment f(R"(<action src="PANEL" on="ON" off="${OFF}" lit="1" half="SOFT" ref="${PANEL}"/>)");
    const Node* n = f.First();
    XMLUtils::ConstantTable plain;
    plain.AddStringConstant("PANEL", "main-panel", false);
    plain.AddStringConstant("ON", "true", false);
    plain.AddDoubleConstant("SOFT", 0.6, false);
    EXPECT_EQ(XMLUtils::GetRequiredAttribute(plain, "src", n), "main-panel");
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::GetRequiredAttribute(plain, "dest", n, nullptr, "action"); }),
              "action: Attribute (dest) required not defined");
    EXPECT_TRUE(XMLUtils::ParseBoolAttribute(XMLUtils::FindAttribute("on", n), "on", plain));
    EXPECT_TRUE(XMLUtils::ParseBoolAttribute(XMLUtils::FindAttribute("lit", n), "lit", plain));
    EXPECT_TRUE(XMLUtils::ParseBoolAttribute(XMLUtils::FindAttribute("half", n), "half", plain));
    EXPECT_EQ(ThrownMessage([&] { XMLUtils::ParseBoolAttribute(nullptr, "visible", plain); }),
              "Attribute empty for node visible");

    XMLUtils::ConstantTable braced;
    braced.SetSyntaxVersion(2);
    braced.AddStringConstant("PANEL", "main-panel", false);
    braced.AddStringConstant("OFF", "false", false);
    EXPECT_EQ(XMLUtils::GetRequiredAttribute(braced, "ref", n), "main-panel");
    EXPECT_EQ(XMLUtils::GetRequiredAttribute(braced, "src", n), "PANEL");
    EXPECT_FALSE(XMLUtils::ParseBoolAttribute(XMLUtils::FindAttribute("off", n), "off", braced));
}

// --- Walks ----------------------------------------------------------------------------------

TEST(XMLUtilsWalks, ChildrenNamed)
{
    Fragment f(R"(<list><item n="1"/><sep/><item n="2"/><other/><item n="3"/></list><empty/>)");
    std::vector<std::string> seen;
    for (Node* item : XMLUtils::ChildrenNamed(f.First(), "item"))
        seen.push_back(XMLUtils::GetRequiredAttributeValue("n", item));
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));

    XMLUtils::ChildWalk all = XMLUtils::ChildrenNamed(f.First(), "");
    ASSERT_TRUE(all);
    EXPECT_EQ(XMLUtils::NameOf(all.GetNode()), "item");
    int count = 0;
    for (; all; all.Next())
        ++count;
    EXPECT_EQ(count, 5);
    EXPECT_EQ(all.GetNode(), nullptr);
    EXPECT_EQ(all.GetName(), "");

    const XMLUtils::ChildWalk none = XMLUtils::ChildrenNamed(f.Second(), "item");
    EXPECT_FALSE(none);
    EXPECT_EQ(none.GetName(), "");
    EXPECT_FALSE(XMLUtils::ChildrenNamed(f.First(), "missing"));
}

TEST(XMLUtilsWalks, FirstAttributeNamedGoesThroughRepeats)
{
    Fragment f(R"(<connect slot="a" x="1" slot="b" slot="c"/>)");
    std::vector<std::string> seen;
    for (XMLUtils::AttributeWalk walk = XMLUtils::FirstAttributeNamed(f.First(), "slot"); walk; walk.Next())
        seen.push_back(std::string(XMLUtils::ValueOf(walk.GetAttribute())));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(XMLUtils::NameOf(XMLUtils::FirstAttributeNamed(f.First(), "").GetAttribute()), "slot");
    EXPECT_FALSE(XMLUtils::FirstAttributeNamed(f.First(), "none"));
}

// --- Constants table ------------------------------------------------------------------------

TEST(XMLUtilsConstantTable, AddingConstants)
{
    XMLUtils::ConstantTable table;
    table.AddStringConstant("VOLUME", "v", false);
    table.AddStringConstant("VOLUME", "w", true);
    EXPECT_EQ(table.GetStringConstant("VOLUME"), "v");
    EXPECT_EQ(ThrownMessage([&] { table.AddStringConstant("VOLUME", "w", false); }),
              "String constant VOLUME already exists !");
    // Plain syntax: names may not contain one another, even when the second may be ignored.
    EXPECT_EQ(ThrownMessage([&] { table.AddStringConstant("VOL", "x", true); }),
              "Conflict in constant names (one is a substring of the other): VOL vs VOLUME ");
    EXPECT_EQ(ThrownMessage([&] { table.AddStringConstant("MASTERVOLUME", "x", false); }),
              "Conflict in constant names (one is a substring of the other): MASTERVOLUME vs VOLUME ");
    EXPECT_EQ(ThrownMessage([&] { table.GetStringConstant("GAIN"); }), "String constant is missing : GAIN");

    XMLUtils::ConstantTable braced;
    braced.SetSyntaxVersion(2);
    EXPECT_TRUE(braced.IsBracedSyntax());
    braced.AddStringConstant("VOLUME", "v", false);
    braced.AddStringConstant("VOL", "x", false);
    EXPECT_EQ(braced.GetStringConstants().size(), 2u);

    table.AddDoubleConstant("W", 3.0, false);
    table.AddDoubleConstant("W", 4.0, true);
    EXPECT_EQ(table.GetDoubleConstants().at("W"), 3.0);
    EXPECT_EQ(ThrownMessage([&] { table.AddDoubleConstant("W", 4.0, false); }), "Double constant Walready exists !");
    table.AddColorConstant("red", 0xFFFF0000u, false);
    EXPECT_EQ(ThrownMessage([&] { table.AddColorConstant("red", 1u, false); }), "Color constant red already exists !");
    // The three tables are independent.
    table.AddDoubleConstant("red", 1.0, false);
    table.AddStringConstant("red", "rouge", false);

    EXPECT_EQ(table.GetDoubleConstantRef("I"), 0.0);
    table.GetDoubleConstantRef("I") = 5.0;
    EXPECT_EQ(table.GetDoubleConstants().at("I"), 5.0);
    table.RemoveDoubleConstant("I");
    EXPECT_FALSE(table.HasDoubleConstant("I"));
    table.ClearDoubleConstants();
    EXPECT_TRUE(table.GetDoubleConstants().empty());
    EXPECT_TRUE(table.HasStringConstant("red"));
    table.RemoveStringConstant("red");
    EXPECT_FALSE(table.HasStringConstant("red"));
}

TEST(XMLUtilsConstantTable, NamesThatReadAsNumbersAreRefused)
{
    for (const char* bad : {"2X", "-X", ""})
        EXPECT_EQ(ThrownMessage([&] { XMLUtils::ConstantTable::CheckName(bad); }),
                  std::string("Constants can't begin with a '-' or a number: ") + bad);
    EXPECT_EQ(ThrownMessage([] { XMLUtils::ConstantTable::CheckName("X2"); }), kNothingThrown);
}

TEST(XMLUtilsConstantTable, Substitution)
{
    XMLUtils::ConstantTable plain;
    plain.AddStringConstant("A", "xB", false);
    plain.AddStringConstant("B", "y", false);
    EXPECT_EQ(plain.SubstituteText("A"), "xB");
    EXPECT_EQ(plain.SubstituteText("A!"), "xy!");
    EXPECT_EQ(plain.SubstituteText("none"), "none");

    XMLUtils::ConstantTable braced;
    braced.SetSyntaxVersion(2);
    braced.AddStringConstant("N", "2", false);
    braced.AddStringConstant("LABEL2", "Two", false);
    EXPECT_EQ(braced.SubstituteText("${LABEL${N}}"), "Two");
    EXPECT_EQ(braced.SubstituteText("a $ or } stays"), "a $ or } stays");
    EXPECT_EQ(ThrownMessage([&] { braced.SubstituteText("${LABEL"); }), "Brackets mismatch in string: ${LABEL");
    EXPECT_EQ(ThrownMessage([&] { braced.SubstituteText("x${GONE}"); }),
              "In string \"x${GONE}\", constant not found: GONE");
    EXPECT_EQ(braced.SubstituteConstantsLenient("x${GONE}${N}"), "x${GONE}2");

    Fragment f(R"(<label text="${LABEL${N}}"/>)");
    EXPECT_EQ(XMLUtils::GetStringAttribute(braced, "text", f.First(), nullptr, "d"), "Two");
    EXPECT_EQ(XMLUtils::GetStringAttribute(braced, "tooltip", f.First(), nullptr, "d"), "d");
}

TEST(XMLUtilsConstantTable, ColourConstantsByBareOrBracedName)
{
    XMLUtils::ConstantTable table;
    table.AddColorConstant("accent", 0xFF2080C0u, false);
    EXPECT_EQ(table.FindColourConstant("accent"), 0xFF2080C0u);
    EXPECT_EQ(table.FindColourConstant("${accent}"), 0xFF2080C0u);
    EXPECT_EQ(table.FindColourConstant("{accent}"), 0xFF2080C0u);
    EXPECT_EQ(table.FindColourConstant("accent2"), std::nullopt);
    EXPECT_EQ(table.FindColourConstant("${accent"), std::nullopt);
}
