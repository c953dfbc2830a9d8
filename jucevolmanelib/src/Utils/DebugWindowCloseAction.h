#pragma once
// What the developer's debug tool window runs when its close button is pressed: detach the
// debug tool from the editor's components and destroy the window.
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class ISmartComponentListener;

// The builder that opened the debug tool window, as the close action sees it.
class IDebugToolHost {
public:
    // Replaces the listener attached to every built component (none detaches it).
    virtual void SetDebugListener(ISmartComponentListener* listener) = 0;
    // Hands over the debug tool window the builder holds (none when it holds none).
    virtual std::unique_ptr<juce::Component> ReleaseDebugToolWindow() = 0;

protected:
    ~IDebugToolHost() = default;
};

class DebugWindowCloseAction {
public:
    explicit DebugWindowCloseAction(IDebugToolHost* builder) : mBuilder(builder) {}

    // Detaches the debug listener and destroys the window. The window holds this action, so
    // after the destruction nothing of the action is touched.
    void operator()() const;

    // How a window runs the close action it holds: the action is moved out of the window
    // first, so the callable being run is not destroyed with the window it destroys.
    static void RunHeldAction(std::function<void()>& heldByWindow);

private:
    IDebugToolHost* mBuilder;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
