#pragma once
// A stand-in for the GUI component base as far as drawables and effects need it: a component
// with a composite drawable, an effect stack and a display scale that paints its effects and
// drawing in the component's order. Used by the tests and the benchmark until the real
// component base exists.
#include <memory>
#include <optional>
#include <string>

#include "jucevolmanelib/src/drawables/ADrawable.h"
#include "jucevolmanelib/src/drawables/ComponentFX.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"

namespace Volmane::JuceVolmaneLib::TestTools {

class TestHost : public juce::Component, public ADrawable, public IComponentFXHost {
public:
    explicit TestHost(const std::string& inTitle = "host") : ADrawable(inTitle) {}

    juce::Component& GetFXComponent() override { return *this; }
    float GetFXScale() const override { return GetDrawingScale(); }
    DrawableShape GetFXShape() const override { return GetShape(); }
    DrawableShape GetFXInnerShape() const override { return GetInnerShape(); }
    std::unique_ptr<ComponentFXStack>& GetFXStack() override { return mStack; }

    void resized() override { SetReferenceBounds(getLocalBounds().toFloat()); }
    // An outline of the test's choosing instead of the drawing's fill shape.
    DrawableShape GetShape() const override { return mShape ? *mShape : ADrawable::GetShape(); }
    void SetShapeOverride(std::optional<DrawableShape> inShape) { mShape = std::move(inShape); }

    // The painted area in the component's coordinates.
    juce::Rectangle<int> PaintedArea() const { return mStack ? mStack->GetPaintedArea(*this) : getLocalBounds(); }
    // Layer 0, the drawing, layer 1, then layer 2 (no children here), in the component's
    // coordinates.
    void PaintAll(juce::Graphics& g)
    {
        const juce::Rectangle<int> area = PaintedArea();
        if (mStack)
            mStack->PaintLayer(g, 0, area);
        Paint(g);
        if (mStack) {
            mStack->PaintLayer(g, 1, area);
            mStack->PaintLayer(g, 2, area);
        }
    }
    // PaintAll into an image of the painted area (so that shadows outside the bounds show),
    // with the component's origin at inOrigin of the image.
    juce::Image Render(juce::Point<int> inOrigin, int inWidth, int inHeight)
    {
        return RenderToImage(inWidth, inHeight, [&](juce::Graphics& g) {
            g.setOrigin(inOrigin);
            PaintAll(g);
        });
    }

private:
    std::unique_ptr<ComponentFXStack> mStack;
    std::optional<DrawableShape> mShape;
};

} // namespace Volmane::JuceVolmaneLib::TestTools
