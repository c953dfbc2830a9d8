#pragma once
// What the component tests share: the graphics fixture (framework GUI, private resources,
// captured log), a builder registry, components configured from description fragments the way
// the builder does it, a render state with chosen scales that records the OpenGL calls, a
// recording listener, signal recorders, and golden-image comparison with ImageMagick.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basictools/CException.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewRenderState.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/SyntheticMouseEvent.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"
#include "jucevolmanelib/src/drawables/tests/DrawableTestSupport.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"

namespace component_test {

using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::DeclarativeUI;

// A render state of chosen scales; records the OpenGL calls it receives.
class FakeRenderState : public IViewRenderState {
public:
    float GetDrawingScale() const override { return scale; }
    float GetDesktopScale() const override { return desktopScale; }
    bool IsReadbackEnabled() const override { return readback; }
    void SetReadbackEnabled(bool inEnabled) override { readback = inEnabled; }
    juce::Component* GetRenderTarget() const override { return target; }
    int GetRenderTargetHeight() const override { return targetHeight; }
    juce::AffineTransform GetCurrentTransform() const override { return {}; }
    void PushClipRectangle(juce::Rectangle<int> r) override { calls.push_back("clip " + r.toString().toStdString()); }
    void PopClipRectangle() override { calls.push_back("unclip"); }
    void PushTransform(const juce::AffineTransform&) override { calls.push_back("transform"); }
    void PopTransform() override { calls.push_back("untransform"); }
    void Flush() override { calls.push_back("flush"); }
    void DrawOverlay(juce::Colour c, int w, int h) override
    {
        calls.push_back("overlay " + c.toDisplayString(true).toStdString() + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    void TriggerRepaint() override { ++repaints; }
    juce::Image RenderToImage(SmartComponent&, float) override { return {}; }

    float scale = 1.0f;
    float desktopScale = 1.0f;
    bool readback = false;
    juce::Component* target = nullptr;
    int targetHeight = 0;
    int repaints = 0;
    std::vector<std::string> calls;
};

// A window of the framework without a window system: it makes components on it "showing", takes
// the keyboard focus and records the areas it is asked to repaint.
class FakePeer : public juce::ComponentPeer {
public:
    FakePeer(juce::Component& inComponent, int inFlags) : juce::ComponentPeer(inComponent, inFlags) {}
    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& inBounds, bool) override { bounds = inBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> inPoint) override { return inPoint + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> inPoint) override { return inPoint - bounds.getPosition().toFloat(); }
    void setMinimised(bool inMinimised) override { minimised = inMinimised; }
    bool isMinimised() const override { return minimised; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> inPoint, bool) const override { return bounds.withZeroOrigin().contains(inPoint); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>& inArea) override { repainted.push_back(inArea); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    juce::Rectangle<int> bounds;
    bool minimised = false;
    std::vector<juce::Rectangle<int>> repainted;
};

// A root component that goes on the desktop in a fake window.
class DesktopRoot : public SmartComponent {
public:
    using SmartComponent::SmartComponent;
    ~DesktopRoot() override
    {
        if (isOnDesktop())
            removeFromDesktop();
    }
    juce::ComponentPeer* createNewPeer(int inFlags, void*) override { return new FakePeer(*this, inFlags); }
    FakePeer* Peer() const { return dynamic_cast<FakePeer*>(getPeer()); }
};

// Records every notification as "<what> <component>".
class RecordingListener : public ISmartComponentListener {
public:
    explicit RecordingListener(std::string inName = "Recorder_Listener") : ISmartComponentListener(std::move(inName)) {}

    void onSmartComponentClicked(SmartComponent* c, const juce::MouseEvent&) override { Add("clicked", c); }
    void onSmartComponentDoubleClicked(SmartComponent* c, const juce::MouseEvent&) override { Add("doubleclicked", c); }
    void onSmartComponentMouseEnter(SmartComponent* c, const juce::MouseEvent&) override { Add("enter", c); }
    void onSmartComponentMouseExit(SmartComponent* c, const juce::MouseEvent&) override { Add("exit", c); }
    void onSmartComponentMouseDown(SmartComponent* c, const juce::MouseEvent&) override { Add("down", c); }
    void onSmartComponentMouseUp(SmartComponent* c, const juce::MouseEvent&) override { Add("up", c); }
    void onSmartComponentMouseDrag(SmartComponent* c, const juce::MouseEvent&) override { Add("drag", c); }
    void onSmartComponentMouseMove(SmartComponent* c, const juce::MouseEvent&) override { Add("move", c); }
    void onSmartComponentReturnKey(SmartComponent* c) override { Add("return", c); }
    bool onSmartComponentEscapeKey(SmartComponent* c) override
    {
        Add("escape", c);
        return handlesEscape;
    }
    bool onSmartComponentVisibilityRequest(SmartComponent* c, bool v) override
    {
        Add(v ? "request-show" : "request-hide", c);
        return allowVisibility;
    }
    void onSmartComponentShownChanged(SmartComponent* c, bool s) override { Add(s ? "shown" : "hidden", c); }
    void onSmartComponentResized(SmartComponent* c) override { Add("resized", c); }
    void onSmartComponentMoved(SmartComponent* c) override { Add("moved", c); }
    void onSmartComponentDeleted(SmartComponent* c) override
    {
        Add("deleted", c);
        if (onDeleted)
            onDeleted(c);
    }

    void Add(const std::string& inWhat, SmartComponent* inComponent)
    {
        events.push_back(inWhat + " " + inComponent->getName().toStdString());
        if (onEvent)
            onEvent(inWhat, inComponent);
    }

    std::vector<std::string> events;
    bool handlesEscape = false;
    bool allowVisibility = true;
    std::function<void(const std::string&, SmartComponent*)> onEvent;
    std::function<void(SmartComponent*)> onDeleted;
};

// A slot holder that records what the connected signals send, as "<slot>[ <argument>]".
class SignalLog : public Slots {
public:
    SignalLog()
    {
        RegisterSlot<void()>("Void", [this] { lines.push_back(current); });
        RegisterSlot<void(int)>("Int", [this](int v) { lines.push_back(current + " " + std::to_string(v)); });
        RegisterSlot<void(std::string)>("Text", [this](const std::string& t) { lines.push_back(current + " " + t); });
    }

    // Connects the component's signal to the slot of its signature; the lines name the signal.
    bool Listen(Signals& inSource, const std::string& inSignal)
    {
        SignalSlotRecord record;
        if (!inSource.GetSignal(inSignal, record))
            return false;
        const std::string slot = record.signature == e_void_void ? "Void" : record.signature == e_void_int ? "Int" : "Text";
        // Each signal gets a slot of its own that names it.
        const std::string name = inSignal + "#" + slot;
        if (slot == "Void")
            RegisterSlot<void()>(name, [this, inSignal] { lines.push_back(inSignal); });
        else if (slot == "Int")
            RegisterSlot<void(int)>(name, [this, inSignal](int v) { lines.push_back(inSignal + " " + std::to_string(v)); });
        else
            RegisterSlot<void(std::string)>(name, [this, inSignal](const std::string& t) { lines.push_back(inSignal + " " + t); });
        return SignalConnector(&inSource, this).SplitSlotExpression(inSignal, name);
    }

    std::vector<std::string> lines;
    std::string current;
};

inline juce::MouseEvent EventOn(juce::Component& inComponent, float inX = 0.0f, float inY = 0.0f)
{
    SyntheticMouseEvent event;
    event.component = &inComponent;
    event.position = {inX, inY};
    return event.ToMouseEvent();
}

// The ImageMagick difference of two PNG files: the count of pixels that differ by more than 2 %
// (compare -fuzz 2% -metric AE), or -1 when compare could not compare them.
inline long long CountDifferingPixels(const std::string& inGolden, const std::string& inActual)
{
    const std::string command = "compare -fuzz 2% -metric AE '" + inGolden + "' '" + inActual + "' null: 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    char* end = nullptr;
    const double value = std::strtod(output.c_str(), &end);
    if (end == output.c_str())
        return -1;
    return static_cast<long long>(value);
}

inline bool RegeneratingGoldens()
{
    const char* value = std::getenv("VOLMANE_REGENERATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// Compares the image with tests/golden/<name>.png (at most 0.5 % of the pixels may differ by
// more than 2 %); VOLMANE_REGENERATE_GOLDEN=1 rewrites the golden file instead.
inline void ExpectMatchesGolden(const juce::Image& inImage, const std::string& inName, const std::string& inScratchFolder)
{
    const std::string golden = std::string(VOLMANE_GOLDEN_DIR) + "/" + inName + ".png";
    if (RegeneratingGoldens()) {
        std::filesystem::create_directories(VOLMANE_GOLDEN_DIR);
        ASSERT_TRUE(TestTools::WritePng(inImage, golden)) << golden;
        std::printf("rewrote %s\n", golden.c_str());
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing: run with VOLMANE_REGENERATE_GOLDEN=1";
    const std::string actual = inScratchFolder + "/" + inName + ".png";
    ASSERT_TRUE(TestTools::WritePng(inImage, actual));
    const juce::Image expected = TestTools::ReadImage(golden);
    ASSERT_EQ(expected.getWidth(), inImage.getWidth()) << inName;
    ASSERT_EQ(expected.getHeight(), inImage.getHeight()) << inName;
    const long long differing = CountDifferingPixels(golden, actual);
    ASSERT_GE(differing, 0) << "compare failed on " << actual;
    const long long allowed = static_cast<long long>(0.005 * inImage.getWidth() * inImage.getHeight());
    EXPECT_LE(differing, allowed) << inName << ": " << differing << " pixels differ; the render is " << actual;
}

// The fixture: a builder's registry, components made from fragments the way the builder makes
// them, and the graphics singletons released after each test.
class ComponentTest : public TestTools::DrawableTest {
protected:
    void SetUp() override
    {
        DrawableTest::SetUp();
        mBuilder = std::make_unique<builder_test::TestBuilder>();
        root = std::make_unique<DesktopRoot>("Root");
        root->setBounds(0, 0, 400, 200);
        root->SetRenderer(&renderer);
        mBuilder->GetShared().mRootComponent = root.get();
    }
    void TearDown() override
    {
        root.reset();
        mBuilder.reset();
        mFragments.clear();
        SmartComponent::SetUrlOpener({});
        DrawableTest::TearDown();
    }

    SShared& Shared() { return mBuilder->GetShared(); }

    // A parsed fragment kept for the test's duration (styles and nodes point into it).
    XMLUtils::Node* Parse(const std::string& inXml)
    {
        mFragments.push_back(std::make_unique<builder_test::Fragment>(inXml));
        return mFragments.back()->Root();
    }

    // Declares the predefined styles of a "predefined-styles" fragment.
    void DeclareStyles(const std::string& inXml) { mBuilder->BuildPredefinedStylesNode(Parse(inXml)); }

    // The builder's steps for one component node: made visible, attached to its parent,
    // configured, adopted and registered.
    template <class T = SmartComponent>
    T* Add(SmartComponent& inParent, const std::string& inXml)
    {
        XMLUtils::Node* node = Parse(inXml);
        const XMLUtils::Attribute* title = XMLUtils::FindAttribute("title", node);
        auto component = std::make_unique<T>(title != nullptr ? std::string(XMLUtils::ValueOf(title)) : std::string());
        T* raw = component.get();
        mBuilder->ResetReferenceConstants();
        raw->setVisible(true);
        inParent.addAndMakeVisible(raw);
        raw->AttachToRenderer();
        try {
            SmartComponent::GetSmartComponentAttribute(node, raw, Shared());
        } catch (...) {
            inParent.removeChildComponent(raw);
            throw;
        }
        inParent.AddChild(std::move(component));
        Shared().RegisterComponent(raw->getName().toStdString(), raw);
        return raw;
    }
    SmartComponent* Add(const std::string& inXml) { return Add<SmartComponent>(*root, inXml); }

    // The message of the CException that adding the fragment throws.
    std::string AddError(const std::string& inXml)
    {
        try {
            Add(inXml);
        } catch (const Volmane::CException& e) {
            return TestTools::MessageOf(e);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no exception)";
    }

    // The root in its fake window, showing.
    FakePeer& ShowRoot()
    {
        root->setVisible(true);
        root->addToDesktop(0);
        return *root->Peer();
    }

    FakeRenderState renderer;
    std::unique_ptr<DesktopRoot> root;
    testsupport::TempFolder mScratch{"renders"};

private:
    std::unique_ptr<builder_test::TestBuilder> mBuilder;
    std::vector<std::unique_ptr<builder_test::Fragment>> mFragments;
};

} // namespace component_test
