// How a component looks and behaves from its attributes: images, mouse handling, colours of
// its states, tooltips, visibility, clipping, noise and text fitting; its drawables and own
// look-and-feel; the attribute table; and copies of drawables.
#include "jucevolmanelib/src/DeclarativeUI/tests/ComponentTestKit.h"
#include "testsupport/CommaLocale.h"

namespace component_test {
namespace {

class AppearanceTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        Write("a.png", TestTools::EncodePng(juce::Image(juce::Image::ARGB, 20, 10, true)));
        Write("b.png", TestTools::EncodePng(juce::Image(juce::Image::ARGB, 20, 10, true)));
    }
    std::string Resolved(const std::string& inName) { return ResourcePath(inName); }
};

TEST_F(AppearanceTest, BackgroundAndHoverImages)
{
    const SmartComponent* alone = Add("<c title='A' x='0' y='0' bg-image='a.png'/>");
    EXPECT_EQ(alone->GetImageName("bg-image"), Resolved("a.png"));
    EXPECT_EQ(alone->GetImageName("bg-image-hover"), Resolved("a.png"));
    EXPECT_EQ(alone->getBounds(), juce::Rectangle<int>(0, 0, 20, 10));
    const SmartComponent* other = Add("<c title='B' x='0' y='0' bg-image='a.png' bg-image-hover='a.png' hover-bg-image='b.png'/>");
    EXPECT_EQ(other->GetImageName("bg-image-hover"), Resolved("b.png"));
    EXPECT_EQ(AddError("<c title='C' x='0' y='0' bg-image='a.png' hover-bg-image='nope.png'/>"),
              "Can't find background image hover nope.png for component C");
    const SmartComponent* none = Add("<c title='D' x='0' y='0' w='5' h='5' bg-image='NO_IMAGE'/>");
    EXPECT_TRUE(none->HasImage("bg-image"));
    EXPECT_FALSE(none->FindImage("bg-image").isValid());
    int w = 0;
    int h = 0;
    EXPECT_FALSE(none->GetImageSizeFromAttribute("bg-image", w, h));
}

TEST_F(AppearanceTest, MouseAttributes)
{
    bool self = true;
    bool children = true;
    Add("<c title='A' x='0' y='0' w='5' h='5' intercept-mouse='0'/>")->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    Add("<c title='B' x='0' y='0' w='5' h='5' intercept-mouse='0' allow-click-on-children='1'/>")
        ->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
    Add("<c title='C' x='0' y='0' w='5' h='5' intercept-mouse='1'/>")->getInterceptsMouseClicks(self, children);
    bool defaultSelf = false;
    bool defaultChildren = true;
    SmartComponent("Default").getInterceptsMouseClicks(defaultSelf, defaultChildren);
    EXPECT_EQ(self, defaultSelf); // nothing changed
    EXPECT_EQ(children, defaultChildren);
    const SmartComponent* threshold = Add("<c title='D' x='0' y='0' w='5' h='5' alpha-hit-test='0' alpha-hit-test-threshold='0.5'/>");
    EXPECT_TRUE(threshold->IsAlphaHitTestOff());
    EXPECT_FLOAT_EQ(threshold->GetAlphaHitTestThreshold(), 0.5f);
    // Read as a plain number: no expression.
    EXPECT_FLOAT_EQ(Add("<c title='E' x='0' y='0' w='5' h='5' alpha-hit-test-threshold='1/2'/>")->GetAlphaHitTestThreshold(), 1.0f);
    // A host with a decimal comma reads the same value.
    testsupport::CommaLocale comma;
    EXPECT_FLOAT_EQ(Add("<c title='F' x='0' y='0' w='5' h='5' alpha-hit-test-threshold='0.25'/>")->GetAlphaHitTestThreshold(), 0.25f);
}

TEST_F(AppearanceTest, MarginsTooltipsAndVisibility)
{
    const SmartComponent* margins = Add("<c title='M' x='0' y='0' w='10' h='10' bg-image-margin-x='10' bg-image-margin-y='2'/>");
    EXPECT_FLOAT_EQ(margins->GetImageMarginX(), 0.0f); // not less than the width: ignored
    EXPECT_FLOAT_EQ(margins->GetImageMarginY(), 2.0f);

    struct Preset : SmartComponent {
        explicit Preset(const std::string& inName) : SmartComponent(inName)
        {
            GetTooltipSettings().delayMs = 900;
            GetTooltipSettings().offsetX = 7;
        }
    };
    const Preset* tip = Add<Preset>(*root, "<c title='T' x='0' y='0' w='10' h='10' tooltip='Cutoff'/>");
    EXPECT_EQ(tip->GetTooltipText(), "Cutoff");
    EXPECT_EQ(tip->GetTooltipSettings().delayMs, 350);
    EXPECT_EQ(tip->GetTooltipSettings().offsetX, 1);
    EXPECT_EQ(tip->GetTooltipSettings().offsetXLeft, 1);
    EXPECT_EQ(tip->GetTooltipSettings().offsetY, 1);
    EXPECT_EQ(Add("<c title='U' x='0' y='0' w='1' h='1' tooltip-container='T'/>")->GetTooltipContainer(), tip);
    EXPECT_EQ(AddError("<c title='V' x='0' y='0' w='1' h='1' tooltip-container='Nobody'/>"),
              "The tooltip container Nobody has not been found.");

    EXPECT_TRUE(Add("<c title='H0' x='0' y='0' w='1' h='1' hide='0'/>")->isVisible());
    EXPECT_FALSE(Add("<c title='H1' x='0' y='0' w='1' h='1' hide='0.5'/>")->isVisible());
    EXPECT_TRUE(Add("<c title='H2' x='0' y='0' w='1' h='1' hide-if-hosted='1'/>")->isVisible());
    EXPECT_FALSE(Add("<c title='D1' x='0' y='0' w='1' h='1' disable='true'/>")->isEnabled());
    Shared().mHosted = true;
    EXPECT_FALSE(Add("<c title='H3' x='0' y='0' w='1' h='1' hide-if-hosted='1'/>")->isVisible());
    EXPECT_FALSE(Add("<c title='D2' x='0' y='0' w='1' h='1' disable-if-hosted='1'/>")->isEnabled());
}

TEST_F(AppearanceTest, ClippingNoiseAndFitting)
{
    struct Clipping : SmartComponent {
        explicit Clipping(const std::string& inName) : SmartComponent(inName) { SetClipChildren(true, true); }
    };
    EXPECT_FALSE(Add<Clipping>(*root, "<c title='C0' x='0' y='0' w='1' h='1' clip-children='0'/>")->IsClippingChildren());
    EXPECT_TRUE(Add("<c title='C1' x='0' y='0' w='1' h='1' clip-children='1'/>")->IsClippingChildren());
    EXPECT_EQ(AddError("<c title='C2' x='0' y='0' w='10' h='10' clip-children='1' excluded-region='0,0,1,1'/>"),
              "C2: excluded-region and clip-children are incompatible");
    EXPECT_EQ(AddError("<c title='N' x='0' y='0' w='1' h='1' bg-noise='1'/>"), "Attribute (bg-noise-texture) required not defined");
    const SmartComponent* noisy = Add("<c title='N2' x='0' y='0' w='1' h='1' bg-noise='1' bg-noise-texture='a.png' bg-noise-alpha='0.3'/>");
    EXPECT_TRUE(noisy->IsNoiseTextureOn());
    EXPECT_FLOAT_EQ(noisy->GetNoiseTextureAlpha(), 0.3f);
    EXPECT_EQ(AddError("<c title='F' x='0' y='0' w='1' h='1' fit-height-to-text='1' fit-width-to-text='1'/>"),
              "F: fit-height-to-text and fit-width-to-text are incompatible");
    EXPECT_EQ(AddError("<c title='G' x='0' y='0' w='1' h='1' ellipsize='1' fit-height-to-text='1'/>"),
              "G: fit-height-to-text=\"1\" is not compatible with ellipsize=\"1\"");
    // Single-line text: the flag only.
    const SmartComponent* single = Add("<c title='S' x='0' y='0' w='50' h='7' text='x' fit-height-to-text='1' padding-for-fit-to-text='4'/>");
    EXPECT_TRUE(single->IsFitHeightToText());
    EXPECT_EQ(single->GetFitPadding(), 0);
    EXPECT_EQ(single->getHeight(), 7);
    const SmartComponent* multi = Add("<c title='L' x='0' y='0' w='50' h='7' font='Inter-Regular.ttf' fontsize='12' "
                                      "text-multiline='1' text='one two three four five six' fit-height-to-text='1' "
                                      "padding-for-fit-to-text='2'/>");
    EXPECT_GT(multi->getHeight(), 2 * 12);
}

TEST_F(AppearanceTest, StateDrawablesReadTheirPrefixedAttributes)
{
    DeclareStyles("<predefined-styles><predefined-style title='Dim' disable-bg-color='FF111111'/></predefined-styles>");
    const SmartComponent* styled = Add("<c title='A' x='0' y='0' w='10' h='10' predefined-style='Dim' bg-color='FF222222'/>");
    EXPECT_EQ(styled->GetDisabledDrawable().GetBackground().GetColour(), juce::Colour(0xFF111111u));
    EXPECT_FALSE(styled->IsRepaintingOnMouseActivity());
    // A hover drawable without its own value paints like the component.
    EXPECT_EQ(styled->GetHoverDrawable().GetBackground().GetColour(), juce::Colour(0xFF222222u));

    const SmartComponent* hover = Add("<c title='B' x='0' y='0' w='10' h='10' hover-bg-color='FF00FF00' text-disable-color='red'/>");
    EXPECT_EQ(hover->GetHoverDrawable().GetBackground().GetColour(), juce::Colour(0xFF00FF00u));
    EXPECT_TRUE(hover->IsRepaintingOnMouseActivity());
    EXPECT_EQ(hover->GetDisabledDrawable().GetTextPart().GetColour(), juce::Colour(0xFFFF0000u));
    EXPECT_TRUE(Add("<c title='C' x='0' y='0' w='10' h='10' hover-color='FF0000FF'/>")->IsRepaintingOnMouseActivity());
}

TEST_F(AppearanceTest, GraphicsChildrenBecomeExtraDrawables)
{
    const SmartComponent* panel = Add(
        "<c title='P' x='0' y='0' w='100' h='40'>"
        "<graphics>"
        "<drawable title='Box' x='PW/2' y='0' w='10' h='10' bg-color='red'/>"
        "<line title='Rule' x1='0' y1='0' x2='100' y2='0' line-thickness='1'/>"
        "<drawable-image title='Pic' bg-image='a.png'/>"
        "</graphics></c>");
    ASSERT_EQ(panel->GetExtraDrawables().size(), 3u);
    EXPECT_EQ(panel->GetExtraDrawables()[0]->GetTitle(), "Box");
    EXPECT_EQ(panel->GetExtraDrawables()[0]->GetBounds(), juce::Rectangle<float>(50.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_NE(dynamic_cast<const DrawableLine*>(panel->GetExtraDrawables()[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<const DrawableImage*>(panel->GetExtraDrawables()[2].get()), nullptr);
    EXPECT_EQ(AddError("<c title='Q' x='0' y='0' w='1' h='1'><graphics><circle title='O'/></graphics></c>"),
              "Unknown drawable type : circle for drawable O");
    EXPECT_EQ(AddError("<c title='R' x='0' y='0' w='1' h='1'><graphics><drawable/></graphics></c>"),
              "Attribute (title) required not defined");
    // The drawables size themselves against the component: the previous sibling is unknown.
    EXPECT_EQ(AddError("<c title='S' x='0' y='0' w='1' h='1'><graphics><drawable title='X' x='PXB'/></graphics></c>")
                  .rfind("Unknown constant: PXB", 0),
              0u);
}

TEST_F(AppearanceTest, ALookAndFeelOfItsOwnComesFromTheNodeBeforeItsStyle)
{
    DeclareStyles("<predefined-styles><predefined-style title='Styled'>"
                  "<lookandfeel><constants name='combo-roundedcorner' value='9'/></lookandfeel>"
                  "</predefined-style></predefined-styles>");
    SmartComponent* fromStyle = Add("<c title='A' x='0' y='0' w='1' h='1' predefined-style='Styled'/>");
    ASSERT_NE(fromStyle->GetOwnLookAndFeel(), nullptr);
    EXPECT_EQ(&fromStyle->getLookAndFeel(), fromStyle->GetOwnLookAndFeel());
    EXPECT_FLOAT_EQ(fromStyle->GetOwnLookAndFeel()->GetNumericConstant("combo-roundedcorner"), 9.0f);
    SmartComponent* own = Add("<c title='B' x='0' y='0' w='1' h='1' predefined-style='Styled'>"
                              "<lookandfeel><constants name='combo-roundedcorner' value='3'/></lookandfeel></c>");
    EXPECT_FLOAT_EQ(own->GetOwnLookAndFeel()->GetNumericConstant("combo-roundedcorner"), 3.0f);
    // A child takes it, and nothing refers to it once the component is gone.
    SmartComponent* child = Add<SmartComponent>(*own, "<c title='C' x='0' y='0' w='1' h='1'/>");
    EXPECT_EQ(&child->getLookAndFeel(), own->GetOwnLookAndFeel());
    root.reset();
}

// --- The attribute table ------------------------------------------------------------------------

TEST_F(AppearanceTest, TheTableReachesTheComponentAndItsStateDrawables)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50' bg-color='FF101010'/>");
    EXPECT_EQ(&knob->GetAttributes(), &SmartComponent::GetSmartComponentAttributes());
    knob->GetAttribute("hover-bg-color").setter(*knob, juce::Colour(0xFF00FF00u));
    EXPECT_EQ(knob->GetHoverDrawable().GetBackground().GetColour(), juce::Colour(0xFF00FF00u));
    EXPECT_EQ(knob->GetBackground().GetColour(), juce::Colour(0xFF101010u));
    knob->GetAttribute("x").setter(*knob, 12);
    EXPECT_EQ(knob->getX(), 12);
    EXPECT_EQ(knob->GetAttribute("w").getter(*knob).AsInt(), 100);
    knob->GetAttribute("disable").setter(*knob, true);
    EXPECT_FALSE(knob->isEnabled());
    EXPECT_TRUE(knob->GetAttribute("disable").getter(*knob).AsBool());
    knob->GetAttribute("using-scale").setter(*knob, true);
    EXPECT_EQ(knob->GetScalingMode(), SmartComponent::eScalingByScale);
    EXPECT_FALSE(knob->GetAttribute("is-resizing").getter(*knob).AsBool());
    knob->GetAttribute("using-scale").setter(*knob, false);
    EXPECT_EQ(knob->GetScalingMode(), SmartComponent::eScalingByScale);
    knob->GetAttribute("is-resizing").setter(*knob, false);
    EXPECT_EQ(knob->GetScalingMode(), SmartComponent::eScalingNone);
    knob->GetAttribute("fit-width-to-text").setter(*knob, true);
    knob->GetAttribute("fit-height-to-text").setter(*knob, true);
    EXPECT_FALSE(knob->IsFitWidthToText());
    EXPECT_EQ(knob->GetAttribute("title").flags, static_cast<uint32_t>(eAttributeNotCopied));
    EXPECT_EQ(knob->GetAttribute("bg-image").flags, static_cast<uint32_t>(eAttributeImage));
    knob->GetAttribute("bg-image").setter(*knob, std::string("a.png"));
    EXPECT_EQ(knob->GetAttribute("bg-image").getter(*knob).AsText(), Resolved("a.png"));
    try {
        knob->GetAttribute("no-such");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "attribute no-such not found.");
    }
}

TEST_F(AppearanceTest, TheHoverColourSwitchesRepaintingOnMouseActivity)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50' bg-color='FF101010'/>");
    knob->GetAttribute("hover-color").setter(*knob, juce::Colour(0xFF00FF00u));
    EXPECT_TRUE(knob->IsRepaintingOnMouseActivity());
    EXPECT_EQ(knob->GetHoverColour(), juce::Colour(0xFF00FF00u));
    knob->GetAttribute("hover-color").setter(*knob, juce::Colour(SmartComponent::kNoColour));
    EXPECT_FALSE(knob->IsRepaintingOnMouseActivity());
    EXPECT_EQ(knob->GetHoverColour(), juce::Colour(0xFF101010u)); // the normal fill again
}

TEST_F(AppearanceTest, BorderFlagsOfStateDrawablesInheritAndAskForOneRepaint)
{
    SmartComponent knob("Knob");
    knob.setSize(10, 10);
    EXPECT_FALSE(knob.GetAttribute("disable-border").getter(knob).AsBool());
    // The hover drawable has no handler of its own: its requests go through the component's
    // own drawable.
    EXPECT_EQ(knob.GetHoverDrawable().FindRepaintHandler(), static_cast<IDrawable::RepaintHandler*>(&knob));
    TestTools::RecordingRepaintHandler handler;
    knob.SetRepaintHandler(&handler);
    knob.GetAttribute("hover-border").setter(knob, true);
    knob.GetAttribute("hover-border").setter(knob, true);
    EXPECT_EQ(handler.Count(), 1u);
    EXPECT_TRUE(knob.GetHoverDrawable().HasBorder());
    EXPECT_FALSE(knob.HasBorder());
    knob.SetRepaintHandler(&knob);
}

TEST_F(AppearanceTest, CopiesOfDrawablesStartDetached)
{
    SmartComponent* panel = Add(
        "<c title='P' x='0' y='0' w='100' h='40' text-color='FF123456'>"
        "<graphics><drawable title='Box' bg-color='red'/><drawable-image title='Pic' bg-image='a.png'/>"
        "<line title='Rule' x1='0' y1='0' x2='100' y2='0'/></graphics></c>");
    EXPECT_EQ(SmartComponent::CopyDrawable(nullptr), nullptr);
    for (const std::unique_ptr<IDrawable>& source : panel->GetExtraDrawables()) {
        const std::unique_ptr<IDrawable> copy = SmartComponent::CopyDrawable(source.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*source));
        EXPECT_EQ(copy->GetTitle(), source->GetTitle());
        EXPECT_EQ(copy->GetParent(), nullptr);
        EXPECT_EQ(copy->FindRepaintHandler(), nullptr);
    }
    const auto image = SmartComponent::CopyDrawable(panel->GetExtraDrawables()[1].get());
    EXPECT_EQ(static_cast<const DrawableImage&>(*image).GetImageName(), Resolved("a.png"));
    // The component's own drawable copies as a plain drawable with its values.
    const auto own = SmartComponent::CopyDrawable(static_cast<ADrawable*>(panel));
    EXPECT_EQ(typeid(*own), typeid(ADrawable));
    EXPECT_EQ(static_cast<const ADrawable&>(*own).GetTextPart().GetColour(), juce::Colour(0xFF123456u));
    StrokeDrawable stroke("Stroke");
    EXPECT_EQ(TestTools::MessageOfCall([&] { SmartComponent::CopyDrawable(&stroke); }),
              "Can't copy drawable Stroke: Unknown drawable type.");
}

TEST_F(AppearanceTest, AppearanceIsCopiedFromAnotherComponent)
{
    SmartComponent* source = Add("<c title='S' x='0' y='0' w='30' h='20' bg-color='FF010203' border='1' "
                                 "border-thickness='2' fx1='drop-shadow'/>");
    SmartComponent copy("Copy");
    copy.CopyAppearanceFrom(*source);
    EXPECT_EQ(copy.getBounds(), juce::Rectangle<int>(0, 0, 30, 20));
    EXPECT_EQ(copy.GetRenderer(), &renderer);
    EXPECT_EQ(copy.GetBackground().GetColour(), juce::Colour(0xFF010203u));
    EXPECT_TRUE(copy.HasBorder());
    ASSERT_NE(copy.GetEffects(), nullptr);
    EXPECT_EQ(copy.GetEffects()->GetEffects().size(), 1u);
    EXPECT_EQ(copy.getName(), "Copy");
}

} // namespace
} // namespace component_test
