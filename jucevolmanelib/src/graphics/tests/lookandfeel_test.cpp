// The look-and-feel: its XML elements and their errors, copies, fonts, glow, the shipped
// look-and-feel file (every named colour, readable contrasts), and the life of the singletons.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <dlfcn.h>

#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/ALookAndFeel.h"
#include "jucevolmanelib/src/graphics/tests/GraphicsTestSupport.h"
#include "jucevolmanelib/src/testtools/RecordingGraphicsContext.h"
#include "testsupport/ThrownMessage.h"

// Last: its macros (None, Bool, Status...) must not reach the other headers.
#include <X11/Xlib.h>

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;
using testsupport::ThrownMessage;

namespace {

class LookAndFeelTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        ALookAndFeel::DestroyInstance();
        AColour::DestroyInstance();
        AFont::DestroyInstance();
        GraphicsTest::TearDown();
    }

    // Reads <lookandfeel> + children + </lookandfeel> into the look-and-feel; answers what it
    // threw (kNothingThrown when nothing).
    std::string Read(BaseLookAndFeel& inLookAndFeel, const std::string& inChildren)
    {
        auto document = xml_tools::ParseString("<lookandfeel>" + inChildren + "</lookandfeel>", false);
        return ThrownMessage([&] { EXPECT_TRUE(inLookAndFeel.InitFromXML(document->GetFirstNode(), mConstants)); });
    }

    ALookAndFeel& App() { return *ALookAndFeel::GetInstance(); }
    AColour& Registry() { return *AColour::GetInstance(); }

    XMLUtils::ConstantTable mConstants;
};

const std::string kNothing = testsupport::kNothingThrown;

// Forgives X errors while it lives, as a plug-in host does. JUCE installs its own forgiving
// handler only in its own applications and leaves the rest to the hosting process, where Xlib's
// default handler ends the process; on a bare X server without a window manager JUCE's windows
// name atoms that do not exist there (BadAtom). Xlib comes through dlopen, the library JUCE
// loads itself, since the test does not link it.
class ScopedForgivingXErrors {
public:
    ScopedForgivingXErrors() : mX11(dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
    {
        if (mX11 != nullptr)
            mSetErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(mX11, "XSetErrorHandler"));
        if (mSetErrorHandler != nullptr)
            mPrevious = mSetErrorHandler(&Forgive);
    }
    ~ScopedForgivingXErrors()
    {
        // Errors of requests still unanswered would reach the previous handler later, in
        // another test: a round trip on the framework's connection collects them here first.
        if (mSetErrorHandler != nullptr) {
            (void) juce::Desktop::getMousePosition();
            mSetErrorHandler(mPrevious);
        }
        if (mX11 != nullptr)
            dlclose(mX11);
    }
    ScopedForgivingXErrors(const ScopedForgivingXErrors&) = delete;
    ScopedForgivingXErrors& operator=(const ScopedForgivingXErrors&) = delete;

    bool Active() const { return mSetErrorHandler != nullptr; }

private:
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    static int Forgive(Display*, XErrorEvent*) { return 0; }

    void* mX11;
    SetErrorHandler mSetErrorHandler = nullptr;
    XErrorHandler mPrevious = nullptr;
};

} // namespace

TEST_F(LookAndFeelTest, ElementsAndTheirErrors)
{
    BaseLookAndFeel copy("Panel", App());
    struct Case {
        bool application; // else the private copy
        std::string xml;
        std::string thrown;
    };
    const std::vector<Case> cases = {
        {true, R"(<colour name="scrollbar-thumb" value="#FF00FF00"/>)", kNothing},
        {true, R"(<colour name="window-bg" value="red"/>)", kNothing},
        {false, R"(<colour name="window-bg" value="red"/>)",
         "Colour window-bg is not a part of the colors available for look'n'feel customization."},
        {false, R"(<colour name="combobox-text" value="#FF010203"/>)", kNothing},
        {true, R"(<colour name="nope" value="red"/>)", "Colour nope not defined."},
        {true, R"(<colour value="red"/>)", "Attribute (name) required not defined"},
        {true, R"(<colour name="popupmenu-bg"/>)", "Attribute (value) required not defined"},
        {true, R"(<colour name="popupmenu-bg" value="#F00"/>)", "Attribute color malformed #F00"},
        {true, R"(<constants name="nope" value="1"/>)", "Attribute nope not initialized on lookandfeel CTOR"},
        {true, R"(<constants name="combo-txt-padding"/>)", "Attribute (value) required not defined"},
        {true, R"(<string name="nope" value="x"/>)", "Attribute nope not initialized on lookandfeel <string>"},
        {true, R"(<Colour name="popupmenu-bg" value="red"/>)", "[XML] Invalid Node in LookAndFeel: Colour"},
        {true, R"(<foo/>)", "[XML] Invalid Node in LookAndFeel: foo"},
        {true, R"(<xmlfile/>)", "Attribute (filename) required not defined"},
        {true, R"(<xmlfile filename="nowhere/missing.xml"/>)", kNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.application ? static_cast<BaseLookAndFeel&>(App()) : copy, c.xml), c.thrown)
            << (c.application ? "application: " : "private: ") << c.xml;

    // The application look-and-feel sets the registry and the framework colour; the copy only
    // its own framework colours, three at once for the combobox text.
    EXPECT_EQ(Registry().GetColour("scrollbar-thumb"), juce::Colour(0xFF00FF00u));
    EXPECT_EQ(App().findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xFF00FF00u));
    EXPECT_EQ(Registry().GetColour("window-bg"), juce::Colours::red);
    for (const int id : {juce::ComboBox::textColourId, juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId})
        EXPECT_EQ(copy.findColour(id), juce::Colour(0xFF010203u));
    EXPECT_NE(Registry().GetColour("combobox-text"), juce::Colour(0xFF010203u));
    // A missing included file is only logged, with an empty path.
    bool logged = false;
    for (const std::string& line : Log().With("Read xmlfilecomponent "))
        logged = logged || line.substr(line.find("Read xmlfilecomponent ")) == "Read xmlfilecomponent \n";
    EXPECT_TRUE(logged);
}

TEST_F(LookAndFeelTest, ConstantsTextsAndToggleDrawing)
{
    BaseLookAndFeel lookAndFeel("Panel");
    EXPECT_EQ(Read(lookAndFeel, R"(<constants name="combo-txt-padding" value="abc"/>
                                   <constants name="combo-roundedcorner" value=" 7.5px"/>
                                   <string name="popupmenu-tick-icon" value="&#xE905;"/>
                                   <user_togglebutton/>)"),
              kNothing);
    EXPECT_EQ(lookAndFeel.GetNumericConstant("combo-txt-padding"), 0.0f);
    EXPECT_EQ(lookAndFeel.GetNumericConstant("combo-roundedcorner"), 7.5f);
    EXPECT_EQ(lookAndFeel.GetTextConstant("popupmenu-tick-icon"), "\xee\xa4\x85");
    EXPECT_FALSE(lookAndFeel.UsesFrameworkToggleDrawing());

    // What the children before a failure changed stays.
    EXPECT_EQ(Read(lookAndFeel, R"(<constants name="combo-roundedcorner" value="9"/><foo/><constants name="combo-txt-padding" value="4"/>)"),
              "[XML] Invalid Node in LookAndFeel: foo");
    EXPECT_EQ(lookAndFeel.GetNumericConstant("combo-roundedcorner"), 9.0f);
    EXPECT_EQ(lookAndFeel.GetNumericConstant("combo-txt-padding"), 0.0f);
    EXPECT_TRUE(lookAndFeel.InitFromXML(nullptr, mConstants));
}

TEST_F(LookAndFeelTest, PopupMenuFontFollowsItemHeightAndScale)
{
    EXPECT_EQ(Read(App(), R"(<constants name="popupmenu-item-height" value="24"/>)"), kNothing);
    App().UpdatePopupMenuFontScale(1.5f);
    EXPECT_FLOAT_EQ(App().getPopupMenuFont().getHeight(), 36.0f);
    EXPECT_EQ(App().getPopupMenuFont().getTypefaceName(), "Inter");
    EXPECT_FLOAT_EQ(App().GetRegularFont().getHeight(), 24.0f);
    EXPECT_EQ(App().GetIconFont().getTypefaceName(), "FontAwesome");
    EXPECT_EQ(App().GetSymbolFont().getTypefaceName(), "Volmane");
}

TEST_F(LookAndFeelTest, IncludedFiles)
{
    Write("lnf/colours.xml", R"(<rootnode><lookandfeel><colour name="popupmenu-text" value="#FF123456"/>
                                <xmlfile filename="lnf/nested.xml"/></lookandfeel></rootnode>)");
    Write("lnf/nested.xml", R"(<rootnode><lookandfeel><constants name="combo-two-triangles" value="1"/></lookandfeel></rootnode>)");
    Write("lnf/plain.xml", R"(<rootnode><other/></rootnode>)");
    Write("lnf/norootnode.xml", R"(<lookandfeel><foo/></lookandfeel>)");
    Write("lnf/self.xml", R"(<rootnode><lookandfeel><xmlfile filename="lnf/self.xml"/></lookandfeel></rootnode>)");
    Write("lnf/a.xml", R"(<rootnode><lookandfeel><xmlfile filename="lnf/b.xml"/></lookandfeel></rootnode>)");
    Write("lnf/b.xml", R"(<rootnode><lookandfeel><xmlfile filename="lnf/a.xml"/></lookandfeel></rootnode>)");
    mConstants.AddStringConstant("COLOURS_FILE", "lnf/colours.xml", false);

    EXPECT_EQ(Read(App(), R"(<xmlfile filename="COLOURS_FILE"/>)"), kNothing);
    EXPECT_EQ(Registry().GetColour("popupmenu-text"), juce::Colour(0xFF123456u));
    EXPECT_EQ(App().findColour(juce::PopupMenu::textColourId), juce::Colour(0xFF123456u));
    EXPECT_EQ(App().GetNumericConstant("combo-two-triangles"), 1.0f);
    EXPECT_EQ(Log().With("Read xmlfilecomponent " + ResourcePath("lnf/colours.xml")).size(), 1u);

    EXPECT_EQ(Read(App(), R"(<xmlfile filename="lnf/plain.xml"/>)"), kNothing);
    EXPECT_EQ(Read(App(), R"(<xmlfile filename="lnf/norootnode.xml"/>)"),
              "Node (rootnode in file " + ResourcePath("lnf/norootnode.xml") + ") required not defined ");
    // Includes that come back to a file being read are refused instead of read without end.
    EXPECT_EQ(Read(App(), R"(<xmlfile filename="lnf/self.xml"/>)"),
              "[XML] Cyclic xmlfile include in LookAndFeel: " + ResourcePath("lnf/self.xml"));
    EXPECT_EQ(Read(App(), R"(<xmlfile filename="lnf/a.xml"/>)"),
              "[XML] Cyclic xmlfile include in LookAndFeel: " + ResourcePath("lnf/a.xml"));
    // The same file may be included twice side by side.
    EXPECT_EQ(Read(App(), R"(<xmlfile filename="lnf/nested.xml"/><xmlfile filename="lnf/nested.xml"/>)"), kNothing);
}

TEST_F(LookAndFeelTest, CopiesTakeColoursAndSettingsOfTheirSource)
{
    juce::LookAndFeel_V4 framework;
    BaseLookAndFeel fromFramework("A", framework);
    EXPECT_TRUE(fromFramework.UsesFrameworkToggleDrawing());
    EXPECT_EQ(fromFramework.GetNumericConstant("popupmenu-item-height"), 32.0f);
    EXPECT_EQ(fromFramework.findColour(juce::TextButton::buttonColourId), framework.findColour(juce::TextButton::buttonColourId));
    // The separator colour is not copied: the copy keeps the registry's.
    EXPECT_EQ(fromFramework.findColour(BaseLookAndFeel::kPopupMenuSeparatorColourId), Registry().GetColour("popupmenu-separator-color"));

    BaseLookAndFeel source("B");
    EXPECT_EQ(Read(source, R"(<user_togglebutton/><constants name="scrollbar-thumbindent" value="3"/>
                              <colour name="scrollbar-thumb" value="#FF0000FF"/>)"),
              kNothing);
    source.SetPopupMenuFont(juce::Font(21.0f));
    BaseLookAndFeel copy("C", source);
    EXPECT_FALSE(copy.UsesFrameworkToggleDrawing());
    EXPECT_EQ(copy.GetNumericConstant("scrollbar-thumbindent"), 3.0f);
    EXPECT_EQ(copy.findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xFF0000FFu));
    EXPECT_FLOAT_EQ(copy.getPopupMenuFont().getHeight(), 21.0f);
}

TEST_F(LookAndFeelTest, CloseButtonGlyphs)
{
    const juce::Colour expected[3] = {juce::Colour(0xFFFFFFFFu), juce::Colour(0xFFC4C4C4u), juce::Colour(0xFF9F9F9Fu)};
    for (int i = 0; i < 3; ++i) {
        const juce::DrawableText& glyph = App().GetCloseGlyph(i);
        EXPECT_EQ(glyph.getText(), juce::String::fromUTF8("\xee\xa4\x85"));
        EXPECT_EQ(glyph.getColour(), expected[i]);
        EXPECT_EQ(glyph.getFont().getTypefaceName(), "Volmane");
        EXPECT_FLOAT_EQ(glyph.getFontHeight(), 60.0f);
    }
}

TEST_F(LookAndFeelTest, GlowAlphas)
{
    juce::Path line;
    line.startNewSubPath(0.0f, 0.0f);
    line.lineTo(50.0f, 10.0f);
    RecordingGraphicsContext recorder({0, 0, 100, 100});
    {
        juce::Graphics g(recorder);
        App().StrokePathWithGlow(g, line, 2.0f, 10.0f, juce::Colour(0xFF336699u));
    }
    const std::vector<DrawOp> ops = recorder.DrawingOps();
    ASSERT_EQ(ops.size(), 5u);
    const int alphas[4] = {5, 10, 15, 26};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ops[static_cast<size_t>(i)].Colour(), juce::Colour(0xFF336699u).withAlpha(static_cast<uint8_t>(alphas[i]))) << i;
    EXPECT_GT(ops[0].Bounds().getHeight(), ops[3].Bounds().getHeight());
    EXPECT_EQ(ops[4].Colour(), juce::Colour(0xFF336699u));

    recorder.Clear();
    {
        juce::Graphics g(recorder);
        App().DrawGlowGradient(g, line, 10.0f, juce::ColourGradient(juce::Colours::red, 0, 0, juce::Colours::blue, 50, 0, false));
    }
    const std::vector<DrawOp> gradientOps = recorder.DrawingOps();
    ASSERT_EQ(gradientOps.size(), 4u);
    const int gradientAlphas[4] = {51, 26, 16, 13};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(gradientOps[static_cast<size_t>(i)].fill.isGradient());
        const juce::ColourGradient& gradient = *gradientOps[static_cast<size_t>(i)].fill.gradient;
        EXPECT_EQ(gradient.getColour(0).getAlpha(), gradientAlphas[i]) << i;
        EXPECT_EQ(gradient.getColour(1).getAlpha(), gradientAlphas[i]) << i;
    }
    EXPECT_LT(gradientOps[0].Bounds().getHeight(), gradientOps[3].Bounds().getHeight());
}

TEST_F(LookAndFeelTest, RecreatedSingletonsStartFromTheDefaults)
{
    EXPECT_EQ(Read(App(), R"(<colour name="scrollbar-thumb" value="#FF00FF00"/><constants name="combo-txt-padding" value="7"/>)"),
              kNothing);
    AFont::GetInstance()->GetFont("Volmane.ttf");
    // In use as the framework's default and by a component while it goes.
    juce::LookAndFeel::setDefaultLookAndFeel(&App());
    juce::Component component, child;
    component.addAndMakeVisible(child);
    App().InstallOn(component);
    EXPECT_EQ(&child.getLookAndFeel(), static_cast<juce::LookAndFeel*>(&App()));
    ClearLog();
    ALookAndFeel::DestroyInstance();
    EXPECT_FALSE(AColour::IsCreated());
    EXPECT_FALSE(AFont::IsCreated());
    EXPECT_EQ(&child.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_EQ(dynamic_cast<ALookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    EXPECT_EQ(Registry().GetColour("scrollbar-thumb"), juce::Colour(0xFF878584u));
    EXPECT_EQ(App().GetNumericConstant("combo-txt-padding"), 2.0f);
    EXPECT_EQ(App().findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xFF878584u));
    EXPECT_EQ(Log().With("Font Volmane.ttf not available on the system").size(), 1u);
}

namespace {

// WCAG contrast ratio of two opaque colours.
double Luminance(juce::Colour inColour)
{
    auto channel = [](uint8_t inValue) {
        const double c = inValue / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(inColour.getRed()) + 0.7152 * channel(inColour.getGreen()) + 0.0722 * channel(inColour.getBlue());
}

double Contrast(juce::Colour inA, juce::Colour inB)
{
    const double a = Luminance(inA), b = Luminance(inB);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

TEST_F(LookAndFeelTest, ShippedLookAndFeelSetsEveryColourReadably)
{
    // Every registry name is in the file, and nothing else.
    xml_tools::Document document;
    std::string text;
    const std::string path = BuiltResourcesFolder() + "gui_xml/lookandfeel.xml";
    ASSERT_TRUE(xml_tools::ParseFile(path, document, text));
    std::set<std::string> named;
    for (const XMLUtils::Node* colour : XMLUtils::ChildrenNamed(document.first_node("rootnode")->first_node("lookandfeel"), "colour"))
        named.insert(std::string(XMLUtils::ValueOf(XMLUtils::FindAttribute("name", colour))));
    std::set<std::string> registry;
    for (const auto& [name, colour] : Registry().GetColours())
        registry.insert(name);
    EXPECT_EQ(named, registry);

    // Read the way the GUI description includes it.
    EXPECT_EQ(Read(App(), R"(<xmlfile filename="gui_xml/lookandfeel.xml"/>)"), kNothing);
    struct Pair {
        const char* text;
        const char* background;
        double minimum;
    };
    // Main texts 7:1, other texts 4.5:1, lines and thumbs 3:1. A translucent background is seen
    // over the window background.
    const Pair pairs[] = {
        {"combobox-text", "combobox-bg", 7.0},
        {"popupmenu-text", "popupmenu-bg", 7.0},
        {"popupmenu-active-text", "popupmenu-active-bg", 7.0},
        {"window-title-text", "window-title-bg", 7.0},
        {"sc-default-text", "window-bg", 7.0},
        {"flintel-grey", "flintel-darkgrey", 7.0},
        {"popupmenu-header-color", "popupmenu-bg", 4.5},
        {"window-title-text-inactive", "window-title-bg", 4.5},
        {"label-passive", "bg-darkblue", 4.5},
        {"label-active-blue", "bg-darkblue", 4.5},
        {"label-active-orange", "bg-darkblue", 4.5},
        {"popupmenu-separator-color", "popupmenu-bg", 3.0},
        {"scrollbar-thumb", "window-bg", 3.0},
        {"flintel-blue", "flintel-darkgrey", 3.0},
    };
    const juce::Colour window = Registry().GetColour("window-bg");
    for (const Pair& pair : pairs) {
        const juce::Colour background = window.overlaidWith(Registry().GetColour(pair.background));
        const juce::Colour text = background.overlaidWith(Registry().GetColour(pair.text));
        EXPECT_GE(Contrast(text, background), pair.minimum) << pair.text << " on " << pair.background;
    }
    // The tick is drawn on the tick box's own grey.
    EXPECT_GE(Contrast(Registry().GetColour("flintel-blue"), juce::Colour(0xFF2A2A2Au)), 3.0);
    // Hovering veils a component without hiding it.
    EXPECT_LT(Registry().GetColour("sc-hover").getAlpha(), 64);
}

TEST_F(LookAndFeelTest, PrivateLookAndFeelsLeaveTheirComponentsFirst)
{
    juce::Component component;
    {
        OwnedLookAndFeel owned;
        owned.Install(component, std::make_unique<BaseLookAndFeel>("Panel", App()));
        EXPECT_EQ(&component.getLookAndFeel(), static_cast<juce::LookAndFeel*>(owned.Get()));
        owned.Install(component, std::make_unique<BaseLookAndFeel>("Panel", App()));
        EXPECT_EQ(&component.getLookAndFeel(), static_cast<juce::LookAndFeel*>(owned.Get()));
    }
    EXPECT_EQ(&component.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    {
        BaseLookAndFeel temporary("Temporary");
        temporary.InstallOn(component);
    }
    EXPECT_EQ(&component.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

// Needs an X server (run the test under with-xvfb); skipped without one.
TEST_F(LookAndFeelTest, ComponentsOnTheDesktopLeaveFirst)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    ScopedForgivingXErrors forgiving;
    ASSERT_TRUE(forgiving.Active()) << dlerror();
    // The framework's weak reference alone would fall back silently when the look-and-feel
    // goes, and the child would never hear of it: leaving tells it.
    struct Child : juce::Component {
        void lookAndFeelChanged() override { ++changes; }
        int changes = 0;
    };
    juce::Component window;
    Child child;
    window.addAndMakeVisible(child);
    window.setSize(50, 50);
    window.addToDesktop(0);
    // Only the desktop leads the look-and-feel to this child: it was set without InstallOn.
    ASSERT_TRUE(window.isOnDesktop());
    child.setLookAndFeel(&App());
    child.changes = 0;
    ALookAndFeel::DestroyInstance();
    EXPECT_EQ(child.changes, 1);
    EXPECT_EQ(&child.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    window.removeFromDesktop();
}
