#include "jucevolmanelib/src/drawables/FilledDrawable.h"

namespace Volmane::JuceVolmaneLib {

const AttributeRegistry& FilledDrawable::GetFilledAttributes()
{
    static const AttributeRegistry registry = [] {
        AttributeRegistry r("filled-drawable");
        AddColourAttributes(r);
        return r;
    }();
    return registry;
}

const AttributeRegistry& FilledDrawable::GetAttributes() const
{
    return GetFilledAttributes();
}

void FilledDrawable::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] { FillShape(g, ShapeToPaint()); });
}

void FilledDrawable::FillShape(juce::Graphics& g, const DrawableShape& inShape) const
{
    if (inShape.rect.getWidth() <= 0.0f || inShape.rect.getHeight() <= 0.0f)
        return;
    const PartFill fill = MakeFill(inShape.rect);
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
    ReadColourAttributes(inNode, inStyle, inShared, inPrefix);
    if (inReadBounds)
        InitBoundsFromXML(inNode, inStyle, inShared, inPrefix);
}

} // namespace Volmane::JuceVolmaneLib
