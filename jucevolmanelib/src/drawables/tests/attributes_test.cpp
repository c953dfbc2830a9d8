// The attribute registries of the drawables: every entry's type, declared default, value when
// never set, a set that notifies once and a set of the value read back that notifies nobody;
// unknown names; inheritance along the parent chain; scaled lengths; the bounds model; copying
// attributes between holders.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

// Which drawable a set notifies: the holder itself, one of the composite's parts, or nobody.
enum class Notified { Self, Background, Foreground, Border, Text, Nobody };

struct Row {
    std::string name;
    AttributeType type;
    AttributeValue declared;
    AttributeValue fresh; // the value of an attribute never set, without parent
    AttributeValue sample; // a value to set
    Notified notified = Notified::Self;
    bool hasParser = false;
    uint32_t flags = 0;
};

const std::string kDefaultDirection = "0.000000,0.000000,0.000000,1.000000";

bool SameValue(const AttributeValue& inA, const AttributeValue& inB)
{
    return inA.GetKind() == inB.GetKind() && inA == inB;
}

std::vector<Row> GradientRows()
{
    return {
        {"gradient-size", eDouble, 1.0, 1.0, 2.5},
        {"gradient-type", eInt, 0, 0, 2},
        {"mirror-gradient", eBool, false, false, true},
        {"gradient-color", eString, std::string(), std::string(), std::string("0.000000,FF000000;1.000000,FFFFFFFF")},
        {"gradient-direction", eString, std::string("down"), kDefaultDirection,
         std::string("0.000000,0.000000,1.000000,1.000000")},
    };
}

std::vector<Row> FilledRows()
{
    std::vector<Row> rows = {
        {"color", eColour, juce::Colour(0x00FFFFFFu), juce::Colour(0x00000000u), juce::Colour(0xFF123456u)},
        {"gradient", eBool, false, false, true},
    };
    for (Row& row : GradientRows())
        rows.push_back(row);
    return rows;
}

std::vector<Row> StrokeRows()
{
    std::vector<Row> rows = {
        {"thickness", eDouble, 0.0, 0.0, 2.5},
        {"color", eColour, juce::Colour(0x00FFFFFFu), juce::Colour(0x00000000u), juce::Colour(0xFF123456u)},
        {"gradient", eBool, false, false, true},
        {"dash-length", eDouble, 0.0, 0.0, 4.0},
    };
    for (Row& row : GradientRows())
        rows.push_back(row);
    return rows;
}

std::vector<Row> TextRows()
{
    const std::string sans = juce::Font::getDefaultSansSerifFontName().toStdString();
    return {
        {"text", eString, std::string(), std::string(), std::string("Hello")},
        {"text-ellipsize", eBool, false, false, true},
        {"text-font", eString, sans, sans, std::string("Inter-Regular.ttf")},
        {"text-fontsize", eDouble, 14.0, 14.0, 20.0},
        {"text-color", eColour, juce::Colour(0x00FFFFFFu), juce::Colour(0x00000000u), juce::Colour(0xFF123456u)},
        {"text-justify", eInt, 36, 36, 9, Notified::Self, true},
        {"text-rotate", eDouble, 0.0, 0.0, 1.5},
        {"text-rotate-style", eInt, 0, 0, 1},
        {"text-multiline", eBool, false, false, true},
        {"text-fitted", eBool, false, false, true},
        {"text-fitted-max-lines", eInt, 1000, 1000, 3},
        {"text-fitted-max-amount", eDouble, 0.0, 0.0, 0.5},
        {"text-auto-reduce-fontsize", eBool, false, false, true},
        {"text-uppercase", eBool, false, false, true},
        {"text-lowercase", eBool, false, false, true},
        {"text-titlecase", eBool, false, false, true},
        {"text-char-spacing", eDouble, 0.0, 0.0, 0.25},
        {"text-glow", eBool, false, false, true},
        {"text-underline", eBool, false, false, true},
        {"text-flip-horizontally", eBool, false, false, true},
    };
}

std::vector<Row> DrawableRows()
{
    std::map<std::string, Row> rows;
    auto merge = [&](const std::vector<Row>& inRows, const std::string& inPrefix, Notified inPart) {
        for (Row row : inRows) {
            row.name = inPrefix + row.name;
            row.notified = inPart;
            rows[row.name] = row;
        }
    };
    merge(FilledRows(), "bg-", Notified::Background);
    merge(FilledRows(), "fg-", Notified::Foreground);
    merge(TextRows(), "", Notified::Text);
    merge(StrokeRows(), "border-", Notified::Border);
    const std::string sans = juce::Font::getDefaultSansSerifFontName().toStdString();
    const std::vector<Row> own = {
        {"title", eString, std::string(), std::string(), std::string("named"), Notified::Nobody, false, eAttributeNotCopied},
        {"border", eBool, false, false, true},
        {"border-style", eInt, 15, 15, 3},
        {"rounded-corners", eInt, 0, 0, 5, Notified::Self, true},
        {"rounded-corners-size", eDouble, 0.0, 0.0, 6.0},
        {"border-offset", eDouble, 0.0, 0.0, 3.0},
        {"text", eString, std::string(), std::string(), std::string("Hello"), Notified::Text},
        {"ellipsize", eBool, false, false, true, Notified::Text},
        {"text-x", eDouble, 0.0, 0.0, 5.0, Notified::Nobody},
        {"text-y", eDouble, 0.0, 0.0, 6.0, Notified::Nobody},
        {"text-w", eDouble, 0.0, 0.0, 7.0, Notified::Nobody},
        {"text-h", eDouble, 0.0, 0.0, 8.0, Notified::Nobody},
        {"text-color", eColour, juce::Colour(0xFF000000u), juce::Colour(0x00000000u), juce::Colour(0xFF123456u),
         Notified::Text},
        {"text-justify", eInt, 36, 36, 9, Notified::Text, true},
        {"text-display", eBool, true, true, false},
        {"fitted-max-lines", eInt, 1000, 1000, 3, Notified::Text},
        {"fitted-horizontal-squeeze", eDouble, 0.0, 0.0, 0.5, Notified::Text},
        {"fontsize", eDouble, 14.0, 14.0, 20.0, Notified::Text},
        {"font", eString, sans, sans, std::string("Inter-Regular.ttf"), Notified::Text},
        {"underline", eBool, false, false, true, Notified::Text},
        {"uppercase", eBool, false, false, true, Notified::Text},
    };
    for (const Row& row : own)
        rows[row.name] = row;
    std::vector<Row> result;
    for (auto& [name, row] : rows)
        result.push_back(row);
    return result;
}

class AttributesTest : public DrawableTest {
protected:
    // Every row on a fresh holder made by inMake; inPart says which drawable a row notifies.
    template <class Make, class Part>
    void CheckTable(const std::string& inRegistry, const std::vector<Row>& inRows, Make inMake, Part inPart)
    {
        auto probe = inMake();
        const AttributeRegistry& registry = probe->GetAttributes();
        EXPECT_EQ(registry.GetName(), inRegistry);
        EXPECT_EQ(registry.GetAttributes().size(), inRows.size());
        for (const Row& row : inRows) {
            SCOPED_TRACE(inRegistry + " " + row.name);
            auto holder = inMake();
            RecordingRepaintHandler handler;
            holder->SetRepaintHandler(&handler);
            const AttributeDescriptor& entry = holder->GetAttribute(row.name);
            EXPECT_EQ(entry.type, row.type);
            EXPECT_TRUE(SameValue(entry.defaultValue, row.declared)) << entry.defaultValue.GetDisplayText();
            EXPECT_EQ(static_cast<bool>(entry.parser), row.hasParser);
            EXPECT_EQ(entry.flags, row.flags);

            const AttributeValue fresh = entry.getter(*holder);
            EXPECT_EQ(fresh.GetKind(), row.type);
            EXPECT_TRUE(SameValue(fresh, row.fresh)) << fresh.GetDisplayText();

            entry.setter(*holder, row.sample);
            const AttributeValue read = entry.getter(*holder);
            EXPECT_TRUE(SameValue(read, row.sample)) << read.GetDisplayText();
            if (row.notified == Notified::Nobody) {
                EXPECT_EQ(handler.Count(), 0u);
            } else {
                ASSERT_EQ(handler.Count(), 1u);
                EXPECT_EQ(handler.Changed()[0], inPart(*holder, row.notified));
            }
            // Setting back what was read changes nothing and tells nobody.
            const size_t before = handler.Count();
            entry.setter(*holder, read);
            EXPECT_EQ(handler.Count(), before);
        }
    }
};

} // namespace

TEST_F(AttributesTest, FilledRegistryTable)
{
    CheckTable("filled-drawable", FilledRows(), [] { return std::make_unique<FilledDrawable>(); },
               [](FilledDrawable& d, Notified) -> IDrawable* { return &d; });
}

TEST_F(AttributesTest, StrokeRegistryTable)
{
    CheckTable("stroke-drawable", StrokeRows(), [] { return std::make_unique<StrokeDrawable>(); },
               [](StrokeDrawable& d, Notified) -> IDrawable* { return &d; });
}

TEST_F(AttributesTest, TextRegistryTable)
{
    CheckTable("text-drawable", TextRows(), [] { return std::make_unique<TextDrawable>(); },
               [](TextDrawable& d, Notified) -> IDrawable* { return &d; });
}

TEST_F(AttributesTest, DrawableRegistryTable)
{
    CheckTable("drawable", DrawableRows(), [] { return std::make_unique<ADrawable>(); },
               [](ADrawable& d, Notified inPart) -> IDrawable* {
                   switch (inPart) {
                   case Notified::Background: return &d.GetBackground();
                   case Notified::Foreground: return &d.GetForeground();
                   case Notified::Border: return &d.GetBorder();
                   case Notified::Text: return &d.GetTextPart();
                   default: return &d;
                   }
               });
    // An image drawable answers the same registry.
    DrawableImage image;
    EXPECT_EQ(&image.GetAttributes(), &ADrawable::GetDrawableAttributes());
}

TEST_F(AttributesTest, UnknownNamesGiveTheirText)
{
    ADrawable drawable;
    TextDrawable text;
    for (const std::string name : {"bg-colour", "nothing", "", "BG-COLOR"}) {
        try {
            drawable.GetAttribute(name);
            ADD_FAILURE() << name;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), ("attribute " + name + " not found.").c_str());
        }
    }
    EXPECT_THROW(text.GetAttribute("bg-color"), std::out_of_range);

    // A merged entry asks the part's registry at every call: a part that lacks the entry gives
    // the same text.
    AttributeRegistry owner("owner");
    AttributeRegistry part("part");
    part.Add("x", MakeAttribute<FilledDrawable>(eBool, false, [](const FilledDrawable&) { return true; },
                                                [](FilledDrawable&, const AttributeValue&) {}));
    FilledDrawable member;
    owner.Merge("p-", [&member](AttributesHolder&) -> AttributesHolder& { return member; }, part);
    try {
        owner.GetAttribute("p-x").getter(drawable);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "attribute x not found.");
    }
}

TEST_F(AttributesTest, MergedEntryReachesThePart)
{
    ADrawable drawable;
    drawable.GetAttribute("bg-color").setter(drawable, juce::Colour(0xFF102030u));
    EXPECT_EQ(drawable.GetBackground().GetColour(), juce::Colour(0xFF102030u));
    EXPECT_EQ(drawable.GetForeground().GetColour(), juce::Colour());
    drawable.GetAttribute("border-thickness").setter(drawable, 3);
    EXPECT_FLOAT_EQ(drawable.GetBorder().GetThickness(), 3.0f);
}

TEST_F(AttributesTest, WrongKindsAreRefusedAndKeepTheValue)
{
    ADrawable drawable;
    RecordingRepaintHandler handler;
    drawable.SetRepaintHandler(&handler);
    drawable.SetBackgroundColour(juce::Colour(0xFF010203u));
    handler.Clear();
    try {
        drawable.GetAttribute("bg-color").setter(drawable, std::string("red"));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "std::string attribute 'red' can't implicitly convert to Colour. Use ToColour()");
    }
    EXPECT_EQ(drawable.GetBackground().GetColour(), juce::Colour(0xFF010203u));
    EXPECT_THROW(drawable.GetAttribute("fontsize").setter(drawable, 1e39), std::out_of_range);
    EXPECT_THROW(drawable.GetAttribute("border").setter(drawable, juce::Colour(0xFFFF0000u)), std::invalid_argument);
    EXPECT_EQ(handler.Count(), 0u);
    // A gradient text that does not parse leaves the gradient as it was.
    drawable.GetAttribute("bg-gradient-color").setter(drawable, std::string("0,black;1,white"));
    EXPECT_THROW(drawable.GetAttribute("bg-gradient-color").setter(drawable, std::string("0.1,black;1,white")),
                 CException);
    EXPECT_EQ(drawable.GetBackground().GetGradient().colours.size(), 2u);
    EXPECT_EQ(drawable.GetBackground().GetGradient().colours[0].position, 0.0f);
}

TEST_F(AttributesTest, ParsersOfCornersAndJustification)
{
    const AttributeRegistry& registry = ADrawable::GetDrawableAttributes();
    EXPECT_EQ(static_cast<int>(registry.GetAttribute("rounded-corners").parser("tl", "d")), 5);
    EXPECT_EQ(static_cast<int>(registry.GetAttribute("text-justify").parser("tl", "d")), 9);
    EXPECT_THROW(registry.GetAttribute("rounded-corners").parser("tlb", "d"), CException);
    EXPECT_FALSE(registry.GetAttribute("border-style").parser);
}

TEST_F(AttributesTest, UnsetColourResolvesToTransparentBlack)
{
    FilledDrawable fill;
    EXPECT_EQ(fill.GetColour().getARGB(), 0x00000000u);
    EXPECT_EQ(fill.GetAttribute("color").defaultValue.AsColour().getARGB(), 0x00FFFFFFu);
}

TEST_F(AttributesTest, ChildInheritsAndOnlyTheParentIsTold)
{
    ADrawable parent("parent");
    ADrawable child("child");
    RecordingRepaintHandler parentHandler, childHandler;
    parent.SetRepaintHandler(&parentHandler);
    child.SetRepaintHandler(&childHandler);
    child.SetParent(&parent);

    parent.SetTextColour(juce::Colour(0xFF00FF00u));
    EXPECT_EQ(child.GetTextPart().GetColour(), juce::Colour(0xFF00FF00u));
    parent.SetTextColour(juce::Colour(0xFF0000FFu));
    EXPECT_EQ(child.GetTextPart().GetColour(), juce::Colour(0xFF0000FFu));
    EXPECT_EQ(parentHandler.Count(), 2u);
    EXPECT_EQ(childHandler.Count(), 0u);
    EXPECT_EQ(parentHandler.Changed()[0], &parent.GetTextPart());

    // An own value hides the parent's; a detached child falls back to the default.
    child.SetTextColour(juce::Colour(0xFFFF0000u));
    parent.SetTextColour(juce::Colour(0xFF00FFFFu));
    EXPECT_EQ(child.GetTextPart().GetColour(), juce::Colour(0xFFFF0000u));
    child.SetParent(nullptr);
    EXPECT_FALSE(child.HasBorder());
    EXPECT_EQ(child.GetBackground().GetColour(), juce::Colour());

    // A drawable without its own handler tells its parent's.
    ADrawable orphan("orphan");
    orphan.SetParent(&parent);
    parentHandler.Clear();
    orphan.SetBorder(true);
    ASSERT_EQ(parentHandler.Count(), 1u);
    EXPECT_EQ(parentHandler.Changed()[0], &orphan);
}

TEST_F(AttributesTest, SameValueTwiceNotifiesOnce)
{
    ADrawable drawable;
    RecordingRepaintHandler handler;
    drawable.SetRepaintHandler(&handler);
    drawable.SetRoundedCornersSize(4.0f);
    drawable.SetRoundedCornersSize(4.0f);
    drawable.SetText("abc");
    drawable.SetText("abc");
    EXPECT_EQ(handler.Count(), 2u);
}

TEST_F(AttributesTest, LengthsFollowTheScale)
{
    FixedScale scale(2.0f);
    ADrawable drawable;
    drawable.SetScaleProvider(&scale);
    drawable.GetAttribute("border-thickness").setter(drawable, 2.0);
    EXPECT_FLOAT_EQ(drawable.GetBorder().GetThickness(), 2.0f);
    scale.Set(1.5f);
    EXPECT_FLOAT_EQ(drawable.GetBorder().GetThickness(), 1.5f);

    ADrawable unscaled;
    unscaled.GetAttribute("border-thickness").setter(unscaled, 2.0);
    EXPECT_FLOAT_EQ(unscaled.GetBorder().GetThickness(), 2.0f);

    // The scale comes from the nearest ancestor with a provider; the stored value is inherited
    // and multiplied by the child's scale.
    ADrawable child;
    child.SetParent(&drawable);
    EXPECT_FLOAT_EQ(child.GetBorder().GetThickness(), 1.5f);
    FixedScale childScale(3.0f);
    child.SetScaleProvider(&childScale);
    EXPECT_FLOAT_EQ(child.GetBorder().GetThickness(), 3.0f);
    child.SetFont(juce::Font(10.0f), true);
    EXPECT_NEAR(child.GetTextPart().GetFontSize(), 10.0f * juce::Font(10.0f).getTypefacePtr()->getHeightToPointsFactor(), 1e-4);
}

TEST_F(AttributesTest, ModeViewsShareOneValue)
{
    TextDrawable text;
    text.GetAttribute("text-fitted").setter(text, true);
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::eFitted);
    EXPECT_FALSE(static_cast<bool>(text.GetAttribute("text-multiline").getter(text)));
    text.GetAttribute("text-multiline").setter(text, false);
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::eSingleLine);

    text.GetAttribute("text-titlecase").setter(text, true);
    EXPECT_EQ(text.GetCase(), TextDrawable::eTitleCase);
    text.GetAttribute("text-uppercase").setter(text, true);
    EXPECT_EQ(text.GetCase(), TextDrawable::eUpperCase);
    EXPECT_FALSE(static_cast<bool>(text.GetAttribute("text-titlecase").getter(text)));
}

TEST_F(AttributesTest, TextBoundsEntries)
{
    ADrawable drawable;
    drawable.SetReferenceBounds({0, 0, 100, 50});
    drawable.GetAttribute("text-w").setter(drawable, -5.0);
    EXPECT_EQ(drawable.GetTextPart().GetBounds(), juce::Rectangle<float>(0, 0, 0, 50));
    drawable.GetAttribute("text-x").setter(drawable, 10.0);
    drawable.GetAttribute("text-h").setter(drawable, 20.0);
    EXPECT_EQ(drawable.GetTextPart().GetBounds(), juce::Rectangle<float>(10, 0, 0, 20));
    EXPECT_DOUBLE_EQ(static_cast<double>(drawable.GetAttribute("text-x").getter(drawable)), 10.0);
}

TEST_F(AttributesTest, CopyingLeavesTheTitleAndSkipsOtherKinds)
{
    ADrawable source("source");
    source.SetBackgroundColour(juce::Colour(0xFF112233u));
    source.SetText("copied");
    source.SetRoundedCorners(5);
    source.GetTextPart().SetLayoutMode(TextDrawable::eFitted);
    ADrawable target("target");
    target.GetTextPart().SetLayoutMode(TextDrawable::eMultiLine);
    RecordingRepaintHandler handler;
    target.SetRepaintHandler(&handler);
    target.CopyAttributesFrom(source);
    EXPECT_EQ(target.GetTitle(), "target");
    EXPECT_EQ(target.GetBackground().GetColour(), juce::Colour(0xFF112233u));
    EXPECT_EQ(target.GetText(), "copied");
    EXPECT_EQ(target.GetRoundedCorners(), 5);
    EXPECT_EQ(target.GetTextPart().GetLayoutMode(), TextDrawable::eFitted);
    // Copying again finds everything equal.
    handler.Clear();
    target.CopyAttributesFrom(source);
    EXPECT_EQ(handler.Count(), 0u);

    // Between registries: names in both with one type are copied; another type is skipped, and
    // constant entries are never written.
    class Other : public AttributesHolder {
    public:
        const AttributeRegistry& GetAttributes() const override
        {
            static const AttributeRegistry registry = [] {
                AttributeRegistry r("other");
                r.Add("text", {eString, std::string(), [](const AttributesHolder&) { return AttributeValue(std::string("from other")); },
                               [](AttributesHolder&, const AttributeValue&) {}, {}, 0});
                r.Add("border", {eInt, 0, [](const AttributesHolder&) { return AttributeValue(1); },
                                 [](AttributesHolder&, const AttributeValue&) {}, {}, 0});
                r.AddConstantAttribute("type", AttributeValue(std::string("other")));
                return r;
            }();
            return registry;
        }
    };
    Other other;
    ADrawable fromOther;
    fromOther.CopyAttributesFrom(other);
    EXPECT_EQ(fromOther.GetText(), "from other");
    EXPECT_FALSE(fromOther.HasBorder());
    const AttributeDescriptor& type = other.GetAttribute("type");
    EXPECT_EQ(type.flags, eAttributeReadOnly | eAttributeNotCopied);
    EXPECT_EQ(type.type, eString);
    type.setter(other, std::string("changed"));
    EXPECT_EQ(type.getter(other).AsText(), "other");
}

TEST_F(AttributesTest, CopiesStartDetached)
{
    ADrawable parent;
    ADrawable original("original");
    RecordingRepaintHandler handler;
    original.SetParent(&parent);
    original.SetRepaintHandler(&handler);
    original.SetBackgroundColour(juce::Colour(0xFF445566u));
    handler.Clear();
    ADrawable copy(original);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetBackground().GetParent(), nullptr);
    EXPECT_EQ(copy.GetBackground().GetColour(), juce::Colour(0xFF445566u));
    copy.SetBackgroundColour(juce::Colour(0xFF000001u));
    EXPECT_EQ(handler.Count(), 0u);
}

// --- Bounds ---------------------------------------------------------------------------------

TEST_F(AttributesTest, RelativeAndAbsoluteBounds)
{
    FilledDrawable fill;
    fill.SetReferenceBounds({0, 0, 100, 80});
    fill.SetBounds({10, 20, 50, 40});
    ASSERT_TRUE(fill.GetRelativeBounds().has_value());
    EXPECT_EQ(*fill.GetRelativeBounds(), juce::Rectangle<float>(0.1f, 0.25f, 0.5f, 0.5f));
    fill.SetReferenceBounds({0, 0, 200, 160});
    EXPECT_EQ(fill.GetBounds(), juce::Rectangle<float>(20, 40, 100, 80));

    FilledDrawable early;
    early.SetBounds({5, 6, 0, 30});
    ASSERT_TRUE(early.GetAbsoluteBounds().has_value());
    EXPECT_EQ(early.GetBounds(), juce::Rectangle<float>(5, 6, 0, 30));
    early.SetReferenceBounds({0, 0, 50, 60});
    EXPECT_FALSE(early.GetAbsoluteBounds().has_value());
    EXPECT_EQ(early.GetBounds(), juce::Rectangle<float>(5, 6, 50, 30));

    // Reference and relative bounds come from the ancestors when unset.
    FilledDrawable parent, child;
    child.SetParent(&parent);
    parent.SetReferenceBounds({0, 0, 10, 10});
    parent.SetBounds({0, 0, 5, 5});
    EXPECT_EQ(child.GetBounds(), juce::Rectangle<float>(0, 0, 5, 5));
    FilledDrawable alone;
    EXPECT_EQ(alone.GetBounds(), juce::Rectangle<float>());
}

TEST_F(AttributesTest, BoundsFromXML)
{
    ADrawable drawable("d");
    drawable.SetReferenceBounds({0, 0, 120, 90});
    drawable.InitBoundsFromXML(XmlNode(R"(<drawable h="30"/>)").Get(), nullptr, mShared, "");
    EXPECT_EQ(drawable.GetBounds(), juce::Rectangle<float>(0, 0, 120, 30));
    // An unknown constant throws before anything changes.
    EXPECT_THROW(drawable.InitBoundsFromXML(XmlNode(R"(<drawable x="20" y="W*2" w="50"/>)").Get(), nullptr, mShared, ""),
                 CException);
    EXPECT_EQ(drawable.GetBounds(), juce::Rectangle<float>(0, 0, 120, 30));
}

TEST_F(AttributesTest, BoundsFromXMLWithConstantsAndStyle)
{
    mShared.AddDoubleConstant("W", 10.0, false);
    ADrawable drawable("d");
    drawable.SetReferenceBounds({0, 0, 120, 90});
    XmlNode style(R"(<style w="40"/>)");
    drawable.InitBoundsFromXML(XmlNode(R"(<drawable x="20" y="W*2"/>)").Get(), style.Get(), mShared, "");
    EXPECT_EQ(drawable.GetBounds(), juce::Rectangle<float>(20, 20, 40, 70));
    EXPECT_THROW(drawable.InitBoundsFromXML(XmlNode(R"(<drawable x="1e39"/>)").Get(), nullptr, mShared, ""), CException);
}

TEST_F(AttributesTest, LineFromXML)
{
    DrawableLine line("line");
    line.SetReferenceBounds({0, 0, 200, 100});
    line.InitFromXML(XmlNode(R"(<line x2="100" line-color="#FFFF0000" color="#FF00FF00" line-thickness="2"/>)").Get(),
                     nullptr, mShared, "ignored-", true);
    const DrawableLine::Line expected{0.0f, 0.0f, 0.5f, 0.0f};
    EXPECT_EQ(line.GetLine(), expected);
    EXPECT_EQ(line.GetColour(), juce::Colour(0xFFFF0000u));
    EXPECT_FLOAT_EQ(line.GetThickness(), 2.0f);
    EXPECT_FLOAT_EQ(line.GetFirstPointX(), 0.0f);
    // Without any point the line stays.
    line.InitFromXML(XmlNode(R"(<line line-color="#FF0000FF"/>)").Get(), nullptr, mShared, "", false);
    EXPECT_EQ(line.GetLine(), expected);
}
