// What the look-and-feel draws, checked on the recording context: scroll bars, popup-menu items,
// comboboxes, tick boxes, buttons, bubbles, the corner resizer, the bar slider, the close button
// and the tooltip.
#include <gtest/gtest.h>

#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/ALookAndFeel.h"
#include "jucevolmanelib/src/graphics/tests/GraphicsTestSupport.h"
#include "jucevolmanelib/src/testtools/RecordingGraphicsContext.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class DrawingTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        mLookAndFeel = std::make_unique<BaseLookAndFeel>("Drawing");
    }
    void TearDown() override
    {
        mLookAndFeel.reset();
        AColour::DestroyInstance();
        AFont::DestroyInstance();
        GraphicsTest::TearDown();
    }

    void Set(const std::string& inChildren)
    {
        auto document = xml_tools::ParseString("<lookandfeel>" + inChildren + "</lookandfeel>", false);
        mLookAndFeel->InitFromXML(document->GetFirstNode(), XMLUtils::ConstantTable());
    }

    // The operations a drawing records.
    template <class Paint>
    std::vector<DrawOp> Record(Paint&& inPaint, juce::Rectangle<int> inArea = {0, 0, 400, 400})
    {
        RecordingGraphicsContext recorder(inArea);
        {
            juce::Graphics g(recorder);
            inPaint(g);
        }
        mLastDescription = recorder.Describe();
        return recorder.DrawingOps();
    }

    static std::string PathOf(juce::Rectangle<float> inArea, float inCorner)
    {
        juce::Path path;
        path.addRoundedRectangle(inArea, inCorner);
        return path.toString().toStdString();
    }

    std::unique_ptr<BaseLookAndFeel> mLookAndFeel;
    std::string mLastDescription;
};

} // namespace

TEST_F(DrawingTest, ScrollBarTrackAndThumb)
{
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(mLookAndFeel.get());
    bar.setBounds(0, 0, 10, 200);

    // Defaults: a transparent track is not drawn; the thumb is inset 2 pixels, square.
    std::vector<DrawOp> ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawScrollbar(g, bar, 0, 0, 10, 200, true, 40, 60, false, false); });
    ASSERT_EQ(ops.size(), 1u) << mLastDescription;
    EXPECT_EQ(ops[0].path.toString().toStdString(), PathOf({2.0f, 42.0f, 6.0f, 56.0f}, 0.0f));
    EXPECT_EQ(ops[0].Colour(), juce::Colour(0xFF878584u));

    Set(R"(<constants name="scrollbar-roundedcorner" value="5"/><colour name="scrollbar-bg" value="#FF101010"/>)");
    ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawScrollbar(g, bar, 0, 0, 10, 200, true, 40, 60, false, false); });
    ASSERT_EQ(ops.size(), 2u) << mLastDescription;
    EXPECT_EQ(ops[0].path.toString().toStdString(), PathOf({0.0f, 0.0f, 10.0f, 200.0f}, 5.0f));
    EXPECT_EQ(ops[0].Colour(), juce::Colour(0xFF101010u));
    EXPECT_EQ(ops[1].path.toString().toStdString(), PathOf({2.0f, 42.0f, 6.0f, 56.0f}, 3.0f));

    // No thumb: nothing but an empty thumb path.
    ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawScrollbar(g, bar, 0, 0, 10, 200, true, 0, 0, false, false); });
    for (const DrawOp& op : ops)
        EXPECT_TRUE(op.path.isEmpty());
    bar.setLookAndFeel(nullptr);

    juce::ScrollBar horizontal(false), vertical(true);
    horizontal.setSize(200, 8);
    vertical.setSize(8, 200);
    EXPECT_EQ(mLookAndFeel->getMinimumScrollbarThumbSize(horizontal), 8);
    EXPECT_EQ(mLookAndFeel->getMinimumScrollbarThumbSize(vertical), 16);
    EXPECT_EQ(mLookAndFeel->getDefaultScrollbarWidth(), 5);
}

TEST_F(DrawingTest, PopupMenuItemGeometry)
{
    mLookAndFeel->SetPopupMenuFont(AFont::GetInstance()->GetFont("Inter-Regular.ttf"));

    // A separator 100 × 12 is the bar (x + 10, y + 6, 80, 1).
    std::vector<DrawOp> ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawPopupMenuItem(g, {5, 7, 100, 12}, true, true, false, false, false, "", "", nullptr, nullptr);
    });
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].rect, juce::Rectangle<float>(15, 13, 80, 1));
    EXPECT_EQ(ops[0].Colour(), AColour::GetInstance()->GetColour("popupmenu-separator-color"));

    // An item 20 high: text at height 20 / 1.4 right of an icon area of 22 (5 × 18 / 4), the
    // tick inside the icon box inset by 4.
    ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawPopupMenuItem(g, {0, 0, 200, 20}, false, true, false, true, false, "Ab", "", nullptr, nullptr);
    });
    ASSERT_GE(ops.size(), 3u) << mLastDescription;
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::FillPath);
    EXPECT_TRUE(juce::Rectangle<float>(5, 5, 14, 10).contains(ops[0].Bounds())) << mLastDescription;
    for (size_t i = 1; i < ops.size(); ++i) {
        EXPECT_EQ(ops[i].kind, DrawOp::Kind::DrawGlyph);
        EXPECT_NEAR(ops[i].font.getHeight(), 20.0f / 1.4f, 1e-4);
        EXPECT_GE(ops[i].GlyphOrigin().x, 23.0f);
        EXPECT_EQ(ops[i].Colour(), AColour::GetInstance()->GetColour("popupmenu-text"));
    }

    // Highlighted, 30 high, corner size 0.5: a rounded highlight of corner 14; an explicit text
    // colour gives way to the highlighted text colour.
    Set(R"(<constants name="popupmenu-rounded-corner-size" value="0.5"/>)");
    const juce::Colour given = juce::Colours::orange;
    ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawPopupMenuItem(g, {0, 0, 200, 30}, false, true, true, false, false, "Ab", "", nullptr, &given);
    });
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].path.toString().toStdString(), PathOf({4.0f, 1.0f, 192.0f, 28.0f}, 14.0f));
    EXPECT_EQ(ops[0].Colour(), AColour::GetInstance()->GetColour("popupmenu-active-bg"));
    EXPECT_EQ(ops[1].Colour(), AColour::GetInstance()->GetColour("popupmenu-active-text"));

    // Inactive items are drawn at opacity 0.3; a sub-menu adds the arrow at the right end.
    ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawPopupMenuItem(g, {0, 0, 200, 20}, false, false, false, false, true, "Ab", "", nullptr, nullptr);
    });
    ASSERT_GE(ops.size(), 2u);
    EXPECT_FLOAT_EQ(ops[0].opacity, 0.3f);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::FillPath);
    EXPECT_NEAR(ops[0].Bounds().getRight(), 199.0f, 3.0f) << mLastDescription;
}

TEST_F(DrawingTest, ComboBoxArrows)
{
    juce::ComboBox box;
    box.setLookAndFeel(mLookAndFeel.get());
    box.setBounds(0, 0, 120, 20);
    auto arrowPath = [&] {
        const std::vector<DrawOp> ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawComboBox(g, 120, 20, false, 100, 0, 20, 20, box); });
        EXPECT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].path.toString().toStdString(), PathOf({2.0f, 2.0f, 116.0f, 16.0f}, 5.0f));
        return ops.back().path;
    };
    juce::Path down;
    down.addTriangle(10.0f, 15.0f, 14.0f, 11.0f, 6.0f, 11.0f);
    EXPECT_EQ(arrowPath().toString(), down.toString());
    Set(R"(<constants name="combo-two-triangles" value="1"/>)");
    juce::Path both;
    both.addTriangle(10.0f, (0.45f - 0.2f) * 20.0f, 14.0f, 9.0f, 6.0f, 9.0f);
    both.addTriangle(10.0f, 15.0f, 14.0f, 11.0f, 6.0f, 11.0f);
    EXPECT_EQ(arrowPath().toString(), both.toString());

    // A disabled box shows its background only.
    box.setEnabled(false);
    EXPECT_EQ(Record([&](juce::Graphics& g) { mLookAndFeel->drawComboBox(g, 120, 20, false, 100, 0, 20, 20, box); }).size(), 1u);
    EXPECT_FLOAT_EQ(mLookAndFeel->getComboBoxFont(box).getHeight(), 17.0f);
    box.setLookAndFeel(nullptr);
}

TEST_F(DrawingTest, TickBoxAndButtons)
{
    Set("<user_togglebutton/>");
    juce::ToggleButton toggle("Tick");
    std::vector<DrawOp> ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawTickBox(g, toggle, 10.0f, 10.0f, 20.0f, 20.0f, true, true, false, false);
    });
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].path.toString().toStdString(), PathOf({10.0f, 10.0f, 20.0f, 20.0f}, 5.0f));
    EXPECT_EQ(ops[0].Colour(), juce::Colour(0xFF2A2A2Au));
    EXPECT_EQ(ops[1].Colour(), AColour::GetInstance()->GetColour("flintel-blue"));
    EXPECT_TRUE(juce::Rectangle<float>(13.0f, 15.0f, 13.0f, 11.0f).expanded(0.01f).contains(ops[1].Bounds()));

    juce::TextButton button("OK");
    button.setSize(80, 24);
    ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawButtonBackground(g, button, juce::Colours::red, true, false); });
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].path.toString().toStdString(), PathOf({1.0f, 1.0f, 78.0f, 22.0f}, 2.0f));
    EXPECT_EQ(ops[0].Colour(), juce::Colour(0xFF111116u));
    EXPECT_EQ(ops[1].Colour(), juce::Colour(0xFF00BCFAu));
    ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawButtonBackground(g, button, juce::Colours::red, false, false); });
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].Colour(), juce::Colour(0xFF1B1B20u));
}

TEST_F(DrawingTest, BubbleResizerSliderAndTreeBox)
{
    struct Bubble : juce::BubbleComponent {
        void getContentSize(int& w, int& h) override { w = h = 10; }
        void paintContent(juce::Graphics&, int, int) override {}
    } bubble;
    std::vector<DrawOp> ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawBubble(g, bubble, {50.0f, 0.0f}, {10.0f, 10.0f, 100.0f, 40.0f});
    });
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].Colour(), juce::Colours::white);
    EXPECT_EQ(ops[1].Colour(), juce::Colour(0xFF969696u));

    ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawCornerResizer(g, 20, 20, false, false); });
    ASSERT_EQ(ops.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        const float a = 16.0f - 4.0f * k, d = 2.0f + 4.0f * k;
        EXPECT_EQ(ops[2 * k].line, juce::Line<float>(a, 18.0f, a + d, 18.0f - d));
        EXPECT_EQ(ops[2 * k].Colour(), juce::Colour(0xFF555555u));
        EXPECT_EQ(ops[2 * k + 1].line, juce::Line<float>(a - 1.0f, 18.0f, a + d, 17.0f - d));
        EXPECT_EQ(ops[2 * k + 1].Colour(), juce::Colour(0xFFD3D3D3u));
    }

    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setColour(juce::Slider::thumbColourId, juce::Colours::teal);
    ops = Record([&](juce::Graphics& g) {
        mLookAndFeel->drawLinearSlider(g, 4, 2, 100, 10, 54.7f, 0.0f, 0.0f, juce::Slider::LinearBar, slider);
    });
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].rect, juce::Rectangle<float>(4, 2, 50, 10));
    EXPECT_EQ(ops[0].Colour(), juce::Colours::teal);

    ops = Record([&](juce::Graphics& g) { mLookAndFeel->drawTreeviewPlusMinusBox(g, {0.0f, 0.0f, 16.0f, 16.0f}, juce::Colours::red, false, false); });
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].rect, juce::Rectangle<float>(4, 7, 8, 2));
    EXPECT_EQ(ops[2].rect, juce::Rectangle<float>(7, 4, 2, 8));
}

TEST_F(DrawingTest, WindowButtonsAlertsAndTooltip)
{
    std::unique_ptr<juce::Button> close(mLookAndFeel->createDocumentWindowButton(juce::DocumentWindow::closeButton));
    ASSERT_NE(dynamic_cast<juce::DrawableButton*>(close.get()), nullptr);
    EXPECT_EQ(close->getName(), "Close");
    std::unique_ptr<juce::Button> minimise(mLookAndFeel->createDocumentWindowButton(juce::DocumentWindow::minimiseButton));
    ASSERT_NE(minimise, nullptr);
    EXPECT_NE(minimise->getName(), "Close");
    EXPECT_EQ(mLookAndFeel->getAlertBoxWindowFlags(), juce::ComponentPeer::windowIsSemiTransparent);
    EXPECT_EQ(mLookAndFeel->getAlertWindowButtonHeight(), 20);

    // The tooltip draws nothing and says so once.
    ClearLog();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Record([&](juce::Graphics& g) { mLookAndFeel->drawTooltip(g, "tip", 100, 20); }).empty());
    EXPECT_EQ(Log().With("A reactiver si c'est necessaire").size(), 1u);
}
