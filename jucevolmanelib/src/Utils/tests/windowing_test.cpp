// Synthetic mouse events, window attribute defaults and the debug window's close action.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "jucevolmanelib/src/Utils/DebugWindowCloseAction.h"
#include "jucevolmanelib/src/Utils/NamedColours.h"
#include "jucevolmanelib/src/Utils/SyntheticMouseEvent.h"
#include "jucevolmanelib/src/Utils/WindowAttributes.h"
#include "testsupport/LogCapture.h"

using Volmane::JuceVolmaneLib::SyntheticMouseEvent;
using Volmane::JuceVolmaneLib::WindowAttributes;
using Volmane::JuceVolmaneLib::DeclarativeUI::DebugWindowCloseAction;
using Volmane::JuceVolmaneLib::DeclarativeUI::IDebugToolHost;
using Volmane::JuceVolmaneLib::DeclarativeUI::ISmartComponentListener;
namespace NamedColours = Volmane::JuceVolmaneLib::NamedColours;
using testing::SizeIs;

namespace {

class Gui : public testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI mJuce;
};

juce::Colour TestColours(std::string_view name)
{
    static const std::map<std::string_view, juce::Colour> table = {
        {"window-title-text", juce::Colour(0xFF102030)},
        {"window-title-text-inactive", juce::Colour(0x80405060)},
    };
    const auto found = table.find(name);
    return found != table.end() ? found->second : NamedColours::kMissing;
}

// A debug tool window: it holds its close action and runs it when its button is pressed.
class ToolWindow : public juce::Component {
public:
    explicit ToolWindow(int& alive) : mAlive(alive) { ++mAlive; }
    ~ToolWindow() override { --mAlive; }

    void PressCloseButton() { DebugWindowCloseAction::RunHeldAction(closeAction); }

    std::function<void()> closeAction;

private:
    int& mAlive;
};

// The builder's side of the debug tool: one window at most, and the listener of its components.
class Builder : public IDebugToolHost {
public:
    void SetDebugListener(ISmartComponentListener* listener) override
    {
        listeners.push_back(listener);
        attached = listener;
    }
    std::unique_ptr<juce::Component> ReleaseDebugToolWindow() override { return std::move(window); }

    ToolWindow* Open()
    {
        if (window)
            return nullptr;
        window = std::make_unique<ToolWindow>(windowsAlive);
        window->closeAction = DebugWindowCloseAction(this);
        attached = reinterpret_cast<ISmartComponentListener*>(window.get()); // the window's controller
        return window.get();
    }

    std::unique_ptr<ToolWindow> window;
    ISmartComponentListener* attached = nullptr;
    std::vector<ISmartComponentListener*> listeners;
    int windowsAlive = 0;
};

} // namespace

TEST_F(Gui, ValueInitialisedRecordGivesAPlainEventAtTheOrigin)
{
    const juce::MouseEvent event = SyntheticMouseEvent{}.ToMouseEvent();
    EXPECT_EQ(event.position, juce::Point<float>(0, 0));
    EXPECT_EQ(event.x, 0);
    EXPECT_EQ(event.y, 0);
    EXPECT_EQ(event.eventComponent, nullptr);
    EXPECT_EQ(event.originalComponent, nullptr);
    EXPECT_EQ(event.pressure, 0.0f);
    EXPECT_EQ(event.orientation, 0.0f);
    EXPECT_EQ(event.rotation, 0.0f);
    EXPECT_EQ(event.tiltX, 0.0f);
    EXPECT_EQ(event.tiltY, 0.0f);
    EXPECT_EQ(event.eventTime, juce::Time(0));
    EXPECT_EQ(event.mouseDownTime, juce::Time(0));
    EXPECT_EQ(event.getNumberOfClicks(), 0);
    EXPECT_FALSE(event.mouseWasDraggedSinceMouseDown());
    EXPECT_EQ(event.mods, juce::ModifierKeys());
    EXPECT_EQ(event.source, juce::Desktop::getInstance().getMainMouseSource());
}

TEST_F(Gui, IntegerPositionRoundsHalvesToEven)
{
    juce::Component component;
    SyntheticMouseEvent record;
    record.position = {2.5f, 3.5f};
    record.component = &component;
    record.mouseDownPosition = {1.0f, -4.0f};
    record.modifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    const juce::MouseEvent event = record.ToMouseEvent();
    EXPECT_EQ(event.x, 2);
    EXPECT_EQ(event.y, 4);
    EXPECT_EQ(event.position, juce::Point<float>(2.5f, 3.5f));
    EXPECT_EQ(event.eventComponent, &component);
    EXPECT_EQ(event.mouseDownPosition, juce::Point<float>(1.0f, -4.0f));
    EXPECT_TRUE(event.mods.isShiftDown());
}

TEST(WindowAttributes, DefaultsTakeTheNamedColours)
{
    testsupport::LogCapture log;
    NamedColours::SetLookup(&TestColours);
    const WindowAttributes attributes;
    NamedColours::SetLookup(nullptr);
    EXPECT_EQ(attributes.title, "");
    EXPECT_EQ(attributes.titleHeight, 26);
    EXPECT_TRUE(attributes.showCloseButton);
    EXPECT_EQ(attributes.titleBackgroundColour, juce::Colour(0xFFFF0000)); // missing from the table
    EXPECT_EQ(attributes.titleTextColour, juce::Colour(0xFF102030));
    EXPECT_EQ(attributes.closeButtonHoverColour.getARGB(), 0x00FFFFFFu);
    EXPECT_EQ(attributes.titleSeparatorColour, juce::Colour(0x80405060));
    EXPECT_EQ(attributes.titleTextX, -1.0f);
    EXPECT_EQ(attributes.closeButtonSize, 0);
    EXPECT_THAT(log.With("[NamedColours]"), testing::IsEmpty());
}

TEST(WindowAttributes, WithoutAColourTableTheNamedColoursAreRedAndTheAbsenceLoggedOnce)
{
    testsupport::LogCapture log;
    const WindowAttributes first;
    const WindowAttributes second;
    EXPECT_EQ(first.titleBackgroundColour, NamedColours::kMissing);
    EXPECT_EQ(second.titleSeparatorColour, NamedColours::kMissing);
    EXPECT_THAT(log.With("[NamedColours] no colour table is installed"), SizeIs(1));
}

TEST_F(Gui, CloseActionDetachesTheToolAndDestroysTheWindowThatRunsIt)
{
    Builder builder;
    ToolWindow* window = builder.Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(builder.Open(), nullptr); // one window at most
    window->PressCloseButton();         // destroys the window while its action runs
    EXPECT_EQ(builder.windowsAlive, 0);
    EXPECT_EQ(builder.attached, nullptr);
    EXPECT_THAT(builder.listeners, testing::ElementsAre(nullptr));

    // Opened again: a new window with a new action.
    window = builder.Open();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(builder.attached, nullptr);
    window->PressCloseButton();
    EXPECT_EQ(builder.windowsAlive, 0);
    EXPECT_EQ(builder.attached, nullptr);

    // With no window held, the action only detaches the listener.
    const DebugWindowCloseAction close(&builder);
    close();
    EXPECT_THAT(builder.listeners, SizeIs(3));
}
