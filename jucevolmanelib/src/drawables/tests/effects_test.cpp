// Component effects: the effect attributes, the painted area at a display scale, the cache and
// when it is dropped, copying stacks, and the shadows on pixels (drop, inner and dual, for
// paths, rectangles and ellipses).
#include <gtest/gtest.h>

#include <stdexcept>

#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class EffectsTest : public DrawableTest {
protected:
    void SetUp() override
    {
        DrawableTest::SetUp();
        mHost.setBounds(20, 30, 40, 20);
        mHost.SetScaleProvider(&mScale);
    }

    // The host's effects read from the attributes.
    const std::vector<std::unique_ptr<IComponentFX>>& Read(const std::string& inAttributes)
    {
        mHost.GetFXStack() = ComponentFXStack::CreateFromXML(mHost, XmlNode("<c " + inAttributes + "/>").Get(), nullptr, mShared);
        static const std::vector<std::unique_ptr<IComponentFX>> kNone;
        return mHost.GetFXStack() ? mHost.GetFXStack()->GetEffects() : kNone;
    }

    // The host painted with its effects into an image 40 pixels larger on every side.
    juce::Image Render() { return mHost.Render({40, 40}, 120, 100); }

    static int64_t Ink(const juce::Image& inImage, juce::Rectangle<int> inArea)
    {
        return CountInkPixels(inImage.getClippedImage(inArea));
    }

    FixedScale mScale{1.0f};
    TestHost mHost;
};

// An effect of a kind the stack does not know.
class GlowFX : public IComponentFX {
public:
    explicit GlowFX(IComponentFXHost& inHost) : IComponentFX(inHost, 1) {}
    juce::Rectangle<int> GetPaintArea() const override { return GetHost().GetFXComponent().getBounds(); }
    std::string GetTypeName() const override { return "glow"; }
    void DrawEffect(juce::Graphics&) override {}
    void CopyToImpl(IComponentFX&) const override {}
};

class BrokenHost : public TestHost {
public:
    float GetFXScale() const override { throw std::runtime_error("scale lost"); }
};

} // namespace

TEST_F(EffectsTest, NoEffectsDeclared)
{
    EXPECT_TRUE(Read("").empty());
    EXPECT_EQ(mHost.GetFXStack(), nullptr);
    EXPECT_TRUE(Read(R"(fx2="drop-shadow")").empty());
    EXPECT_TRUE(Read(R"(fx1="")").empty());
}

TEST_F(EffectsTest, AttributesTable)
{
    mShared.AddDoubleConstant("R", 2.0, false);
    mShared.AddStringConstant("KIND", "inner-shadow", false);
    const auto& effects = Read(R"(fx1="drop-shadow" fx1-drop-shadow-color="#80FF0000" fx1-drop-shadow-radius="R*2"
                                  fx1-drop-shadow-offset="2,3" fx1-drop-shadow="false"
                                  fx2="KIND" fx2-inner-shadow-over-children="true" fx2-inner-shadow-offset="2.9, -2.9"
                                  fx2-inner-shadow-allow-approximation="0" fx2-use-cache="false"
                                  fx3="dual-inner-shadow" fx3-dual-inner-shadow-radius="3" fx3-dual-inner-shadow-offset="1,,2"
                                  fx3-on="false" fx3-dual-inner-shadow-color="#FF00FF00"
                                  fx5="drop-shadow")");
    ASSERT_EQ(effects.size(), 3u) << "the list ends at the first missing number";

    auto* drop = dynamic_cast<ComponentDropShadow*>(effects[0].get());
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetTypeName(), "drop-shadow");
    EXPECT_EQ(drop->GetLayer(), 0);
    EXPECT_TRUE(drop->mShadow.enabled) << "an effect of the stack is always on";
    EXPECT_EQ(drop->mShadow.colour, juce::Colour(0x80FF0000u));
    EXPECT_FLOAT_EQ(drop->mShadow.radius, 4.0f);
    EXPECT_EQ(drop->mShadow.offsetX, 2);
    EXPECT_EQ(drop->mShadow.offsetY, 3);
    EXPECT_FALSE(drop->mShadow.inner);
    EXPECT_TRUE(drop->mAllowApproximation);
    EXPECT_TRUE(drop->IsUsingCache());
    EXPECT_TRUE(drop->IsOn());

    auto* inner = dynamic_cast<ComponentInnerShadow*>(effects[1].get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetLayer(), 2);
    EXPECT_TRUE(inner->mShadow.inner);
    EXPECT_EQ(inner->mShadow.colour, juce::Colour(0xFF000000u)) << "opaque black by default";
    EXPECT_FLOAT_EQ(inner->mShadow.radius, 0.0f);
    EXPECT_EQ(inner->mShadow.offsetX, 2);
    EXPECT_EQ(inner->mShadow.offsetY, -2);
    EXPECT_FALSE(inner->mAllowApproximation);
    EXPECT_FALSE(inner->IsUsingCache());

    auto* dual = dynamic_cast<ComponentDualInnerShadow*>(effects[2].get());
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(dual->GetTypeName(), "dual-inner-shadow");
    EXPECT_EQ(dual->GetLayer(), 1);
    EXPECT_FALSE(dual->IsOn());
    EXPECT_TRUE(dual->mShadow.inner);
    EXPECT_FALSE(dual->mEdgeShadow.inner);
    EXPECT_TRUE(dual->mEdgeShadow.enabled);
    EXPECT_EQ(dual->mEdgeShadow.colour, juce::Colour(0xFF00FF00u));
    EXPECT_FLOAT_EQ(dual->mEdgeShadow.radius, 3.0f);
    EXPECT_EQ(dual->mEdgeShadow.offsetX, 1);
    EXPECT_EQ(dual->mEdgeShadow.offsetY, 2);
}

TEST_F(EffectsTest, AttributeErrors)
{
    struct Case {
        std::string attributes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"(fx1="glow")", "[ComponentFXStack] Unknown fx type : glow"},
        {R"(fx1="drop-shadow" fx2="Drop-shadow")", "[ComponentFXStack] Unknown fx type : Drop-shadow"},
        {R"(fx1="drop-shadow" fx1-drop-shadow-offset="1")",
         "[ShadowEffect] wrong offset declaration, expecting \"x,y\", but using \"1\"."},
        {R"(fx1="inner-shadow" fx1-inner-shadow-offset="1,2,3")",
         "[ShadowEffect] wrong offset declaration, expecting \"x,y\", but using \"1,2,3\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(MessageOfCall([&] { Read(c.attributes); }), c.message);
    }
    EXPECT_THROW(Read(R"(fx1="drop-shadow" fx1-drop-shadow="maybe")"), CException);
    EXPECT_THROW(Read(R"(fx1="drop-shadow" fx1-use-cache="sometimes")"), CException);
    EXPECT_THROW(Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="4+")"), CException);
}

TEST_F(EffectsTest, WidgetShadowNeedsItsSwitch)
{
    ShadowParameters shadow;
    ReadDropShadowAttributes(shadow, XmlNode(R"(<c knob-drop-shadow-radius="5"/>)").Get(), nullptr, mShared, "knob-");
    EXPECT_FALSE(shadow.enabled);
    EXPECT_FLOAT_EQ(shadow.radius, 5.0f);
    juce::Path square;
    square.addRectangle(10.0f, 10.0f, 20.0f, 20.0f);
    EXPECT_EQ(CountInkPixels(RenderToImage(40, 40, [&](juce::Graphics& g) { DrawPathShadow(shadow, g, square, 1.0f); })), 0);
    ReadInnerShadowAttributes(shadow, XmlNode(R"(<c inner-shadow="1" inner-shadow-radius="5"/>)").Get(), nullptr, mShared, "");
    EXPECT_TRUE(shadow.enabled);
    shadow.inner = false;
    EXPECT_GT(CountInkPixels(RenderToImage(40, 40, [&](juce::Graphics& g) { DrawPathShadow(shadow, g, square, 1.0f); })), 400);
    // A blur below one pixel at the scale, or a transparent colour, draws nothing.
    EXPECT_EQ(CountInkPixels(RenderToImage(40, 40, [&](juce::Graphics& g) { DrawPathShadow(shadow, g, square, 0.19f); })), 0);
    shadow.colour = juce::Colour(0x00000000u);
    EXPECT_EQ(CountInkPixels(RenderToImage(40, 40, [&](juce::Graphics& g) { DrawRectangleShadow(shadow, g, {10, 10, 20, 20}, 1.0f); })),
              0);
}

TEST_F(EffectsTest, ShadowAreaAtScaleOneAndAHalf)
{
    mScale.Set(1.5f);
    const auto& effects = Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="4" fx1-drop-shadow-offset="2,3")");
    ASSERT_EQ(effects.size(), 1u);
    // Moved by (int(2 * 1.5), int(3 * 1.5)) = (3, 4), grown by round(1.5 * 4) = 6.
    EXPECT_EQ(effects[0]->GetPaintArea(), juce::Rectangle<int>(20 + 3 - 6, 30 + 4 - 6, 40 + 12, 20 + 12));
    EXPECT_EQ(mHost.GetFXStack()->GetPaintedArea(mHost), juce::Rectangle<int>(-3, -2, 52, 32));

    // Drawn with a blur of 6: the shadow image of a path covers its bounds moved by the offset
    // and grown by 6 + 1.
    mHost.SetRoundedCorners(ADrawable::eAllSides);
    mHost.SetRoundedCornersSize(5.0f);
    RecordingGraphicsContext recorder({-50, -50, 200, 200});
    {
        juce::Graphics g(recorder);
        effects[0]->DrawEffect(g);
    }
    const std::vector<DrawOp> ops = recorder.DrawingOps();
    ASSERT_EQ(ops.size(), 1u) << recorder.Describe();
    EXPECT_EQ(ops[0].deviceClip, juce::Rectangle<int>(3 - 7, 4 - 7, 40 + 14, 20 + 14));

    // Without a radius nothing is drawn, yet the painted area still covers the bounds.
    Read(R"(fx1="drop-shadow")");
    EXPECT_EQ(mHost.GetFXStack()->GetPaintedArea(mHost), juce::Rectangle<int>(0, 0, 40, 20));
    mHost.SetBackgroundColour(juce::Colours::transparentBlack);
    EXPECT_EQ(CountInkPixels(Render()), 0);
}

TEST_F(EffectsTest, CacheIsReusedUntilTheComponentMovesOrResizes)
{
    const auto& effects = Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="4" fx1-drop-shadow-color="#FF000000")");
    auto& drop = dynamic_cast<ComponentDropShadow&>(*effects[0]);
    EXPECT_FALSE(drop.HasCachedImage());
    juce::Image first = Render();
    EXPECT_TRUE(drop.HasCachedImage());
    const juce::Point<int> probe(40 + 20, 40 + 20 + 2); // just below the bottom edge
    EXPECT_GT(PixelAt(first, probe.x, probe.y).getAlpha(), 0);
    EXPECT_EQ(PixelAt(first, probe.x, probe.y).getRed(), 0);

    // A new colour alone does not refresh the cached rendering.
    drop.mShadow.colour = juce::Colour(0xFFFF0000u);
    EXPECT_TRUE(ImagesMatch(Render(), first));

    // Moving drops it: the next paint renders again.
    mHost.setTopLeftPosition(21, 30);
    EXPECT_FALSE(drop.HasCachedImage());
    EXPECT_GT(PixelAt(Render(), probe.x, probe.y).getRed(), 0);
    EXPECT_TRUE(drop.HasCachedImage());
    drop.mShadow.colour = juce::Colour(0xFF0000FFu);
    mHost.setSize(40, 21);
    EXPECT_FALSE(drop.HasCachedImage());
    EXPECT_GT(PixelAt(Render(), probe.x, probe.y).getBlue(), 0);

    // Without the cache every paint draws anew.
    drop.SetUseCache(false);
    drop.mShadow.colour = juce::Colour(0xFF00FF00u);
    EXPECT_GT(PixelAt(Render(), probe.x, probe.y).getGreen(), 0);
    EXPECT_FALSE(drop.HasCachedImage());
}

TEST_F(EffectsTest, SwitchedOffEffectKeepsItsArea)
{
    const auto& effects = Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="4" fx1-on="false")");
    EXPECT_EQ(CountInkPixels(Render()), 0);
    EXPECT_EQ(mHost.GetFXStack()->GetPaintedArea(mHost), juce::Rectangle<int>(-4, -4, 48, 28));
    effects[0]->SetOn(true);
    EXPECT_GT(CountInkPixels(Render()), 0);
}

TEST_F(EffectsTest, DropShadowPixels)
{
    mHost.SetRoundedCornersSize(6.0f);
    mHost.SetBackgroundColour(juce::Colours::white);
    Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="5" fx1-drop-shadow-offset="0,4")");
    const juce::Image image = Render();
    // Component at (40, 40, 40, 20) in the image: the shadow shows below more than above.
    const int64_t below = Ink(image, {40, 60, 40, 12});
    const int64_t above = Ink(image, {40, 28, 40, 12});
    EXPECT_GT(below, above);
    EXPECT_GT(below, 300);
    EXPECT_EQ(PixelAt(image, 60, 50), juce::Colours::white) << "drawn under the component's own drawing";
    EXPECT_EQ(Ink(image, {0, 0, 120, 20}), 0);
}

TEST_F(EffectsTest, InnerShadowPixels)
{
    struct Case {
        std::string name;
        std::optional<DrawableShape> shape;
        bool approximation;
    };
    const std::vector<Case> cases = {
        {"path", std::nullopt, false},
        {"rectangle estimate", std::nullopt, true},
        {"ellipse estimate", DrawableShape::Ellipse({0, 0, 40, 20}), true},
        {"ellipse path", DrawableShape::Ellipse({0, 0, 40, 20}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mHost.SetShapeOverride(c.shape);
        Read(std::string(R"(fx1="inner-shadow" fx1-inner-shadow-radius="4" fx1-inner-shadow-offset="0,3" )") +
             "fx1-inner-shadow-allow-approximation=\"" + (c.approximation ? "1" : "0") + "\"");
        const juce::Image image = Render();
        // Nothing outside the outline; the top inside edge darker than the bottom one; the
        // middle clear.
        EXPECT_EQ(Ink(image, {0, 0, 120, 40}), 0);
        EXPECT_EQ(Ink(image, {0, 60, 120, 40}), 0);
        EXPECT_EQ(Ink(image, {0, 0, 40, 100}), 0);
        const int topAlpha = PixelAt(image, 60, 41).getAlpha();
        const int bottomAlpha = PixelAt(image, 60, 58).getAlpha();
        EXPECT_GT(topAlpha, 100);
        EXPECT_GT(topAlpha, bottomAlpha + 40);
        EXPECT_LT(PixelAt(image, 60, 52).getAlpha(), 40);
    }
}

TEST_F(EffectsTest, OuterEllipseEstimate)
{
    mHost.SetShapeOverride(DrawableShape::Ellipse({0, 0, 40, 20}));
    Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="6")");
    const juce::Image image = Render();
    // Solid inside, fading out around the ellipse, nothing far away; left and right alike.
    EXPECT_EQ(PixelAt(image, 60, 50).getAlpha(), 255);
    const int near = PixelAt(image, 40 + 40 + 2, 50).getAlpha();
    const int farther = PixelAt(image, 40 + 40 + 5, 50).getAlpha();
    EXPECT_GT(near, farther);
    EXPECT_GT(near, 0);
    EXPECT_NEAR(PixelAt(image, 40 - 3, 50).getAlpha(), near, 2);
    EXPECT_EQ(PixelAt(image, 40 + 40 + 8, 50).getAlpha(), 0);
    EXPECT_EQ(PixelAt(image, 60, 40 + 20 + 8).getAlpha(), 0);
    EXPECT_EQ(Ink(image, {0, 0, 120, 30}), 0);
}

TEST_F(EffectsTest, DualInnerShadowShadesBothEdgesOfTheBorder)
{
    mHost.SetBorder(true);
    mHost.GetBorder().SetThickness(6.0f);
    Read(R"(fx1="dual-inner-shadow" fx1-dual-inner-shadow-radius="3" fx1-dual-inner-shadow-allow-approximation="0")");
    const juce::Image image = Render();
    // The outer edge's inner shadow and the inner edge's outer shadow: the middle of the ring
    // is lighter than both of its edges.
    const int outerEdge = PixelAt(image, 60, 40).getAlpha();
    const int ringMiddle = PixelAt(image, 60, 43).getAlpha();
    const int innerEdge = PixelAt(image, 60, 45).getAlpha();
    EXPECT_GT(outerEdge, ringMiddle);
    EXPECT_GT(innerEdge, ringMiddle);
    EXPECT_GT(innerEdge, 60);
    // What the border encloses is left to the component's drawing.
    EXPECT_EQ(PixelAt(image, 60, 50).getAlpha(), 0);
}

TEST_F(EffectsTest, CopyingStacks)
{
    Read(R"(fx1="drop-shadow" fx1-drop-shadow-radius="4" fx1-drop-shadow-offset="1,2" fx2="dual-inner-shadow"
            fx2-dual-inner-shadow-radius="2" fx2-use-cache="0" fx2-dual-inner-shadow-over-children="1")");
    TestHost target("target");
    ComponentFXStack::CopyTo(*mHost.GetFXStack(), target);
    ComponentFXStack::CopyTo(*mHost.GetFXStack(), target);
    const auto& copied = target.GetFXStack()->GetEffects();
    ASSERT_EQ(copied.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const IComponentFX& source = *mHost.GetFXStack()->GetEffects()[i % 2];
        EXPECT_EQ(copied[i]->GetTypeName(), source.GetTypeName());
        EXPECT_EQ(copied[i]->GetLayer(), source.GetLayer());
        EXPECT_EQ(copied[i]->IsUsingCache(), source.IsUsingCache());
        EXPECT_EQ(&copied[i]->GetHost(), &target);
    }
    EXPECT_EQ(dynamic_cast<ComponentDropShadow&>(*copied[0]).mShadow.offsetY, 2);
    EXPECT_FLOAT_EQ(dynamic_cast<ComponentDualInnerShadow&>(*copied[1]).mEdgeShadow.radius, 2.0f);
    EXPECT_EQ(copied[1]->GetLayer(), 2);

    // A kind the copy does not know is logged and skipped; parameters go only to the same class.
    mHost.GetFXStack()->Append(std::make_unique<GlowFX>(mHost));
    TestHost other("other");
    ComponentFXStack::CopyTo(*mHost.GetFXStack(), other);
    EXPECT_EQ(other.GetFXStack()->GetEffects().size(), 2u);
    EXPECT_FALSE(Log()
                     .With("Trying to copy unknown FX type :glow. Maybe you forgot to add it to the "
                           "ComponentFXStack::CopyTo() method.")
                     .empty());
    ComponentInnerShadow inner(other, ShadowParameters());
    mHost.GetFXStack()->GetEffects()[0]->CopyToImpl(inner);
    EXPECT_FLOAT_EQ(inner.mShadow.radius, 0.0f);
    EXPECT_FALSE(Log().With("Trying to copy an ComponentDropShadow into a component FX that is not a ComponentDropShadow.").empty());

    // Copying a stack onto its own component doubles it.
    ComponentFXStack::CopyTo(*other.GetFXStack(), other);
    EXPECT_EQ(other.GetFXStack()->GetEffects().size(), 4u);
}

TEST_F(EffectsTest, PaintNeverThrows)
{
    BrokenHost broken;
    broken.setBounds(0, 0, 20, 20);
    broken.GetFXStack() = ComponentFXStack::CreateFromXML(
        broken, XmlNode(R"(<c fx1="drop-shadow" fx1-drop-shadow-radius="3" fx1-use-cache="0"/>)").Get(), nullptr, mShared);
    EXPECT_NO_THROW(broken.Render({10, 10}, 40, 40));
    EXPECT_FALSE(Log().With("Painting the effect drop-shadow failed: scale lost").empty());
    EXPECT_FALSE(Log().With("The area of the effect drop-shadow is unknown: scale lost").empty());
}
