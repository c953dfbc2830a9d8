#pragma once
// What the drawable tests share: a fixed scale provider, a repaint handler that records what
// changed, XML nodes parsed from text, and a stand-in for the GUI component base (a component
// with a composite drawable, an effect stack and a display scale) that paints its effects and
// drawing in the component's order.
#include <memory>
#include <string>
#include <vector>

#include "basictools/CException.h"
#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/drawables/ADrawable.h"
#include "jucevolmanelib/src/drawables/ComponentFX.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"
#include "jucevolmanelib/src/graphics/tests/GraphicsTestSupport.h"
#include "jucevolmanelib/src/testtools/RecordingGraphicsContext.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"

namespace Volmane::JuceVolmaneLib::TestTools {

class FixedScale : public IScaleProvider {
public:
    explicit FixedScale(float inScale = 1.0f) : mScale(inScale) {}
    float GetDrawingScale() const override { return mScale; }
    void Set(float inScale) { mScale = inScale; }

private:
    float mScale;
};

class RecordingRepaintHandler : public IDrawable::RepaintHandler {
public:
    void DrawableChanged(IDrawable& inDrawable) override { mChanged.push_back(&inDrawable); }
    const std::vector<IDrawable*>& Changed() const { return mChanged; }
    size_t Count() const { return mChanged.size(); }
    void Clear() { mChanged.clear(); }

private:
    std::vector<IDrawable*> mChanged;
};

// One parsed element; its first node is the element itself.
class XmlNode {
public:
    explicit XmlNode(const std::string& inText) : mDocument(xml_tools::ParseString(inText, false)) {}
    const XMLUtils::Node* Get() const { return mDocument->GetFirstNode(); }

private:
    std::unique_ptr<Volmane::XmlTextDocument> mDocument;
};

// The GUI component base as far as drawables and effects need it.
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

// A CException's message without the "(file:line)" its text ends with.
inline std::string MessageOf(const CException& inException)
{
    std::string text = inException.what();
    const size_t open = text.rfind('(');
    if (open != std::string::npos && !text.empty() && text.back() == ')')
        text.erase(open);
    return text;
}

// The message of the CException the call throws; "(no exception)" when it throws none.
template <class F>
std::string MessageOfCall(F&& inCall)
{
    try {
        inCall();
    } catch (const CException& e) {
        return MessageOf(e);
    }
    return "(no exception)";
}

// The colour of one pixel.
inline juce::Colour PixelAt(const juce::Image& inImage, int inX, int inY)
{
    return inImage.getPixelAt(inX, inY);
}

// The graphics tests' fixture with a constants table for the readers and the singletons of the
// graphics library released after each test.
class DrawableTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        AColour::DestroyInstance();
        AFont::DestroyInstance();
        VolmaneImageManager::DestroyInstance();
        GraphicsTest::TearDown();
    }

    XMLUtils::ConstantTable mShared;
};

} // namespace Volmane::JuceVolmaneLib::TestTools
