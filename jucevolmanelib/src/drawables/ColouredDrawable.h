#pragma once
// What a fill and a stroke share: the colour, the gradient with its on-off flag, the shape they
// paint (resolved from the parent chain, never read from XML) and the kept angular sweep; the
// registry entries "color", "gradient" and the five gradient entries; and their reading from
// prefix + "color", prefix + "gradient" and the gradient attributes.
//
// Derived is the concrete class (FilledDrawable, StrokeDrawable): an attribute is inherited
// only from a parent of the same class.
#include <optional>

#include "jucevolmanelib/src/drawables/AttributeReaders.h"
#include "jucevolmanelib/src/drawables/Gradient.h"
#include "jucevolmanelib/src/drawables/IDrawable.h"

namespace Volmane::JuceVolmaneLib {

template <class Derived>
class ColouredDrawable : public IDrawable {
public:
    explicit ColouredDrawable(std::string inTitle) : IDrawable(std::move(inTitle)) {}

    // Unset: transparent black.
    juce::Colour GetColour() const { return Resolve(Self(), &ColouredDrawable::mColour, juce::Colour()); }
    juce::Colour& GetColour(juce::Colour& outColour) const { return outColour = GetColour(); }
    void SetColour(juce::Colour inColour) { SetInherited(Self(), &ColouredDrawable::mColour, inColour); }
    bool IsGradient() const { return Resolve(Self(), &ColouredDrawable::mGradientFlag, false); }
    void SetGradient(bool inGradient) { SetInherited(Self(), &ColouredDrawable::mGradientFlag, inGradient); }
    // The resolved gradient; without any, the default gradient.
    const Gradient& GetGradient() const
    {
        const Gradient* found = FindInherited(Self(), &ColouredDrawable::mGradient);
        return found != nullptr ? *found : Gradient::Default();
    }
    void SetGradientValue(Gradient inGradient)
    {
        SetInherited(Self(), &ColouredDrawable::mGradient, std::move(inGradient));
    }
    // The own gradient, first made a copy of the resolved one when unset.
    Gradient& ResolveGradient()
    {
        if (!mGradient.has_value())
            mGradient = GetGradient();
        return *mGradient;
    }
    // The resolved shape; without any, the default shape (a rectangle of zero size).
    DrawableShape GetShape() const { return Resolve(Self(), &ColouredDrawable::mShape, DrawableShape()); }
    void SetShape(DrawableShape inShape) { SetInherited(Self(), &ColouredDrawable::mShape, std::move(inShape)); }

protected:
    // The resolved colour or gradient, placed on the rectangle.
    PartFill MakeFill(juce::Rectangle<float> inRect) const
    {
        return PartFill(IsGradient(), GetGradient(), inRect, GetColour(), &mSweepCache);
    }
    // The own shape, else the bounds as a rectangle.
    DrawableShape ShapeToPaint() const
    {
        DrawableShape shape = GetShape();
        return shape.IsSet() ? shape : DrawableShape::Rectangle(GetBounds());
    }

    static void AddColourAttributes(AttributeRegistry& ioRegistry)
    {
        ioRegistry.Add("color", MakeAttribute<Derived>(
                                    eColour, AttributeValue(juce::Colour(0x00FFFFFFu)),
                                    [](const Derived& d) { return d.GetColour(); },
                                    [](Derived& d, const AttributeValue& v) { d.SetColour(v.AsColour()); }));
        ioRegistry.Add("gradient", MakeAttribute<Derived>(
                                       eBool, AttributeValue(false), [](const Derived& d) { return d.IsGradient(); },
                                       [](Derived& d, const AttributeValue& v) { d.SetGradient(v.AsBool()); }));
        AddGradientAttributes<Derived>(ioRegistry);
    }

    // prefix + "color" and prefix + "gradient" (absent: unset) and the gradient attributes.
    void ReadColourAttributes(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                              const std::string& inPrefix)
    {
        mColour = GetOptionalColourAttribute("color", inNode, inStyle, inShared, inPrefix);
        mGradientFlag = GetOptionalBoolAttribute("gradient", inNode, inStyle, inShared, inPrefix);
        mGradient = GradientFromXML(inNode, inStyle, inShared, inPrefix);
    }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    Derived& Self() { return static_cast<Derived&>(*this); }

    std::optional<juce::Colour> mColour;
    std::optional<Gradient> mGradient;
    std::optional<bool> mGradientFlag;
    std::optional<DrawableShape> mShape;
    mutable AngularSweepCache mSweepCache;
};

} // namespace Volmane::JuceVolmaneLib
