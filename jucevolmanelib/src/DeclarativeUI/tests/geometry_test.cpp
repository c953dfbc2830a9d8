// Where a component lies and how large it is: the position and size attributes with their
// relative and centred forms, the bounds check, the scaling modes and the re-layout of the
// children at renderer scales 1 and 2, and the other geometry attributes.
#include "jucevolmanelib/src/DeclarativeUI/tests/ComponentTestKit.h"
#include "testsupport/CommaLocale.h"

namespace component_test {
namespace {

class GeometryTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        // A 200 × 100 background image.
        const juce::Image image(juce::Image::ARGB, 200, 100, true);
        Write("wide.png", TestTools::EncodePng(image));
    }
};

// The position table: each node is added to the 400 × 200 root after a sibling at
// (10, 20, 30, 40); the result is the bounds or the error message.
TEST_F(GeometryTest, PositionTable)
{
    const struct {
        const char* node;
        const char* expected;
    } cases[] = {
        // absolute, truncated toward zero
        {"x='10.9' y='5' w='20.7' h='30'", "10 5 20 30"},
        {"x='-0.5' y='0' w='10' h='10' check-bounds='0'", "0 0 10 10"},
        {"x='PW/4' y='PH/4' w='PW/2' h='PH/2'", "100 50 200 100"},
        // after the previous component
        {"offset-x='5'", "45 20 30 40"},
        {"offset-y='5'", "10 65 30 40"},
        {"offset-x='5' offset-y='5'", "45 65 30 40"},
        {"offset-x='5' x='100'", "100 20 30 40"},
        {"offset-x='5' w='10' h='10'", "45 20 10 10"},
        {"x='PXC' y='PYE' w='PXE-PXB' h='5'", "25 60 30 5"},
        // centred
        {"center-x='100' w='40' y='0' h='10'", "80 0 40 10"},
        {"center-x='100' w='FILL' y='0' h='10'", "0 0 200 10"},
        {"center-x='350' w='FILL' y='0' h='10'", "300 0 100 10"},
        {"x='0' center-y='50' w='10' h='FILL'", "0 0 10 100"},
        {"center-x='100' x='10' w='40' y='0' h='10'", "10 0 40 10"},
        // FILL and the image's size
        {"x='30' y='0' w='FILL' h='10'", "30 0 370 10"},
        {"x='0' y='150' w='10' h='FILL'", "0 150 10 50"},
        {"x='0' y='0' bg-image='wide.png'", "0 0 200 100"},
        {"x='0' y='0' bg-image='wide.png' w='scale' h='50'", "0 0 100 50"},
        {"x='0' y='0' bg-image='wide.png' w='100' h='scale'", "0 0 100 50"},
        {"x='0' y='0' bg-image='wide.png' w='scale'", "0 0 200 100"},
        {"bg-image='NO_IMAGE' offset-x='0'", "40 20 30 40"},
        // required and invalid sizes
        {"y='0' w='10' h='10'", "T: Attribute (x) required not defined"},
        {"x='0' w='10' h='10'", "T: Attribute (y) required not defined"},
        {"center-x='-1' y='0' w='10' h='10'", "T: Attribute (x) required not defined"},
        {"x='0' y='0' bg-image='NO_IMAGE' h='10'", "T: Attribute (w) required not defined"},
        {"x='0' y='0' bg-image='NO_IMAGE' w='10'", "T: Attribute (h) required not defined"},
        {"x='0' y='0'", "Height is negative or null for component T (h=0.000000)"},
        {"x='0' y='0' w='10' h='0'", "Height is negative or null for component T (h=0.000000)"},
        {"x='0' y='0' w='-1' h='10'", "Width is negative or null for component T (w=-1.000000)"},
        {"x='0' y='0' bg-image='wide.png' w='scale' h='scale'", "T: can't use 'scale' for both w and h."},
        {"x='0' y='0' w='scale' h='10'", "T: 'scale' is available only when using an image to deduce the size."},
        {"x='0' y='0' w='10' h='scale'", "T: 'scale' is available only when using an image to deduce the size."},
        {"x='0' y='0' bg-image='missing.png'", "Can't find background image missing.png for component T"},
        {"x='0' y='0' bg-image=''", "Can't find background image  for component T"},
        // the bounds check; the parent's edge itself passes
        {"x='380' y='190' w='20' h='10'", "380 190 20 10"},
        {"x='-0.5' y='0' w='10' h='10'", "Position X is negative for component T (x=-0.500000)"},
        {"x='0' y='-1' w='10' h='10'", "Position Y is negative for component T (y=-1.000000)"},
        {"x='380' y='0' w='21' h='10'",
         "Horizontal Bounds Failure: T (x:380.000000,w:21.000000,right:401.000000) Parent : Root (w:400)\n"},
        {"x='0' y='190' w='10' h='10.5'",
         "Vertical Bounds Failure: T (y:190.000000,h:10.500000,bot:200.500000) Parent : Root (h:200)\n"},
        {"x='0' y='190' w='10' h='20' check-bounds='false'", "0 190 10 20"},
        // scaling modes and the rest of the geometry attributes
        {"x='0' y='0' w='10' h='10' using-scale='1' using-desktop-scale='1'",
         "T: Can't use both 'using-scale' and 'using-desktop-scale'"},
        {"x='0' y='0' w='100' h='40' excluded-region='1,2,3'",
         "Excluded region must explicit x, y, w & h coordinates for component T"},
        {"x='0' y='0' w='100' h='40' extend-painting-bounds-by='1,2'",
         "Extended painting bounds must explicit l, t, r & b offsets for component T"},
        {"x='0' y='0' w='10' h='10' popup-position='12'", "Poupup position must be defined as a string \"x,y\" for component T"},
        {"x='0' y='0' w='10' h='10' popup-position='12,3.5'", "x and y position for popup must be integers for component T"},
        {"x='0' y='0' w='10' h='10' popup-position='12, 3'", "x and y position for popup must be integers for component T"},
    };
    for (const auto& c : cases) {
        SmartComponent* parent = Add("<c title='Root' x='0' y='0' w='400' h='200'/>");
        Add<SmartComponent>(*parent, "<c title='Previous' x='10' y='20' w='30' h='40'/>");
        std::string result;
        try {
            const SmartComponent* component = Add<SmartComponent>(*parent, "<c title='T' " + std::string(c.node) + "/>");
            const juce::Rectangle<int> b = component->getBounds();
            result = std::to_string(b.getX()) + " " + std::to_string(b.getY()) + " " + std::to_string(b.getWidth()) + " " +
                     std::to_string(b.getHeight());
            EXPECT_EQ(component->GetInitialBounds(), b) << c.node;
        } catch (const Volmane::CException& e) {
            result = TestTools::MessageOf(e);
        }
        EXPECT_EQ(result, c.expected) << c.node;
    }
}

// The numbers of the bounds messages keep their decimal point when the host has chosen a
// locale with a decimal comma.
TEST_F(GeometryTest, BoundsMessagesWriteNumbersTheSameUnderACommaLocale)
{
    testsupport::CommaLocale comma;
    if (!comma.IsActive())
        GTEST_SKIP() << "no comma locale could be built on this machine";
    SmartComponent* parent = Add("<c title='Root' x='0' y='0' w='400' h='200'/>");
    std::string message;
    try {
        Add<SmartComponent>(*parent, "<c title='T' x='380' y='0' w='20.5' h='10'/>");
    } catch (const Volmane::CException& e) {
        message = TestTools::MessageOf(e);
    }
    EXPECT_EQ(message, "Horizontal Bounds Failure: T (x:380.000000,w:20.500000,right:400.500000) Parent : Root (w:400)\n");
}

TEST_F(GeometryTest, WithoutTheBuilderCheckNothingIsRefused)
{
    Shared().mCheckBounds = false;
    EXPECT_EQ(Add("<c title='T' x='-0.5' y='190' w='500' h='20'/>")->getBounds(), juce::Rectangle<int>(0, 190, 500, 20));
}

TEST_F(GeometryTest, ReferenceConstantsFollowThePreviousSiblingOnly)
{
    Add("<c title='A' x='10' y='20' w='31' h='41'/>");
    Add("<c title='B' offset-x='0'/>");
    EXPECT_EQ(Shared().GetDoubleConstants().at("PXB"), 10.0);
    EXPECT_EQ(Shared().GetDoubleConstants().at("PXC"), 25.0); // 10 + 31 / 2, integer halving
    EXPECT_EQ(Shared().GetDoubleConstants().at("PYC"), 40.0);
    // A first child of another parent sees the builder's reset values, and the centres of the
    // last component seen.
    SmartComponent* panel = Shared().FindComponent("B");
    Add<SmartComponent>(*panel, "<c title='C' x='PXB' y='PXC' w='1' h='1'/>");
    EXPECT_EQ(panel->FindChildComponent("C")->getBounds(), juce::Rectangle<int>(0, 25, 1, 1));
    // THIS_W and THIS_H live only while the component is read.
    EXPECT_EQ(Shared().GetDoubleConstants().count("THIS_W"), 0u);
}

TEST_F(GeometryTest, APreviousComponentThatLeftItsParentIsAnError)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='100' h='100'/>");
    Add<SmartComponent>(*panel, "<c title='A' x='0' y='0' w='10' h='10'/>");
    SmartComponent* b = Add<SmartComponent>(*panel, "<c title='B' x='0' y='0' w='10' h='10'/>");
    panel->ReleaseChild(b);
    std::unique_ptr<SmartComponent> owned(b);
    EXPECT_EQ(TestTools::MessageOfCall([&] { Add<SmartComponent>(*panel, "<c title='C' x='0' y='0' w='1' h='1'/>"); }),
              "Error when getting previous component of component C");
}

TEST_F(GeometryTest, ScalingModesFromTheirAttributes)
{
    const struct {
        const char* attributes;
        int32_t mode;
    } cases[] = {
        {"", SmartComponent::eScalingProportional},
        {"is-resizing='0'", SmartComponent::eScalingNone},
        {"is-resizing='2'", SmartComponent::eScalingProportional},
        {"using-scale='1' using-desktop-scale='0'", SmartComponent::eScalingByScale},
        {"using-desktop-scale='1'", SmartComponent::eScalingByDesktopScale},
        {"using-scale='0'", SmartComponent::eScalingNone},
    };
    int i = 0;
    for (const auto& c : cases) {
        const SmartComponent* component =
            Add("<c title='T" + std::to_string(i++) + "' x='0' y='0' w='1' h='1' " + c.attributes + "/>");
        EXPECT_EQ(component->GetScalingMode(), c.mode) << c.attributes;
    }
}

// The layout of one child of a 400 × 200 parent at (100, 50, 200, 100), by mode, after the
// parent is laid out again at the renderer and desktop scales.
TEST_F(GeometryTest, ChildrenFollowTheirParentByModeAtScalesOneAndTwo)
{
    const struct {
        const char* mode;
        float scale;
        float desktopScale;
        juce::Rectangle<int> parentSize;
        juce::Rectangle<int> expected;
    } cases[] = {
        {"is-resizing='1'", 1.0f, 1.0f, {0, 0, 800, 400}, {200, 100, 400, 200}},
        {"is-resizing='1'", 2.0f, 2.0f, {0, 0, 400, 200}, {100, 50, 200, 100}},
        {"is-resizing='0'", 2.0f, 1.0f, {0, 0, 800, 400}, {100, 50, 200, 100}},
        {"using-scale='1'", 1.0f, 1.0f, {0, 0, 800, 400}, {100, 50, 200, 100}},
        {"using-scale='1'", 2.0f, 1.0f, {0, 0, 800, 400}, {200, 100, 400, 200}},
        {"using-scale='1'", 1.5f, 1.0f, {0, 0, 800, 400}, {150, 75, 300, 150}},
        {"using-desktop-scale='1'", 2.0f, 2.0f, {0, 0, 400, 200}, {100, 50, 200, 100}},
        {"using-desktop-scale='1'", 2.0f, 1.0f, {0, 0, 400, 200}, {50, 25, 100, 50}},
    };
    for (const auto& c : cases) {
        SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='400' h='200'/>");
        SmartComponent* child = Add<SmartComponent>(*panel, std::string("<c title='Child' x='100' y='50' w='200' h='100' ") +
                                                                c.mode + "/>");
        renderer.scale = c.scale;
        renderer.desktopScale = c.desktopScale;
        panel->setBounds(c.parentSize);
        panel->UpdateScaledChildBounds();
        EXPECT_EQ(child->getBounds(), c.expected) << c.mode << " at scale " << c.scale;
    }
}

TEST_F(GeometryTest, ChildrenOfAParentWithoutSizeWaitForItsFirstSize)
{
    SmartComponent parent("Parent");
    auto owned = std::make_unique<SmartComponent>("Child");
    SmartComponent* child = owned.get();
    child->setBounds(10, 10, 20, 20);
    parent.addAndMakeVisible(child);
    parent.AddChild(std::move(owned)); // nothing to divide by
    EXPECT_FALSE(parent.GetChildRecords()[0].hasRelativeBounds);
    parent.setSize(100, 100);
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(10, 10, 20, 20));
    parent.setSize(200, 200);
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(20, 20, 40, 40));
}

TEST_F(GeometryTest, ChildRecordsAreFoundByTitleInListOrder)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='100' h='100'/>");
    SmartComponent* inner = Add<SmartComponent>(*panel, "<c title='Inner' x='0' y='0' w='50' h='50'/>");
    SmartComponent* deep = Add<SmartComponent>(*inner, "<c title='Same' x='0' y='0' w='5' h='5'/>");
    SmartComponent* first = Add<SmartComponent>(*panel, "<c title='Same' x='60' y='0' w='5' h='5'/>");
    EXPECT_EQ(panel->FindChildComponent("Same", true), first);
    EXPECT_EQ(inner->FindChildComponent("Same"), deep);
    EXPECT_EQ(panel->FindChildComponent("Missing", true), nullptr);
    EXPECT_FALSE(Log().With("Child Missing not found for component Panel - recursive search : 1").empty());
    EXPECT_EQ(TestTools::MessageOfCall([&] { panel->GetRequiredChild("Missing"); }), "[SmartComponent] Mandatory child Missing not found");
    EXPECT_EQ(TestTools::MessageOfCall([&] { panel->GetRequiredChild("Missing", false, "Slider needs its knob"); }),
              "Slider needs its knob");
    EXPECT_EQ(panel->GetChildAt(0), inner);
    EXPECT_EQ(panel->GetChildAt(2), nullptr);

    std::unique_ptr<SmartComponent> removed = panel->RemoveChild("Same", true);
    EXPECT_EQ(removed.get(), first);
    EXPECT_EQ(removed->getParentComponent(), nullptr);
    removed = panel->RemoveChild("Same", true);
    EXPECT_EQ(removed.get(), deep);
    EXPECT_EQ(inner->getNumChildComponents(), 0);
}

TEST_F(GeometryTest, OtherGeometryAttributesAreStored)
{
    const SmartComponent* region = Add("<c title='R' x='0' y='0' w='100' h='40' excluded-region='c,c,50,20'/>");
    EXPECT_EQ(region->GetExcludedRegion(), juce::Rectangle<float>(0.25f, 0.25f, 0.5f, 0.5f));
    const SmartComponent* extended = Add("<c title='E' x='0' y='0' w='100' h='40' extend-painting-bounds-by='10,0,10,0'/>");
    EXPECT_DOUBLE_EQ(extended->GetExtendedPaintingBounds().getX(), -0.1);
    EXPECT_DOUBLE_EQ(extended->GetExtendedPaintingBounds().getWidth(), 1.2);
    EXPECT_EQ(extended->GetPaintedBounds(), juce::Rectangle<int>(-10, 0, 120, 40));
    EXPECT_EQ(Add("<c title='P1' x='0' y='0' w='1' h='1' popup-position=''/>")->GetPopupPosition(),
              juce::Point<int>(SmartComponent::kUnsetPosition, SmartComponent::kUnsetPosition));
    EXPECT_EQ(Add("<c title='P2' x='0' y='0' w='1' h='1' popup-position='12,-3'/>")->GetPopupPosition(),
              juce::Point<int>(12, -3));
    const SmartComponent* rotated = Add("<c title='Rot' x='10' y='10' w='20' h='40' rotate='90'/>");
    const juce::Point<float> centre = juce::Point<float>(20.0f, 30.0f).transformedBy(rotated->getTransform());
    const juce::Point<float> corner = juce::Point<float>(10.0f, 10.0f).transformedBy(rotated->getTransform());
    EXPECT_NEAR(centre.getDistanceFrom({20.0f, 30.0f}), 0.0f, 1e-3f); // about (20, 30)
    EXPECT_NEAR(corner.getDistanceFrom({40.0f, 20.0f}), 0.0f, 1e-3f);
    SmartComponent* plain = Add("<c title='Plain' x='0' y='0' w='1' h='1'/>");
    EXPECT_FALSE(plain->isTransformed());
    plain->SetRotation(0.0f);
    EXPECT_FALSE(plain->isTransformed());
}

class FlexBox : public SmartComponent {
public:
    using SmartComponent::SmartComponent;
    bool IsFlexContainer() const override { return true; }
};

TEST_F(GeometryTest, FlexItemsAreReadUnderAFlexParentOnly)
{
    FlexBox* box = Add<FlexBox>(*root, "<c title='Box' x='0' y='0' w='100' h='100'/>");
    const SmartComponent* item =
        Add<SmartComponent>(*box, "<c title='I' x='0' y='0' w='1' h='1' align-self='stretch' flex='2' min-width='5'/>");
    EXPECT_EQ(item->GetFlexItem().alignSelf, 4);
    EXPECT_EQ(item->GetFlexItem().flex, 2);
    EXPECT_EQ(item->GetFlexItem().minWidth, 5);
    EXPECT_EQ(item->GetFlexItem().marginLeft, 0);
    EXPECT_EQ(TestTools::MessageOfCall([&] { Add<SmartComponent>(*box, "<c title='J' x='0' y='0' w='1' h='1' align-self='bogus'/>"); }),
              "bogus: 'bogus' doesn't exist.");
    const SmartComponent* outside = Add("<c title='K' x='0' y='0' w='1' h='1' align-self='bogus'/>");
    EXPECT_EQ(outside->GetFlexItem().marginLeft, -1); // not read
}

TEST_F(GeometryTest, FittingTheWidthToTheTextTellsTheParent)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='300' h='100'/>");
    SmartComponent* label = Add<SmartComponent>(
        *panel, "<c title='L' x='0' y='0' w='10' h='20' font='Inter-Regular.ttf' fontsize='14' text='Cutoff' "
                "fit-width-to-text='1' padding-for-fit-to-text='3'/>");
    const juce::Font font = label->GetTextPart().GetEffectiveFont();
    const int expected = static_cast<int>(std::ceil(font.getStringWidthFloat(" Cutoff "))) + 6;
    EXPECT_EQ(label->getWidth(), expected);
    EXPECT_NEAR(panel->GetChildRecords()[0].relativeW * 300.0, expected, 1e-3);
    label->SetText("Resonance");
    EXPECT_GT(label->getWidth(), expected);
    EXPECT_EQ(TestTools::MessageOfCall([&] {
                  Add("<c title='M' x='0' y='0' w='10' h='20' text-multiline='1' fit-width-to-text='1'/>");
              }),
              "M: fit-width-to-text and text-multiline are incompatible");
}

} // namespace
} // namespace component_test
