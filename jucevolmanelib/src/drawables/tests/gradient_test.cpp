// Gradients: the colour-stop and direction readers, the XML reader, the comparison, the
// framework fill built for a rectangle, the gradient attributes of the registries, and pixels:
// the angular sweep, mirroring, a single stop and the default shade.
#include <gtest/gtest.h>

#include <cmath>

#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

class GradientTest : public DrawableTest {
protected:
    // The colours of a fill painted over a whole image.
    static juce::Image Paint(FilledDrawable& inFill, int inWidth, int inHeight)
    {
        return RenderToImage(inWidth, inHeight, [&](juce::Graphics& g) {
            inFill.FillShape(g, DrawableShape::Rectangle({0.0f, 0.0f, static_cast<float>(inWidth), static_cast<float>(inHeight)}));
        });
    }
};

const std::string kBadSyntax = "Bad syntax for gradient-color attribute. Expected \"rel_pos,color;rel_pos,color;...\"";
const std::string kMalformed = "gradient-color attribute malformed. You must define at least 2 positions & colors. First "
                               "position must be 0.0 and last one must be 1.0.";

bool Near(juce::Colour inA, juce::Colour inB, int inTolerance)
{
    return std::abs(inA.getRed() - inB.getRed()) <= inTolerance && std::abs(inA.getGreen() - inB.getGreen()) <= inTolerance &&
           std::abs(inA.getBlue() - inB.getBlue()) <= inTolerance && std::abs(inA.getAlpha() - inB.getAlpha()) <= inTolerance;
}

} // namespace

TEST_F(GradientTest, ColourStopsTable)
{
    struct Case {
        std::string text;
        std::vector<std::pair<float, uint32_t>> stops;
        std::string error; // a prefix of the message when it throws
    };
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"red", {{1.0f, 0xFFFF0000u}}, ""},
        {"#FF00FF00", {{1.0f, 0xFF00FF00u}}, ""},
        {"0,#FF000000;0.5,#FF808080;1,#FFFFFFFF", {{0.0f, 0xFF000000u}, {0.5f, 0xFF808080u}, {1.0f, 0xFFFFFFFFu}}, ""},
        {"0,black;1,white;", {{0.0f, 0xFF000000u}, {1.0f, 0xFFFFFFFFu}}, ""},
        {"0,black;;1,white", {{0.0f, 0xFF000000u}, {1.0f, 0xFFFFFFFFu}}, ""},
        {"0,black;0.9,red;0.2,blue;1,white", {{0.0f, 0xFF000000u}, {0.9f, 0xFFFF0000u}, {0.2f, 0xFF0000FFu}, {1.0f, 0xFFFFFFFFu}}, ""},
        {"0,black;white", {}, kBadSyntax},
        {"0.1,black;1,white", {}, kMalformed},
        {"0,black;0.9,white", {}, kMalformed},
        {"0,black;", {}, kMalformed},
        {"nocolour", {}, "Attribute color malformed nocolour"},
        {"0,black;1,nocolour", {}, "Attribute color malformed nocolour"},
        {"x,black;1,white", {}, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.error.empty()) {
            EXPECT_EQ(MessageOfCall([&] { ParseGradientColour(c.text, nullptr); }).rfind(c.error, 0), 0u)
                << MessageOfCall([&] { ParseGradientColour(c.text, nullptr); });
            continue;
        }
        const std::vector<GradientStop> stops = ParseGradientColour(c.text, nullptr);
        ASSERT_EQ(stops.size(), c.stops.size());
        for (size_t i = 0; i < stops.size(); ++i) {
            EXPECT_FLOAT_EQ(stops[i].position, c.stops[i].first);
            EXPECT_EQ(stops[i].colour.getARGB(), c.stops[i].second);
        }
    }
}

TEST_F(GradientTest, ColourStopsWithTheDescriptionsConstants)
{
    mShared.AddColorConstant("ACCENT", 0xFF00FF00u, false);
    mShared.AddDoubleConstant("HALF", 0.5, false);
    const std::vector<GradientStop> stops = ParseGradientColour("0,ACCENT;HALF,ACCENT/50;1,black", &mShared);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].colour.getARGB(), 0xFF00FF00u);
    EXPECT_FLOAT_EQ(stops[1].position, 0.5f);
    EXPECT_EQ(stops[1].colour.getAlpha(), 0x80);
    // Without a context the constants are unknown.
    EXPECT_THROW(ParseGradientColour("0,ACCENT;1,black", nullptr), CException);
}

TEST_F(GradientTest, DirectionTable)
{
    struct Case {
        std::string text;
        GradientDirection direction;
        bool throws;
    };
    const std::vector<Case> cases = {
        {"up", {0, 1, 0, 0}, false},
        {"down", {0, 0, 0, 1}, false},
        {"left", {1, 0, 0, 0}, false},
        {"right", {0, 0, 1, 0}, false},
        {"0.5,0.5,1,0.5", {0.5f, 0.5f, 1.0f, 0.5f}, false},
        {"1/2, 0 ,,1,1", {0.5f, 0.0f, 1.0f, 1.0f}, false},
        {"Down", {}, true},
        {"0,0,1", {}, true},
        {"0,0,1,1,1", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.throws) {
            EXPECT_EQ(MessageOfCall([&] { ParseGradientDirection(c.text, "knob"); }),
                      "[Gradient] GradientDirection must explicit x0, y0, x1 & y1 coordinates for component knob");
            continue;
        }
        EXPECT_EQ(ParseGradientDirection(c.text, "knob"), c.direction);
    }
    EXPECT_NE(MessageOfCall([] { ParseGradientDirection("0,0,1,(1))", "knob"); }).find("Unknown character or missing operator"),
              std::string::npos);
}

TEST_F(GradientTest, ReadFromTheNode)
{
    EXPECT_FALSE(GradientFromXML(XmlNode(R"(<c color="red"/>)").Get(), nullptr, mShared, "").has_value());
    EXPECT_FALSE(GradientFromXML(XmlNode(R"(<c gradient-color="red"/>)").Get(), nullptr, mShared, "bg-").has_value());

    mShared.AddDoubleConstant("K", 1.5, false);
    XmlNode full(R"(<c bg-gradient-color="0,black;1,white" bg-gradient-size="2*K" bg-mirror-gradient="true"
                      bg-gradient-direction="right" bg-gradient-type="angular" bg-radial-gradient="true"/>)");
    const std::optional<Gradient> gradient = GradientFromXML(full.Get(), nullptr, mShared, "bg-");
    ASSERT_TRUE(gradient.has_value());
    EXPECT_EQ(gradient->colours.size(), 2u);
    EXPECT_FLOAT_EQ(gradient->size, 3.0f);
    EXPECT_TRUE(gradient->mirror);
    EXPECT_EQ(gradient->x1, 1.0f);
    EXPECT_EQ(gradient->type, GradientType::Angular);

    // "radial-gradient" counts only without a type.
    EXPECT_EQ(GradientFromXML(XmlNode(R"(<c radial-gradient="true"/>)").Get(), nullptr, mShared, "")->type, GradientType::Radial);
    EXPECT_EQ(GradientFromXML(XmlNode(R"(<c gradient-type="" radial-gradient="1"/>)").Get(), nullptr, mShared, "")->type,
              GradientType::Radial);
    EXPECT_EQ(GradientFromXML(XmlNode(R"(<c gradient-type="linear" radial-gradient="true"/>)").Get(), nullptr, mShared, "")->type,
              GradientType::Linear);
    // From the style node too.
    XmlNode style(R"(<s gradient-type="radial"/>)");
    EXPECT_EQ(GradientFromXML(XmlNode("<c/>").Get(), style.Get(), mShared, "")->type, GradientType::Radial);

    EXPECT_EQ(MessageOfCall([&] { GradientFromXML(XmlNode(R"(<c gradient-type="Radial"/>)").Get(), nullptr, mShared, ""); }),
              "Unknown gradient-type value. Authorized values are: linear, radial & angular.");
    EXPECT_EQ(MessageOfCall([&] {
                  Gradient g;
                  ReadGradient(g, XmlNode(R"(<c gradient-direction="Down"/>)").Get(), nullptr, mShared, "slider", "");
              }),
              "[Gradient] GradientDirection must explicit x0, y0, x1 & y1 coordinates for component slider");
}

TEST_F(GradientTest, Comparison)
{
    Gradient a;
    Gradient b;
    EXPECT_FALSE(a != b);
    b.size = 2.0f;
    EXPECT_TRUE(a != b);
    b = a;
    b.type = GradientType::Radial;
    EXPECT_TRUE(a != b);
    // One stop on each side: only the colours count.
    a.colours = {{0.3f, juce::Colours::red}};
    b = a;
    b.colours = {{1.0f, juce::Colours::red}};
    EXPECT_FALSE(a != b);
    b.colours = {{1.0f, juce::Colours::blue}};
    EXPECT_TRUE(a != b);
    b.colours = {{0.0f, juce::Colours::red}, {1.0f, juce::Colours::red}};
    EXPECT_TRUE(a != b);
    // No stops against two: different, whichever side.
    Gradient none;
    EXPECT_TRUE(none != b);
    EXPECT_TRUE(b != none);
    Gradient c = b;
    c.colours[1].position = 0.9999f;
    EXPECT_TRUE(b != c);
}

TEST_F(GradientTest, FrameworkFillOfARectangle)
{
    const juce::Rectangle<float> rect(10, 20, 100, 50);
    const juce::Colour grey(0xFF808080u);

    Gradient none;
    GradientFill fill = ToColourGradient(none, rect, grey);
    ASSERT_EQ(fill.gradient.getNumColours(), 2);
    EXPECT_NEAR(fill.gradient.getColour(0).getBrightness(), grey.getBrightness() * 0.9f, 0.01f);
    EXPECT_NEAR(fill.gradient.getColour(1).getBrightness(), grey.getBrightness() * 1.1f, 0.01f);
    EXPECT_EQ(fill.gradient.point1, juce::Point<float>(10, 20));
    EXPECT_EQ(fill.gradient.point2, juce::Point<float>(10, 70));
    EXPECT_FALSE(fill.gradient.isRadial);

    Gradient one;
    one.colours = {{1.0f, juce::Colours::blue}};
    fill = ToColourGradient(one, rect, grey);
    EXPECT_EQ(fill.gradient.getColour(0), grey);
    EXPECT_EQ(fill.gradient.getColour(1), juce::Colours::blue);

    // Size 2: point1 at twice its distance from point2; a radial centre moves too.
    Gradient sized;
    sized.size = 2.0f;
    sized.type = GradientType::Radial;
    fill = ToColourGradient(sized, rect, grey);
    EXPECT_EQ(fill.gradient.point1, juce::Point<float>(10, -30));
    EXPECT_EQ(fill.gradient.point2, juce::Point<float>(10, 70));
    EXPECT_TRUE(fill.gradient.isRadial);

    // Mirror: each stop twice about the middle; the start point midway.
    Gradient mirrored;
    mirrored.mirror = true;
    mirrored.colours = {{0.0f, juce::Colours::black}, {1.0f, juce::Colours::white}};
    fill = ToColourGradient(mirrored, rect, grey);
    EXPECT_EQ(fill.gradient.point1, juce::Point<float>(10, -30));
    EXPECT_EQ(fill.gradient.point2, juce::Point<float>(10, 70));
    ASSERT_EQ(fill.gradient.getNumColours(), 4);
    EXPECT_EQ(fill.gradient.getColourAtPosition(0.0), juce::Colours::white);
    EXPECT_EQ(fill.gradient.getColourAtPosition(0.5), juce::Colours::black);
    EXPECT_EQ(fill.gradient.getColourAtPosition(1.0), juce::Colours::white);
}

TEST_F(GradientTest, RegistryEntries)
{
    FilledDrawable fill;
    EXPECT_EQ(fill.GetAttribute("gradient-direction").getter(fill).AsText(), "0.000000,0.000000,0.000000,1.000000");
    fill.GetAttribute("gradient-color").setter(fill, std::string("red"));
    ASSERT_EQ(fill.GetGradient().colours.size(), 1u);
    EXPECT_EQ(fill.GetGradient().colours[0].position, 1.0f);
    EXPECT_EQ(fill.GetAttribute("gradient-color").getter(fill).AsText(), "FFFF0000");
    fill.GetAttribute("gradient-direction").setter(fill, std::string("left"));
    EXPECT_EQ(fill.GetAttribute("gradient-direction").getter(fill).AsText(), "1.000000,0.000000,0.000000,0.000000");
    EXPECT_EQ(fill.GetGradient().colours.size(), 1u) << "the other fields stay";

    // A child changes its own copy of the inherited gradient.
    FilledDrawable parent, child;
    child.SetParent(&parent);
    parent.GetAttribute("gradient-size").setter(parent, 3.0);
    child.GetAttribute("gradient-type").setter(child, 1);
    EXPECT_FLOAT_EQ(child.GetGradient().size, 3.0f);
    EXPECT_EQ(child.GetGradient().type, GradientType::Radial);
    EXPECT_EQ(parent.GetGradient().type, GradientType::Linear);
}

TEST_F(GradientTest, AngularSweepAtTheFourQuarters)
{
    struct Case {
        std::string direction;
        // Pixels at 0, 90, 180 and 270 degrees clockwise from the seam, 20 pixels from the centre.
        std::array<juce::Point<int>, 4> probes;
    };
    const std::vector<Case> cases = {
        {"0.5,0.5,1,0.5", {{{52, 32}, {32, 52}, {12, 32}, {32, 12}}}},
        {"0.5,0.5,0.5,0", {{{32, 12}, {52, 32}, {32, 52}, {12, 32}}}},
        {"0.5,0.5,0,0.5", {{{12, 32}, {32, 12}, {52, 32}, {32, 52}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        FilledDrawable fill;
        fill.SetColour(juce::Colours::grey);
        fill.SetGradient(true);
        Gradient gradient;
        gradient.type = GradientType::Angular;
        gradient.SetDirection(ParseGradientDirection(c.direction, ""));
        gradient.colours = ParseGradientColour("0,#FFFF0000;0.25,#FF00FF00;0.5,#FF0000FF;0.75,#FFFFFF00;1,#FFFF00FF", nullptr);
        fill.SetGradientValue(gradient);
        const juce::Image image = Paint(fill, 64, 64);

        juce::HeapBlock<juce::PixelARGB> table;
        const GradientFill framework = ToColourGradient(gradient, {0, 0, 64, 64}, juce::Colours::grey);
        const int entries = framework.gradient.createLookupTable(juce::AffineTransform(), table);
        ASSERT_GT(entries, 8);
        for (int quarter = 0; quarter < 4; ++quarter) {
            SCOPED_TRACE(quarter);
            const juce::Point<int> p = c.probes[static_cast<size_t>(quarter)];
            const juce::Colour seen = PixelAt(image, p.x, p.y);
            const int index = static_cast<int>(std::lround((entries - 1) * quarter / 4.0));
            bool matched = false;
            for (int k = index - 1; k <= index + 1; ++k) {
                const int wrapped = (k + entries) % entries;
                juce::PixelARGB entry = table[wrapped];
                entry.unpremultiply();
                matched = matched || Near(seen, juce::Colour(entry.getRed(), entry.getGreen(), entry.getBlue(), entry.getAlpha()), 1);
            }
            EXPECT_TRUE(matched) << seen.toDisplayString(true) << " at " << p.toString();
        }
        // The first stop's colour starts the sweep, the third lies opposite.
        EXPECT_TRUE(Near(PixelAt(image, c.probes[0].x, c.probes[0].y), juce::Colour(0xFFFF0000u), 8) ||
                    Near(PixelAt(image, c.probes[0].x, c.probes[0].y), juce::Colour(0xFFFF00FFu), 8));
        EXPECT_TRUE(Near(PixelAt(image, c.probes[2].x, c.probes[2].y), juce::Colour(0xFF0000FFu), 8));
    }
}

TEST_F(GradientTest, AngularFillFollowsThePath)
{
    FilledDrawable fill;
    fill.SetGradient(true);
    Gradient gradient;
    gradient.type = GradientType::Angular;
    gradient.SetDirection({0.5f, 0.5f, 1.0f, 0.5f});
    gradient.colours = ParseGradientColour("0,#FFFF0000;1,#FF0000FF", nullptr);
    fill.SetGradientValue(gradient);
    const juce::Image image = RenderToImage(40, 40, [&](juce::Graphics& g) {
        fill.FillShape(g, DrawableShape::Ellipse({0, 0, 40, 40}));
    });
    EXPECT_EQ(PixelAt(image, 1, 1).getAlpha(), 0) << "outside the ellipse";
    EXPECT_EQ(PixelAt(image, 20, 35).getAlpha(), 255);
    EXPECT_GT(CountInkPixels(image), 1000);
    EXPECT_LT(CountInkPixels(image), 1400);
}

TEST_F(GradientTest, MirrorPaintsTheEndsAlikeAndTheStartPointFirst)
{
    FilledDrawable fill;
    fill.SetGradient(true);
    Gradient gradient;
    gradient.mirror = true;
    gradient.SetDirection({0.0f, 0.5f, 0.0f, 1.0f});
    gradient.colours = ParseGradientColour("0,black;1,white", nullptr);
    fill.SetGradientValue(gradient);
    const juce::Image image = Paint(fill, 8, 101);
    EXPECT_TRUE(Near(PixelAt(image, 4, 0), juce::Colours::white, 6)) << PixelAt(image, 4, 0).toDisplayString(true);
    EXPECT_TRUE(Near(PixelAt(image, 4, 100), juce::Colours::white, 6));
    EXPECT_TRUE(Near(PixelAt(image, 4, 50), juce::Colours::black, 6)) << PixelAt(image, 4, 50).toDisplayString(true);
    EXPECT_TRUE(Near(PixelAt(image, 4, 25), PixelAt(image, 4, 75), 4));
}

TEST_F(GradientTest, OneStopRunsFromTheOwnColour)
{
    XmlNode node(R"(<c bg-color="#FFFF0000" bg-gradient="true" bg-gradient-color="#FF0000FF"/>)");
    ADrawable drawable("d");
    drawable.SetReferenceBounds({0, 0, 10, 100});
    drawable.InitFromXML(node.Get(), nullptr, mShared, "", false);
    const juce::Image image = RenderToImage(10, 100, [&](juce::Graphics& g) { drawable.Paint(g); });
    EXPECT_TRUE(Near(PixelAt(image, 5, 0), juce::Colour(0xFFFF0000u), 8)) << PixelAt(image, 5, 0).toDisplayString(true);
    EXPECT_TRUE(Near(PixelAt(image, 5, 99), juce::Colour(0xFF0000FFu), 8));
}

TEST_F(GradientTest, DefaultShadeWithoutAnyGradient)
{
    FilledDrawable fill;
    fill.SetColour(juce::Colour(0xFF808080u));
    fill.SetGradient(true);
    const juce::Image image = Paint(fill, 4, 200);
    const juce::Colour top = PixelAt(image, 2, 0);
    const juce::Colour bottom = PixelAt(image, 2, 199);
    EXPECT_NEAR(top.getBrightness(), 0.9f * 128.0f / 255.0f, 0.01f) << top.toDisplayString(true);
    EXPECT_NEAR(bottom.getBrightness(), 1.1f * 128.0f / 255.0f, 0.01f) << bottom.toDisplayString(true);
    // Without the flag, the plain colour.
    fill.SetGradient(false);
    EXPECT_EQ(CountPixelsNotOf(Paint(fill, 4, 20), juce::Colour(0xFF808080u)), 0);
}

TEST_F(GradientTest, KeptSweepFollowsTheGradientAndTheArea)
{
    FilledDrawable fill;
    fill.SetGradient(true);
    Gradient gradient;
    gradient.type = GradientType::Angular;
    gradient.SetDirection({0.5f, 0.5f, 1.0f, 0.5f});
    gradient.colours = ParseGradientColour("0,#FFFF0000;0.5,#FF0000FF;1,#FFFF0000", nullptr);
    fill.SetGradientValue(gradient);
    const juce::Image first = Paint(fill, 40, 40);
    EXPECT_TRUE(ImagesMatch(Paint(fill, 40, 40), first));
    EXPECT_TRUE(Near(PixelAt(first, 5, 20), juce::Colour(0xFF0000FFu), 8));

    // Other colours: painted anew.
    gradient.colours = ParseGradientColour("0,#FF00FF00;0.5,#FFFFFF00;1,#FF00FF00", nullptr);
    fill.SetGradientValue(gradient);
    EXPECT_TRUE(Near(PixelAt(Paint(fill, 40, 40), 5, 20), juce::Colour(0xFFFFFF00u), 8));
    // Another area: the sweep follows it.
    const juce::Image wide = Paint(fill, 80, 40);
    EXPECT_TRUE(Near(PixelAt(wide, 5, 20), juce::Colour(0xFFFFFF00u), 8));
    EXPECT_TRUE(Near(PixelAt(wide, 75, 21), juce::Colour(0xFF00FF00u), 8));
    // Another scale: computed on the new device grid.
    const juce::Image doubled = RenderToImage(80, 80, [&](juce::Graphics& g) {
        g.addTransform(juce::AffineTransform::scale(2.0f));
        fill.FillShape(g, DrawableShape::Rectangle({0.0f, 0.0f, 40.0f, 40.0f}));
    });
    EXPECT_TRUE(Near(PixelAt(doubled, 10, 40), juce::Colour(0xFFFFFF00u), 8));
    EXPECT_EQ(CountInkPixels(doubled), 80 * 80);
}
