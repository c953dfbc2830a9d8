#pragma once
// A filled area: a colour or a gradient over a shape (a rectangle, an ellipse or a path; the
// drawable's bounds when no shape is given). The background and foreground of every composite
// drawable are filled drawables, whose composite hands them its own shapes to fill.
//
// Attributes (registry "filled-drawable"): "color" (unset: transparent black), "gradient"
// (fill with the gradient instead of the colour) and the five gradient entries. A gradient
// fill without any gradient in the parent chain shades the colour from 90 % to 110 % of its
// brightness. Nothing is painted for an empty shape or, without gradient, a transparent colour.
#include <optional>

#include "jucevolmanelib/src/drawables/Gradient.h"
#include "jucevolmanelib/src/drawables/IDrawable.h"

namespace Volmane::JuceVolmaneLib {

class FilledDrawable : public IDrawable {
public:
    explicit FilledDrawable(std::string inTitle = {}) : IDrawable(std::move(inTitle)) {}

    const AttributeRegistry& GetAttributes() const override;
    void Paint(juce::Graphics& g) override;
    // prefix + "color" (absent: unset), prefix + "gradient" (absent: unset), the gradient
    // attributes with the prefix, then the bounds when asked.
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;

    // Fills the shape with the resolved colour or gradient.
    void FillShape(juce::Graphics& g, const DrawableShape& inShape) const;

    juce::Colour GetColour() const;
    juce::Colour& GetColour(juce::Colour& outColour) const { return outColour = GetColour(); }
    void SetColour(juce::Colour inColour);
    bool IsGradient() const;
    void SetGradient(bool inGradient);
    // The resolved gradient; without any, the default gradient.
    const Gradient& GetGradient() const;
    void SetGradientValue(Gradient inGradient);
    // The own gradient, first made a copy of the resolved one when unset.
    Gradient& ResolveGradient();
    // The resolved shape; without any, the default shape (a rectangle of zero size).
    DrawableShape GetShape() const;
    void SetShape(DrawableShape inShape);

    static const AttributeRegistry& GetFilledAttributes();

private:
    std::optional<juce::Colour> mColour;
    std::optional<Gradient> mGradient;
    std::optional<bool> mGradientFlag;
    std::optional<DrawableShape> mShape;
    mutable AngularSweepCache mSweepCache;
};

} // namespace Volmane::JuceVolmaneLib
