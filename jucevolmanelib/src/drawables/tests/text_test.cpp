// The text drawable: justification text, XML reading and its exclusive attributes, case
// changes, and layouts measured on glyphs and pixels: justification, rotation, mirroring,
// the three-line ellipsis, fitted and auto-reduced sizes, glow, and UTF-8 that is never cut
// inside a character.
#include <gtest/gtest.h>

#include <set>

#include <utf8.h>

#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

const std::string kWords = "The quick brown fox jumps over the lazy dog while seven wizards quietly hex a jovial "
                           "judge and the band plays on into the night without pause";

class TextTest : public DrawableTest {
protected:
    // A text drawable in (0, 0, width, height), read from the attributes; unless they say
    // otherwise black and in Inter, so that the measures do not depend on the system's fonts.
    std::unique_ptr<TextDrawable> Make(const std::string& inAttributes, float inWidth, float inHeight)
    {
        auto text = std::make_unique<TextDrawable>("t");
        text->SetReferenceBounds({0, 0, inWidth, inHeight});
        std::string attributes = inAttributes;
        if (attributes.find("text-font=") == std::string::npos)
            attributes += R"( text-font="Inter-Regular.ttf")";
        if (attributes.find("text-color=") == std::string::npos)
            attributes += R"( text-color="#FF000000")";
        text->InitFromXML(XmlNode("<c " + attributes + "/>").Get(), nullptr, mShared, "", true);
        return text;
    }

    static juce::Image Render(TextDrawable& inText, int inWidth, int inHeight)
    {
        return RenderToImage(inWidth, inHeight, [&](juce::Graphics& g) { inText.Paint(g); });
    }

    static juce::GlyphArrangement Layout(const TextDrawable& inText)
    {
        juce::GlyphArrangement glyphs;
        inText.LayoutText(glyphs, inText.GetText(), true);
        return glyphs;
    }

    // The characters of the arrangement as UTF-8.
    static std::string Characters(juce::GlyphArrangement inGlyphs)
    {
        juce::String text;
        for (int i = 0; i < inGlyphs.getNumGlyphs(); ++i)
            text += juce::String::charToString(inGlyphs.getGlyph(i).getCharacter());
        return text.toStdString();
    }

    static int LineCount(juce::GlyphArrangement inGlyphs)
    {
        std::set<int> tops;
        for (int i = 0; i < inGlyphs.getNumGlyphs(); ++i)
            tops.insert(static_cast<int>(inGlyphs.getGlyph(i).getTop()));
        return static_cast<int>(tops.size());
    }

    static std::vector<DrawOp> Record(TextDrawable& inText)
    {
        RecordingGraphicsContext recorder({0, 0, 300, 300});
        {
            juce::Graphics g(recorder);
            inText.Paint(g);
        }
        return recorder.DrawingOps();
    }
};

} // namespace

TEST_F(TextTest, JustificationFromText)
{
    struct Case {
        std::string text;
        int32_t flags;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"tl", 9, ""},
        {"c", 36, ""},
        {"b", 20, ""},
        {"R", 34, ""},
        {"cc", 36, ""},
        {"jt", 72, ""},
        {"17", 17, ""},
        {"0x11", 17, ""},
        {"0", 0, ""},
        {"lj", 0, "2 horizontal flags in justification type for drawable d: \"lj\"."},
        {"tb", 0, "2 vertical flags in justification type for drawable d: \"tb\"."},
        {"x", 0, "Unknown justification flag 'x' for drawable d: \"x\"."},
        {"lrt", 0, "Bad justification type for drawable d: \"lrt\"."},
        {"", 0, "Bad justification type for drawable d: \"\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error.empty())
            EXPECT_EQ(TextDrawable::GetJustificationFromAttribute(c.text, "d"), c.flags);
        else
            EXPECT_EQ(MessageOfCall([&] { TextDrawable::GetJustificationFromAttribute(c.text, "d"); }), c.error);
    }
}

TEST_F(TextTest, ReadingAndItsExclusiveAttributes)
{
    auto text = Make(R"(text="abc" text-rotate="90" text-rotate-style="left" text-justify="tl" text-multiline="true"
                        text-fitted="false" text-fontsize="20" text-glow="1" text-x="5" text-w="50")", 100, 40);
    EXPECT_FLOAT_EQ(text->GetRotation(), 1.5707965f);
    EXPECT_EQ(text->GetRotationStyle(), 1);
    EXPECT_EQ(text->GetJustification(), 9);
    EXPECT_EQ(text->GetLayoutMode(), TextDrawable::eMultiLine);
    EXPECT_FLOAT_EQ(text->GetFontSize(), 20.0f);
    EXPECT_TRUE(text->IsGlow());
    EXPECT_EQ(text->GetBounds(), juce::Rectangle<float>(5, 0, 50, 40));

    EXPECT_EQ(MessageOfCall([&] { Make(R"(text-rotate-style="diagonal")", 10, 10); }),
              "[TextDrawable] Invalid rotation type attribute: diagonal");
    EXPECT_EQ(MessageOfCall([&] { Make(R"(text-multiline="true" text-fitted="1")", 10, 10); }),
              "[TextDrawable] Attributes text-multiline and text-fitted are exclusive.");
    EXPECT_EQ(MessageOfCall([&] { Make(R"(text-uppercase="true" text-titlecase="true")", 10, 10); }),
              "[TextDrawable] Attributes text-uppercase and text-lowercase and text-titlecase are exclusive.");
    EXPECT_EQ(Make(R"(text-titlecase="true" text-uppercase="false")", 10, 10)->GetCase(), TextDrawable::eTitleCase);
    EXPECT_EQ(Make(R"(text-uppercase="false")", 10, 10)->GetCase(), TextDrawable::eAsWritten);

    // A prefixed family reads its own names and its box from prefix + "text-x" and so on.
    TextDrawable icon("icon");
    icon.SetReferenceBounds({0, 0, 100, 100});
    icon.InitFromXML(XmlNode(R"(<c icon-text="*" icon-text-x="10" icon-text-h="30" text="no"/>)").Get(), nullptr, mShared,
                     "icon-", true);
    EXPECT_EQ(icon.GetText(), "*");
    EXPECT_TRUE(icon.GetBounds().toNearestInt() == juce::Rectangle<int>(10, 0, 90, 30)) << icon.GetBounds().toString();
    // An unknown font stops the reading.
    TextDrawable unknown;
    EXPECT_THROW(unknown.InitFromXML(XmlNode(R"(<c text-font="NoSuchFont.ttf"/>)").Get(), nullptr, mShared, "", false),
                 CException);
}

TEST_F(TextTest, CaseChangesTouchAsciiLettersOnly)
{
    EXPECT_EQ(TextDrawable::ApplyCase("hello wORLD\tfoo", TextDrawable::eTitleCase), "Hello World\tFoo");
    EXPECT_EQ(TextDrawable::ApplyCase("hello wORLD", TextDrawable::eUpperCase), "HELLO WORLD");
    EXPECT_EQ(TextDrawable::ApplyCase("hello wORLD", TextDrawable::eLowerCase), "hello world");
    EXPECT_EQ(TextDrawable::ApplyCase("élan vital", TextDrawable::eTitleCase), "élan Vital");
    EXPECT_EQ(TextDrawable::ApplyCase("ÉTÉ X", TextDrawable::eLowerCase), "ÉtÉ x");
    auto text = Make(R"(text="mixed Case" text-uppercase="1")", 100, 20);
    EXPECT_EQ(text->GetDisplayedText(), "MIXED CASE");
}

TEST_F(TextTest, Justification)
{
    struct Case {
        std::string justify;
        char horizontal; // l, c, r
        char vertical;   // t, c, b
    };
    const std::vector<Case> cases = {
        {"l", 'l', 'c'}, {"r", 'r', 'c'}, {"c", 'c', 'c'}, {"tl", 'l', 't'}, {"br", 'r', 'b'}, {"t", 'c', 't'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.justify);
        auto text = Make("text=\"Hi\" text-justify=\"" + c.justify + "\"", 120, 60);
        const juce::Rectangle<int> ink = InkBounds(Render(*text, 120, 60));
        ASSERT_FALSE(ink.isEmpty());
        if (c.horizontal == 'l')
            EXPECT_LE(ink.getX(), 3);
        else if (c.horizontal == 'r')
            EXPECT_GE(ink.getRight(), 117);
        else
            EXPECT_NEAR(ink.getCentreX(), 60, 3);
        if (c.vertical == 't')
            EXPECT_LE(ink.getY(), 6);
        else if (c.vertical == 'b')
            EXPECT_GE(ink.getBottom(), 54);
        else
            EXPECT_NEAR(ink.getCentreY(), 30, 4);
    }
}

TEST_F(TextTest, RotationAboutTheCentreOrTheCorner)
{
    auto text = Make(R"(text="MMMMMM" text-fontsize="20")", 120, 120);
    const juce::Rectangle<int> flat = InkBounds(Render(*text, 120, 120));
    EXPECT_GT(flat.getWidth(), flat.getHeight());
    text->SetRotation(1.5707965f);
    const juce::Rectangle<int> turned = InkBounds(Render(*text, 120, 120));
    EXPECT_GT(turned.getHeight(), turned.getWidth());
    EXPECT_NEAR(turned.getHeight(), flat.getWidth(), 2);
    EXPECT_NEAR(turned.getCentreX(), 60, 3);
    EXPECT_NEAR(turned.getCentreY(), 60, 3);
    // About the top-left corner, a quarter turn clockwise moves the centred text left of it.
    text->SetRotationStyle(1);
    EXPECT_EQ(CountInkPixels(Render(*text, 120, 120)), 0);
}

TEST_F(TextTest, MirroredTextStaysInItsBox)
{
    auto text = Make(R"(text="L" text-justify="l" text-fontsize="30" text-x="20" text-w="60")", 100, 40);
    const juce::Rectangle<int> plain = InkBounds(Render(*text, 100, 40));
    text->SetFlipHorizontally(true);
    const juce::Rectangle<int> mirrored = InkBounds(Render(*text, 100, 40));
    EXPECT_LE(plain.getX(), 24);
    EXPECT_GE(mirrored.getRight(), 76);
    EXPECT_LE(mirrored.getRight(), 80);
    EXPECT_EQ(mirrored.getWidth(), plain.getWidth());
}

TEST_F(TextTest, ThreeLineEllipsis)
{
    auto text = Make("text=\"" + kWords + R"(" text-multiline="1" text-ellipsize="1" text-justify="tl")", 150, 42);
    juce::GlyphArrangement glyphs = Layout(*text);
    EXPECT_EQ(LineCount(glyphs), 3);
    const std::string shown = Characters(glyphs);
    ASSERT_GE(shown.size(), 4u);
    ASSERT_EQ(shown.substr(shown.size() - 3), "...") << shown;
    const std::string kept = shown.substr(0, shown.size() - 3);
    // Whole words of the text, then the dots, within the width.
    EXPECT_EQ(kWords.rfind(kept, 0), 0u) << kept;
    EXPECT_EQ(kWords[kept.size()], ' ') << kept;
    EXPECT_NE(kept.back(), ' ');
    EXPECT_LE(glyphs.getGlyph(glyphs.getNumGlyphs() - 1).getRight(), 150.5f);
    EXPECT_LE(glyphs.getBoundingBox(0, -1, true).getBottom(), 42.5f);

    // Without ellipsis every line stays; a text that fits is not cut.
    text->SetEllipsize(false);
    EXPECT_GT(LineCount(Layout(*text)), 3);
    text->SetEllipsize(true);
    text->SetText("short text");
    EXPECT_EQ(Characters(Layout(*text)), "short text");
    // The same layout is painted.
    text->SetText(kWords);
    std::vector<DrawOp> ops = Record(*text);
    EXPECT_EQ(static_cast<int>(ops.size()), juce::String(kept + "...").removeCharacters(" ").length());
}

TEST_F(TextTest, CutsNeverSplitACharacter)
{
    const std::string words = "été ünïcödé ßtraße ça va très bien ñandú über alles déjà vu à la carte crème brûlée";
    auto text = Make("text=\"" + words + R"(" text-multiline="1" text-ellipsize="1" text-justify="tl")", 120, 28);
    const std::string shown = Characters(Layout(*text));
    ASSERT_TRUE(utf8::is_valid(shown.begin(), shown.end()));
    ASSERT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(words.rfind(kept, 0), 0u) << kept;

    // Single line, the framework's ellipsis.
    auto line = Make("text=\"" + words + R"(" text-ellipsize="1" text-justify="l")", 80, 20);
    const std::string curtailed = Characters(Layout(*line));
    ASSERT_TRUE(utf8::is_valid(curtailed.begin(), curtailed.end()));
    EXPECT_NE(curtailed.find("..."), std::string::npos) << curtailed;
    EXPECT_EQ(words.rfind(curtailed.substr(0, curtailed.find("...")), 0), 0u);

    // Bytes that are not UTF-8 show as replacement characters; nothing is misread or asserted.
    line->SetText(std::string("ab\xC3") + "\xFF" + "cd");
    const std::string repaired = Characters(Layout(*line));
    EXPECT_EQ(repaired, "ab\xEF\xBF\xBD\xEF\xBF\xBD" "cd");
    EXPECT_GT(CountInkPixels(Render(*line, 80, 20)), 0);
}

TEST_F(TextTest, FittedTextShrinksToItsLines)
{
    auto text = Make(R"(text="first line&#10;second line" text-fitted="1" text-fitted-max-lines="1")", 200, 40);
    juce::GlyphArrangement glyphs = Layout(*text);
    ASSERT_GT(glyphs.getNumGlyphs(), 0);
    const float height = glyphs.getGlyph(0).getBounds().getHeight();
    EXPECT_LE(height, 8.0f + 1e-3f);
    EXPECT_GT(height, 7.85f);
    // Text that fits keeps its size.
    text->SetText("fits");
    glyphs = Layout(*text);
    EXPECT_FLOAT_EQ(glyphs.getGlyph(0).getBounds().getHeight(), 14.0f);
    text->SetFittedMaxLines(2);
    text->SetText("first line\nsecond line");
    EXPECT_FLOAT_EQ(Layout(*text).getGlyph(0).getBounds().getHeight(), 14.0f);
}

TEST_F(TextTest, AutoReducedSize)
{
    auto probe = Make(R"(text="Reduce this label")", 1000, 40);
    const float natural = probe->GetEffectiveFont().getStringWidthFloat("Reduce this label");
    auto text = Make(R"(text="Reduce this label" text-auto-reduce-fontsize="1")", natural / 2.0f, 40);
    EXPECT_NEAR(Layout(*text).getGlyph(0).getBounds().getHeight(), 7.0f, 0.01f);
    auto wide = Make(R"(text="Reduce this label" text-auto-reduce-fontsize="1")", natural * 2.0f, 40);
    EXPECT_FLOAT_EQ(Layout(*wide).getGlyph(0).getBounds().getHeight(), 14.0f);
}

TEST_F(TextTest, GlowUnderTheText)
{
    auto text = Make(R"(text="Glow" text-glow="1")", 100, 21);
    text->SetColour(juce::Colours::white);
    std::vector<DrawOp> ops = Record(*text);
    ASSERT_FALSE(ops.empty());
    // The framework fills the shadow image's alpha with the colour: a fill clipped to the image.
    ASSERT_EQ(ops[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(ops[0].Colour().getAlpha(), 26);
    EXPECT_EQ(ops[0].Colour().withAlpha(1.0f), juce::Colours::white);
    // The shadow image covers the glyphs grown by the radius (10) and one pixel (and clipped to
    // the context's area).
    juce::GlyphArrangement glyphs = Layout(*text);
    juce::Path outlines;
    glyphs.createPath(outlines);
    const juce::Rectangle<int> expected =
        outlines.getBounds().getSmallestIntegerContainer().expanded(11).getIntersection({0, 0, 300, 300});
    EXPECT_EQ(ops[0].deviceClip, expected);
    for (size_t i = 1; i < ops.size(); ++i)
        EXPECT_EQ(ops[i].kind, DrawOp::Kind::DrawGlyph);
    // Pixels: the glow reaches beyond the glyphs.
    const juce::Rectangle<int> withGlow = InkBounds(Render(*text, 100, 21));
    text->SetGlow(false);
    const juce::Rectangle<int> without = InkBounds(Render(*text, 100, 21));
    EXPECT_LT(withGlow.getX(), without.getX());
    EXPECT_EQ(Record(*text)[0].kind, DrawOp::Kind::DrawGlyph);
}

TEST_F(TextTest, InvisibleTextsPaintNothing)
{
    EXPECT_TRUE(Record(*Make(R"(text="")", 50, 20)).empty());
    EXPECT_TRUE(Record(*Make(R"(text="x" text-fontsize="0")", 50, 20)).empty());
    auto text = Make(R"(text="x")", 50, 20);
    text->SetColour(juce::Colour(0x00FFFFFFu));
    EXPECT_TRUE(Record(*text).empty());
    EXPECT_EQ(text->GetTextBounds("", true), juce::Rectangle<float>());
    EXPECT_FALSE(text->GetTextBounds("xyz", true).isEmpty());
}

TEST_F(TextTest, EffectiveFont)
{
    auto text = Make(R"(text="x" text-fontsize="18" text-underline="1" text-char-spacing="0.2")", 50, 20);
    const juce::Font font = text->GetEffectiveFont();
    EXPECT_FLOAT_EQ(font.getHeight(), 18.0f);
    EXPECT_TRUE(font.isUnderlined());
    EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.2f);
    EXPECT_EQ(AFont::GetInstance()->GetFontName(font), "Inter-Regular.ttf");
}
