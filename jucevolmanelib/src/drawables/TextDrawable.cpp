#include "jucevolmanelib/src/drawables/TextDrawable.h"

#include <cctype>
#include <cmath>
#include <set>

#include <utf8.h>

#include "basictools/CException.h"
#include "jucevolmanelib/src/drawables/AttributeReaders.h"
#include "jucevolmanelib/src/graphics/AFont.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kDefaultFontSize = 14.0f;
constexpr int32_t kDefaultFittedMaxLines = 1000;
// Fitted text shrinks in these steps down to this height at most.
constexpr float kFittedStep = 0.1f;
constexpr float kFittedMinimumHeight = 8.0f;

bool IsAsciiWhitespace(char inByte)
{
    return inByte == ' ' || inByte == '\t' || inByte == '\n' || inByte == '\v' || inByte == '\f' || inByte == '\r';
}

float LimitFontHeight(float inHeight)
{
    return juce::jlimit(0.1f, 10000.0f, inHeight);
}

// The framework refuses a minimum horizontal scale outside (0, 1]; 0 means its own default.
float FittedMinimumScale(float inAmount)
{
    return inAmount > 0.0f ? juce::jmin(inAmount, 1.0f) : 0.0f;
}

// A case view of the case integer: true when the case is that value; setting true stores it,
// false stores "as written".
AttributeDescriptor CaseView(int32_t inCase)
{
    return MakeAttribute<TextDrawable>(
        eBool, AttributeValue(false), [inCase](const TextDrawable& d) { return d.GetCase() == inCase; },
        [inCase](TextDrawable& d, const AttributeValue& v) { d.SetCase(v.AsBool() ? inCase : TextDrawable::eAsWritten); });
}

AttributeDescriptor LayoutView(int32_t inMode)
{
    return MakeAttribute<TextDrawable>(
        eBool, AttributeValue(false), [inMode](const TextDrawable& d) { return d.GetLayoutMode() == inMode; },
        [inMode](TextDrawable& d, const AttributeValue& v) {
            d.SetLayoutMode(v.AsBool() ? inMode : TextDrawable::eSingleLine);
        });
}

} // namespace

juce::String ToDisplayString(const std::string& inText)
{
    if (utf8::is_valid(inText.begin(), inText.end()))
        return juce::String::fromUTF8(inText.data(), static_cast<int>(inText.size()));
    std::string repaired;
    utf8::replace_invalid(inText.begin(), inText.end(), std::back_inserter(repaired));
    return juce::String::fromUTF8(repaired.data(), static_cast<int>(repaired.size()));
}

const AttributeRegistry& TextDrawable::GetTextAttributes()
{
    static const AttributeRegistry registry = [] {
        using D = TextDrawable;
        AttributeRegistry r("text-drawable");
        r.Add("text", {eString, AttributeValue(std::string()),
                       [](const AttributesHolder& h) { return AttributeValue::Ref(static_cast<const D&>(h).GetText()); },
                       [](AttributesHolder& h, const AttributeValue& v) { static_cast<D&>(h).SetText(v.AsText()); },
                       {},
                       0});
        r.Add("text-ellipsize", MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.IsEllipsized(); },
                                                 [](D& d, const AttributeValue& v) { d.SetEllipsize(v.AsBool()); }));
        r.AddFont(
            "text-font",
            [](const AttributesHolder& h) {
                return AttributeValue(AFont::GetInstance()->GetFontName(static_cast<const D&>(h).GetFont()));
            },
            [](AttributesHolder& h, const AttributeValue& v) {
                static_cast<D&>(h).SetFont(AFont::GetInstance()->GetFont(v.AsText()));
            });
        r.Add("text-fontsize", MakeAttribute<D>(eDouble, AttributeValue(14.0), [](const D& d) { return d.GetFontSize(); },
                                                [](D& d, const AttributeValue& v) { d.SetFontSize(v.AsFloat()); }));
        r.Add("text-color", MakeAttribute<D>(eColour, AttributeValue(juce::Colour(0x00FFFFFFu)),
                                             [](const D& d) { return d.GetColour(); },
                                             [](D& d, const AttributeValue& v) { d.SetColour(v.AsColour()); }));
        AttributeDescriptor justify =
            MakeAttribute<D>(eInt, AttributeValue(kCentred), [](const D& d) { return d.GetJustification(); },
                             [](D& d, const AttributeValue& v) { d.SetJustification(v.AsInt()); });
        justify.parser = [](const std::string& inText, const std::string& inName) {
            return AttributeValue(GetJustificationFromAttribute(inText, inName));
        };
        r.Add("text-justify", std::move(justify));
        r.Add("text-rotate", MakeAttribute<D>(eDouble, AttributeValue(0.0), [](const D& d) { return d.GetRotation(); },
                                              [](D& d, const AttributeValue& v) { d.SetRotation(v.AsFloat()); }));
        r.Add("text-rotate-style",
              MakeAttribute<D>(eInt, AttributeValue(0), [](const D& d) { return d.GetRotationStyle(); },
                               [](D& d, const AttributeValue& v) { d.SetRotationStyle(v.AsInt()); }));
        r.Add("text-multiline", LayoutView(eMultiLine));
        r.Add("text-fitted", LayoutView(eFitted));
        r.Add("text-fitted-max-lines",
              MakeAttribute<D>(eInt, AttributeValue(kDefaultFittedMaxLines), [](const D& d) { return d.GetFittedMaxLines(); },
                               [](D& d, const AttributeValue& v) { d.SetFittedMaxLines(v.AsInt()); }));
        r.Add("text-fitted-max-amount",
              MakeAttribute<D>(eDouble, AttributeValue(0.0), [](const D& d) { return d.GetFittedMaxAmount(); },
                               [](D& d, const AttributeValue& v) { d.SetFittedMaxAmount(v.AsFloat()); }));
        r.Add("text-auto-reduce-fontsize",
              MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.IsAutoReduceFontSize(); },
                               [](D& d, const AttributeValue& v) { d.SetAutoReduceFontSize(v.AsBool()); }));
        r.Add("text-uppercase", CaseView(eUpperCase));
        r.Add("text-lowercase", CaseView(eLowerCase));
        r.Add("text-titlecase", CaseView(eTitleCase));
        r.Add("text-char-spacing",
              MakeAttribute<D>(eDouble, AttributeValue(0.0), [](const D& d) { return d.GetCharSpacing(); },
                               [](D& d, const AttributeValue& v) { d.SetCharSpacing(v.AsFloat()); }));
        r.Add("text-glow", MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.IsGlow(); },
                                            [](D& d, const AttributeValue& v) { d.SetGlow(v.AsBool()); }));
        r.Add("text-underline", MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.IsUnderlined(); },
                                                 [](D& d, const AttributeValue& v) { d.SetUnderline(v.AsBool()); }));
        r.Add("text-flip-horizontally",
              MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.IsFlippedHorizontally(); },
                               [](D& d, const AttributeValue& v) { d.SetFlipHorizontally(v.AsBool()); }));
        return r;
    }();
    return registry;
}

const AttributeRegistry& TextDrawable::GetAttributes() const
{
    return GetTextAttributes();
}

// --- Accessors ------------------------------------------------------------------------------

const std::string& TextDrawable::GetText() const
{
    static const std::string kEmpty;
    const std::string* found = FindInherited(*this, &TextDrawable::mText);
    return found != nullptr ? *found : kEmpty;
}

void TextDrawable::SetText(const std::string& inText)
{
    SetInherited(*this, &TextDrawable::mText, inText);
}

bool TextDrawable::IsEllipsized() const
{
    return Resolve(*this, &TextDrawable::mEllipsize, false);
}

void TextDrawable::SetEllipsize(bool inEllipsize)
{
    SetInherited(*this, &TextDrawable::mEllipsize, inEllipsize);
}

juce::Font TextDrawable::GetFont() const
{
    const juce::Font* found = FindInherited(*this, &TextDrawable::mFont);
    return found != nullptr ? *found : juce::Font();
}

void TextDrawable::SetFont(const juce::Font& inFont)
{
    SetInherited(*this, &TextDrawable::mFont, inFont);
}

float TextDrawable::GetFontSize() const
{
    return ResolveLength(*this, &TextDrawable::mFontSize, kDefaultFontSize);
}

void TextDrawable::SetFontSize(float inSize)
{
    SetLength(*this, &TextDrawable::mFontSize, inSize);
}

juce::Colour TextDrawable::GetColour() const
{
    return Resolve(*this, &TextDrawable::mColour, juce::Colour());
}

void TextDrawable::SetColour(juce::Colour inColour)
{
    SetInherited(*this, &TextDrawable::mColour, inColour);
}

int32_t TextDrawable::GetJustification() const
{
    return Resolve(*this, &TextDrawable::mJustification, kCentred);
}

void TextDrawable::SetJustification(int32_t inFlags)
{
    SetInherited(*this, &TextDrawable::mJustification, inFlags);
}

float TextDrawable::GetRotation() const
{
    return Resolve(*this, &TextDrawable::mRotation, 0.0f);
}

void TextDrawable::SetRotation(float inRadians)
{
    SetInherited(*this, &TextDrawable::mRotation, inRadians);
}

int32_t TextDrawable::GetRotationStyle() const
{
    return Resolve(*this, &TextDrawable::mRotationStyle, 0);
}

void TextDrawable::SetRotationStyle(int32_t inStyle)
{
    SetInherited(*this, &TextDrawable::mRotationStyle, inStyle);
}

int32_t TextDrawable::GetLayoutMode() const
{
    return Resolve(*this, &TextDrawable::mLayoutMode, static_cast<int32_t>(eSingleLine));
}

void TextDrawable::SetLayoutMode(int32_t inMode)
{
    SetInherited(*this, &TextDrawable::mLayoutMode, inMode);
}

int32_t TextDrawable::GetFittedMaxLines() const
{
    return Resolve(*this, &TextDrawable::mFittedMaxLines, kDefaultFittedMaxLines);
}

void TextDrawable::SetFittedMaxLines(int32_t inLines)
{
    SetInherited(*this, &TextDrawable::mFittedMaxLines, inLines);
}

float TextDrawable::GetFittedMaxAmount() const
{
    return Resolve(*this, &TextDrawable::mFittedMaxAmount, 0.0f);
}

void TextDrawable::SetFittedMaxAmount(float inAmount)
{
    SetInherited(*this, &TextDrawable::mFittedMaxAmount, inAmount);
}

bool TextDrawable::IsAutoReduceFontSize() const
{
    return Resolve(*this, &TextDrawable::mAutoReduceFontSize, false);
}

void TextDrawable::SetAutoReduceFontSize(bool inReduce)
{
    SetInherited(*this, &TextDrawable::mAutoReduceFontSize, inReduce);
}

int32_t TextDrawable::GetCase() const
{
    return Resolve(*this, &TextDrawable::mCase, static_cast<int32_t>(eAsWritten));
}

void TextDrawable::SetCase(int32_t inCase)
{
    SetInherited(*this, &TextDrawable::mCase, inCase);
}

float TextDrawable::GetCharSpacing() const
{
    return Resolve(*this, &TextDrawable::mCharSpacing, 0.0f);
}

void TextDrawable::SetCharSpacing(float inSpacing)
{
    SetInherited(*this, &TextDrawable::mCharSpacing, inSpacing);
}

bool TextDrawable::IsGlow() const
{
    return Resolve(*this, &TextDrawable::mGlow, false);
}

void TextDrawable::SetGlow(bool inGlow)
{
    SetInherited(*this, &TextDrawable::mGlow, inGlow);
}

bool TextDrawable::IsUnderlined() const
{
    return Resolve(*this, &TextDrawable::mUnderline, false);
}

void TextDrawable::SetUnderline(bool inUnderline)
{
    SetInherited(*this, &TextDrawable::mUnderline, inUnderline);
}

bool TextDrawable::IsFlippedHorizontally() const
{
    return Resolve(*this, &TextDrawable::mFlipHorizontally, false);
}

void TextDrawable::SetFlipHorizontally(bool inFlip)
{
    SetInherited(*this, &TextDrawable::mFlipHorizontally, inFlip);
}

// --- Text -----------------------------------------------------------------------------------

std::string TextDrawable::ApplyCase(const std::string& inText, int32_t inCase)
{
    if (inCase != eUpperCase && inCase != eLowerCase && inCase != eTitleCase)
        return inText;
    std::string result = inText;
    bool startOfWord = true;
    for (char& c : result) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (upper || lower) {
            const bool toUpper = inCase == eUpperCase || (inCase == eTitleCase && startOfWord);
            if (toUpper && lower)
                c = static_cast<char>(c - 'a' + 'A');
            else if (!toUpper && upper)
                c = static_cast<char>(c - 'A' + 'a');
        }
        startOfWord = IsAsciiWhitespace(c);
    }
    return result;
}

juce::Font TextDrawable::GetEffectiveFont() const
{
    juce::Font font = GetFont();
    font.setHeight(GetFontSize());
    const float spacing = GetCharSpacing();
    if (spacing != 0.0f)
        font.setExtraKerningFactor(spacing);
    if (IsUnderlined())
        font.setUnderline(true);
    return font;
}

std::string TextDrawable::GetDisplayedText() const
{
    return ApplyCase(GetText(), GetCase());
}

bool TextDrawable::IsInvisible() const
{
    return GetText().empty() || GetFontSize() <= 0.0f || GetColour().getAlpha() == 0;
}

int32_t TextDrawable::GetJustificationFromAttribute(const std::string& inText, const std::string& inName)
{
    if (const std::optional<long long> number = ReadLeadingFlagNumber(inText))
        return static_cast<int32_t>(*number);

    if (inText.empty() || inText.size() > 2)
        VOLMANE_THROW("Bad justification type for drawable " + FlagTextContext(inName, inText));
    int32_t flags = 0;
    int horizontal = 0;
    int vertical = 0;
    for (const char c : inText) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'l': flags |= juce::Justification::left; ++horizontal; break;
        case 'r': flags |= juce::Justification::right; ++horizontal; break;
        case 'j': flags |= juce::Justification::horizontallyJustified; ++horizontal; break;
        case 't': flags |= juce::Justification::top; ++vertical; break;
        case 'b': flags |= juce::Justification::bottom; ++vertical; break;
        case 'c': break;
        default:
            VOLMANE_THROW(std::string("Unknown justification flag '") + c + "' for drawable " +
                          FlagTextContext(inName, inText));
        }
    }
    if (horizontal > 1)
        VOLMANE_THROW("2 horizontal flags in justification type for drawable " + FlagTextContext(inName, inText));
    if (vertical > 1)
        VOLMANE_THROW("2 vertical flags in justification type for drawable " + FlagTextContext(inName, inText));
    if (horizontal == 0)
        flags |= juce::Justification::horizontallyCentred;
    if (vertical == 0)
        flags |= juce::Justification::verticallyCentred;
    return flags;
}

void TextDrawable::LayoutMultiLine(juce::GlyphArrangement& ioGlyphs, const juce::String& inText, const juce::Font& inFont,
                                   juce::Rectangle<float> inArea, int32_t inJustification, bool inEllipsis) const
{
    ioGlyphs.addJustifiedText(inFont, inText, inArea.getX(), 0.0f, inArea.getWidth(), juce::Justification(inJustification));

    if (inEllipsis && ioGlyphs.getNumGlyphs() > 0) {
        // A glyph is cut when its bottom lies below the area's height counted from the top of
        // the first line.
        const float limit = ioGlyphs.getGlyph(0).getTop() + inArea.getHeight();
        int firstBelow = -1;
        for (int i = 0; i < ioGlyphs.getNumGlyphs(); ++i) {
            if (ioGlyphs.getGlyph(i).getBottom() > limit + 0.001f) {
                firstBelow = i;
                break;
            }
        }
        if (firstBelow > 0) {
            const float ellipsisWidth = std::ceil(inFont.getStringWidthFloat("..."));
            const float rightLimit = inArea.getRight() - ellipsisWidth;
            int lastKept = firstBelow - 1;
            if (ioGlyphs.getGlyph(lastKept).getRight() >= rightLimit) {
                // Back to the nearest blank that ends before the room for "...": the words
                // before it stay.
                int blank = lastKept;
                while (blank >= 0 &&
                       !(ioGlyphs.getGlyph(blank).isWhitespace() && ioGlyphs.getGlyph(blank).getRight() < rightLimit))
                    --blank;
                lastKept = blank - 1;
            }
            if (lastKept >= 0) {
                const juce::PositionedGlyph last = ioGlyphs.getGlyph(lastKept);
                ioGlyphs.removeRangeOfGlyphs(lastKept + 1, -1);
                ioGlyphs.addCurtailedLineOfText(inFont, "...", last.getRight(), last.getBaselineY(), 1.0e10f, false);
            }
        }
    }

    juce::Rectangle<float> box;
    bool any = false;
    for (int i = 0; i < ioGlyphs.getNumGlyphs(); ++i) {
        const juce::Rectangle<float> bounds = ioGlyphs.getGlyph(i).getBounds();
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f) {
            box = any ? box.getUnion(bounds) : bounds;
            any = true;
        }
    }
    float dy = inArea.getY() - box.getY();
    const juce::Justification justification(inJustification);
    if (justification.testFlags(juce::Justification::bottom))
        dy += inArea.getHeight() - box.getHeight();
    else if (justification.testFlags(juce::Justification::verticallyCentred))
        dy += (inArea.getHeight() - box.getHeight()) * 0.5f;
    ioGlyphs.moveRangeOfGlyphs(0, -1, 0.0f, dy);
}

void TextDrawable::LayoutText(juce::GlyphArrangement& ioGlyphs, const std::string& inText, bool inAllowEllipsis) const
{
    juce::Font font = GetEffectiveFont();
    const juce::Rectangle<float> area = GetBounds();
    const int32_t justification = GetJustification();
    const bool ellipsis = IsEllipsized() && inAllowEllipsis;
    const juce::String text = ToDisplayString(ApplyCase(inText, GetCase()));

    switch (GetLayoutMode()) {
    case eMultiLine:
        LayoutMultiLine(ioGlyphs, text, font, area, justification, ellipsis);
        return;
    case eFitted: {
        const int32_t maxLines = GetFittedMaxLines();
        const float minimumScale = FittedMinimumScale(GetFittedMaxAmount());
        auto layOut = [&] {
            ioGlyphs.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                   juce::Justification(justification), maxLines, minimumScale);
        };
        auto countLines = [&] {
            std::set<int> tops;
            for (int i = 0; i < ioGlyphs.getNumGlyphs(); ++i)
                tops.insert(static_cast<int>(ioGlyphs.getGlyph(i).getTop()));
            return static_cast<int32_t>(tops.size());
        };
        layOut();
        while (countLines() > maxLines && font.getHeight() > kFittedMinimumHeight) {
            ioGlyphs.clear();
            font.setHeight(LimitFontHeight(font.getHeight() - kFittedStep));
            layOut();
        }
        return;
    }
    default: {
        if (IsAutoReduceFontSize()) {
            const float natural = font.getStringWidthFloat(text);
            if (natural > area.getWidth() && natural > 0.0f)
                font.setHeight(LimitFontHeight(font.getHeight() * area.getWidth() / natural));
        }
        ioGlyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, area.getWidth(), ellipsis);
        ioGlyphs.justifyGlyphs(0, ioGlyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                               juce::Justification(justification));
        return;
    }
    }
}

juce::Rectangle<float> TextDrawable::GetTextBounds(const std::string& inText, bool inAllowEllipsis) const
{
    if (inText.empty())
        return {};
    juce::GlyphArrangement glyphs;
    LayoutText(glyphs, inText, inAllowEllipsis);
    return glyphs.getBoundingBox(0, -1, true);
}

void TextDrawable::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] {
        if (IsInvisible())
            return;
        juce::Graphics::ScopedSaveState state(g);
        const juce::Colour colour = GetColour();
        const juce::Rectangle<float> b = GetBounds();
        const float rotation = GetRotation();
        if (rotation != 0.0f) {
            const juce::Point<float> pivot = GetRotationStyle() == 1 ? b.getPosition() : b.getCentre();
            g.addTransform(juce::AffineTransform::rotation(rotation, pivot.x, pivot.y));
        }
        if (IsFlippedHorizontally()) {
            // Mirrored about the middle of the bounds, so that the text stays in its box.
            g.addTransform(juce::AffineTransform(-1.0f, 0.0f, 2.0f * b.getX() + b.getWidth(), 0.0f, 1.0f, 0.0f));
        }
        juce::GlyphArrangement glyphs;
        LayoutText(glyphs, GetText(), true);
        if (IsGlow()) {
            const int radius = static_cast<int>(b.getHeight()) / 2;
            if (radius >= 1) {
                const int alpha = juce::jmin(255, static_cast<int>(std::nearbyint(colour.getAlpha() * 0.1)));
                juce::Path outlines;
                glyphs.createPath(outlines);
                juce::DropShadow(colour.withAlpha(static_cast<juce::uint8>(alpha)), radius, {}).drawForPath(g, outlines);
            }
        }
        g.setColour(colour);
        glyphs.draw(g);
    });
}

// --- Reading --------------------------------------------------------------------------------

void TextDrawable::InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                               const std::string& inPrefix, bool inReadBounds)
{
    const float maxFloat = std::numeric_limits<float>::max();
    auto text = [&](const char* inName) { return GetOptionalTextAttribute(inName, inNode, inStyle, inShared, inPrefix); };
    auto boolean = [&](const char* inName) { return GetOptionalBoolAttribute(inName, inNode, inStyle, inShared, inPrefix); };
    auto number = [&](const char* inName) {
        return GetOptionalFloatAttribute(inName, inNode, inStyle, inShared, maxFloat, inPrefix);
    };

    mText = text("text");
    mEllipsize = boolean("text-ellipsize");
    if (auto font = text("text-font"); font && !font->empty())
        mFont = AFont::GetInstance()->GetFont(*font);
    mFontSize = number("text-fontsize");
    mColour = GetOptionalColourAttribute("text-color", inNode, inStyle, inShared, inPrefix);
    if (auto justify = text("text-justify"); justify && !justify->empty())
        mJustification = GetJustificationFromAttribute(*justify, std::string());
    const std::optional<float> degrees = number("text-rotate");
    mRotation = degrees ? std::optional<float>(*degrees * kDegreesToRadians) : std::nullopt;
    if (auto style = text("text-rotate-style"); style && !style->empty()) {
        if (*style == "left")
            mRotationStyle = 1;
        else if (*style == "center")
            mRotationStyle = 0;
        else
            VOLMANE_THROW("[TextDrawable] Invalid rotation type attribute: " + *style);
    }

    const std::optional<bool> multiline = boolean("text-multiline");
    const std::optional<bool> fitted = boolean("text-fitted");
    if (multiline.value_or(false) && fitted.value_or(false))
        VOLMANE_THROW("[TextDrawable] Attributes text-multiline and text-fitted are exclusive.");
    if (multiline || fitted)
        mLayoutMode = multiline.value_or(false) ? eMultiLine : fitted.value_or(false) ? eFitted : eSingleLine;

    mFittedMaxLines = GetOptionalIntAttribute("text-fitted-max-lines", inNode, inStyle, inShared,
                                              std::numeric_limits<int32_t>::max(), inPrefix);
    mFittedMaxAmount = number("text-fitted-max-amount");
    mAutoReduceFontSize = boolean("text-auto-reduce-fontsize");

    const std::optional<bool> upper = boolean("text-uppercase");
    const std::optional<bool> lower = boolean("text-lowercase");
    const std::optional<bool> title = boolean("text-titlecase");
    const int trueCount = upper.value_or(false) + lower.value_or(false) + title.value_or(false);
    if (trueCount > 1)
        VOLMANE_THROW("[TextDrawable] Attributes text-uppercase and text-lowercase and text-titlecase are exclusive.");
    if (upper || lower || title)
        mCase = upper.value_or(false) ? eUpperCase : lower.value_or(false) ? eLowerCase
                                                 : title.value_or(false)   ? eTitleCase
                                                                           : eAsWritten;

    mCharSpacing = number("text-char-spacing");
    mGlow = boolean("text-glow");
    mUnderline = boolean("text-underline");
    mFlipHorizontally = boolean("text-flip-horizontally");
    if (inReadBounds)
        InitBoundsFromXML(inNode, inStyle, inShared, inPrefix + "text-");
}

} // namespace Volmane::JuceVolmaneLib
