// The editor test tools: the recording context records what the framework draws and can render
// it at the same time, the fake controller journals edits, and the controller interface's own
// index and display-value rules.
#include <gtest/gtest.h>

#include "basictools/mapping/PotardMappings.h"
#include "jucevolmanelib/src/testtools/FakeParameterController.h"
#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "jucevolmanelib/src/testtools/RecordingGraphicsContext.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"

using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class TestToolsTest : public testing::Test {
protected:
    void SetUp() override { EnsureJuceGui(); }
};

void Paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xFF102030));
    g.fillRect(2, 3, 10, 5);
    g.setOrigin(20, 10);
    g.setColour(juce::Colours::red.withAlpha(0.5f));
    g.fillRoundedRectangle(0.0f, 0.0f, 30.0f, 20.0f, 4.0f);
    g.setFont(juce::Font(16.0f));
    g.drawText("Ab", 0, 0, 40, 20, juce::Justification::centredLeft, false);
}

} // namespace

TEST_F(TestToolsTest, RecordsDrawingInOrderWithStateAndTransform)
{
    RecordingGraphicsContext recorder({0, 0, 100, 60});
    {
        juce::Graphics g(recorder);
        Paint(g);
    }
    const std::vector<DrawOp> ops = recorder.DrawingOps();
    ASSERT_EQ(ops.size(), 4u) << recorder.Describe();
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(ops[0].rect, juce::Rectangle<float>(2, 3, 10, 5));
    EXPECT_EQ(ops[0].Colour(), juce::Colour(0xFF102030));

    EXPECT_EQ(ops[1].kind, DrawOp::Kind::FillPath);
    juce::Path expected;
    expected.addRoundedRectangle(0.0f, 0.0f, 30.0f, 20.0f, 4.0f);
    EXPECT_EQ(ops[1].path.toString(), expected.toString());
    EXPECT_EQ(ops[1].Colour(), juce::Colours::red.withAlpha(0.5f));
    EXPECT_EQ(ops[1].DeviceBounds(), juce::Rectangle<float>(20, 10, 30, 20));

    // Two visible glyphs, left-aligned inside the text box, in the font set.
    EXPECT_EQ(ops[2].kind, DrawOp::Kind::DrawGlyph);
    EXPECT_EQ(ops[3].kind, DrawOp::Kind::DrawGlyph);
    EXPECT_FLOAT_EQ(ops[2].font.getHeight(), 16.0f);
    EXPECT_LT(ops[2].GlyphOrigin().x, ops[3].GlyphOrigin().x);
    EXPECT_TRUE(juce::Rectangle<float>(0, 0, 40, 20).contains(ops[2].Bounds()));
}

TEST_F(TestToolsTest, ForwardingRendersWhatDirectDrawingRenders)
{
    const juce::Image direct = RenderToImage(100, 60, Paint);
    juce::Image forwarded(juce::Image::ARGB, 100, 60, true);
    {
        juce::LowLevelGraphicsSoftwareRenderer renderer(forwarded);
        RecordingGraphicsContext recorder({0, 0, 100, 60}, &renderer);
        juce::Graphics g(recorder);
        Paint(g);
        EXPECT_EQ(recorder.DrawingOps().size(), 4u);
    }
    EXPECT_TRUE(ImagesMatch(direct, forwarded));
    EXPECT_GT(CountInkPixels(direct), 0);
    EXPECT_EQ(InkBounds(direct).getPosition(), juce::Point<int>(2, 3));
}

TEST_F(TestToolsTest, RendersComponentsWithoutAScreen)
{
    struct Box : juce::Component {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }
    } box;
    box.setSize(12, 7);
    const juce::Image image = RenderComponent(box, 2.0f);
    EXPECT_EQ(image.getWidth(), 24);
    EXPECT_EQ(image.getHeight(), 14);
    EXPECT_EQ(CountPixelsNotOf(image, juce::Colours::white), 0);
}

TEST_F(TestToolsTest, FakeControllerJournalsEditsAndNotifiesTheView)
{
    FakeParameterController controller(42);
    std::vector<int32_t> updates;
    controller.onViewUpdate = [&updates](int32_t id) { updates.push_back(id); };
    controller.BeginEdit();
    controller.SetValue(0.25f, false);
    controller.SetValue(0.5f, true);
    controller.EndEdit();
    EXPECT_EQ(controller.journal,
              (std::vector<std::string>{"BeginEdit", "SetValue 0.25", "SetValue 0.5 notify", "EndEdit"}));
    EXPECT_EQ(updates, std::vector<int32_t>{42});
    EXPECT_FLOAT_EQ(controller.GetValue(), 0.5f);

    const char text[] = "abc\0def";
    controller.dataParameter = true;
    controller.SetDataValue({reinterpret_cast<const uint8_t*>(text), 7}, true);
    EXPECT_EQ(controller.GetDataText(), "abc");
    EXPECT_EQ(updates.size(), 2u);
}

TEST_F(TestToolsTest, ControllerInterfaceIndexAndDisplayValue)
{
    FakeParameterController controller;
    controller.items = {"a", "b", "c"};
    struct Case {
        float value;
        int32_t index;
    };
    for (const Case& c : {Case{0.5f, 1}, Case{1.0f, 2}, Case{0.0f, 0}, Case{-0.5f, 0}, Case{1e12f, 0}}) {
        controller.value = c.value;
        EXPECT_EQ(controller.GetDiscreteIndex(), c.index) << c.value;
    }
    controller.value = controller.ValueOfItem(2);
    EXPECT_FLOAT_EQ(controller.GetDisplayValue(), 2.0f);
    EXPECT_EQ(controller.GetValueText(), "c");
    controller.items.clear();
    EXPECT_EQ(controller.GetDiscreteIndex(), 0);

    // A flipped linear mapping from 20 to 100; a value above 1 is read as 1.
    Volmane::MappingTools::LinearPotardMapping linear;
    controller.mapping = {&linear, 20.0f, 100.0f, false, true};
    controller.value = 0.0f;
    EXPECT_FLOAT_EQ(controller.GetDisplayValue(), 100.0f);
    controller.value = 1.0f;
    EXPECT_FLOAT_EQ(controller.GetDisplayValue(), 20.0f);
    controller.mapping.flipped = false;
    controller.value = 3.0f;
    EXPECT_FLOAT_EQ(controller.GetDisplayValue(), 100.0f);
    controller.mapping.direct = true;
    controller.value = 0.5f;
    EXPECT_FLOAT_EQ(controller.GetDisplayValue(), 0.5f);
}

TEST_F(TestToolsTest, AssertionLogCatchesFrameworkAssertions)
{
    AssertionLog log;
    jassertfalse;
#if JUCE_LOG_ASSERTIONS
    EXPECT_EQ(log.Failures().size(), 1u);
#else
    EXPECT_TRUE(log.Failures().empty());
#endif
}
