// The attribute readers of the drawables: optional numbers with their limit, booleans and texts
// through the description's constants, and the state colour.
#include <gtest/gtest.h>

#include <limits>

#include "jucevolmanelib/src/drawables/AttributeReaders.h"
#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class ReadersTest : public DrawableTest {};

} // namespace

TEST_F(ReadersTest, OptionalNumbers)
{
    mShared.AddDoubleConstant("SIZE", 21.0, false);
    XmlNode node(R"(<c a="2.9" b="-2.9" c="SIZE*2" p-d="7" e="10" f="10.000001" g="4+"/>)");
    const XMLUtils::Node* n = node.Get();

    EXPECT_FALSE(GetOptionalFloatAttribute("missing", n, nullptr, mShared).has_value());
    EXPECT_EQ(GetOptionalIntAttribute("a", n, nullptr, mShared), 2);
    EXPECT_EQ(GetOptionalIntAttribute("b", n, nullptr, mShared), -2);
    EXPECT_FLOAT_EQ(*GetOptionalFloatAttribute("b", n, nullptr, mShared), -2.9f);
    // Evaluated before the limit is checked.
    EXPECT_FLOAT_EQ(*GetOptionalFloatAttribute("c", n, nullptr, mShared, 42.0f), 42.0f);
    EXPECT_EQ(MessageOfCall([&] { GetOptionalFloatAttribute("c", n, nullptr, mShared, 41.5f); }),
              "attribute c too big: 42.000000 (max 41.500000)");
    EXPECT_EQ(MessageOfCall([&] { GetOptionalIntAttribute("c", n, nullptr, mShared, 41); }),
              "attribute c too big: 42 (max 41)");
    EXPECT_EQ(GetOptionalIntAttribute("e", n, nullptr, mShared, 10), 10);
    EXPECT_EQ(MessageOfCall([&] { GetOptionalFloatAttribute("f", n, nullptr, mShared, 10.0f); }),
              "attribute f too big: 10.000001 (max 10.000000)");
    // With a prefix the message names the attribute without it.
    EXPECT_EQ(MessageOfCall([&] { GetOptionalFloatAttribute("d", n, nullptr, mShared, 5.0f, "p-"); }),
              "attribute d too big: 7.000000 (max 5.000000)");
    EXPECT_NE(MessageOfCall([&] { GetOptionalFloatAttribute("g", n, nullptr, mShared); }).find("Unexpected end"),
              std::string::npos);
    // Beyond every float: too big, not a conversion failure.
    XmlNode huge(R"(<c h="1000000000000000000000000000000000000000" i="3000000000"/>)");
    EXPECT_NE(MessageOfCall([&] { GetOptionalFloatAttribute("h", huge.Get(), nullptr, mShared); }).rfind("attribute h too big: ", 0),
              std::string::npos);
    EXPECT_EQ(MessageOfCall([&] { GetOptionalIntAttribute("i", huge.Get(), nullptr, mShared); }),
              "attribute i too big: 3000000000 (max 2147483647)");
}

TEST_F(ReadersTest, NodeBeforeStyle)
{
    XmlNode node(R"(<c x="1" flag="false" label=""/>)");
    XmlNode style(R"(<s x="2" y="3" flag="true" label="styled"/>)");
    EXPECT_FLOAT_EQ(*GetOptionalFloatAttribute("x", node.Get(), style.Get(), mShared), 1.0f);
    EXPECT_FLOAT_EQ(*GetOptionalFloatAttribute("y", node.Get(), style.Get(), mShared), 3.0f);
    EXPECT_FALSE(*GetOptionalBoolAttribute("flag", node.Get(), style.Get(), mShared));
    EXPECT_EQ(*GetOptionalTextAttribute("label", node.Get(), style.Get(), mShared), "") << "present, even empty, hides the style";
}

TEST_F(ReadersTest, BooleansAndTextsThroughTheConstants)
{
    mShared.AddStringConstant("FLAG", "true", false);
    mShared.AddStringConstant("NAME", "world", false);
    mShared.AddDoubleConstant("ONE", 0.6, false);
    XmlNode node(R"(<c a="FLAG" b="ONE" c="maybe" t="hello NAME"/>)");
    EXPECT_TRUE(*GetOptionalBoolAttribute("a", node.Get(), nullptr, mShared));
    EXPECT_TRUE(*GetOptionalBoolAttribute("b", node.Get(), nullptr, mShared));
    EXPECT_THROW(GetOptionalBoolAttribute("c", node.Get(), nullptr, mShared), CException);
    EXPECT_EQ(*GetOptionalTextAttribute("t", node.Get(), nullptr, mShared), "hello world");
    EXPECT_THROW(GetOptionalTextAttribute("t", nullptr, nullptr, mShared), CException);
}

TEST_F(ReadersTest, StateColours)
{
    juce::Component owner;
    juce::Component parent;
    parent.addAndMakeVisible(owner);
    StateColour colour;
    colour.normal = juce::Colours::white;
    ReadStateColours(colour, "color", XmlNode(R"(<c hover-color="#FF00FF00"/>)").Get(), nullptr, mShared, &owner);
    EXPECT_EQ(colour.normal, juce::Colours::white) << "kept when the attribute is absent";
    ASSERT_TRUE(colour.hover.has_value());
    EXPECT_FALSE(colour.disabled.has_value());

    ReadStateColours(colour, "color", XmlNode(R"(<c color="#FFFF0000" hover-color="#FF00FF00"/>)").Get(), nullptr, mShared,
                     &owner);
    EXPECT_EQ(colour.GetColour(false), juce::Colour(0xFFFF0000u));
    EXPECT_EQ(colour.GetColour(true), juce::Colour(0xFF00FF00u));
    // Disabled without a disabled colour: still the hover colour under the mouse.
    parent.setEnabled(false);
    EXPECT_EQ(colour.GetColour(true), juce::Colour(0xFF00FF00u));
    ReadStateColours(colour, "color", XmlNode(R"(<c color="#FFFF0000" disable-color="#FF808080"/>)").Get(), nullptr, mShared,
                     &owner);
    EXPECT_FALSE(colour.hover.has_value());
    EXPECT_EQ(colour.GetColour(true), juce::Colour(0xFF808080u)) << "an ancestor is disabled";
    parent.setEnabled(true);
    EXPECT_EQ(colour.GetColour(true), juce::Colour(0xFFFF0000u));

    StateColour orphan;
    orphan.normal = juce::Colours::red;
    EXPECT_EQ(orphan.GetColour(false), juce::Colours::transparentBlack);
    EXPECT_THROW(ReadStateColours(colour, "color", XmlNode(R"(<c color="nope"/>)").Get(), nullptr, mShared, &owner), CException);
}

TEST_F(ReadersTest, ExtraDrawablesOfAGraphicsNode)
{
    XmlNode graphics(R"(<graphics>
        <drawable title="box" x="5" bg-color="#FF000000"/>
        <line title="rule" x2="50" line-color="#FFFF0000"/>
        <drawable-image title="picture"/>
        <circle title="round"/>
        <drawable bg-color="#FF000000"/>
    </graphics>)");
    std::vector<const XMLUtils::Node*> children;
    for (const XMLUtils::Node* child : XMLUtils::ChildrenNamed(graphics.Get(), ""))
        children.push_back(child);
    ASSERT_EQ(children.size(), 5u);
    const juce::Rectangle<float> reference(0, 0, 100, 40);

    std::unique_ptr<IDrawable> box = CreateGraphicsDrawable(children[0], nullptr, mShared, reference);
    ASSERT_NE(dynamic_cast<ADrawable*>(box.get()), nullptr);
    EXPECT_EQ(box->GetTitle(), "box");
    EXPECT_EQ(box->GetBounds(), juce::Rectangle<float>(5, 0, 95, 40));
    EXPECT_EQ(box->GetParent(), nullptr);
    std::unique_ptr<IDrawable> rule = CreateGraphicsDrawable(children[1], nullptr, mShared, reference);
    ASSERT_NE(dynamic_cast<DrawableLine*>(rule.get()), nullptr);
    const DrawableLine::Line expected{0.0f, 0.0f, 0.5f, 0.0f};
    EXPECT_EQ(static_cast<DrawableLine&>(*rule).GetLine(), expected);
    EXPECT_NE(dynamic_cast<DrawableImage*>(CreateGraphicsDrawable(children[2], nullptr, mShared, reference).get()), nullptr);
    EXPECT_EQ(MessageOfCall([&] { CreateGraphicsDrawable(children[3], nullptr, mShared, reference); }),
              "Unknown drawable type : circle for drawable round");
    EXPECT_EQ(MessageOfCall([&] { CreateGraphicsDrawable(children[4], nullptr, mShared, reference); }),
              "Attribute (title) required not defined");
}
