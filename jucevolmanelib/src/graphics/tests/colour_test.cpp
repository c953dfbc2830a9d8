// The named colours and the colour grammar: one table of texts with their colours or exact
// failure messages, in both constant syntaxes, then the registry and the attribute readers.
#include <gtest/gtest.h>

#include <variant>

#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/TextChecks.h"
#include "jucevolmanelib/src/graphics/tests/GraphicsTestSupport.h"
#include "testsupport/ThrownMessage.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using testsupport::ThrownMessage;

namespace {

XMLUtils::ConstantTable MakeConstants(bool inBraced)
{
    XMLUtils::ConstantTable table;
    table.SetSyntaxVersion(inBraced ? 2 : 1);
    table.AddColorConstant("BG", 0xFF102030, false);
    table.AddColorConstant("REMIX_BG", 0xFF445566, false);
    table.AddColorConstant("remix_bg", 0xFF665544, false);
    table.AddStringConstant("ALIAS", "BG", false);
    table.AddStringConstant("TXT", "#FF00FF00", false);
    return table;
}

// The colour a text gives, or the message it throws.
using Outcome = std::variant<uint32_t, std::string>;

Outcome Parse(const XMLUtils::ConstantTable& inConstants, const std::string& inText)
{
    uint32_t argb = 0;
    const std::string thrown = ThrownMessage([&] { argb = AColour::ParseColourExpression(inConstants, inText).getARGB(); });
    if (thrown != testsupport::kNothingThrown)
        return thrown;
    return argb;
}

std::string Describe(const Outcome& inOutcome)
{
    if (const uint32_t* argb = std::get_if<uint32_t>(&inOutcome))
        return juce::String::toHexString(static_cast<int>(*argb)).toUpperCase().paddedLeft('0', 8).toStdString();
    return "throws \"" + std::get<std::string>(inOutcome) + "\"";
}

uint32_t Mix(juce::Colour inA, juce::Colour inB, float inAmount)
{
    return inA.interpolatedWith(inB, inAmount).getARGB();
}

struct Case {
    bool braced;
    std::string text;
    Outcome expected;
};

} // namespace

TEST(ColourGrammar, EveryCaseWithItsColourOrMessage)
{
    const std::string malformedMix = ". Expecting color formated as mix(colorA,colorB,amountOfB).";
    const std::string malformedAlpha = ". Expecting color formated as COLOR_NAME/alpha_value.";
    const std::string longText = std::string(1, '#').append(600, 'F');
    const std::vector<Case> cases = {
        // Hexadecimal.
        {false, "FF0000", 0xFFFF0000u},
        {false, "#FF0000", 0xFFFF0000u},
        {false, "0xFF0000", 0xFFFF0000u},
        {false, "0XFF0000", 0xFFFF0000u},
        {false, "#80FF0000", 0x80FF0000u},
        {false, "#80ff00aa", 0x80FF00AAu},
        {false, "#F00", std::string("Attribute color malformed #F00")},
        {false, "#FF00000", std::string("Attribute color malformed #FF00000")},
        {false, "# FF0000", std::string("Attribute color malformed # FF0000")},
        {false, "#", std::string("Attribute color malformed #")},
        // Names: trimmed, any case, grey spellings only, white in one spelling.
        {false, "red", 0xFFFF0000u},
        {false, " Red ", 0xFFFF0000u},
        {false, "RED", 0xFFFF0000u},
        {false, "grey", 0xFF808080u},
        {false, "rebeccapurple", 0xFF663399u},
        {false, "gray", std::string("Attribute color malformed gray")},
        {false, "darkslategray", std::string("Attribute color malformed darkslategray")},
        {false, "white", 0xFFFFFFFFu},
        {false, "White", std::string("Attribute color malformed White")},
        {false, " white", std::string("Attribute color malformed  white")},
        {false, "nonsense", std::string("Attribute color malformed nonsense")},
        {false, "", std::string("Attribute color empty")},
        // Mixes.
        {false, "mix(black,white,0.5)", Mix(juce::Colours::black, juce::Colours::white, 0.5f)},
        {false, "mix(black,white,2)", 0xFFFFFFFFu},
        {false, "mix(black,white,-1)", 0xFF000000u},
        {false, "mix(black, red,.25)", Mix(juce::Colours::black, juce::Colours::red, 0.25f)},
        {false, "mix(black, white,.25)", std::string("Attribute color malformed  white")},
        {false, "mix(BG,#FFFFFFFF,+0.5)", Mix(juce::Colour(0xFF102030u), juce::Colours::white, 0.5f)},
        {false, "mix(mix(red,blue,0.5),white,0.25)",
         Mix(juce::Colours::red.interpolatedWith(juce::Colours::blue, 0.5f), juce::Colours::white, 0.25f)},
        {false, "mix(red,mix(blue,white,0.5),0.25)", "Attribute color malformed red,mix(blue,white" + malformedMix},
        {false, "mix(red,blue)", "Attribute color malformed mix(red,blue)" + malformedMix},
        {false, "mix(red,blue,1e3)", "Attribute color malformed mix(red,blue,1e3)" + malformedMix},
        // "mix" is looked for case-sensitively: a constant whose name holds it takes the mix path.
        {false, "remix_bg", "Attribute color malformed remix_bg" + malformedMix},
        {false, "REMIX_BG", 0xFF445566u},
        // Alpha of a colour constant.
        {false, "BG/50", 0x80102030u},
        {false, "BG/150", 0xFF102030u},
        {false, "BG/-3", 0x00102030u},
        {false, "BG//50", 0x80102030u},
        {false, "ALIAS/50", 0x80102030u},
        {false, "/50", "Attribute color malformed /50" + malformedAlpha},
        {false, "BG/50/1", "Attribute color malformed BG/50/1" + malformedAlpha},
        {false, "#FF0000/50", std::string("#FF0000 is not a valid color constant name.")},
        {false, "BG/abc", std::string("stod")},
        // Constants, directly and through text constants.
        {false, "BG", 0xFF102030u},
        {false, "{BG}", 0xFF102030u},
        {false, "${BG}", 0xFF102030u},
        {false, "ALIAS", 0xFF102030u},
        {false, "TXT", 0xFF00FF00u},
        {true, "${BG}", 0xFF102030u},
        {true, "{BG}", 0xFF102030u},
        {true, "${ALIAS}", 0xFF102030u},
        {true, "${TXT}", 0xFF00FF00u},
        {true, "${ALIAS}/50", 0x80102030u},
        {true, "ALIAS", std::string("Attribute color malformed ALIAS")},
        {true, "${XYZ}", std::string("In string \"${XYZ}\", constant not found: XYZ")},
        // A text longer than 512 bytes never reaches the patterns.
        {false, std::string(505, ' ') + "mix(a,b,1)",
         "Attribute color malformed " + std::string(64, ' ') + "... (515 bytes; a colour has at most 512)"},
        {false, longText, "Attribute color malformed " + longText.substr(0, 64) + "... (601 bytes; a colour has at most 512)"},
    };
    const XMLUtils::ConstantTable plain = MakeConstants(false);
    const XMLUtils::ConstantTable braced = MakeConstants(true);
    for (const Case& c : cases) {
        const Outcome outcome = Parse(c.braced ? braced : plain, c.text);
        EXPECT_EQ(outcome, c.expected) << (c.braced ? "braced " : "plain ") << "\"" << c.text << "\" gives "
                                       << Describe(outcome) << ", expected " << Describe(c.expected);
    }
}

TEST(ColourGrammar, ColourNamesAreTheCssKeywordsWithGreySpellings)
{
    int known = 0;
    for (const char* gray : {"gray", "darkgray", "dimgray", "lightgray", "slategray", "darkslategray", "lightslategray"})
        EXPECT_FALSE(AColour::ParseColourText(gray).valid) << gray;
    // The framework matches names by their hash alone; the grammar takes only real names.
    for (const char* name : {"grey", "lime", "navy", "yellowgreen", "aliceblue"})
        known += AColour::ParseColourText(name).valid ? 1 : 0;
    EXPECT_EQ(known, 5);
    EXPECT_EQ(AColour::ParseColourText("darkgrey").colour, juce::Colours::findColourForName("darkgrey", {}));
    EXPECT_FALSE(AColour::ParseColourText("redd").valid);
}

TEST(ColourGrammar, HexColourReader)
{
    struct HexCase {
        const char* text;
        uint32_t argb;
    };
    for (const HexCase& c : {HexCase{"FF102030", 0xFF102030u}, HexCase{" 0x80FF0000", 0x80FF0000u}, HexCase{"+ff", 0x000000FFu},
                             HexCase{"-1", 0xFFFFFFFFu}, HexCase{"12zz", 0x00000012u}, HexCase{"0x", 0x00000000u},
                             HexCase{"zz", 0x00FFFFFFu}, HexCase{"", 0x00FFFFFFu}, HexCase{"1FFFFFFFF", 0x00FFFFFFu}})
        EXPECT_EQ(AColour::ParseHexColour(c.text).getARGB(), c.argb) << "\"" << c.text << "\"";
}

class ColourRegistryTest : public TestTools::GraphicsTest {
protected:
    void TearDown() override
    {
        AColour::DestroyInstance();
        GraphicsTest::TearDown();
    }
};

TEST_F(ColourRegistryTest, TwentyThreeNamesWithDefaultsThatOnlyChangeValue)
{
    AColour& colours = *AColour::GetInstance();
    EXPECT_EQ(colours.GetColours().size(), 23u);
    EXPECT_EQ(colours.GetColour("popupmenu-bg"), juce::Colour(0xFF2E3033u));
    EXPECT_EQ(colours.GetColour("scrollbar-bg"), juce::Colour(0x00FFFFFFu));
    colours.SetColour("flintel-blue", juce::Colour(0xFF00FF00u));
    EXPECT_EQ(colours.GetColour("flintel-blue"), juce::Colour(0xFF00FF00u));

    EXPECT_EQ(ThrownMessage([&] { colours.SetColour("nope", juce::Colours::red); }), "Colour nope not defined.");
    EXPECT_EQ(colours.GetColours().size(), 23u);
    EXPECT_EQ(colours.GetColour("nope"), juce::Colour(0xFFFF0000u));
    const std::vector<std::string> lines = Log().With("Colour nope not found.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[GetColour] Colour nope not found."), std::string::npos) << lines[0];

    AColour::DestroyInstance();
    EXPECT_EQ(AColour::GetInstance()->GetColour("flintel-blue"), juce::Colour(0xFF008FF7u));
}

TEST(ColourAttributes, OptionalRequiredAndDefaultReaders)
{
    auto document = xml_tools::ParseString(
        R"xml(<rootnode><style fg="BG"/><node bg="mix(black,white,1)" bad="#F00"/></rootnode>)xml", false);
    const XMLUtils::Node* root = document->GetDocument().first_node("rootnode");
    const XMLUtils::Node* style = root->first_node("style");
    const XMLUtils::Node* node = root->first_node("node");
    const XMLUtils::ConstantTable constants = MakeConstants(false);

    EXPECT_EQ(ThrownMessage([&] { AColour::ColourFromAttribute(nullptr, constants); }),
              "Attribute color empty - should be tested before calling function");
    EXPECT_EQ(AColour::ColourFromAttribute(XMLUtils::FindAttribute("bg", node), constants), juce::Colours::white);
    EXPECT_EQ(AColour::GetRequiredColourAttribute("fg", node, style, constants), juce::Colour(0xFF102030u));
    EXPECT_EQ(ThrownMessage([&] { AColour::GetRequiredColourAttribute("fg", node, nullptr, constants); }),
              "Attribute (fg) required not defined");
    EXPECT_EQ(ThrownMessage([&] { AColour::GetRequiredColourAttribute("fg", node, nullptr, constants, "Knob"); }),
              "Knob: Attribute (fg) required not defined");

    EXPECT_EQ(ColourAttributeOrDefault("bg", node, juce::Colours::red), juce::Colours::white);
    EXPECT_EQ(ColourAttributeOrDefault("absent", node, juce::Colours::red), juce::Colours::red);
    EXPECT_EQ(ThrownMessage([&] { ColourAttributeOrDefault("bad", node, juce::Colours::red); }),
              "Attribute color malformed #F00");
}

TEST(TextChecks, ConfigNamesAndIntegerTexts)
{
    struct NameCase {
        std::string name;
        bool valid;
        std::string message;
    };
    const std::string length = "The name's length cannot exceed 20 characters";
    const std::string characters = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
    for (const NameCase& c : {NameCase{"Lead (soft) & 'warm'", true, "untouched"}, NameCase{std::string(20, 'a'), true, "untouched"},
                              NameCase{std::string(20, 'a') + "#", false, length}, NameCase{"", false, "Please enter a name for this config"},
                              NameCase{"Pad #1", false, characters}, NameCase{"Caf\xc3\xa9", false, characters},
                              NameCase{"a[b]{c}_d-e.f", true, "untouched"}}) {
        std::string message = "untouched";
        EXPECT_EQ(CheckConfigName(c.name, 20, message), c.valid) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }

    struct IntegerCase {
        const char* text;
        bool integer;
    };
    for (const IntegerCase& c : {IntegerCase{"007", true}, IntegerCase{"-3", true}, IntegerCase{"+12", true}, IntegerCase{"+", false},
                                 IntegerCase{"-", false}, IntegerCase{"12a", false}, IntegerCase{" 12", false},
                                 IntegerCase{"12 ", false}, IntegerCase{"", false}, IntegerCase{"1.5", false},
                                 IntegerCase{"99999999999999999999999", false}})
        EXPECT_EQ(IsIntegerText(c.text), c.integer) << "\"" << c.text << "\"";
}
