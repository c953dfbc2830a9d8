#include "jucevolmanelib/src/drawables/Shadows.h"

#include <cmath>
#include <vector>

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/drawables/AttributeReaders.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// What every routine needs once the checks have passed: the blur and the offset at the scale.
struct ScaledShadow {
    int radius = 0;
    juce::Point<int> offset;
};

bool Scale(const ShadowParameters& inShadow, float inScale, ScaledShadow& outScaled)
{
    if (!inShadow.enabled || inShadow.colour.getAlpha() == 0)
        return false;
    outScaled.radius = static_cast<int>(inShadow.radius * inScale);
    if (outScaled.radius < 1)
        return false;
    outScaled.offset = {static_cast<int>(static_cast<float>(inShadow.offsetX) * inScale),
                        static_cast<int>(static_cast<float>(inShadow.offsetY) * inScale)};
    return true;
}

// The fall-off of the estimates: from transparent at p1 to the colour at p2, alpha growing
// with the square of the distance covered (the framework's outer rectangle estimate, run
// the other way).
juce::ColourGradient Ramp(juce::Colour inColour, juce::Point<float> inClear, juce::Point<float> inSolid, bool inRadial)
{
    juce::ColourGradient gradient(inColour.withAlpha(0.0f), inClear, inColour, inSolid, inRadial);
    for (float t = 0.05f; t < 1.0f; t += 0.1f)
        gradient.addColour(t, inColour.withMultipliedAlpha(t * t));
    return gradient;
}

void FillSection(juce::Graphics& g, const juce::ColourGradient& inGradient, juce::Rectangle<float> inArea)
{
    if (inArea.isEmpty())
        return;
    g.setGradientFill(inGradient);
    g.fillRect(inArea);
}

// Inside the rectangle: solid outside the moved rectangle grown by half the blur, fading to
// clear at the blur inside it.
void DrawInnerRectangleEstimate(juce::Graphics& g, juce::Rectangle<float> inRect, juce::Colour inColour,
                                const ScaledShadow& inScaled)
{
    const float r = static_cast<float>(inScaled.radius);
    const juce::Rectangle<float> moved = inRect + inScaled.offset.toFloat();
    const juce::Rectangle<float> outer = moved.expanded(r * 0.5f);
    const float band = juce::jmin(r * 1.5f, outer.getWidth() * 0.5f, outer.getHeight() * 0.5f);

    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(inRect.getSmallestIntegerContainer());
    juce::Path beyond;
    beyond.addRectangle(inRect.getUnion(outer).expanded(1.0f));
    beyond.addRectangle(outer);
    beyond.setUsingNonZeroWinding(false);
    g.setColour(inColour);
    g.fillPath(beyond);
    if (band <= 0.0f)
        return;

    const float left = outer.getX(), top = outer.getY(), right = outer.getRight(), bottom = outer.getBottom();
    const float innerLeft = left + band, innerTop = top + band, innerRight = right - band, innerBottom = bottom - band;
    // Corners: radial from the inner corner (clear) to the band's outer edge (solid).
    FillSection(g, Ramp(inColour, {innerLeft, innerTop}, {left, innerTop}, true), {left, top, band, band});
    FillSection(g, Ramp(inColour, {innerRight, innerTop}, {right, innerTop}, true), {innerRight, top, band, band});
    FillSection(g, Ramp(inColour, {innerLeft, innerBottom}, {left, innerBottom}, true), {left, innerBottom, band, band});
    FillSection(g, Ramp(inColour, {innerRight, innerBottom}, {right, innerBottom}, true),
                {innerRight, innerBottom, band, band});
    // Sides.
    const float midWidth = innerRight - innerLeft, midHeight = innerBottom - innerTop;
    FillSection(g, Ramp(inColour, {0.0f, innerTop}, {0.0f, top}, false), {innerLeft, top, midWidth, band});
    FillSection(g, Ramp(inColour, {0.0f, innerBottom}, {0.0f, bottom}, false), {innerLeft, innerBottom, midWidth, band});
    FillSection(g, Ramp(inColour, {innerLeft, 0.0f}, {left, 0.0f}, false), {left, innerTop, band, midHeight});
    FillSection(g, Ramp(inColour, {innerRight, 0.0f}, {right, 0.0f}, false), {innerRight, innerTop, band, midHeight});
}

// The ellipse's fall-off as a radial gradient in the ellipse's own frame: the unit circle
// mapped onto the ellipse grown by inGrowth. Positions (0..1 of that radius) from inClearAt to
// inSolidAt go from clear to solid, with the same curve as the rectangles.
juce::FillType EllipseRamp(juce::Colour inColour, juce::Rectangle<float> inBox, float inGrowth, float inClearAt,
                           float inSolidAt)
{
    const juce::Colour clear = inColour.withAlpha(0.0f);
    const bool rising = inSolidAt > inClearAt;
    juce::ColourGradient gradient(rising ? clear : inColour, {0.0f, 0.0f}, rising ? inColour : clear, {1.0f, 0.0f}, true);
    auto at = [&](float t) {
        return juce::jlimit(0.0, 1.0, static_cast<double>(inClearAt + (inSolidAt - inClearAt) * t));
    };
    gradient.addColour(at(0.0f), clear);
    for (float t = 0.05f; t < 1.0f; t += 0.1f)
        gradient.addColour(at(t), inColour.withMultipliedAlpha(t * t));
    gradient.addColour(at(1.0f), inColour);
    const juce::Point<float> centre = inBox.getCentre();
    juce::FillType fill(gradient);
    fill.transform = juce::AffineTransform::scale(inBox.getWidth() * 0.5f + inGrowth, inBox.getHeight() * 0.5f + inGrowth)
                         .translated(centre.x, centre.y);
    return fill;
}

void DrawEllipseEstimate(juce::Graphics& g, juce::Rectangle<float> inBox, juce::Colour inColour, const ScaledShadow& inScaled,
                         bool inInner)
{
    const float r = static_cast<float>(inScaled.radius);
    const juce::Rectangle<float> moved = inBox + inScaled.offset.toFloat();
    // The band is measured on the smaller half-axis.
    const float semi = juce::jmin(moved.getWidth(), moved.getHeight()) * 0.5f;
    juce::Graphics::ScopedSaveState state(g);
    if (!inInner) {
        const float extent = semi + r;
        g.setFillType(EllipseRamp(inColour, moved, r, 1.0f, juce::jmax(0.0f, semi - r * 0.5f) / extent));
        g.fillEllipse(moved.expanded(r));
        return;
    }
    juce::Path clip;
    clip.addEllipse(inBox);
    g.reduceClipRegion(clip);
    const float extent = semi + r * 0.5f;
    g.setFillType(EllipseRamp(inColour, moved, r * 0.5f, juce::jmax(0.0f, semi - r) / extent, 1.0f));
    g.fillRect(inBox.getUnion(moved).expanded(1.0f));
}

void DrawInnerPathShadow(juce::Graphics& g, const juce::Path& inPath, juce::Colour inColour, const ScaledShadow& inScaled)
{
    const juce::Rectangle<int> own = inPath.getBounds().getSmallestIntegerContainer();
    const juce::Rectangle<int> area = (own + inScaled.offset)
                                          .expanded(inScaled.radius + 1)
                                          .getIntersection(g.getClipBounds().expanded(inScaled.radius + 1))
                                          .getUnion(own);
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;
    juce::Image outside(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics image(outside);
        juce::Path rest;
        rest.addRectangle(0.0f, 0.0f, static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()));
        rest.addPath(inPath, juce::AffineTransform::translation(static_cast<float>(inScaled.offset.x - area.getX()),
                                                                static_cast<float>(inScaled.offset.y - area.getY())));
        rest.setUsingNonZeroWinding(false);
        image.setColour(juce::Colours::white);
        image.fillPath(rest);
    }
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(inPath);
    // The framework's blur of an image, drawn at the image's place.
    juce::DropShadow(inColour, inScaled.radius, area.getPosition()).drawForImage(g, outside);
}

} // namespace

void ReadShadowAttributes(ShadowParameters& ioShadow, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                          const BasicShared& inShared, const std::string& inPrefix)
{
    ioShadow.enabled = GetOptionalBoolAttribute("shadow", inNode, inStyle, inShared, inPrefix).value_or(false);
    ioShadow.colour =
        GetOptionalColourAttribute("shadow-color", inNode, inStyle, inShared, inPrefix).value_or(ioShadow.colour);
    ioShadow.radius = XMLUtils::GetFloatAttribute(inPrefix + "shadow-radius", inNode, inStyle, ioShadow.radius,
                                                  &inShared.GetDoubleConstants());
    const std::optional<std::string> offset = GetOptionalTextAttribute("shadow-offset", inNode, inStyle, inShared, inPrefix);
    if (!offset || offset->empty())
        return;
    std::vector<std::string> parts;
    stlutils::SplitString(*offset, parts, ",");
    if (parts.size() != 2)
        VOLMANE_THROW("[ShadowEffect] wrong offset declaration, expecting \"x,y\", but using \"" + *offset + "\".");
    const std::string xName = inPrefix + "shadow-offset";
    ioShadow.offsetX = XMLUtils::ConvertNumber<int32_t>(ArithmeticExpression::Evaluate(parts[0], inShared.GetDoubleConstants()), xName);
    ioShadow.offsetY = XMLUtils::ConvertNumber<int32_t>(ArithmeticExpression::Evaluate(parts[1], inShared.GetDoubleConstants()), xName);
}

void ReadDropShadowAttributes(ShadowParameters& ioShadow, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                              const BasicShared& inShared, const std::string& inPrefix)
{
    ReadShadowAttributes(ioShadow, inNode, inStyle, inShared, inPrefix + "drop-");
}

void ReadInnerShadowAttributes(ShadowParameters& ioShadow, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                               const BasicShared& inShared, const std::string& inPrefix)
{
    ReadShadowAttributes(ioShadow, inNode, inStyle, inShared, inPrefix + "inner-");
}

void DrawPathShadow(const ShadowParameters& inShadow, juce::Graphics& g, const juce::Path& inPath, float inScale)
{
    ScaledShadow scaled;
    if (!Scale(inShadow, inScale, scaled) || inPath.isEmpty())
        return;
    if (inShadow.inner)
        DrawInnerPathShadow(g, inPath, inShadow.colour, scaled);
    else
        juce::DropShadow(inShadow.colour, scaled.radius, scaled.offset).drawForPath(g, inPath);
}

void DrawRectangleShadow(const ShadowParameters& inShadow, juce::Graphics& g, juce::Rectangle<float> inRect,
                         float inScale)
{
    ScaledShadow scaled;
    if (!Scale(inShadow, inScale, scaled) || inRect.getWidth() <= 0.0f || inRect.getHeight() <= 0.0f)
        return;
    if (inShadow.inner)
        DrawInnerRectangleEstimate(g, inRect, inShadow.colour, scaled);
    else
        juce::DropShadow(inShadow.colour, scaled.radius, scaled.offset).drawForRectangle(g, inRect.toNearestInt());
}

void DrawEllipseShadow(const ShadowParameters& inShadow, juce::Graphics& g, juce::Rectangle<float> inBox, float inScale)
{
    ScaledShadow scaled;
    if (!Scale(inShadow, inScale, scaled) || inBox.getWidth() <= 0.0f || inBox.getHeight() <= 0.0f)
        return;
    DrawEllipseEstimate(g, inBox, inShadow.colour, scaled, inShadow.inner);
}

} // namespace Volmane::JuceVolmaneLib
