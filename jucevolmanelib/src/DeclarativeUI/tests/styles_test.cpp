// Predefined styles: declarations, inheritance and merging, loops, conditions and arrays of
// styles, removal, and the lookup of a node's style by the attribute readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using testsupport::kNothingThrown;
using testsupport::ThrownMessage;
using Lines = std::vector<std::string>;

namespace {

// Reads a "predefined-styles" node into the builder; answers what was thrown.
std::string ReadStyles(TestBuilder& ioBuilder, Fragment& ioFragment)
{
    return ThrownMessage([&] { ioBuilder.BuildPredefinedStylesNode(ioFragment.Root()); });
}

// A style's attributes "name=value" in order, then its children's tags.
Lines Contents(const Node* inStyle)
{
    Lines lines;
    for (const XMLUtils::Attribute* a = inStyle->first_attribute(); a; a = a->next_attribute())
        lines.push_back(std::string(XMLUtils::NameOf(a)) + "=" + std::string(XMLUtils::ValueOf(a)));
    for (const Node* child = inStyle->first_node(); child; child = child->next_sibling())
        lines.push_back(std::string(1, '<').append(XMLUtils::NameOf(child)).append(1, '>'));
    return lines;
}

Lines StyleNames(const SShared& inShared)
{
    Lines names;
    for (const auto& [name, style] : inShared.GetStyles())
        names.push_back(name);
    return names;
}

} // namespace

TEST(PredefinedStyles, AbsentOrEmptyChangesNothing)
{
    TestBuilder builder;
    EXPECT_TRUE(builder.BuildPredefinedStylesNode(nullptr));
    Fragment empty("<predefined-styles/>");
    EXPECT_EQ(ReadStyles(builder, empty), kNothingThrown);
    EXPECT_TRUE(builder.GetShared().GetStyles().empty());
}

TEST(PredefinedStyles, InheritanceMergesAttributesAndChildren)
{
    TestBuilder builder;
    Fragment fragment(R"(<predefined-styles>
        <predefined-style title="A" color="red" width="10"><lookandfeel/></predefined-style>
        <predefined-style title="B:A" width="20" height="5"><graphics/></predefined-style>
        <predefined-style title="X:Y:Z" k="1"/>
    </predefined-styles>)");
    // "X:Y:Z" names the parent "Y:Z", not declared yet.
    EXPECT_EQ(ReadStyles(builder, fragment), "Style    Y:Z not found in predefined styles so X can't inherits from");
    const Node* b = builder.GetShared().GetStyles().at("B");
    EXPECT_EQ(Contents(b), (Lines{"color=red", "width=20", "height=5", "<lookandfeel>", "<graphics>"}));
    // The declaring node keeps its attributes (its title removes the style again).
    const Node* declaring = fragment.Root()->first_node()->next_sibling();
    EXPECT_EQ(XMLUtils::GetAttributeValueOr("title", declaring, nullptr, ""), "B:A");

    // A parent's name never holds ":" (the name part ends at the first one), so such a title
    // always fails, even after "Y:Z" is declared.
    TestBuilder other;
    Fragment z(R"(<predefined-styles><predefined-style title="Z"/><predefined-style title="Y:Z"/>
        <predefined-style title="X:Y:Z"/></predefined-styles>)");
    EXPECT_EQ(ReadStyles(other, z), "Style    Y:Z not found in predefined styles so X can't inherits from");
    EXPECT_EQ(StyleNames(other.GetShared()), (Lines{"Y", "Z"}));
}

TEST(PredefinedStyles, ErrorTexts)
{
    struct Case {
        const char* what;
        const char* xml;
        std::string thrown;
    };
    const Case cases[] = {
        {"a parent declared after its child",
         R"(<predefined-styles><predefined-style title="B:A"/><predefined-style title="A"/></predefined-styles>)",
         "Style    A not found in predefined styles so B can't inherits from"},
        {"a name twice", R"(<predefined-styles><predefined-style title="B"/><predefined-style title="B"/></predefined-styles>)",
         "Style    B already found    in predefined styles"},
        {"a name twice, once derived",
         R"(<predefined-styles><predefined-style title="A"/><predefined-style title="B"/><predefined-style title="B:A"/></predefined-styles>)",
         "Style    B already found    in predefined styles"},
        {"a title is required", R"(<predefined-styles><predefined-style color="red"/></predefined-styles>)",
         "Attribute (title) required not defined"},
        {"an unknown child", R"(<predefined-styles><style title="A"/></predefined-styles>)",
         "predefined-styles    - Node not existing    style"},
        {"if without constant", R"(<predefined-styles><if><predefined-style title="A"/></if></predefined-styles>)",
         "if: Attribute (constant) required not defined"},
        {"an array without styles", R"(<predefined-styles><array><replace src="IDX" from="1" to="1"/></array></predefined-styles>)",
         "Node (predefined-styles) required not defined "},
        {"a loop without source", R"(<predefined-styles><for><predefined-style title="A"/></for></predefined-styles>)",
         "<for>: requires at least one src."},
    };
    for (const Case& c : cases) {
        TestBuilder builder;
        builder.GetShared().AddStringConstant("IDX", "", false);
        Fragment fragment(c.xml);
        EXPECT_EQ(ReadStyles(builder, fragment), c.thrown) << c.what;
    }
}

TEST(PredefinedStyles, ConditionsLoopsAndArrays)
{
    struct Case {
        const char* constant;
        bool positiveOrNegative;
        std::string thrown;
        bool declared;
    };
    const Case conditions[] = {
        {"1", false, kNothingThrown, true},   {"0", false, kNothingThrown, false},
        {"2", false, "<if>: constant must evaluate to 0 or 1.", false},
        {"2", true, kNothingThrown, true},    {"-1", false, "<if>: constant must evaluate to 0 or 1.", false},
        {"-1", true, "<if>: constant must evaluate to 0 or 1.", false},
    };
    for (const Case& c : conditions) {
        TestBuilder builder;
        Fragment fragment(std::string("<predefined-styles><if constant=\"") + c.constant + "\"" +
                          (c.positiveOrNegative ? " positive_or_negative=\"\"" : "") +
                          "><predefined-style title=\"A\"/></if></predefined-styles>");
        EXPECT_EQ(ReadStyles(builder, fragment), c.thrown) << c.constant;
        EXPECT_EQ(builder.GetShared().GetStyles().count("A") == 1, c.declared) << c.constant;
    }

    TestBuilder loops;
    Fragment loop(R"(<predefined-styles><for src="I" from="1" to="3"><predefined-style title="knob I" size="I0"/></for>
        <for src="J" from="1" to="2"><predefined-style title="same"/></for></predefined-styles>)");
    EXPECT_EQ(ReadStyles(loops, loop), "Style    same already found    in predefined styles");
    EXPECT_EQ(StyleNames(loops.GetShared()), (Lines{"knob 1", "knob 2", "knob 3", "same"}));
    EXPECT_EQ(Contents(loops.GetShared().GetStyles().at("knob 2")), (Lines{"title=knob 2", "size=20"}));

    TestBuilder arrays;
    arrays.GetShared().AddStringConstant("IDX", "", false);
    Fragment array(R"(<predefined-styles><array><replace src="IDX" from="1" to="2"/>
        <predefined-styles><predefined-style title="row IDX"/></predefined-styles></array></predefined-styles>)");
    EXPECT_EQ(ReadStyles(arrays, array), kNothingThrown);
    EXPECT_EQ(StyleNames(arrays.GetShared()), (Lines{"row 1", "row 2"}));
}

TEST(PredefinedStyles, RemovalByTheNamePartOfTheTitle)
{
    TestBuilder builder;
    Fragment fragment(R"(<predefined-styles><predefined-style title="A"/><predefined-style title="B:A"/></predefined-styles>)");
    ASSERT_EQ(ReadStyles(builder, fragment), kNothingThrown);
    for (const Node* style = fragment.Root()->first_node(); style; style = style->next_sibling())
        builder.RemovePredefinedStyle(style);
    EXPECT_TRUE(builder.GetShared().GetStyles().empty());
    // Declared again without a duplicate error, as when a component file is read twice.
    EXPECT_EQ(ReadStyles(builder, fragment), kNothingThrown);
    EXPECT_EQ(StyleNames(builder.GetShared()), (Lines{"A", "B"}));
}

TEST(PredefinedStyles, TheNodeWinsOverItsStyle)
{
    TestBuilder builder;
    Fragment styles(R"(<predefined-styles><predefined-style title="big" width="100" height="50"/></predefined-styles>)");
    ASSERT_EQ(ReadStyles(builder, styles), kNothingThrown);
    Fragment node(R"(<knob predefined-style="big" width="30" text=""/>)");
    const Node* style = builder.GetShared().GetNodeStyle(node.Root());
    ASSERT_NE(style, nullptr);
    const auto* constants = &builder.GetShared().GetDoubleConstants();
    EXPECT_EQ(XMLUtils::GetIntAttribute("width", node.Root(), style, 0, constants), 30);
    EXPECT_EQ(XMLUtils::GetIntAttribute("height", node.Root(), style, 0, constants), 50);

    Fragment unknown(R"(<knob predefined-style="huge"/>)");
    EXPECT_EQ(ThrownMessage([&] { builder.GetShared().GetNodeStyle(unknown.Root()); }), "Style huge not existing");
    Fragment none("<knob/>");
    EXPECT_EQ(builder.GetShared().GetNodeStyle(none.Root()), nullptr);
    EXPECT_EQ(ThrownMessage([&] {
                  SShared::GetPredefinedStyle(XMLUtils::FindAttribute("predefined-style", unknown.Root()),
                                              builder.GetShared().GetStyles());
              }),
              "Style huge not existing");
}

TEST(PredefinedStyles, StylesOfAComponentFileAreForgottenAfterIt)
{
    TestBuilder builder;
    builder.GetShared().AddDoubleConstant("ON", 1.0, false);
    Fragment fragment(R"(<predefined-styles>
        <predefined-style title="local"/><predefined-style title="child:local"/>
        <if constant="ON"><predefined-style title="conditional"/></if>
        <predef-xml-file filename="kept.xml"/>
    </predefined-styles>)");
    // The reading pass would load the file of "predef-xml-file"; the styles declared here are
    // entered by hand for this test.
    for (const char* title : {"local", "child", "conditional", "kept"})
        builder.GetShared().GetStyles().emplace(title, fragment.Root());
    builder.RemoveStylesOf(fragment.Root());
    EXPECT_EQ(StyleNames(builder.GetShared()), (Lines{"kept"}));

    Fragment unknown(R"(<predefined-styles><style title="x"/></predefined-styles>)");
    EXPECT_EQ(ThrownMessage([&] { builder.RemoveStylesOf(unknown.Root()); }),
              "predefined-styles    - Node not existing    style");
}
