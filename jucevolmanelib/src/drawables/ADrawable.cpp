#include "jucevolmanelib/src/drawables/ADrawable.h"

#include <cctype>

#include "basictools/CException.h"
#include "jucevolmanelib/src/drawables/AttributeReaders.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// The corner of two sides is rounded when either side is in the flags.
constexpr int32_t kTopLeft = ADrawable::eTop | ADrawable::eLeft;
constexpr int32_t kTopRight = ADrawable::eTop | ADrawable::eRight;
constexpr int32_t kBottomLeft = ADrawable::eBottom | ADrawable::eLeft;
constexpr int32_t kBottomRight = ADrawable::eBottom | ADrawable::eRight;

// The border of the sides in inSides, drawn side by side, clockwise, from the stroke rectangle
// (x, y) to (right, bottom); an unjoined, unrounded end is extended by half the thickness so
// that it covers the corner square.
juce::Path OpenBorderPath(float x, float y, float right, float bottom, float inRadius, int32_t inCorners,
                          int32_t inSides, float inHalf)
{
    const float width = right - x;
    const float height = bottom - y;
    const float rx = juce::jmin(inRadius, width * 0.5f);
    const float ry = juce::jmin(inRadius, height * 0.5f);
    const float kx = rx * 0.45f;
    const float ky = ry * 0.45f;
    const bool top = (inSides & ADrawable::eTop) != 0;
    const bool rightSide = (inSides & ADrawable::eRight) != 0;
    const bool bottomSide = (inSides & ADrawable::eBottom) != 0;
    const bool left = (inSides & ADrawable::eLeft) != 0;
    const bool roundTL = (inCorners & kTopLeft) != 0, joinTL = top && left;
    const bool roundTR = (inCorners & kTopRight) != 0, joinTR = top && rightSide;
    const bool roundBR = (inCorners & kBottomRight) != 0, joinBR = bottomSide && rightSide;
    const bool roundBL = (inCorners & kBottomLeft) != 0, joinBL = bottomSide && left;

    // Sides are drawn clockwise from the first one after a side that is not drawn, so that a
    // side drawn last still joins the first (left into top) instead of leaving its corner open.
    const bool drawn[4] = {top, rightSide, bottomSide, left};
    int first = 0;
    while (first < 4 && !(drawn[first] && !drawn[(first + 3) % 4]))
        ++first;
    juce::Path path;
    if (first == 4)
        return path;
    for (int step = 0; step < 4; ++step) {
        const int side = (first + step) % 4;
        if (!drawn[side])
            continue;
        const bool startsNew = !drawn[(side + 3) % 4];
        switch (side) {
        case 0: // top
            if (startsNew)
                path.startNewSubPath(roundTL ? x + rx : joinTL ? x : x - inHalf, y);
            if (roundTR) {
                path.lineTo(right - rx, y);
                if (joinTR)
                    path.cubicTo(right - kx, y, right, y + ky, right, y + ry);
            } else {
                path.lineTo(joinTR ? right : right + inHalf, y);
            }
            break;
        case 1: // right
            if (startsNew)
                path.startNewSubPath(right, roundTR ? y + ry : joinTR ? y : y - inHalf);
            if (roundBR) {
                path.lineTo(right, bottom - ry);
                if (joinBR)
                    path.cubicTo(right, bottom - ky, right - kx, bottom, right - rx, bottom);
            } else {
                path.lineTo(right, joinBR ? bottom : bottom + inHalf);
            }
            break;
        case 2: // bottom
            if (startsNew)
                path.startNewSubPath(roundBR ? right - rx : joinBR ? right : right + inHalf, bottom);
            if (roundBL) {
                path.lineTo(x + rx, bottom);
                if (joinBL)
                    path.cubicTo(x + kx, bottom, x, bottom - ky, x, bottom - ry);
            } else {
                path.lineTo(joinBL ? x : x - inHalf, bottom);
            }
            break;
        default: // left
            if (startsNew)
                path.startNewSubPath(x, roundBL ? bottom - ry : joinBL ? bottom : bottom + inHalf);
            if (roundTL) {
                path.lineTo(x, y + ry);
                if (joinTL)
                    path.cubicTo(x, y + ky, x + kx, y, x + rx, y);
            } else {
                path.lineTo(x, joinTL ? y : y - inHalf);
            }
            break;
        }
    }
    return path;
}

} // namespace

// --- Registry -------------------------------------------------------------------------------

const AttributeRegistry& ADrawable::GetDrawableAttributes()
{
    static const AttributeRegistry registry = [] {
        using D = ADrawable;
        AttributeRegistry r("drawable");
        r.Merge("bg-", [](AttributesHolder& h) -> AttributesHolder& { return static_cast<D&>(h).mBackground; },
                FilledDrawable::GetFilledAttributes());
        r.Merge("fg-", [](AttributesHolder& h) -> AttributesHolder& { return static_cast<D&>(h).mForeground; },
                FilledDrawable::GetFilledAttributes());
        r.Merge("", [](AttributesHolder& h) -> AttributesHolder& { return static_cast<D&>(h).mText; },
                TextDrawable::GetTextAttributes());
        r.Merge("border-", [](AttributesHolder& h) -> AttributesHolder& { return static_cast<D&>(h).mBorder; },
                StrokeDrawable::GetStrokeAttributes());

        r.Add("title", {eString, AttributeValue(std::string()),
                        [](const AttributesHolder& h) { return AttributeValue::Ref(static_cast<const D&>(h).GetTitle()); },
                        [](AttributesHolder& h, const AttributeValue& v) { static_cast<D&>(h).SetTitle(v.AsText()); },
                        {},
                        eAttributeNotCopied});
        r.Add("border", MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.HasBorder(); },
                                         [](D& d, const AttributeValue& v) { d.SetBorder(v.AsBool()); }));
        r.Add("border-style",
              MakeAttribute<D>(eInt, AttributeValue(static_cast<int32_t>(eAllSides)), [](const D& d) { return d.GetBorderStyle(); },
                               [](D& d, const AttributeValue& v) { d.SetBorderStyle(v.AsInt()); }));
        AttributeDescriptor corners =
            MakeAttribute<D>(eInt, AttributeValue(0), [](const D& d) { return d.GetRoundedCorners(); },
                             [](D& d, const AttributeValue& v) { d.SetRoundedCorners(v.AsInt()); });
        corners.parser = [](const std::string& inText, const std::string& inName) {
            return AttributeValue(GetSidesFromAttribute(inText, inName, 2));
        };
        r.Add("rounded-corners", std::move(corners));
        r.Add("rounded-corners-size",
              MakeAttribute<D>(eDouble, AttributeValue(0.0), [](const D& d) { return d.GetRoundedCornersSize(); },
                               [](D& d, const AttributeValue& v) { d.SetRoundedCornersSize(v.AsFloat()); }));
        r.Add("border-offset",
              MakeAttribute<D>(eDouble, AttributeValue(0.0), [](const D& d) { return d.GetBorderOffset(); },
                               [](D& d, const AttributeValue& v) { d.SetBorderOffset(v.AsFloat()); }));
        r.Add("text", {eString, AttributeValue(std::string()),
                       [](const AttributesHolder& h) { return AttributeValue::Ref(static_cast<const D&>(h).GetText()); },
                       [](AttributesHolder& h, const AttributeValue& v) { static_cast<D&>(h).SetText(v.AsText()); },
                       {},
                       0});
        r.Add("ellipsize", MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.mText.IsEllipsized(); },
                                            [](D& d, const AttributeValue& v) { d.mText.SetEllipsize(v.AsBool()); }));
        // The text part's bounds, one coordinate at a time; not inherited attributes.
        auto textBound = [](auto inGet, auto inWith) {
            return MakeAttribute<D>(eDouble, AttributeValue(0.0),
                                    [inGet](const D& d) { return inGet(d.mText.GetBounds()); },
                                    [inWith](D& d, const AttributeValue& v) {
                                        d.mText.SetBounds(inWith(d.mText.GetBounds(), v.AsFloat()));
                                    });
        };
        using R = juce::Rectangle<float>;
        r.Add("text-x", textBound([](R b) { return b.getX(); }, [](R b, float v) { return b.withX(v); }));
        r.Add("text-y", textBound([](R b) { return b.getY(); }, [](R b, float v) { return b.withY(v); }));
        r.Add("text-w", textBound([](R b) { return b.getWidth(); },
                                  [](R b, float v) { return b.withWidth(juce::jmax(0.0f, v)); }));
        r.Add("text-h", textBound([](R b) { return b.getHeight(); },
                                  [](R b, float v) { return b.withHeight(juce::jmax(0.0f, v)); }));
        r.Add("text-color", MakeAttribute<D>(eColour, AttributeValue(juce::Colour(0xFF000000u)),
                                             [](const D& d) { return d.mText.GetColour(); },
                                             [](D& d, const AttributeValue& v) { d.SetTextColour(v.AsColour()); }));
        AttributeDescriptor justify =
            MakeAttribute<D>(eInt, AttributeValue(TextDrawable::kCentred), [](const D& d) { return d.mText.GetJustification(); },
                             [](D& d, const AttributeValue& v) { d.mText.SetJustification(v.AsInt()); });
        justify.parser = [](const std::string& inText, const std::string& inName) {
            return AttributeValue(TextDrawable::GetJustificationFromAttribute(inText, inName));
        };
        r.Add("text-justify", std::move(justify));
        r.Add("text-display", MakeAttribute<D>(eBool, AttributeValue(true), [](const D& d) { return d.IsTextDisplayed(); },
                                               [](D& d, const AttributeValue& v) { d.SetTextDisplay(v.AsBool()); }));
        r.Add("fitted-max-lines",
              MakeAttribute<D>(eInt, AttributeValue(1000), [](const D& d) { return d.mText.GetFittedMaxLines(); },
                               [](D& d, const AttributeValue& v) { d.mText.SetFittedMaxLines(v.AsInt()); }));
        r.Add("fitted-horizontal-squeeze",
              MakeAttribute<D>(eDouble, AttributeValue(0.0), [](const D& d) { return d.mText.GetFittedMaxAmount(); },
                               [](D& d, const AttributeValue& v) { d.mText.SetFittedMaxAmount(v.AsFloat()); }));
        r.Add("fontsize", MakeAttribute<D>(eDouble, AttributeValue(14.0), [](const D& d) { return d.mText.GetFontSize(); },
                                           [](D& d, const AttributeValue& v) { d.mText.SetFontSize(v.AsFloat()); }));
        r.AddFont(
            "font",
            [](const AttributesHolder& h) {
                return AttributeValue(AFont::GetInstance()->GetFontName(static_cast<const D&>(h).mText.GetEffectiveFont()));
            },
            [](AttributesHolder& h, const AttributeValue& v) {
                static_cast<D&>(h).SetFont(AFont::GetInstance()->GetFont(v.AsText()), false);
            });
        r.Add("underline", MakeAttribute<D>(eBool, AttributeValue(false), [](const D& d) { return d.mText.IsUnderlined(); },
                                            [](D& d, const AttributeValue& v) { d.mText.SetUnderline(v.AsBool()); }));
        r.Add("uppercase",
              MakeAttribute<D>(eBool, AttributeValue(false),
                               [](const D& d) { return d.mText.GetCase() == TextDrawable::eUpperCase; },
                               [](D& d, const AttributeValue& v) {
                                   d.mText.SetCase(v.AsBool() ? TextDrawable::eUpperCase : TextDrawable::eAsWritten);
                               }));
        return r;
    }();
    return registry;
}

const AttributeRegistry& ADrawable::GetAttributes() const
{
    return GetDrawableAttributes();
}

// --- Wiring ---------------------------------------------------------------------------------

void ADrawable::SetParent(IDrawable* inParent)
{
    IDrawable::SetParent(inParent);
    ADrawable* parent = dynamic_cast<ADrawable*>(inParent);
    mBackground.SetParent(parent != nullptr ? &parent->mBackground : nullptr);
    mBorder.SetParent(parent != nullptr ? &parent->mBorder : nullptr);
    mText.SetParent(parent != nullptr ? &parent->mText : nullptr);
    mForeground.SetParent(parent != nullptr ? &parent->mForeground : nullptr);
}

void ADrawable::SetScaleProvider(const IScaleProvider* inProvider)
{
    IDrawable::SetScaleProvider(inProvider);
    mBackground.SetScaleProvider(inProvider);
    mBorder.SetScaleProvider(inProvider);
    mText.SetScaleProvider(inProvider);
    mForeground.SetScaleProvider(inProvider);
}

void ADrawable::SetRepaintHandler(RepaintHandler* inHandler)
{
    IDrawable::SetRepaintHandler(inHandler);
    mBackground.SetRepaintHandler(inHandler);
    mBorder.SetRepaintHandler(inHandler);
    mText.SetRepaintHandler(inHandler);
    mForeground.SetRepaintHandler(inHandler);
}

void ADrawable::SetReferenceBounds(juce::Rectangle<float> inReference)
{
    IDrawable::SetReferenceBounds(inReference);
    const juce::Rectangle<float> bounds = GetBounds();
    mBackground.SetReferenceBounds(bounds);
    mBorder.SetReferenceBounds(bounds);
    mText.SetReferenceBounds(bounds);
    mForeground.SetReferenceBounds(bounds);
}

juce::Rectangle<float> ADrawable::SetBounds(juce::Rectangle<float> inBounds)
{
    const juce::Rectangle<float> reference = IDrawable::SetBounds(inBounds);
    mBackground.SetReferenceBounds(inBounds);
    mBorder.SetReferenceBounds(inBounds);
    mText.SetReferenceBounds(inBounds);
    mForeground.SetReferenceBounds(inBounds);
    return reference;
}

bool ADrawable::IsOwnPart(const IDrawable& inDrawable) const
{
    return &inDrawable == this || &inDrawable == &mBackground || &inDrawable == &mBorder || &inDrawable == &mText ||
           &inDrawable == &mForeground;
}

void ADrawable::SetFont(const juce::Font& inFont, bool inApplySize)
{
    mText.SetFont(inFont);
    if (inApplySize)
        mText.SetFontSize(inFont.getHeight() * inFont.getTypefacePtr()->getHeightToPointsFactor());
}

// --- Accessors ------------------------------------------------------------------------------

bool ADrawable::HasBorder() const
{
    return Resolve(*this, &ADrawable::mBorderOn, false);
}

void ADrawable::SetBorder(bool inBorder)
{
    SetInherited(*this, &ADrawable::mBorderOn, inBorder);
}

int32_t ADrawable::GetBorderStyle() const
{
    return Resolve(*this, &ADrawable::mBorderStyle, static_cast<int32_t>(eAllSides));
}

void ADrawable::SetBorderStyle(int32_t inSides)
{
    SetInherited(*this, &ADrawable::mBorderStyle, inSides);
}

int32_t ADrawable::GetRoundedCorners() const
{
    return Resolve(*this, &ADrawable::mRoundedCorners, 0);
}

void ADrawable::SetRoundedCorners(int32_t inCorners)
{
    SetInherited(*this, &ADrawable::mRoundedCorners, inCorners);
}

float ADrawable::GetRoundedCornersSize() const
{
    return ResolveLength(*this, &ADrawable::mRoundedCornersSize, 0.0f);
}

void ADrawable::SetRoundedCornersSize(float inSize)
{
    SetLength(*this, &ADrawable::mRoundedCornersSize, inSize);
}

float ADrawable::GetBorderOffset() const
{
    return ResolveLength(*this, &ADrawable::mBorderOffset, 0.0f);
}

void ADrawable::SetBorderOffset(float inOffset)
{
    SetLength(*this, &ADrawable::mBorderOffset, inOffset);
}

bool ADrawable::IsTextDisplayed() const
{
    return Resolve(*this, &ADrawable::mTextDisplay, true);
}

void ADrawable::SetTextDisplay(bool inDisplay)
{
    SetInherited(*this, &ADrawable::mTextDisplay, inDisplay);
}

// --- Shapes ---------------------------------------------------------------------------------

int32_t ADrawable::GetSidesFromAttribute(const std::string& inText, const std::string& inName, size_t inMaxLetters)
{
    if (const std::optional<long long> number = ReadLeadingFlagNumber(inText))
        return *number == 1 ? static_cast<int32_t>(eAllSides) : 0;

    if (inText.empty() || inText.size() > inMaxLetters)
        VOLMANE_THROW("Bad corner flag for drawable " + FlagTextContext(inName, inText));
    int32_t flags = 0;
    for (const char c : inText) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'a': flags |= eAllSides; break;
        case 'b': flags |= eBottom; break;
        case 'l': flags |= eLeft; break;
        case 'r': flags |= eRight; break;
        case 't': flags |= eTop; break;
        default:
            VOLMANE_THROW(std::string("Unknown Corner flag '") + c + "' for drawable " + FlagTextContext(inName, inText));
        }
    }
    return flags;
}

DrawableShape ADrawable::GetFillShape(std::optional<juce::Rectangle<float>> inRect) const
{
    const juce::Rectangle<float> area = inRect.value_or(GetBounds());
    float radius = GetRoundedCornersSize();
    const int32_t corners = GetRoundedCorners();
    const float offset = GetBorderOffset();
    const juce::Rectangle<float> inset(area.getX() + offset, area.getY() + offset,
                                       juce::jmax(0.0f, area.getWidth() - 2.0f * offset),
                                       juce::jmax(0.0f, area.getHeight() - 2.0f * offset));
    if (corners == 0 || radius <= 0.0f)
        return DrawableShape::Rectangle(inset);
    // The fill follows the outer edge of a visible border.
    if (IsBorderVisible())
        radius = juce::jmax(0.0f, EffectiveThickness(mBorder.GetThickness()) + radius - offset);
    juce::Path path;
    path.addRoundedRectangle(inset.getX(), inset.getY(), inset.getWidth(), inset.getHeight(), radius, radius,
                             (corners & kTopLeft) != 0, (corners & kTopRight) != 0, (corners & kBottomLeft) != 0,
                             (corners & kBottomRight) != 0);
    const bool emptyArea = area.getWidth() <= 0.0f || area.getHeight() <= 0.0f;
    return DrawableShape::FromPath(std::move(path), emptyArea ? juce::Rectangle<float>() : area);
}

DrawableShape ADrawable::GetBorderShape(std::optional<juce::Rectangle<float>> inRect,
                                        std::optional<float> inThickness) const
{
    const juce::Rectangle<float> area = inRect.value_or(GetBounds());
    const float radius = GetRoundedCornersSize();
    const int32_t corners = GetRoundedCorners();
    const float thickness = inThickness.value_or(EffectiveThickness(mBorder.GetThickness()));
    const float half = thickness * 0.5f;
    const float x = area.getX() + half;
    const float y = area.getY() + half;
    const float width = juce::jmax(0.0f, area.getWidth() - thickness);
    const float height = juce::jmax(0.0f, area.getHeight() - thickness);
    const int32_t sides = GetBorderStyle();

    juce::Path path;
    if (sides == eAllSides) {
        if (corners != 0)
            path.addRoundedRectangle(x, y, width, height, radius, radius, (corners & kTopLeft) != 0,
                                     (corners & kTopRight) != 0, (corners & kBottomLeft) != 0,
                                     (corners & kBottomRight) != 0);
        else
            path.addRectangle(x, y, width, height);
    } else {
        path = OpenBorderPath(x, y, x + width, y + height, radius, corners, sides, half);
    }
    const bool emptyArea = area.getWidth() <= 0.0f || area.getHeight() <= 0.0f;
    return DrawableShape::FromPath(std::move(path), emptyArea ? juce::Rectangle<float>() : area);
}

bool ADrawable::IsBorderVisible() const
{
    if (!HasBorder() || GetBorderStyle() == 0 || mBorder.GetThickness() <= 0.0f)
        return false;
    if (!mBorder.IsGradient())
        return mBorder.GetColour().getAlpha() != 0;
    const std::vector<GradientStop>& stops = mBorder.GetGradient().colours;
    for (const GradientStop& stop : stops)
        if (stop.colour.getAlpha() != 0)
            return true;
    return stops.size() == 1 && mBorder.GetColour().getAlpha() != 0;
}

DrawableShape ADrawable::GetInnerShape() const
{
    DrawableShape shape = GetShape();
    if (!HasBorder())
        return shape;
    const float thickness = EffectiveThickness(mBorder.GetThickness());
    if (thickness == 0.0f)
        return shape;
    if (shape.kind != DrawableShape::ePath) {
        const juce::Rectangle<float> r = shape.rect;
        shape.rect = {r.getX() + thickness, r.getY() + thickness, juce::jmax(0.0f, r.getWidth() - 2.0f * thickness),
                      juce::jmax(0.0f, r.getHeight() - 2.0f * thickness)};
        return shape;
    }
    const juce::Rectangle<float> bounds = shape.path.getBounds();
    const float sx = 1.0f - 2.0f * thickness / juce::jmax(bounds.getWidth(), 1.0f);
    const float sy = 1.0f - 2.0f * thickness / juce::jmax(bounds.getHeight(), 1.0f);
    shape.path.applyTransform(juce::AffineTransform::scale(sx, sy).translated(thickness, thickness));
    shape.rect = shape.path.getBounds();
    return shape;
}

void ADrawable::FillShapeWithColour(juce::Graphics& g, juce::Colour inColour) const
{
    if (inColour.getAlpha() == 0)
        return;
    const DrawableShape shape = GetShape();
    if (shape.rect.getWidth() <= 0.0f || shape.rect.getHeight() <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState state(g);
    const PartFill fill(false, Gradient::Default(), shape.rect, inColour);
    if (shape.kind == DrawableShape::eRectangle)
        fill.Fill(g, shape.rect);
    else
        fill.Fill(g, shape.ToPath());
}

void ADrawable::StrokeBorderWithColour(juce::Graphics& g, juce::Colour inColour, float inThickness,
                                       juce::Rectangle<float> inRect) const
{
    // A stroke that resolves the border's gradient flag, gradient and dash length through its
    // parent, with its own colour and thickness. Both are set before it has a parent, so that
    // nobody is asked to repaint during a paint; the thickness is stored unscaled, as the
    // parent's scale multiplies it.
    StrokeDrawable stroke;
    stroke.SetColour(inColour);
    stroke.SetThickness(inThickness / mBorder.GetDrawingScale());
    stroke.SetParent(const_cast<StrokeDrawable*>(&mBorder)); // only read through
    const bool useRect = inRect.getWidth() > 0.0f && inRect.getHeight() > 0.0f;
    stroke.StrokeShape(g, GetBorderShape(useRect ? std::optional(inRect) : std::nullopt, inThickness));
}

// --- Painting -------------------------------------------------------------------------------

void ADrawable::PaintText(juce::Graphics& g)
{
    if (!IsTextDisplayed() || mText.IsInvisible())
        return;
    const juce::Rectangle<float> bounds = GetBounds();
    if (bounds.getX() == 0.0f && bounds.getY() == 0.0f) {
        mText.Paint(g);
        return;
    }
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::translation(bounds.getX(), bounds.getY()));
    mText.Paint(g);
}

void ADrawable::PaintBorder(juce::Graphics& g) const
{
    if (IsBorderVisible())
        mBorder.StrokeShape(g, GetBorderShape());
}

void ADrawable::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] {
        const DrawableShape fill = GetFillShape();
        PaintBackground(g, fill);
        PaintText(g);
        PaintBorder(g);
        PaintForeground(g, fill);
    });
}

// --- Reading --------------------------------------------------------------------------------

void ADrawable::InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                            const std::string& inPrefix, bool inReadBounds)
{
    const float maxFloat = std::numeric_limits<float>::max();
    auto text = [&](const char* inName) { return GetOptionalTextAttribute(inName, inNode, inStyle, inShared, inPrefix); };
    auto boolean = [&](const char* inName) { return GetOptionalBoolAttribute(inName, inNode, inStyle, inShared, inPrefix); };
    auto number = [&](const char* inName) {
        return GetOptionalFloatAttribute(inName, inNode, inStyle, inShared, maxFloat, inPrefix);
    };

    if (XMLUtils::HasAttributeWithPrefix(inPrefix + "bg-", inNode, inStyle))
        mBackground.InitFromXML(inNode, inStyle, inShared, inPrefix + "bg-", false);
    if (XMLUtils::HasAttributeWithPrefix(inPrefix + "border-", inNode, inStyle))
        mBorder.InitFromXML(inNode, inStyle, inShared, inPrefix + "border-", false);
    if (XMLUtils::HasAttributeWithPrefix(inPrefix + "text", inNode, inStyle))
        mText.InitFromXML(inNode, inStyle, inShared, inPrefix, true);
    if (XMLUtils::HasAttributeWithPrefix(inPrefix + "fg-", inNode, inStyle))
        mForeground.InitFromXML(inNode, inStyle, inShared, inPrefix + "fg-", false);

    if (auto corners = text("rounded-corners"); corners && !corners->empty())
        mRoundedCorners = GetSidesFromAttribute(*corners, GetTitle(), 2);
    mRoundedCornersSize = number("rounded-corners-size");
    // A corner size alone rounds every corner.
    if (mRoundedCornersSize.value_or(0.0f) > 0.0f && GetRoundedCorners() == 0)
        mRoundedCorners = eAllSides;
    mBorderOffset = number("border-offset");
    if (auto style = text("border-style"); style && !style->empty())
        mBorderStyle = GetSidesFromAttribute(*style, GetTitle(), 3);
    mBorderOn = boolean("border");
    // A border thickness switches the border on unless "border" says otherwise.
    if (EffectiveThickness(mBorder.GetThickness()) > 0.0f && !mBorderOn.has_value() && !HasBorder())
        mBorderOn = true;
    mTextDisplay = boolean("text-display");
    if (inReadBounds)
        InitBoundsFromXML(inNode, inStyle, inShared, inPrefix);
    if (!inPrefix.empty())
        return;

    if (HasGradientAttributes(inNode, inStyle, std::string())) {
        Gradient gradient;
        ReadGradient(gradient, inNode, inStyle, inShared, GetTitle(), std::string());
        mBackground.SetGradientValue(std::move(gradient));
    }
    if (auto font = text("font"); font && !font->empty())
        mText.SetFont(AFont::GetInstance()->GetFont(*font));
    if (auto size = number("fontsize"))
        mText.SetFontSize(*size);
    if (auto ellipsize = boolean("ellipsize"))
        mText.SetEllipsize(*ellipsize);
    if (mText.GetLayoutMode() == TextDrawable::eFitted) {
        if (auto lines = GetOptionalIntAttribute("fitted-max-lines", inNode, inStyle, inShared))
            mText.SetFittedMaxLines(*lines);
        if (auto squeeze = number("fitted-horizontal-squeeze"))
            mText.SetFittedMaxAmount(*squeeze);
    }
    if (auto underline = number("underline"))
        mText.SetUnderline(*underline != 0.0f);
    if (auto upper = number("uppercase"))
        mText.SetCase(*upper != 0.0f ? TextDrawable::eUpperCase : TextDrawable::eAsWritten);
    if (auto spacing = number("text-spacing"))
        mText.SetCharSpacing(*spacing);
}

// --- Image drawable -------------------------------------------------------------------------

void DrawableImage::PaintImage(juce::Graphics& g) const
{
    if (mImageName.empty())
        return;
    VolmaneImageManager* images = VolmaneImageManager::GetInstance();
    juce::Image image = images->GetCachedImage(mImageName);
    if (image.isNull()) {
        images->ReloadImage(mImageName);
        image = images->GetCachedImage(mImageName);
        if (image.isNull())
            return;
    }
    juce::Graphics::ScopedSaveState state(g);
    if (GetRoundedCorners() != 0 && GetRoundedCornersSize() > 0.0f)
        g.reduceClipRegion(GetShape().ToPath());
    g.drawImage(image, GetBounds(), juce::RectanglePlacement::stretchToFit);
}

void DrawableImage::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] {
        const DrawableShape fill = GetFillShape();
        PaintBackground(g, fill);
        PaintImage(g);
        PaintBorder(g);
        PaintText(g);
        PaintForeground(g, fill);
    });
}

void DrawableImage::InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                const std::string& inPrefix, bool inReadBounds)
{
    ADrawable::InitFromXML(inNode, inStyle, inShared, inPrefix, inReadBounds);
    const std::optional<std::string> name = GetOptionalTextAttribute("bg-image", inNode, inStyle, inShared);
    if (!name)
        return;
    if (name->empty()) {
        mImageName.clear();
        return;
    }
    std::string path;
    if (VolmaneImageManager::GetInstance()->FindImagePath(*name, path, false, true))
        mImageName = path;
}

// --- Extra drawables of a component ----------------------------------------------------------

std::unique_ptr<IDrawable> CreateGraphicsDrawable(const XMLUtils::Node* inChild, const XMLUtils::Node* inStyle,
                                                  const BasicShared& inShared, juce::Rectangle<float> inReference)
{
    const std::string title = XMLUtils::GetRequiredAttribute(inShared, "title", inChild, inStyle);
    const std::string_view tag = XMLUtils::NameOf(inChild);
    std::unique_ptr<IDrawable> drawable;
    if (tag == "drawable")
        drawable = std::make_unique<ADrawable>(title);
    else if (tag == "line")
        drawable = std::make_unique<DrawableLine>(title);
    else if (tag == "drawable-image")
        drawable = std::make_unique<DrawableImage>(title);
    else
        VOLMANE_THROW("Unknown drawable type : " + std::string(tag) + " for drawable " + title);
    drawable->SetReferenceBounds(inReference);
    drawable->InitFromXML(inChild, inStyle, inShared, std::string(), true);
    return drawable;
}

} // namespace Volmane::JuceVolmaneLib
