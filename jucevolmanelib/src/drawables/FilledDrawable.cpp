#include "jucevolmanelib/src/drawables/FilledDrawable.h"

#include "jucevolmanelib/src/drawables/AttributeReaders.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib {

const AttributeRegistry& FilledDrawable::GetFilledAttributes()
{
    static const AttributeRegistry registry = [] {
        AttributeRegistry r("filled-drawable");
        r.Add("color", MakeAttribute<FilledDrawable>(
                           eColour, AttributeValue(juce::Colour(0x00FFFFFFu)),
                           [](const FilledDrawable& d) { return d.GetColour(); },
                           [](FilledDrawable& d, const AttributeValue& v) { d.SetColour(v.AsColour()); }));
        r.Add("gradient", MakeAttribute<FilledDrawable>(
                              eBool, AttributeValue(false), [](const FilledDrawable& d) { return d.IsGradient(); },
                              [](FilledDrawable& d, const AttributeValue& v) { d.SetGradient(v.AsBool()); }));
        AddGradientAttributes<FilledDrawable>(r);
        return r;
    }();
    return registry;
}

const AttributeRegistry& FilledDrawable::GetAttributes() const
{
    return GetFilledAttributes();
}

juce::Colour FilledDrawable::GetColour() const
{
    return Resolve(*this, &FilledDrawable::mColour, juce::Colour());
}

void FilledDrawable::SetColour(juce::Colour inColour)
{
    SetInherited(*this, &FilledDrawable::mColour, inColour);
}

bool FilledDrawable::IsGradient() const
{
    return Resolve(*this, &FilledDrawable::mGradientFlag, false);
}

void FilledDrawable::SetGradient(bool inGradient)
{
    SetInherited(*this, &FilledDrawable::mGradientFlag, inGradient);
}

const Gradient& FilledDrawable::GetGradient() const
{
    const Gradient* found = FindInherited(*this, &FilledDrawable::mGradient);
    return found != nullptr ? *found : Gradient::Default();
}

void FilledDrawable::SetGradientValue(Gradient inGradient)
{
    SetInherited(*this, &FilledDrawable::mGradient, std::move(inGradient));
}

Gradient& FilledDrawable::ResolveGradient()
{
    if (!mGradient.has_value())
        mGradient = GetGradient();
    return *mGradient;
}

DrawableShape FilledDrawable::GetShape() const
{
    return Resolve(*this, &FilledDrawable::mShape, DrawableShape());
}

void FilledDrawable::SetShape(DrawableShape inShape)
{
    SetInherited(*this, &FilledDrawable::mShape, std::move(inShape));
}

void FilledDrawable::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] {
        DrawableShape shape = GetShape();
        if (!shape.IsSet())
            shape = DrawableShape::Rectangle(GetBounds());
        FillShape(g, shape);
    });
}

void FilledDrawable::FillShape(juce::Graphics& g, const DrawableShape& inShape) const
{
    if (inShape.rect.getWidth() <= 0.0f || inShape.rect.getHeight() <= 0.0f)
        return;
    const PartFill fill(IsGradient(), GetGradient(), inShape.rect, GetColour(), &mSweepCache);
    if (!fill.IsVisible())
        return;
    juce::Graphics::ScopedSaveState state(g);
    if (inShape.kind == DrawableShape::eRectangle)
        fill.Fill(g, inShape.rect);
    else
        fill.Fill(g, inShape.ToPath());
}

void FilledDrawable::InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                 const BasicShared& inShared, const std::string& inPrefix, bool inReadBounds)
{
    const XMLUtils::Attribute* colour = XMLUtils::FindPrefixedAttribute("color", inPrefix, inNode, inStyle);
    mColour = colour != nullptr ? std::optional<juce::Colour>(AColour::ColourFromAttribute(colour, inShared))
                                : std::nullopt;
    mGradientFlag = GetOptionalBoolAttribute("gradient", inNode, inStyle, inShared, inPrefix);
    mGradient = GradientFromXML(inNode, inStyle, inShared, inPrefix);
    if (inReadBounds)
        InitBoundsFromXML(inNode, inStyle, inShared, inPrefix);
}

} // namespace Volmane::JuceVolmaneLib
