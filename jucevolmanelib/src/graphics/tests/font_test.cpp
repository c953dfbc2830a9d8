// The font service: the shipped fonts load once each from the resources, their names round-trip,
// every icon code point the editor uses has a glyph with ink, and the failures are reported as
// they should be.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "basictools/CException.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/tests/GraphicsTestSupport.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class FontTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        AFont::DestroyInstance();
    }
    void TearDown() override
    {
        AFont::DestroyInstance();
        GraphicsTest::TearDown();
    }
    AFont& Fonts() { return *AFont::GetInstance(); }
};

int64_t InkOf(const juce::Font& inFont, juce::juce_wchar inCodePoint)
{
    const juce::Image image = RenderToImage(64, 64, [&](juce::Graphics& g) {
        g.setColour(juce::Colours::white);
        g.setFont(inFont);
        g.drawText(juce::String::charToString(inCodePoint), 0, 0, 64, 64, juce::Justification::centred, false);
    });
    return CountInkPixels(image, 64);
}

// The code points of the icon font that the editor's views draw.
const juce::juce_wchar kVolmaneCodePoints[] = {
    0xE900, 0xE905, 0xE908, 0xE90E, 0xE913, 0xE97D, 0xE9F1, 0xE9F2, 0xE9FE, 0xEA0A, 0xEA0D, 0xEA12,
    0xEA16, 0xEA1A, 0xEA1B, 0xEA1C, 0xEA46, 0xEA48, 0xEA4A, 0xEA82, 0xEAAC, 0xEAAD, 0xEB2B};
// The Font Awesome glyphs the editor's views draw (lock, chevrons, carets).
const juce::juce_wchar kAwesomeCodePoints[] = {0xF023, 0xF077, 0xF078, 0xF0D7, 0xF0D8};

} // namespace

TEST_F(FontTest, ShippedFontsLoadOnceAndTheirNamesRoundTrip)
{
    struct Shipped {
        const char* file;
        const char* family;
    };
    for (const Shipped& shipped : {Shipped{"Inter-Regular.ttf", "Inter"}, Shipped{"fontawesome-webfont.ttf", "FontAwesome"},
                                   Shipped{"Volmane.ttf", "Volmane"}}) {
        SCOPED_TRACE(shipped.file);
        ClearLog();
        const juce::Font first = Fonts().GetFont(shipped.file);
        const juce::Font second = Fonts().GetFont(shipped.file);
        EXPECT_EQ(first.getTypefaceName(), shipped.family);
        EXPECT_EQ(first.getTypefacePtr().get(), second.getTypefacePtr().get());
        EXPECT_FLOAT_EQ(first.getHeight(), 14.0f);
        // Only the first request reads the file.
        EXPECT_EQ(Log().With(std::string("Font ") + shipped.file + " not available on the system").size(), 1u);
        EXPECT_EQ(Fonts().GetFontName(first), shipped.file);
        EXPECT_EQ(Fonts().GetFontName(first.withHeight(31.0f).boldened()), shipped.file);
    }
}

TEST_F(FontTest, EveryIconCodePointRendersInk)
{
    const juce::Font icons = Fonts().GetFont("Volmane.ttf");
    for (const float height : {40.0f, 17.0f}) {
        for (const juce::juce_wchar codePoint : kVolmaneCodePoints)
            EXPECT_GT(InkOf(icons.withHeight(height), codePoint), height > 20 ? 100 : 20)
                << "U+" << std::hex << static_cast<int>(codePoint) << " at " << height;
    }
    // A code point without a glyph draws nothing, so the ink above is the glyph's own.
    EXPECT_EQ(InkOf(icons.withHeight(40.0f), 0xE901), 0);

    const juce::Font awesome = Fonts().GetFont("fontawesome-webfont.ttf").withHeight(40.0f);
    for (const juce::juce_wchar codePoint : kAwesomeCodePoints)
        EXPECT_GT(InkOf(awesome, codePoint), 100) << "U+" << std::hex << static_cast<int>(codePoint);
    EXPECT_GT(InkOf(Fonts().GetFont("Inter-Regular.ttf").withHeight(40.0f), 'W'), 100);
}

TEST_F(FontTest, SystemFontsAreTakenByTheirExactName)
{
    const juce::Font sans = Fonts().GetFont("<Sans-Serif>");
    EXPECT_EQ(sans.getTypefaceName(), "<Sans-Serif>");
    EXPECT_EQ(Fonts().GetFontName(sans), "<Sans-Serif>");
    EXPECT_TRUE(Log().With("not available on the system").empty());

    const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE(installed.isEmpty());
    const std::string family = installed[0].toStdString();
    const juce::Font system = Fonts().GetFont(family);
    EXPECT_EQ(system.getTypefaceName().toStdString(), family);
    EXPECT_EQ(Fonts().GetFontName(system), family);

    // Another letter case is no system name: the fonts folder is searched, and has no such file.
    const std::string otherCase = juce::String(family).toUpperCase().toStdString();
    if (otherCase != family && !installed.contains(juce::String(otherCase))) {
        EXPECT_THROW(Fonts().GetFont(otherCase), CException);
    }

    // A font that did not come from the service keeps its typeface name.
    EXPECT_EQ(Fonts().GetFontName(juce::Font("Not Requested", 12.0f, 0)), "Not Requested");
}

TEST_F(FontTest, MissingAndBrokenFontFiles)
{
    try {
        Fonts().GetFont("Absent.ttf");
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Font Absent.ttf not existing on folder fonts/(Volmane::JuceVolmaneLib::AFont::LoadFont:", 0), 0u)
            << e.what();
    }
    // A failed load leaves nothing behind: once the file is there, the same name loads.
    std::ifstream source(BuiltResourcesFolder() + "fonts/Volmane.ttf", std::ios::binary);
    Write("fonts/Absent.ttf", std::string(std::istreambuf_iterator<char>(source), {}));
    EXPECT_EQ(Fonts().GetFont("Absent.ttf").getTypefaceName(), "Volmane");

    // A file that is no font gives the default font, is not cached, and is tried again.
    Write("fonts/Broken.ttf", "this is not a font");
    ClearLog();
    EXPECT_EQ(Fonts().GetFont("Broken.ttf").getTypefaceName(), juce::Font().getTypefaceName());
    Fonts().GetFont("Broken.ttf");
    EXPECT_EQ(Log().With("Font Broken.ttf could not be loaded.").size(), 2u);
}

TEST_F(FontTest, ANewInstanceStartsEmpty)
{
    Fonts().GetFont("Volmane.ttf");
    AFont::DestroyInstance();
    ClearLog();
    Fonts().GetFont("Volmane.ttf");
    EXPECT_EQ(Log().With("Font Volmane.ttf not available on the system").size(), 1u);
}
