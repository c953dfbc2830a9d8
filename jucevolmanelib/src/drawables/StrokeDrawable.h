#pragma once
// A stroked outline: a colour or a gradient along a shape's outline, solid or dashed. The
// border of every composite drawable is a stroke drawable; a line drawable strokes a segment.
//
// Attributes (registry "stroke-drawable"): "thickness" (a length), "color", "gradient",
// "dash-length" (a length: dash and gap, 0 = solid) and the five gradient entries. A positive
// thickness below 0.1 paints as 0.1; a thickness of 0, an empty shape or, without gradient, a
// transparent colour paints nothing. The outline is rebuilt at each paint with mitred joints
// and butt ends.
//
// A line (tag "line") reads its stroke from "line-" attributes and its two points from "x1",
// "y1", "x2", "y2" in pixels, kept as fractions of the reference size.
#include <array>
#include <optional>

#include "jucevolmanelib/src/drawables/ColouredDrawable.h"

namespace Volmane::JuceVolmaneLib {

class StrokeDrawable : public ColouredDrawable<StrokeDrawable> {
public:
    explicit StrokeDrawable(std::string inTitle = {}) : ColouredDrawable(std::move(inTitle)) {}

    const AttributeRegistry& GetAttributes() const override;
    void Paint(juce::Graphics& g) override;
    // prefix + "thickness" (a number, stored as written), "color", "gradient", the gradient
    // attributes, "dash-length", then the bounds when asked; absent attributes become unset.
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;

    // Strokes the shape's outline with the resolved thickness, dash length and colour or
    // gradient.
    void StrokeShape(juce::Graphics& g, const DrawableShape& inShape) const;

    float GetThickness() const;
    void SetThickness(float inThickness);
    float GetDashLength() const;
    void SetDashLength(float inLength);

    static const AttributeRegistry& GetStrokeAttributes();

private:
    std::optional<float> mThickness;
    std::optional<float> mDashLength;
};

class DrawableLine : public StrokeDrawable {
public:
    // x1, y1, x2, y2 as fractions of the reference width and height.
    using Line = std::array<float, 4>;

    explicit DrawableLine(std::string inTitle = {}) : StrokeDrawable(std::move(inTitle)) {}
    ~DrawableLine() override = default;
    DrawableLine(const DrawableLine&) = default;
    DrawableLine& operator=(const DrawableLine&) = default;

    // The segment, stroked; a line whose bounds and bounding box are both empty draws nothing.
    void Paint(juce::Graphics& g) override;
    // The stroke from "line-" attributes (prefix and bounds flag are not used), then "x1",
    // "y1", "x2", "y2": none leaves the line as it was, otherwise absent ones count as 0.
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;

    // Own, else the parent's, else all 0.
    Line GetLine() const;
    // In pixels of the reference; stored as fractions of a positive reference, else all 0.
    void SetLine(float inX1, float inY1, float inX2, float inY2);
    float GetFirstPointX() const;

private:
    std::optional<Line> mLine;
};

} // namespace Volmane::JuceVolmaneLib
