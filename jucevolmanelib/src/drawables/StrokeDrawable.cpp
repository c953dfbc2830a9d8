#include "jucevolmanelib/src/drawables/StrokeDrawable.h"


namespace Volmane::JuceVolmaneLib {

const AttributeRegistry& StrokeDrawable::GetStrokeAttributes()
{
    static const AttributeRegistry registry = [] {
        AttributeRegistry r("stroke-drawable");
        r.Add("thickness", MakeAttribute<StrokeDrawable>(
                               eDouble, AttributeValue(0.0), [](const StrokeDrawable& d) { return d.GetThickness(); },
                               [](StrokeDrawable& d, const AttributeValue& v) { d.SetThickness(v.AsFloat()); }));
        r.Add("dash-length", MakeAttribute<StrokeDrawable>(
                                 eDouble, AttributeValue(0.0), [](const StrokeDrawable& d) { return d.GetDashLength(); },
                                 [](StrokeDrawable& d, const AttributeValue& v) { d.SetDashLength(v.AsFloat()); }));
        AddColourAttributes(r);
        return r;
    }();
    return registry;
}

const AttributeRegistry& StrokeDrawable::GetAttributes() const
{
    return GetStrokeAttributes();
}

float StrokeDrawable::GetThickness() const
{
    return ResolveLength(*this, &StrokeDrawable::mThickness, 0.0f);
}

void StrokeDrawable::SetThickness(float inThickness)
{
    SetLength(*this, &StrokeDrawable::mThickness, inThickness);
}

float StrokeDrawable::GetDashLength() const
{
    return ResolveLength(*this, &StrokeDrawable::mDashLength, 0.0f);
}

void StrokeDrawable::SetDashLength(float inLength)
{
    SetLength(*this, &StrokeDrawable::mDashLength, inLength);
}

void StrokeDrawable::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] { StrokeShape(g, ShapeToPaint()); });
}

void StrokeDrawable::StrokeShape(juce::Graphics& g, const DrawableShape& inShape) const
{
    const float thickness = EffectiveThickness(GetThickness());
    if (inShape.rect.getWidth() <= 0.0f || inShape.rect.getHeight() <= 0.0f || thickness <= 0.0f)
        return;
    const PartFill fill = MakeFill(inShape.rect);
    if (!fill.IsVisible())
        return;
    juce::Graphics::ScopedSaveState state(g);
    const juce::Path path = inShape.ToPath();
    const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    juce::Path outline;
    const float dash = GetDashLength();
    if (dash > 0.0f) {
        const float pattern[2] = {dash, dash};
        stroke.createDashedStroke(outline, path, pattern, 2, juce::AffineTransform(), 1.0f);
    } else {
        stroke.createStrokedPath(outline, path, juce::AffineTransform(),
                                 g.getInternalContext().getPhysicalPixelScaleFactor());
    }
    fill.Fill(g, outline);
}

void StrokeDrawable::InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                 const BasicShared& inShared, const std::string& inPrefix, bool inReadBounds)
{
    mThickness = GetOptionalFloatAttribute("thickness", inNode, inStyle, inShared,
                                           std::numeric_limits<float>::max(), inPrefix);
    ReadColourAttributes(inNode, inStyle, inShared, inPrefix);
    mDashLength = GetOptionalFloatAttribute("dash-length", inNode, inStyle, inShared,
                                            std::numeric_limits<float>::max(), inPrefix);
    if (inReadBounds)
        InitBoundsFromXML(inNode, inStyle, inShared, inPrefix);
}

DrawableLine::Line DrawableLine::GetLine() const
{
    return Resolve(*this, &DrawableLine::mLine, Line{0.0f, 0.0f, 0.0f, 0.0f});
}

void DrawableLine::SetLine(float inX1, float inY1, float inX2, float inY2)
{
    const juce::Rectangle<float> reference = FindReferenceBounds();
    const float width = reference.getWidth();
    const float height = reference.getHeight();
    Line line{0.0f, 0.0f, 0.0f, 0.0f};
    if (width > 0.0f && height > 0.0f)
        line = {inX1 / width, inY1 / height, inX2 / width, inY2 / height};
    SetInherited(*this, &DrawableLine::mLine, line);
}

float DrawableLine::GetFirstPointX() const
{
    return GetLine()[0] * FindReferenceBounds().getWidth();
}

void DrawableLine::Paint(juce::Graphics& g)
{
    GuardPaint("Paint", [&] {
        const juce::Rectangle<float> reference = FindReferenceBounds();
        const Line line = GetLine();
        juce::Path path;
        path.startNewSubPath(reference.getWidth() * line[0], reference.getHeight() * line[1]);
        path.lineTo(reference.getWidth() * line[2], reference.getHeight() * line[3]);
        const juce::Rectangle<float> bounds = GetBounds();
        const bool emptyBounds = bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f;
        const juce::Rectangle<float> area = emptyBounds ? path.getBounds() : bounds;
        DrawableShape shape;
        shape.kind = DrawableShape::ePath;
        shape.rect = area;
        shape.path = std::move(path);
        StrokeShape(g, shape);
    });
}

void DrawableLine::InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                               const std::string& /*inPrefix*/, bool /*inReadBounds*/)
{
    StrokeDrawable::InitFromXML(inNode, inStyle, inShared, "line-", false);
    const float max = std::numeric_limits<float>::max();
    const std::optional<float> x1 = GetOptionalFloatAttribute("x1", inNode, inStyle, inShared, max);
    const std::optional<float> y1 = GetOptionalFloatAttribute("y1", inNode, inStyle, inShared, max);
    const std::optional<float> x2 = GetOptionalFloatAttribute("x2", inNode, inStyle, inShared, max);
    const std::optional<float> y2 = GetOptionalFloatAttribute("y2", inNode, inStyle, inShared, max);
    if (!x1 && !y1 && !x2 && !y2)
        return;
    SetLine(x1.value_or(0.0f), y1.value_or(0.0f), x2.value_or(0.0f), y2.value_or(0.0f));
}

} // namespace Volmane::JuceVolmaneLib
