// Component templates: declarations, inheritance, instances, shadowing and restoring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using testing::HasSubstr;
using testsupport::kNothingThrown;
using testsupport::ThrownMessage;
using Lines = std::vector<std::string>;

namespace {

constexpr const char* kKnob = R"(<templates>
    <template id="Knob">
        <attribute type="double" name="size" default="40"/>
        <attribute type="string" name="label"/>
        <knob title="K"/>
    </template>
</templates>)";

// A builder that has read the templates.
struct Templates {
    explicit Templates(const std::string& inXml, int inSyntax = 1) : declarations(inXml)
    {
        builder.GetShared().SetSyntaxVersion(inSyntax);
        declared = ThrownMessage([&] { builder.BuildTemplatesNode(declarations.Root()); });
    }
    // Expands an instance node, answering per content node the value of the double "size".
    std::string ExpandReading(const std::string& inXml, Lines& outLines)
    {
        Fragment fragment(inXml);
        return ThrownMessage([&] {
            UIBuilder::ExpandControlNodes(fragment.Root(), builder.GetShared(), {}, [&](Node* inNode) {
                const auto& doubles = builder.GetShared().GetDoubleConstants();
                const auto size = doubles.find("size");
                outLines.push_back(Describe(inNode, builder.GetShared()) + " size=" +
                                   (size == doubles.end() ? "none" : std::to_string(static_cast<int>(size->second))));
            });
        });
    }

    TestBuilder builder;
    Fragment declarations;
    std::string declared;
};

} // namespace

TEST(ComponentTemplates, ParametersAreConstantsWhileTheBodyIsExpanded)
{
    Templates t(kKnob);
    ASSERT_EQ(t.declared, kNothingThrown);
    Lines lines;
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Knob size="2*10"/></panel>)", lines), kNothingThrown);
    EXPECT_EQ(lines, (Lines{"knob K size=20"}));
    EXPECT_FALSE(t.builder.GetShared().HasDoubleConstant("size"));
    // The string parameter without a value is the empty text, under its plain-syntax key.
    EXPECT_FALSE(t.builder.GetShared().HasStringConstant("${label}"));
}

TEST(ComponentTemplates, DeclarationErrors)
{
    struct Case {
        const char* what;
        const char* xml;
        std::string thrown;
    };
    const Case cases[] = {
        {"an unknown child", R"(<templates><style/></templates>)", "templates can only have template children"},
        {"an undefined base", R"(<templates><template id="Big:Knob"/></templates>)",
         "template: trying to inherit from undefined template \"Knob\""},
        {"an unsupported type", R"(<templates><template id="T"><attribute type="int" name="n"/></template></templates>)",
         "<attribute>: type int is not supported. Supported types: 'double', 'string', 'color'"},
        {"a parameter named predefined-style",
         R"(<templates><template id="T"><attribute type="string" name="predefined-style"/></template></templates>)",
         "Template: attribute name 'predefined-style' is not allowed."},
        {"an id is required", R"(<templates><template/></templates>)", "Attribute (id) required not defined"},
        {"a type is required", R"(<templates><template id="T"><attribute name="n"/></template></templates>)",
         "Attribute (type) required not defined"},
        {"an inheriting template may not add nodes",
         R"(<templates><template id="K"><knob/></template><template id="B:K"><label/></template></templates>)",
         "Template: defining extra XML nodes is not supported when inheriting from a base template."},
        {"the index type is accepted", R"(<templates><template id="T"><attribute type="index" name="i"/></template></templates>)",
         kNothingThrown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Templates(c.xml).declared, c.thrown) << c.what;
}

TEST(ComponentTemplates, InstanceErrorsAndDefaults)
{
    Templates t(R"(<templates>
        <template id="Knob"><attribute type="double" name="size"/><knob/></template>
        <template id="Text"><attribute type="string" name="label"/><label title="${label}"/></template>
    </templates>)");
    ASSERT_EQ(t.declared, kNothingThrown);
    Lines lines;
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Text/></panel>)", lines), kNothingThrown);
    EXPECT_EQ(lines, (Lines{"label  size=none"})); // plain syntax: the key "${label}" holds ""
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Knob/></panel>)", lines),
              "template:: attribute size must be defined or have a default value");
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Knob size=""/></panel>)", lines), "template:: attribute has no value");
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Nope/></panel>)", lines),
              "template: invalid id: 'Nope' not found in the component template map");
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Knob size="1 +"/></panel>)", lines),
              "Unexpected end in expression:\n1 +\n   ^\n");
}

TEST(ComponentTemplates, IndexParameterAndColourParameter)
{
    Templates t(R"(<templates><template id="Row">
        <attribute type="index" name="i"/><attribute type="color" name="tint"/><cell title="${i}"/>
    </template></templates>)", 2);
    ASSERT_EQ(t.declared, kNothingThrown);
    std::vector<std::string> seen;
    Fragment fragment(R"(<panel><template:Row i="3.9" tint="FF102030"/></panel>)");
    UIBuilder::ExpandControlNodes(fragment.Root(), t.builder.GetShared(), {}, [&](Node* inNode) {
        const SShared& shared = t.builder.GetShared();
        seen.push_back(Describe(inNode, shared) + " " + std::to_string(shared.GetDoubleConstants().at("i")) + " " +
                       std::to_string(shared.GetColourConstants().at("tint")));
    });
    EXPECT_EQ(seen, (Lines{"cell 3 3.000000 4279246896"}));
    EXPECT_FALSE(t.builder.GetShared().HasDoubleConstant("i"));
    EXPECT_FALSE(t.builder.GetShared().HasStringConstant("i"));
    EXPECT_FALSE(t.builder.GetShared().HasColorConstant("tint"));
}

TEST(ComponentTemplates, TheFirstOfTwoDeclarationsStays)
{
    Templates t(R"(<templates><template id="K"><first/></template><template id="K"><second/></template></templates>)");
    Lines lines;
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:K/></panel>)", lines), kNothingThrown);
    EXPECT_EQ(lines, (Lines{"first size=none"}));
}

TEST(ComponentTemplates, InheritanceOverridesDefaults)
{
    testsupport::LogCapture capture("LogInRelease 1\ngui warning\n");
    Templates t(std::string(R"(<templates>
        <template id="Knob"><attribute type="double" name="size" default="40"/><knob title="K"/></template>
        <template id="Big:Knob" size="80" colour="red"/>
    </templates>)"));
    ASSERT_EQ(t.declared, kNothingThrown);
    Lines lines;
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Big/><template:Knob/></panel>)", lines), kNothingThrown);
    EXPECT_EQ(lines, (Lines{"knob K size=80", "knob K size=40"}));
    EXPECT_THAT(capture.Text(), HasSubstr("Inherited template defines an attribute \"colour\" but this attribute is "
                                          "not defined in the base template."));
}

TEST(ComponentTemplates, ShadowingOnlyInsideATemplateBody)
{
    Templates t(R"(<templates>
        <template id="Knob"><attribute type="double" name="size" default="40"/><knob title="K"/></template>
        <template id="Pair"><attribute type="double" name="size" default="7"/>
            <template:Knob size="size * 2"/><label title="L"/></template>
    </templates>)");
    ASSERT_EQ(t.declared, kNothingThrown);
    t.builder.GetShared().AddDoubleConstant("size", 5.0, false);
    Lines lines;
    // Outside any body a parameter may not take an existing constant's name.
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Knob/></panel>)", lines),
              "template:: attribute size is already defined in the map, probably declared twice in the definition node");
    // Inside another template's body it shadows it and gives it back.
    t.builder.GetShared().RemoveDoubleConstant("size");
    lines.clear();
    EXPECT_EQ(t.ExpandReading(R"(<panel><template:Pair/></panel>)", lines), kNothingThrown);
    EXPECT_EQ(lines, (Lines{"knob K size=14", "label L size=7"}));
    EXPECT_FALSE(t.builder.GetShared().HasDoubleConstant("size"));
}

TEST(ComponentTemplates, TheInstanceWinsOverItsStyle)
{
    TestBuilder builder;
    Fragment styles(R"(<predefined-styles><predefined-style title="small" size="10"/></predefined-styles>)");
    ASSERT_TRUE(builder.BuildPredefinedStylesNode(styles.Root()));
    Fragment declarations(kKnob);
    builder.BuildTemplatesNode(declarations.Root());
    std::vector<double> sizes;
    Fragment fragment(R"(<panel><template:Knob predefined-style="small"/><template:Knob predefined-style="small" size="12"/></panel>)");
    UIBuilder::ExpandControlNodes(fragment.Root(), builder.GetShared(), {},
                                  [&](Node*) { sizes.push_back(builder.GetShared().GetDoubleConstants().at("size")); });
    EXPECT_EQ(sizes, (std::vector<double>{10.0, 12.0}));
}

TEST(ComponentTemplates, TemplatesOfOneDeclaringNodeCanBeForgotten)
{
    TestBuilder builder;
    Fragment first(R"(<templates><template id="A"><a/></template></templates>)");
    Fragment second(R"(<templates><template id="B"><b/></template></templates>)");
    builder.BuildTemplatesNode(first.Root());
    builder.BuildTemplatesNode(second.Root());
    builder.RemoveTemplatesOf(second.Root());
    EXPECT_EQ(builder.GetShared().GetTemplates().count("A"), 1u);
    EXPECT_EQ(builder.GetShared().GetTemplates().count("B"), 0u);
}
