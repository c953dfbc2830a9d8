// The "constants" node of a GUI description, the builder's macros and the rules of the
// constant tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using testing::HasSubstr;
using testsupport::kNothingThrown;
using testsupport::ThrownMessage;
using Volmane::JuceVolmaneLib::DeclarativeUI::IBuilderPresetServices;

namespace {

// What the preset manager answers the builder.
class FakePresetServices : public IBuilderPresetServices {
public:
    bool IsSoundDesignMode() const override { return soundDesign; }
    std::optional<std::pair<int32_t, int32_t>> GetInstrumentListCounts() const override { return counts; }
    std::string GetProductDisplayName() const override { return "Quillon Halvern V 1.0"; }
    bool GetNamedValue(const std::string& inName, std::string& outText, int32_t inSlot) const override
    {
        const auto found = named.find({inName, inSlot});
        if (found == named.end())
            return false;
        outText = found->second;
        return true;
    }
    void SetNamedValue(const std::string& inName, const std::string& inText, bool, int32_t inSlot) override
    {
        named[{inName, inSlot}] = inText;
    }

    bool soundDesign = false;
    std::optional<std::pair<int32_t, int32_t>> counts;
    std::map<std::pair<std::string, int32_t>, std::string> named;
};

// Reads a "constants" node into a new builder of the given syntax; answers what was thrown.
struct Reading {
    std::string thrown;
    bool result = false;
};

Reading ReadConstants(TestBuilder& ioBuilder, const std::string& inXml, bool inMacros = false)
{
    Fragment fragment(inXml);
    Reading reading;
    reading.thrown = ThrownMessage([&] { reading.result = ioBuilder.BuildConstantsAndMacrosNode(fragment.Root(), inMacros); });
    return reading;
}

} // namespace

TEST(ConstantsNode, DefinitionsAndTheirErrors)
{
    struct Case {
        const char* what;
        int syntax;
        const char* xml;
        std::string thrown;
    };
    const Case cases[] = {
        {"ignore-if-exists other than 1 does not ignore", 1,
         R"(<constants><string name="Z" value="a"/><string name="Z" value="b" ignore-if-exists="true"/></constants>)",
         "String constant Z already exists !"},
        {"ignore-if-exists 1 keeps the first", 1,
         R"(<constants><string name="Z" value="a"/><string name="Z" value="b" ignore-if-exists="1"/></constants>)",
         kNothingThrown},
        {"plain syntax: a name inside another", 1,
         R"(<constants><string name="VOLUME" value="a"/><string name="VOL" value="b" ignore-if-exists="1"/></constants>)",
         "Conflict in constant names (one is a substring of the other): VOL vs VOLUME "},
        {"braced syntax: no substring rule", 2,
         R"(<constants><string name="VOLUME" value="a"/><string name="VOL" value="b"/></constants>)", kNothingThrown},
        {"a name is required", 1, R"(<constants><string value="a"/></constants>)",
         "Attribute (name) required not defined"},
        {"a name may not start with a digit", 1, R"(<constants><double name="2X" value="1"/></constants>)",
         "Constants can't begin with a '-' or a number: 2X"},
        {"a name may not start with a minus", 1, R"(<constants><double name="-X" value="1"/></constants>)",
         "Constants can't begin with a '-' or a number: -X"},
        {"a value is required", 1, R"(<constants><color name="C"/></constants>)", "Attribute (value) required not defined"},
        {"a colour twice", 1, R"(<constants><color name="C" value="red"/><color name="C" value="blue"/></constants>)",
         "Color constant C already exists !"},
        {"a double twice", 1, R"(<constants><double name="D" value="1"/><double name="D" value="2"/></constants>)",
         "Double constant Dalready exists !"},
        {"a double is an expression", 1, R"(<constants><double name="D" value="1 +"/></constants>)",
         "Unexpected end in expression:\n1 +\n   ^\n"},
        {"plain syntax: BLOCK_IDX in a name", 1, R"(<constants><string name="MY_BLOCK_IDX_2" value="a"/></constants>)",
         "Constant MY_BLOCK_IDX_2 conflicts with macro BLOCK_IDX reserved by ParamBlockSelector."},
        {"plain syntax: a name inside BLOCK_IDX", 1, R"(<constants><string name="BLOCK" value="a"/></constants>)",
         "Constant BLOCK conflicts with macro BLOCK_IDX reserved by ParamBlockSelector."},
        {"plain syntax: one letter of BLOCK_IDX", 1, R"(<constants><string name="X" value="a"/></constants>)",
         "Constant X conflicts with macro BLOCK_IDX reserved by ParamBlockSelector."},
        {"braced syntax: BLOCK_IDX itself", 2, R"(<constants><string name="BLOCK_IDX" value="a"/></constants>)",
         "Constant BLOCK_IDX is reserved by ParamBlockSelector."},
        {"braced syntax: other names with BLOCK", 2, R"(<constants><string name="BLOCK" value="a"/></constants>)",
         kNothingThrown},
        {"braced syntax: an unknown reference", 2, R"(<constants><string name="S" value="${GONE}"/></constants>)",
         "In string \"${GONE}\", constant not found: GONE"},
        {"braced syntax: an unclosed reference", 2, R"(<constants><string name="S" value="${LABEL"/></constants>)",
         "Brackets mismatch in string: ${LABEL"},
    };
    for (const Case& c : cases) {
        TestBuilder builder;
        builder.GetShared().SetSyntaxVersion(c.syntax);
        EXPECT_EQ(ReadConstants(builder, c.xml).thrown, c.thrown) << c.what;
    }
}

TEST(ConstantsNode, ValuesAndSubstitution)
{
    TestBuilder plain;
    ASSERT_EQ(ReadConstants(plain, R"(<constants>
        <string name="A" value="xQ"/><string name="Q" value="y"/>
        <double name="W" value="3"/><string name="W" value="5"/><double name="W2" value="W * 2"/>
        <color name="ACCENT" value="FF102030"/>
        <for src="I" from="2" to="2"><string name="S" value="x I"/></for>
    </constants>)").thrown, kNothingThrown);
    const SShared& shared = plain.GetShared();
    EXPECT_EQ(shared.SubstituteText("A"), "xQ");  // a whole name: its value, nothing more
    EXPECT_EQ(shared.SubstituteText("A!"), "xy!"); // A first, then Q inside the inserted value
    EXPECT_EQ(shared.GetDoubleConstants().at("W2"), 6.0); // the double W; the string W takes no part
    EXPECT_EQ(shared.GetColourConstants().at("ACCENT"), 0xFF102030u);
    // Loops generate constants (their values see the loop variable, which is gone afterwards).
    EXPECT_EQ(shared.GetStringConstant("S"), "x 2");
    EXPECT_FALSE(shared.HasStringConstant("I"));

    TestBuilder braced;
    braced.GetShared().SetSyntaxVersion(2);
    ASSERT_EQ(ReadConstants(braced, R"(<constants>
        <string name="N" value="2"/><string name="LABEL2" value="Two"/>
        <string name="PICK" value="${LABEL${N}}"/><string name="LONE" value="a $ and a } stay"/>
    </constants>)").thrown, kNothingThrown);
    EXPECT_EQ(braced.GetShared().GetStringConstant("PICK"), "Two");
    EXPECT_EQ(braced.GetShared().GetStringConstant("LONE"), "a $ and a } stay");
    EXPECT_EQ(ThrownMessage([&] { Volmane::JuceVolmaneLib::GetConstStringAlias(braced.GetShared(), "NONE"); }),
              "String constant is missing : NONE");
}

TEST(ConstantsNode, AnUnknownTagOnlyLogsAndTheNextChildrenAreRead)
{
    testsupport::LogCapture capture("LogInRelease 1\ngui error\n");
    TestBuilder builder;
    const Reading reading =
        ReadConstants(builder, R"(<constants><integer name="X" value="1"/><double name="Y" value="2"/></constants>)");
    EXPECT_EQ(reading.thrown, kNothingThrown);
    EXPECT_FALSE(reading.result);
    EXPECT_EQ(builder.GetShared().GetDoubleConstants().at("Y"), 2.0);
    EXPECT_THAT(capture.Text(), HasSubstr("[XML] Constants Node not existing integer title = X"));
}

TEST(ConstantsNode, ValuesPerDiscreteParameterValue)
{
    TestBuilder builder;
    builder.parameters[7] = {{"Low", "Band", "High"}, 1};
    const Reading reading = ReadConstants(builder, R"(<constants>
        <string name="MODE" param="7"><v val="LP"/><v val="BP"/><v val="HP"/></string>
        <double name="GAIN" param="7"><v val="1"/><v val="2 * 5"/><v val="3"/></double>
    </constants>)");
    ASSERT_EQ(reading.thrown, kNothingThrown);
    EXPECT_EQ(builder.GetShared().GetStringConstant("MODE"), "BP");
    EXPECT_EQ(builder.GetShared().GetDoubleConstants().at("GAIN"), 10.0);

    TestBuilder mismatch;
    mismatch.parameters[7] = {{"Low", "Band", "High"}, 0};
    EXPECT_EQ(ReadConstants(mismatch, R"(<constants><string name="MODE" param="7"><v val="LP"/><v val="BP"/></string></constants>)")
                  .thrown,
              "Number of values node of constant MODE doesn't match with nb of discrete values of param 7 : 2 vs 3 ");
    TestBuilder noVal;
    noVal.parameters[7] = {{"Low"}, 0};
    EXPECT_EQ(ReadConstants(noVal, R"(<constants><string name="MODE" param="7"><v/></string></constants>)").thrown,
              "Attribute (val) required not defined");
}

TEST(ConstantsNode, ReservedNames)
{
    {
        // No skins: the default skin is only noted in the log.
        testsupport::LogCapture capture("LogInRelease 1\ngui notice\n");
        TestBuilder builder;
        EXPECT_EQ(ReadConstants(builder, R"(<constants><string name="__SKIN__" value="dark.xml"/></constants>)").thrown,
                  kNothingThrown);
        EXPECT_FALSE(builder.GetShared().HasStringConstant("__SKIN__"));
        EXPECT_THAT(capture.Text(),
                    HasSubstr("[UIBuilder] Found __SKIN__ macro definition but no skins are available. Let's ignore it."));
    }
    {
        FakePresetServices services;
        TestBuilder builder;
        builder.SetPresetServices(&services);
        builder.GetShared().mSkins = {{"dark.xml", "Dark", ""}, {"light.xml", "Light", ""}};
        EXPECT_EQ(ReadConstants(builder, R"(<constants><string name="__SKIN__" value="dark.xml"/>
            <string name="__SKIN__" value="light.xml"/></constants>)").thrown,
                  kNothingThrown);
        EXPECT_EQ(builder.GetShared().GetStringConstant("__SKIN__"), "dark.xml");
        EXPECT_EQ(builder.GetShared().mCurrentSkin, "dark.xml");
        EXPECT_EQ((services.named[{"__SKIN__", 0}]), "dark.xml");
    }
    {
        TestBuilder builder;
        builder.GetShared().mSkins = {{"dark.xml", "Dark", ""}};
        EXPECT_EQ(ReadConstants(builder, R"(<constants><string name="__SKIN__" value="pink.xml"/></constants>)").thrown,
                  "[UIBuilder] Default value for __SKIN__ macro is not a valid skin (pink.xml)");
    }
    {
        TestBuilder builder;
        builder.parameters[3] = {{"Small", "Large"}, 1};
        EXPECT_EQ(ReadConstants(builder, R"(<constants><string name="__SIZE__" param="3"/></constants>)").thrown,
                  kNothingThrown);
        EXPECT_FALSE(builder.GetShared().HasStringConstant("__SIZE__"));
        EXPECT_EQ(builder.GetShared().mSizeParamIdx, 3);
        EXPECT_EQ(builder.GetShared().mSizeText, "Large");
    }
}

TEST(ConstantsNode, BuilderMacros)
{
    FakePresetServices services;
    services.soundDesign = true;
    services.counts = std::make_pair(4, 2);
    TestBuilder builder;
    builder.SetPresetServices(&services);
    builder.SetHosted(true);
    builder.GetShared().SetDoubleConstant("PW", 800.0);
    ASSERT_EQ(ReadConstants(builder, "<constants/>", true).thrown, kNothingThrown);
    const SShared& shared = builder.GetShared();
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        EXPECT_EQ(shared.GetDoubleConstants().at(name), 0.0) << name;
    EXPECT_EQ(shared.GetDoubleConstants().at("INSTRUMENTS_NB"), 5.0);
    EXPECT_EQ(shared.GetDoubleConstants().at("VARIATIONS_NB"), 2.0);
    EXPECT_EQ(shared.GetDoubleConstants().at("__HOSTED__"), 1.0);
    EXPECT_EQ(shared.GetDoubleConstants().at("SOUND_DESIGN_MODE"), 1.0);
    EXPECT_EQ(shared.GetStringConstant("PRODUCT_NAME"), "Quillon Halvern V 1.0");

    // Another slot: no instrument counts.
    TestBuilder other(2);
    other.SetPresetServices(&services);
    ASSERT_EQ(ReadConstants(other, "<constants/>", true).thrown, kNothingThrown);
    EXPECT_FALSE(other.GetShared().HasDoubleConstant("INSTRUMENTS_NB"));

    // Without a preset manager the macros still exist, with neutral values.
    TestBuilder alone;
    ASSERT_EQ(ReadConstants(alone, "<constants/>", true).thrown, kNothingThrown);
    EXPECT_EQ(alone.GetShared().GetDoubleConstants().at("SOUND_DESIGN_MODE"), 0.0);
    EXPECT_EQ(alone.GetShared().GetStringConstant("PRODUCT_NAME"), "");
}

TEST(ConstantsNode, UsingPlaylists)
{
    const std::pair<std::optional<double>, bool> cases[] = {{std::nullopt, true}, {1.0, true}, {0.0, false}, {2.0, false}};
    for (const auto& [value, expected] : cases) {
        TestBuilder builder;
        if (value)
            builder.GetShared().AddDoubleConstant("IS_USING_PLAYLISTS", *value, false);
        EXPECT_EQ(builder.GetShared().IsUsingPlaylists(), expected) << value.value_or(-1);
    }
}
