#pragma once
// What the drawable tests share: a fixed scale provider, a repaint handler that records what
// changed, XML nodes parsed from text, the stand-in host of DrawableTestHost.h, exception
// messages without their location, and the fixture.
#include <memory>
#include <string>
#include <vector>

#include "basictools/CException.h"
#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/drawables/tests/DrawableTestHost.h"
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
