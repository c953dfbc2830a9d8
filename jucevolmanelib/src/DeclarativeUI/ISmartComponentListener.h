#pragma once
// The listener of component events: told about mouse, keyboard, focus, size, position,
// visibility and destruction of the components it watches. It is the base of every non-visual
// action of a GUI description. Every notification takes the component first and does nothing
// by default; the queries answer false, except the visibility request, which allows.
#include <string>
#include <unordered_set>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SmartComponent;

class ISmartComponentListener {
public:
    // The listener name: usually the owner's title followed by "_Listener".
    explicit ISmartComponentListener(std::string inName);
    // Unregisters the listener from every component it still watches.
    virtual ~ISmartComponentListener();
    ISmartComponentListener(const ISmartComponentListener&) = delete;
    ISmartComponentListener& operator=(const ISmartComponentListener&) = delete;

    virtual void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentDoubleClicked(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseEnter(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseExit(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseDown(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseUp(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseDrag(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseMove(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentFocusGained(SmartComponent*) {}
    virtual void onSmartComponentFocusLost(SmartComponent*) {}
    virtual void onSmartComponentStateChanged(SmartComponent*) {}
    virtual void onSmartComponentTextChanged(SmartComponent*) {}
    virtual void onSmartComponentEditingChanged(SmartComponent*, bool) {}
    virtual void onSmartComponentReturnKey(SmartComponent*) {}
    // Whether the key was handled.
    virtual bool onSmartComponentEscapeKey(SmartComponent*) { return false; }
    virtual bool onSmartComponentArrowKey(SmartComponent*, bool /*inUp*/) { return false; }
    virtual void onSmartComponentResized(SmartComponent*) {}
    virtual void onSmartComponentLayoutChanged(SmartComponent*) {}
    virtual void onSmartComponentMoved(SmartComponent*) {}
    // Whether the component may become visible (or hidden); every listener is asked.
    virtual bool onSmartComponentVisibilityRequest(SmartComponent*, bool /*inVisible*/) { return true; }
    virtual void onSmartComponentShownChanged(SmartComponent*, bool) {}
    // The component is being destroyed.
    virtual void onSmartComponentDeleted(SmartComponent*) {}
    // Once, when the whole GUI is built.
    virtual void onAllGUILoaded() {}

    const std::string& GetListenerName() const { return mName; }
    // Records a component this listener watches (SmartComponent::AddListeners).
    void WatchComponent(SmartComponent* inComponent);
    // Forgets a watched component; nothing once the listener's destruction has begun.
    void ForgetComponent(SmartComponent* inComponent);
    const std::unordered_set<SmartComponent*>& GetWatchedComponents() const { return mWatched; }

private:
    std::string mName;
    std::unordered_set<SmartComponent*> mWatched;
    bool mBeingDestroyed = false;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
