// The control-node expansion: loops, arrays, template instances, conditions, scoped constants
// and messages, each case run through UIBuilder::ExpandControlNodes with a recording callback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using testsupport::kNothingThrown;
using testsupport::ThrownMessage;
using Lines = std::vector<std::string>;

namespace {

struct Case {
    const char* what;
    const char* xml; // the node whose children are expanded
    Lines expected;  // the content nodes handed over, when no error is expected
    std::string error = {};
    int syntax = 1;
    // Text constants declared beforehand (the aliases of arrays).
    std::vector<std::pair<std::string, std::string>> strings = {};
    uint32_t flags = 0;
    std::string filter = {};
};

void RunCases(const std::vector<Case>& inCases)
{
    for (const Case& c : inCases) {
        TestBuilder builder;
        SShared& shared = builder.GetShared();
        shared.SetSyntaxVersion(c.syntax);
        for (const auto& [name, value] : c.strings)
            shared.AddStringConstant(name, value, false);
        Fragment fragment(c.xml);
        Lines lines;
        const std::string thrown = ThrownMessage([&] { lines = Expand(shared, fragment.Root(), c.filter, c.flags); });
        if (!c.error.empty()) {
            EXPECT_EQ(thrown, c.error) << c.what;
        } else {
            EXPECT_EQ(thrown, kNothingThrown) << c.what;
            EXPECT_EQ(lines, c.expected) << c.what;
        }
    }
}

} // namespace

// Every worked example of the arrays and loops.
TEST(ControlNodeExpansion, WorkedExamplesOfArraysAndLoops)
{
    RunCases({
        {"array of three knobs",
         R"(<panel><array><replace src="IDX" from="1" to="3"/><knob title="Knob IDX"/></array></panel>)",
         {"knob Knob 1", "knob Knob 2", "knob Knob 3"},
         {}, 1, {{"IDX", ""}}},
        {"item aliases",
         R"(<panel><array><replace src="IDX" from="1" to="3"><item src="LABEL" dest="Osc IDX"/></replace>
              <label title="LABEL"/></array></panel>)",
         {"label Osc 1", "label Osc 2", "label Osc 3"},
         {}, 1, {{"IDX", ""}, {"LABEL", ""}}},
        {"item aliases, braced syntax",
         R"(<panel><array><replace src="IDX" from="1" to="3"><item src="LABEL" dest="Osc ${IDX}"/></replace>
              <label title="${LABEL}"/></array></panel>)",
         {"label Osc 1", "label Osc 2", "label Osc 3"},
         {}, 2, {{"IDX", ""}, {"LABEL", ""}}},
        {"letters with a further number alias",
         R"(<panel><array><replace src="COL" from="a" to="c" src2="ROW" from2="1"/><cell title="COL ROW"/></array></panel>)",
         {"cell a 1", "cell b 2", "cell c 3"},
         {}, 1, {{"COL", ""}, {"ROW", ""}}},
        {"descending main alias, rising further alias",
         R"(<panel><array><replace src="IDX" from="3" to="1" src2="ROW" from2="10"/><cell title="IDX ROW"/></array></panel>)",
         {"cell 3 8", "cell 2 9", "cell 1 10"},
         {}, 1, {{"IDX", ""}, {"ROW", ""}}},
        {"letters past z",
         R"(<panel><array><replace src="COL" from="x" to="z" src2="K" from2="Y"/><cell/></array></panel>)",
         {}, "Can't use letters in array node because it would go after Z.", 1, {{"COL", ""}, {"K", ""}}},
        {"two groups, each with its own replace",
         R"(<panel><group><replace src="IDX" from="1" to="2"/><knob title="K IDX"/></group>
                   <group><replace src="IDX" from="5" to="5"/><label title="L IDX"/></group></panel>)",
         {"group", "group", "knob K 1", "knob K 2", "label L 5"},
         {}, 1, {{"IDX", ""}}},
        {"three sources with an index",
         R"(<panel><for src="I" from="1" to="3" src2="K" from2="a" to2="c" index="N"><knob title="I K N"/></for></panel>)",
         {"knob 1 a 1", "knob 2 b 2", "knob 3 c 3"}},
        {"a step of 5", R"(<panel><for src="I" from="0" to="10" inc="5"><knob title="I"/></for></panel>)",
         {"knob 0", "knob 5", "knob 10"}},
        {"a step of 5, not inclusive",
         R"(<panel><for src="I" from="0" to="10" inc="5" inclusive="false"><knob title="I"/></for></panel>)",
         {"knob 0", "knob 5"}},
        {"a list without its empty item",
         R"(<panel><for src="W" in="Saw,Square,,Sine"><osc title="W"/></for></panel>)",
         {"osc Saw", "osc Square", "osc Sine"}},
        {"sources of different lengths",
         R"(<panel><for src="I" from="1" to="4" src2="J" from2="1" to2="3"><knob/></for></panel>)",
         {}, "<for>: All src must have the same number of values (3 values for J conflicts with 4 for previous srcs."},
    });
}

TEST(ControlNodeExpansion, LoopVariablesExistOnlyWhileTheirLoopRuns)
{
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    Fragment fragment(
        R"(<panel><for src="I" from="1" to="3" src2="K" from2="a" to2="c" index="N"><knob title="I K N"/></for></panel>)");
    EXPECT_EQ(Expand(shared, fragment.Root(), {}, UIBuilder::kMirrorNumeric).size(), 3u);
    for (const char* name : {"I", "K", "N"}) {
        EXPECT_FALSE(shared.HasStringConstant(name)) << name;
        EXPECT_FALSE(shared.HasDoubleConstant(name)) << name;
    }
}

// The edge cases of arrays and loops.
TEST(ControlNodeExpansion, EdgeCasesOfArraysAndLoops)
{
    RunCases({
        {"neither from nor to: one duplicate with 0",
         R"(<panel><array><replace src="IDX"/><knob title="IDX"/></array></panel>)", {"knob 0"}, {}, 1, {{"IDX", "x"}}},
        {"a replace without src still duplicates",
         R"(<panel><array><replace from="1" to="2" src2="ROW" from2="7"/><knob title="ROW"/></array></panel>)",
         {"knob 7", "knob 8"}, {}, 1, {{"ROW", ""}}},
        {"a child before the first group is accepted",
         R"(<panel><label title="head"/><group><replace src="IDX" from="1" to="1"/><knob title="IDX"/></group></panel>)",
         {"label head", "group", "knob 1"}, {}, 1, {{"IDX", ""}}},
        {"a child after a group is refused",
         R"(<panel><group><replace src="IDX" from="1" to="1"/><knob/></group><label/></panel>)", {},
         "Group failed in panel: as soon as there is a group, we cant have different children - move it to a group "
         "wihtout replace",
         1, {{"IDX", ""}}},
        {"an alias must be declared", R"(<panel><array><replace src="GONE" from="1" to="1"/><knob/></array></panel>)", {},
         "Constant GONE has not been defined in string constants"},
        {"an item needs src and dest",
         R"(<panel><array><replace src="IDX" from="1" to="1"><item src="LABEL"/></replace><knob/></array></panel>)", {},
         "Attribute (dest) required not defined", 1, {{"IDX", ""}, {"LABEL", ""}}},
        {"plain syntax: a loop variable inside another constant's name",
         R"(<panel><for src="I" from="1" to="2"><knob/></for></panel>)", {},
         "Conflict in constant names (one is a substring of the other): I vs IDX ", 1, {{"IDX", ""}}},
        {"braced syntax: no substring rule", R"(<panel><for src="I" from="1" to="2"><knob title="${I}"/></for></panel>)",
         {"knob 1", "knob 2"}, {}, 2, {{"IDX", ""}}},
        {"from equal to to, inclusive: one pass", R"(<panel><for src="I" from="4" to="4"><knob title="I"/></for></panel>)",
         {"knob 4"}},
        {"from equal to to, not inclusive: none",
         R"(<panel><for src="I" from="4" to="4" inclusive="false"><knob title="I"/></for></panel>)", {}},
        {"a descending range", R"(<panel><for src="I" from="6" to="0" inc="3"><knob title="I"/></for></panel>)",
         {"knob 6", "knob 3", "knob 0"}},
        {"a descending letter range", R"(<panel><for src="C" from="c" to="A"><knob title="C"/></for></panel>)",
         {"knob c", "knob b", "knob a"}},
        {"in with from", R"(<panel><for src="I" src2="J" in2="a" from2="1"><knob/></for></panel>)", {},
         "<for>: src needs 'from' and 'to', or 'in'."},
        {"in2 with from2", R"(<panel><for src="I" from="1" to="1" src2="J" in2="a" from2="1"><knob/></for></panel>)", {},
         "<for>: src2 can't have both 'in2' and 'from2'/'to2' for the same src."},
        {"no source", R"(<panel><for from="1" to="2"><knob/></for></panel>)", {}, "<for>: requires at least one src."},
        {"the step is bounded", R"(<panel><for src="I" from="0" to="10" inc="2147483648"><knob/></for></panel>)", {},
         "attribute inc out of range: 2147483648.000000 is not a 32-bit integer"},
    });
}

// Loops that would never end are refused before their first pass.
TEST(ControlNodeExpansion, LoopsThatNeverEndAreRefused)
{
    RunCases({
        {"a step of 0", R"(<panel><for src="I" from="0" to="10" inc="0"><knob/></for></panel>)", {},
         R"(<for>: inc of src must be above 0, not 0 (<for>))"},
        {"a negative step", R"(<panel><for src="I" from="0" to="10" inc="-1"><knob/></for></panel>)", {},
         R"(<for>: inc of src must be above 0, not -1 (<for>))"},
        {"a step that jumps over the end", R"(<panel><for src="I" from="0" to="10" inc="3"><knob/></for></panel>)", {},
         R"(<for>: src never reaches 10 from 0 by steps of 3 (<for>))"},
        {"letters that jump over the end",
         R"(<panel><for title="Rows" src="C" from="a" to="d" inc="2"><knob/></for></panel>)", {},
         R"(<for>: src never reaches d from a by steps of 2 (<for title="Rows">))"},
        {"a list without any value", R"(<panel><for src="W" in=",,"><knob/></for></panel>)", {},
         R"(<for>: in of src gives no value (<for>))"},
        {"a bound that is not a number",
         R"(<panel><for src="I" from="0" to="1/0"><knob/></for></panel>)", {},
         "attribute to out of range: inf is not a 32-bit integer"},
    });
}

TEST(ControlNodeExpansion, InclusiveFalseWithAnIndexLeavesTheIndexDefined)
{
    // Braced syntax: there the index name is not itself rewritten by the constant it left.
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    shared.SetSyntaxVersion(2);
    Fragment fragment(R"(<panel>
        <for src="I" from="1" to="3" inclusive="false" index="N"><knob title="${I} ${N}"/></for>
        <for src="J" from="1" to="2" index="N"><knob/></for></panel>)");
    EXPECT_EQ(ThrownMessage([&] { Expand(shared, fragment.Root()); }), "String constant N already exists !");
    // Two passes; the index, never exhausted, kept the count.
    EXPECT_EQ(shared.GetStringConstant("N"), "3");
}

TEST(ControlNodeExpansion, MirroredNumbersOfAliasesAndLists)
{
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    shared.AddStringConstant("A", "", false);
    shared.AddStringConstant("B", "", false);
    Fragment arrays(R"(<panel><array><replace from="1" to="1"><item src="A" dest="2.5"/><item src="B" dest="2x"/></replace>
        <knob/></array></panel>)");
    Expand(shared, arrays.Root(), {}, UIBuilder::kMirrorNumeric);
    EXPECT_EQ(shared.GetDoubleConstants().at("A"), 2.5);
    EXPECT_FALSE(shared.HasDoubleConstant("B"));
    // The alias keeps the value of the last duplicate.
    EXPECT_EQ(shared.GetStringConstant("A"), "2.5");

    std::vector<double> seen;
    Fragment list(R"(<panel><for src="V" in="2.5,3.7"><knob/></for></panel>)");
    UIBuilder::ExpandControlNodes(list.Root(), shared, {}, [&](Node*) { seen.push_back(shared.GetDoubleConstants().at("V")); },
                                  UIBuilder::kMirrorNumeric);
    EXPECT_EQ(seen, (std::vector<double>{2.5, 3.0}));
    EXPECT_FALSE(shared.HasDoubleConstant("V"));

    // A lone "-" counts as numeric but is no number: the standard library's error.
    Fragment dash(R"(<panel><for src="V" in="-,1"><knob/></for></panel>)");
    EXPECT_EQ(ThrownMessage([&] { Expand(shared, dash.Root(), {}, UIBuilder::kMirrorNumeric); }), "stod");
}

// The edge cases of the control nodes themselves.
TEST(ControlNodeExpansion, EdgeCasesOfControlNodes)
{
    const char* templates = R"(<templates><template id="X"><attribute type="string" name="t"/><slider title="from X"/>
        <label title="X too"/></template></templates>)";
    {
        TestBuilder builder;
        Fragment declarations(templates);
        builder.BuildTemplatesNode(declarations.Root());
        Fragment fragment(R"(<panel><button title="b"/><if constant="1"><label title="l"/></if><template:X/></panel>)");
        EXPECT_EQ(Expand(builder.GetShared(), fragment.Root()),
                  (Lines{"button b", "label l", "slider from X", "label X too"}));
    }
    RunCases({
        {"if 2 skips", R"(<panel><if constant="2"><label/></if></panel>)", {}},
        {"if 2 with positive_or_negative expands",
         R"(<panel><if constant="2" positive_or_negative="0"><label/></if></panel>)", {"label"}},
        {"if 0.9 truncates to 0", R"(<panel><if constant="0.9"><label/></if></panel>)", {}},
        {"if 0.9 truncates to 0, positive_or_negative",
         R"(<panel><if constant="0.9" positive_or_negative=""><label/></if></panel>)", {}},
        {"if -1 with positive_or_negative skips",
         R"(<panel><if constant="-1" positive_or_negative=""><label/></if></panel>)", {}},
        {"if without constant", R"(<panel><if><label/></if></panel>)", {}, "if: Attribute (constant) required not defined"},
        {"if on a text constant", R"(<panel><if constant="ON"><label/></if></panel>)", {"label"}, {}, 1, {{"ON", "1"}}},
        {"if on NaN", R"(<panel><if constant="0/0"><label/></if></panel>)", {},
         "attribute constant out of range: -nan is not a 32-bit integer"},
        {"tag filter through a loop",
         R"(<list><for src="I" in="a,b,c"><param title="p I"/><label/></for></list>)", {"param p a", "param p b", "param p c"},
         {}, 1, {}, 0, "param"},
        {"replace and for in one node", R"(<panel><replace src="I"/><for src="J" from="1" to="1"/></panel>)", {},
         "Can't mix <for> and <replace> inside the same node"},
        {"replace and for, arrays forbidden", R"(<panel><replace src="I"/><for src="J" from="1" to="1"/></panel>)", {},
         "<array> and <replace> nodes are not supported in this context. Use <for> instead.", 1, {}, UIBuilder::kNoArrays},
        {"an array child, arrays forbidden", R"(<panel><array><knob/></array></panel>)", {},
         "<array> and <replace> nodes are not supported in this context. Use <for> instead.", 1, {}, UIBuilder::kNoArrays},
        {"attribute children are skipped", R"(<panel><attribute name="x"/><knob/></panel>)", {"knob"}},
        {"a message is never built", R"(<panel><message title="m" text="hello"><knob/></message><label/></panel>)",
         {"label"}},
        {"with: two kinds", R"(<panel><with src="A" string="x" double="1"><knob/></with></panel>)", {},
         "<with>: src can't have both string and double."},
        {"with: string and colour", R"(<panel><with src="A" string="x" src2="B" string2="y" color2="red"><knob/></with></panel>)",
         {}, "<with>: src2 can't have both string2 and color2."},
        {"with: double and colour", R"(<panel><with src="A" double="1" color="red"><knob/></with></panel>)", {},
         "<with>: src can't have both double and color."},
        {"with: no value", R"(<panel><with src="A"><knob/></with></panel>)", {},
         "<with>: src needs string or double or color."},
        {"with without src only expands", R"(<panel><with><knob/></with></panel>)", {"knob"}},
        {"with: a string and a colour",
         R"(<panel><with src="A" string="x" src2="B" color2="FF102030" string3="ignored"><knob title="A"/></with></panel>)",
         {"knob x"}},
        {"with cannot shadow", R"(<panel><with src="W" double="1"><knob/></with></panel>)", {},
         "String constant W already exists !", 1, {{"W", "w"}}},
    });
}

TEST(ControlNodeExpansion, WithDefinesItsConstantsForItsChildrenOnly)
{
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    Fragment fragment(R"(<panel><with src="W" double="3.7" src2="B" color2="FF102030"><knob/></with></panel>)");
    std::vector<std::string> seen;
    UIBuilder::ExpandControlNodes(fragment.Root(), shared, {}, [&](Node*) {
        seen.push_back(std::to_string(shared.GetDoubleConstants().at("W")) + " " + shared.GetStringConstant("W") + " " +
                       std::to_string(shared.GetColourConstants().at("B")));
    });
    EXPECT_EQ(seen, (Lines{"3.700000 3 4279246896"}));
    EXPECT_FALSE(shared.HasDoubleConstant("W"));
    EXPECT_FALSE(shared.HasStringConstant("W"));
    EXPECT_FALSE(shared.HasColorConstant("B"));

    shared.AddDoubleConstant("W", 1.0, false);
    EXPECT_EQ(ThrownMessage([&] { Expand(shared, fragment.Root()); }), "Double constant Walready exists !");
}

TEST(ControlNodeExpansion, MessageNodesAreLoggedAtNoticeOnly)
{
    Fragment fragment(R"(<panel><message title="m" text="V" eval=""/></panel>)");
    {
        testsupport::LogCapture capture("LogInRelease 1\ngui notice\n");
        TestBuilder builder;
        builder.GetShared().AddStringConstant("V", "2*3", false);
        EXPECT_TRUE(Expand(builder.GetShared(), fragment.Root()).empty());
        EXPECT_THAT(capture.Text(),
                    testing::HasSubstr("[XML][DEBUG] Message node m: 2*3. Evaluated to: 6"));
    }
    {
        testsupport::LogCapture capture("LogInRelease 1\ngui warning\n");
        TestBuilder builder;
        builder.GetShared().AddStringConstant("V", "2*3", false);
        Expand(builder.GetShared(), fragment.Root());
        EXPECT_THAT(capture.Text(), testing::Not(testing::HasSubstr("Message node")));
    }
}

TEST(ControlNodeExpansion, TheCallbackIsCalledInDocumentOrderEvenInsideArrays)
{
    TestBuilder builder;
    builder.GetShared().AddStringConstant("IDX", "", false);
    // An array's duplicates are handed over as they are: control nodes inside are content.
    Fragment fragment(R"(<panel><array><replace src="IDX" from="1" to="2"/><for src="J" from="1" to="1"/><knob title="IDX"/></array></panel>)");
    EXPECT_EQ(Expand(builder.GetShared(), fragment.Root()), (Lines{"for", "knob 1", "for", "knob 2"}));
}

TEST(ControlNodeExpansion, NumbersAreReadTheSameUnderACommaLocale)
{
    testsupport::CommaLocale comma;
    if (!comma.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    Fragment fragment(R"(<panel><for src="V" in="2.5,3.7"><with src="W" double="V * 2"><knob title="W"/></with></for>
        <if constant="0.5 + 0.5"><label/></if></panel>)");
    std::vector<std::string> seen;
    UIBuilder::ExpandControlNodes(fragment.Root(), shared, {}, [&](Node* inNode) {
        seen.push_back(Describe(inNode, shared) +
                       (shared.HasDoubleConstant("W") ? " " + XMLUtils::detail::FormatFixed(shared.GetDoubleConstants().at("W"))
                                                      : std::string()));
    }, UIBuilder::kMirrorNumeric);
    // The plain syntax puts V's text into the expression: 3.7 * 2.
    EXPECT_EQ(seen, (Lines{"knob 5 5.000000", "knob 7 7.400000", "label"}));
}
