// Fill, stroke, line, composite and image drawables on small rendered images and on the
// recording context: fills, strokes and dashes, corner and side sets, border styles, the
// shapes computed for fill and border, reading from XML, clipped images, and paints that
// never throw.
#include <gtest/gtest.h>

#include <stdexcept>

#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class ShapesTest : public DrawableTest {
protected:
    // A composite drawable of the size, read from the attributes.
    std::unique_ptr<ADrawable> Make(const std::string& inAttributes, float inWidth, float inHeight)
    {
        auto drawable = std::make_unique<ADrawable>("d");
        drawable->SetReferenceBounds({0, 0, inWidth, inHeight});
        drawable->InitFromXML(XmlNode("<c " + inAttributes + "/>").Get(), nullptr, mShared, "", false);
        return drawable;
    }

    static juce::Image Render(IDrawable& inDrawable, int inWidth, int inHeight)
    {
        return RenderToImage(inWidth, inHeight, [&](juce::Graphics& g) { inDrawable.Paint(g); });
    }

    static bool Inked(const juce::Image& inImage, int inX, int inY) { return PixelAt(inImage, inX, inY).getAlpha() > 128; }
    static bool Clear(const juce::Image& inImage, int inX, int inY) { return PixelAt(inImage, inX, inY).getAlpha() < 64; }

    static std::vector<DrawOp> Record(IDrawable& inDrawable)
    {
        RecordingGraphicsContext recorder({0, 0, 200, 200});
        {
            juce::Graphics g(recorder);
            inDrawable.Paint(g);
        }
        return recorder.DrawingOps();
    }
};

class ThrowingScale : public IScaleProvider {
public:
    float GetDrawingScale() const override { throw std::runtime_error("no view"); }
};

} // namespace

TEST_F(ShapesTest, FillPaintsItsBoundsInItsColour)
{
    FilledDrawable fill("fill");
    fill.SetReferenceBounds({0, 0, 20, 10});
    fill.SetBounds({2, 3, 10, 5});
    fill.SetColour(juce::Colour(0x80FF0000u));
    const juce::Image image = Render(fill, 20, 10);
    EXPECT_EQ(InkBounds(image), juce::Rectangle<int>(2, 3, 10, 5));
    EXPECT_EQ(PixelAt(image, 5, 5).getAlpha(), 0x80);
    EXPECT_GE(PixelAt(image, 5, 5).getRed(), 0xFD) << "premultiplied and back";

    fill.SetColour(juce::Colour(0x00FF0000u));
    EXPECT_EQ(CountInkPixels(Render(fill, 20, 10)), 0);
    // A shape of its own replaces the bounds.
    fill.SetColour(juce::Colours::black);
    fill.SetShape(DrawableShape::Ellipse({0, 0, 10, 10}));
    const juce::Image ellipse = Render(fill, 20, 10);
    EXPECT_TRUE(Clear(ellipse, 0, 0));
    EXPECT_TRUE(Inked(ellipse, 5, 5));
    EXPECT_EQ(InkBounds(ellipse).getRight(), 10);
}

TEST_F(ShapesTest, StrokeThicknessLimits)
{
    StrokeDrawable stroke;
    stroke.SetReferenceBounds({0, 0, 20, 10});
    stroke.SetColour(juce::Colours::black);
    stroke.SetThickness(0.05f);
    std::vector<DrawOp> ops = Record(stroke);
    ASSERT_EQ(ops.size(), 1u);
    const juce::Rectangle<float> outline = ops[0].path.getBounds();
    EXPECT_NEAR(outline.getX(), -0.05f, 0.01f);
    EXPECT_NEAR(outline.getWidth(), 20.1f, 0.02f);

    stroke.SetThickness(0.0f);
    EXPECT_TRUE(Record(stroke).empty());
    stroke.SetThickness(1.0f);
    stroke.SetColour(juce::Colour(0x00000000u));
    EXPECT_TRUE(Record(stroke).empty());
}

TEST_F(ShapesTest, DashesOfFourAndGapsOfFour)
{
    StrokeDrawable stroke;
    stroke.SetColour(juce::Colours::black);
    stroke.SetThickness(2.0f);
    stroke.SetDashLength(4.0f);
    juce::Path line;
    line.startNewSubPath(0.0f, 5.0f);
    line.lineTo(40.0f, 5.0f);
    stroke.SetShape(DrawableShape::FromPath(line, {0, 0, 40, 10}));
    const juce::Image image = Render(stroke, 40, 10);
    for (int x = 0; x < 40; ++x) {
        SCOPED_TRACE(x);
        const bool dash = (x / 4) % 2 == 0;
        EXPECT_EQ(Inked(image, x, 4), dash);
        EXPECT_EQ(Inked(image, x, 5), dash);
        EXPECT_TRUE(Clear(image, x, 3));
        EXPECT_TRUE(Clear(image, x, 6));
    }
}

TEST_F(ShapesTest, LineDrawable)
{
    DrawableLine line("line");
    line.SetReferenceBounds({0, 0, 40, 20});
    line.InitFromXML(XmlNode(R"(<line x1="0" y1="0" x2="40" y2="20" line-color="#FF000000" line-thickness="2"/>)").Get(),
                     nullptr, mShared, "", true);
    const juce::Image diagonal = Render(line, 40, 20);
    EXPECT_TRUE(Inked(diagonal, 20, 10));
    EXPECT_TRUE(Clear(diagonal, 35, 2));
    // A horizontal line paints in its bounds; without any bounds its bounding box is empty.
    line.SetLine(0, 10, 40, 10);
    EXPECT_GT(CountInkPixels(Render(line, 40, 20)), 40);
    DrawableLine bare;
    bare.SetColour(juce::Colours::black);
    bare.SetThickness(2.0f);
    EXPECT_EQ(CountInkPixels(Render(bare, 40, 20)), 0);
}

TEST_F(ShapesTest, SidesAndCornersFromText)
{
    struct Case {
        std::string text;
        size_t maxLetters;
        int32_t flags;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"tl", 2, 5, ""},
        {"TL", 2, 5, ""},
        {"a", 2, 15, ""},
        {"1", 2, 15, ""},
        {"2", 2, 0, ""},
        {"0", 2, 0, ""},
        {"0x1", 2, 15, ""},
        {"br", 2, 10, ""},
        {"tlb", 3, 7, ""},
        {"tlb", 2, 0, "Bad corner flag for drawable d: \"tlb\"."},
        {"", 2, 0, "Bad corner flag for drawable d: \"\"."},
        {"x", 2, 0, "Unknown Corner flag 'x' for drawable d: \"x\"."},
        {"tc", 2, 0, "Unknown Corner flag 'c' for drawable d: \"tc\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error.empty())
            EXPECT_EQ(ADrawable::GetSidesFromAttribute(c.text, "d", c.maxLetters), c.flags);
        else
            EXPECT_EQ(MessageOfCall([&] { ADrawable::GetSidesFromAttribute(c.text, "d", c.maxLetters); }), c.error);
    }
}

TEST_F(ShapesTest, CornerSets)
{
    struct Case {
        std::string corners;
        bool tl, tr, bl, br; // rounded
    };
    const std::vector<Case> cases = {
        {"tl", true, true, true, false},
        {"a", true, true, true, true},
        {"1", true, true, true, true},
        {"2", true, true, true, true}, // no corner, then the size alone rounds all four
        {"0", true, true, true, true},
        {"b", false, false, true, true},
        {"r", false, true, false, true},
        {"br", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        auto drawable = Make("bg-color=\"#FF000000\" rounded-corners=\"" + c.corners + "\" rounded-corners-size=\"10\"", 40, 40);
        const juce::Image image = Render(*drawable, 40, 40);
        EXPECT_EQ(Clear(image, 0, 0), c.tl);
        EXPECT_EQ(Clear(image, 39, 0), c.tr);
        EXPECT_EQ(Clear(image, 0, 39), c.bl);
        EXPECT_EQ(Clear(image, 39, 39), c.br);
        EXPECT_TRUE(Inked(image, 20, 20));
    }
    auto square = Make("bg-color=\"#FF000000\" rounded-corners=\"2\"", 40, 40);
    EXPECT_EQ(square->GetRoundedCorners(), 0);
    EXPECT_TRUE(Inked(Render(*square, 40, 40), 0, 0));
    // A size alone rounds all four; the flags of the node win over it.
    EXPECT_EQ(Make("rounded-corners-size=\"6\"", 40, 40)->GetRoundedCorners(), 15);
    EXPECT_EQ(Make("rounded-corners=\"t\" rounded-corners-size=\"6\"", 40, 40)->GetRoundedCorners(), 1);
}

TEST_F(ShapesTest, BorderStyles)
{
    struct Case {
        std::string style;
        bool top, bottom, left, right;
    };
    const std::vector<Case> cases = {
        {"tb", true, true, false, false},
        {"lr", false, false, true, true},
        {"t", true, false, false, false},
        {"a", true, true, true, true},
        // The left side joins the top: drawn last in plain clockwise order it would leave the
        // top-left corner open.
        {"tlr", true, false, true, true},
        {"blr", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto drawable = Make("border-thickness=\"2\" border-color=\"#FF000000\" border-style=\"" + c.style + "\"", 40, 20);
        const juce::Image image = Render(*drawable, 40, 20);
        // Each side whole, its ends extended to cover the corner squares.
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(Inked(image, x, 0), c.top || (c.left && x < 2) || (c.right && x >= 38)) << x;
            EXPECT_EQ(Inked(image, x, 19), c.bottom || (c.left && x < 2) || (c.right && x >= 38)) << x;
        }
        EXPECT_EQ(Inked(image, 0, 10), c.left);
        EXPECT_EQ(Inked(image, 39, 10), c.right);
        EXPECT_TRUE(Clear(image, 20, 10));
    }
    // Open sides with rounded corners: the joined corner is curved, the open end is not drawn.
    auto rounded = Make(R"(border-thickness="2" border-color="#FF000000" border-style="tl" rounded-corners="a"
                           rounded-corners-size="8")", 40, 40);
    const juce::Image image = Render(*rounded, 40, 40);
    EXPECT_TRUE(Clear(image, 0, 0));
    EXPECT_TRUE(Inked(image, 0, 20));
    EXPECT_TRUE(Inked(image, 20, 0));
    EXPECT_TRUE(Clear(image, 39, 0)) << "the top-right corner is rounded, and the right side is not drawn";
    EXPECT_TRUE(Clear(image, 39, 20));
}

TEST_F(ShapesTest, BorderSwitchedOnByItsThickness)
{
    EXPECT_TRUE(Make(R"(border-thickness="2" border-color="#FF000000")", 40, 20)->IsBorderVisible());
    EXPECT_FALSE(Make(R"(border-thickness="2" border-color="#FF000000" border="false")", 40, 20)->IsBorderVisible());
    EXPECT_FALSE(Make(R"(border-color="#FF000000" border="true")", 40, 20)->IsBorderVisible());
    EXPECT_FALSE(Make(R"(border-thickness="2" border-color="#00000000")", 40, 20)->IsBorderVisible());
    EXPECT_FALSE(Make(R"(border-thickness="2" border-color="#FF000000" border-style="0")", 40, 20)->IsBorderVisible());
    // With the gradient flag, any visible stop shows the border; a single transparent stop
    // needs the colour; no stop at all gives none.
    EXPECT_TRUE(Make(R"(border-thickness="2" border-gradient="1" border-gradient-color="0,#00000000;1,#10000000")", 40, 20)
                    ->IsBorderVisible());
    EXPECT_TRUE(Make(R"(border-thickness="2" border-gradient="1" border-color="#FF000000" border-gradient-color="#00000000")",
                     40, 20)->IsBorderVisible());
    EXPECT_FALSE(Make(R"(border-thickness="2" border-gradient="1" border-color="#FF000000")", 40, 20)->IsBorderVisible());
}

TEST_F(ShapesTest, FillShapeFollowsRadiusBorderAndOffset)
{
    auto bordered = Make(R"(border-thickness="4" border-color="#FF000000" rounded-corners-size="10")", 60, 40);
    juce::Path expected;
    expected.addRoundedRectangle(0.0f, 0.0f, 60.0f, 40.0f, 14.0f, 14.0f, true, true, true, true);
    DrawableShape shape = bordered->GetFillShape();
    ASSERT_EQ(shape.kind, DrawableShape::ePath);
    EXPECT_EQ(shape.path.toString(), expected.toString());
    EXPECT_EQ(shape.rect, juce::Rectangle<float>(0, 0, 60, 40));

    auto offset = Make(R"(border-offset="3")", 60, 40);
    shape = offset->GetFillShape();
    EXPECT_EQ(shape.kind, DrawableShape::eRectangle);
    EXPECT_EQ(shape.rect, juce::Rectangle<float>(3, 3, 54, 34));
    const juce::Image image = Render(*Make(R"(border-offset="3" bg-color="#FF000000")", 60, 40), 60, 40);
    EXPECT_EQ(InkBounds(image), juce::Rectangle<int>(3, 3, 54, 34));

    // The border path lies half its thickness inside the bounds.
    shape = bordered->GetBorderShape();
    EXPECT_EQ(shape.path.getBounds(), juce::Rectangle<float>(2, 2, 56, 36));
    // The inner shape: a rectangle reduced by the thickness; a path scaled inside it.
    auto plain = Make(R"(border-thickness="4" border-color="#FF000000")", 60, 40);
    EXPECT_EQ(plain->GetInnerShape().rect, juce::Rectangle<float>(4, 4, 52, 32));
    const DrawableShape inner = bordered->GetInnerShape();
    EXPECT_EQ(inner.kind, DrawableShape::ePath);
    EXPECT_NEAR(inner.rect.getX(), 4.0f, 0.01f);
    EXPECT_NEAR(inner.rect.getWidth(), 52.0f, 0.01f);
    EXPECT_NEAR(inner.rect.getHeight(), 32.0f, 0.01f);
}

TEST_F(ShapesTest, PaintingOrderAndTextPosition)
{
    auto drawable = Make(R"(bg-color="#FF0000FF" text="Hi" text-color="#FFFFFFFF" border-thickness="1"
                            border-color="#FF00FF00" fg-color="#40FF0000")", 60, 30);
    std::vector<DrawOp> ops = Record(*drawable);
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops.front().Colour(), juce::Colour(0xFF0000FFu));
    EXPECT_EQ(ops[1].kind, DrawOp::Kind::DrawGlyph);
    EXPECT_EQ(ops[ops.size() - 2].Colour(), juce::Colour(0xFF00FF00u));
    EXPECT_EQ(ops.back().Colour(), juce::Colour(0x40FF0000u));

    // Bounds at (10, 5) paint the text moved by them.
    const juce::Point<float> at = ops[1].GlyphOrigin().transformedBy(ops[1].transform);
    drawable->SetBounds({10, 5, 60, 30});
    ops = Record(*drawable);
    ASSERT_GE(ops.size(), 2u);
    ASSERT_EQ(ops[1].kind, DrawOp::Kind::DrawGlyph);
    const juce::Point<float> moved = ops[1].GlyphOrigin().transformedBy(ops[1].transform);
    EXPECT_NEAR(moved.x - at.x, 10.0f, 0.01f);
    EXPECT_NEAR(moved.y - at.y, 5.0f, 0.01f);

    // "text-display" off hides the text only.
    drawable->SetTextDisplay(false);
    for (const DrawOp& op : Record(*drawable))
        EXPECT_NE(op.kind, DrawOp::Kind::DrawGlyph);
}

TEST_F(ShapesTest, ColourOverlaysOfWidgets)
{
    auto drawable = Make(R"(rounded-corners-size="8" border-thickness="2" border-color="#FF000000")", 40, 40);
    juce::Image image = RenderToImage(40, 40, [&](juce::Graphics& g) { drawable->FillShapeWithColour(g, juce::Colours::red); });
    EXPECT_TRUE(Clear(image, 0, 0));
    EXPECT_EQ(PixelAt(image, 20, 20), juce::Colours::red);
    EXPECT_EQ(CountInkPixels(RenderToImage(40, 40, [&](juce::Graphics& g) {
                  drawable->FillShapeWithColour(g, juce::Colours::transparentBlack);
              })),
              0);
    image = RenderToImage(40, 40, [&](juce::Graphics& g) {
        drawable->StrokeBorderWithColour(g, juce::Colours::blue, 4.0f, {0, 0, 20, 20});
    });
    EXPECT_EQ(InkBounds(image), juce::Rectangle<int>(0, 0, 20, 20));
    EXPECT_EQ(PixelAt(image, 10, 1), juce::Colours::blue);
    EXPECT_TRUE(Clear(image, 10, 10));
}

TEST_F(ShapesTest, ReadingAgainReplacesOwnValues)
{
    auto drawable = Make(R"(bg-color="#FF0000FF" border-thickness="2" border-color="#FF000000")", 40, 40);
    drawable->InitFromXML(XmlNode(R"(<c bg-gradient="true"/>)").Get(), nullptr, mShared, "", false);
    EXPECT_EQ(drawable->GetBackground().GetColour(), juce::Colour()) << "a part named by the node is read again";
    EXPECT_TRUE(drawable->GetBackground().IsGradient());
    EXPECT_FLOAT_EQ(drawable->GetBorder().GetThickness(), 2.0f) << "a part the node does not name keeps its values";
    EXPECT_THROW(drawable->InitFromXML(XmlNode(R"(<c rounded-corners="abc"/>)").Get(), nullptr, mShared, "", false), CException);
    EXPECT_THROW(drawable->InitFromXML(XmlNode(R"(<c bg-color="notacolour"/>)").Get(), nullptr, mShared, "", false), CException);

    // The unprefixed gradient fills the background; text settings reach the text part.
    auto text = Make(R"(gradient-color="0,black;1,white" font="Inter-Regular.ttf" fontsize="18" ellipsize="true"
                        text-multiline="1" underline="1" uppercase="1" text-spacing="0.5")", 40, 40);
    EXPECT_EQ(text->GetBackground().GetGradient().colours.size(), 2u);
    EXPECT_FALSE(text->GetBackground().IsGradient());
    EXPECT_FLOAT_EQ(text->GetTextPart().GetFontSize(), 18.0f);
    EXPECT_TRUE(text->GetTextPart().IsEllipsized());
    EXPECT_TRUE(text->GetTextPart().IsUnderlined());
    EXPECT_EQ(text->GetTextPart().GetCase(), TextDrawable::eUpperCase);
    EXPECT_FLOAT_EQ(text->GetTextPart().GetCharSpacing(), 0.5f);
    EXPECT_EQ(AFont::GetInstance()->GetFontName(text->GetTextPart().GetFont()), "Inter-Regular.ttf");
    // Fitted settings count only in fitted mode.
    EXPECT_EQ(Make(R"(fitted-max-lines="2")", 40, 40)->GetTextPart().GetFittedMaxLines(), 1000);
    EXPECT_EQ(Make(R"(text-fitted="true" fitted-max-lines="2" fitted-horizontal-squeeze="0.7")", 40, 40)
                  ->GetTextPart().GetFittedMaxLines(),
              2);
    // A prefix reads prefixed names only, and bounds when asked.
    ADrawable prefixed("p");
    prefixed.SetReferenceBounds({0, 0, 100, 100});
    prefixed.InitFromXML(XmlNode(R"(<c icon-bg-color="#FF00FF00" icon-x="10" icon-w="20" fontsize="30"/>)").Get(), nullptr,
                         mShared, "icon-", true);
    EXPECT_EQ(prefixed.GetBackground().GetColour(), juce::Colour(0xFF00FF00u));
    EXPECT_EQ(prefixed.GetBounds(), juce::Rectangle<float>(10, 0, 20, 100));
    EXPECT_FLOAT_EQ(prefixed.GetTextPart().GetFontSize(), 14.0f);
}

TEST_F(ShapesTest, ImageStretchedAndClippedToTheRoundedShape)
{
    juce::Image red(juce::Image::ARGB, 10, 10, false);
    red.clear(red.getBounds(), juce::Colours::red);
    Write("red.png", EncodePng(red));
    DrawableImage image("image");
    image.SetReferenceBounds({0, 0, 40, 40});
    image.InitFromXML(XmlNode(R"(<c bg-image="red.png" rounded-corners-size="10"/>)").Get(), nullptr, mShared, "", false);
    ASSERT_FALSE(image.GetImageName().empty());
    const juce::Image rendered = Render(image, 40, 40);
    EXPECT_TRUE(Clear(rendered, 0, 0));
    EXPECT_TRUE(Clear(rendered, 39, 39));
    EXPECT_EQ(PixelAt(rendered, 20, 20), juce::Colours::red);
    EXPECT_GE(PixelAt(rendered, 39, 20).getAlpha(), 0xF0) << "stretched over the whole bounds";

    // A name not found keeps the image; an empty one clears it.
    const std::string kept = image.GetImageName();
    image.InitFromXML(XmlNode(R"(<c bg-image="missing.png"/>)").Get(), nullptr, mShared, "", false);
    EXPECT_EQ(image.GetImageName(), kept);
    image.InitFromXML(XmlNode(R"(<c bg-image=""/>)").Get(), nullptr, mShared, "", false);
    EXPECT_TRUE(image.GetImageName().empty());
    EXPECT_EQ(CountInkPixels(Render(image, 40, 40)), 0);
    // An image that cannot be loaded paints nothing.
    image.SetImageName(ResourcePath("gone.png"));
    EXPECT_EQ(CountInkPixels(Render(image, 40, 40)), 0);
}

TEST_F(ShapesTest, PaintNeverThrows)
{
    ThrowingScale broken;
    auto composite = Make(R"(bg-color="#FF000000" text="x" text-color="#FFFFFFFF" border-thickness="1")", 20, 20);
    DrawableImage image("image");
    DrawableLine line("line");
    FilledDrawable fill("fill");
    TextDrawable text("text");
    text.SetText("abc");
    std::vector<IDrawable*> drawables = {composite.get(), &image, &line, &fill, &text};
    for (IDrawable* drawable : drawables) {
        drawable->SetScaleProvider(&broken);
        EXPECT_NO_THROW(Render(*drawable, 20, 20));
    }
    EXPECT_FALSE(Log().With("Paint of drawable d failed: no view").empty()) << Log().Text();
}
