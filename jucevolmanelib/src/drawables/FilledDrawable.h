#pragma once
// A filled area: a colour or a gradient over a shape (a rectangle, an ellipse or a path; the
// drawable's bounds when no shape is given). The background and foreground of every composite
// drawable are filled drawables, whose composite hands them its own shapes to fill.
//
// Attributes (registry "filled-drawable"): "color" (unset: transparent black), "gradient"
// (fill with the gradient instead of the colour) and the five gradient entries. A gradient
// fill without any gradient in the parent chain shades the colour from 90 % to 110 % of its
// brightness. Nothing is painted for an empty shape or, without gradient, a transparent colour.
#include "jucevolmanelib/src/drawables/ColouredDrawable.h"

namespace Volmane::JuceVolmaneLib {

class FilledDrawable : public ColouredDrawable<FilledDrawable> {
public:
    explicit FilledDrawable(std::string inTitle = {}) : ColouredDrawable(std::move(inTitle)) {}

    const AttributeRegistry& GetAttributes() const override;
    void Paint(juce::Graphics& g) override;
    // prefix + "color" (absent: unset), prefix + "gradient" (absent: unset), the gradient
    // attributes with the prefix, then the bounds when asked.
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;

    // Fills the shape with the resolved colour or gradient.
    void FillShape(juce::Graphics& g, const DrawableShape& inShape) const;

    static const AttributeRegistry& GetFilledAttributes();
};

} // namespace Volmane::JuceVolmaneLib
