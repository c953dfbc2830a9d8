#pragma once
// A named group of components with a keyboard navigation order, as far as a component needs it
// for Tab navigation and shortcuts. The accessibility-layer action stores its layer in each of
// its components (SmartComponent::SetAccessibilityLayer); a component outside any layer
// handles Tab itself as any framework component does.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SmartComponent;

class IAccessibilityLayer {
public:
    virtual ~IAccessibilityLayer() = default;
    // The next component after the layer's current position (forward) or the previous one,
    // moving on into neighbouring and nested layers; none when the layer has nothing more.
    virtual SmartComponent* GetNextComponent(bool inForward) = 0;
    // Makes the component the layer's current position.
    virtual void SetCurrentComponent(SmartComponent* inComponent) = 0;
    // The first component of the active layer of the manager that owns this layer; none.
    virtual SmartComponent* GetFirstComponentOfActiveLayer() = 0;
    // The component a key with its modifiers focuses; none.
    virtual SmartComponent* FindShortcutComponent(const juce::KeyPress& inKey) = 0;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
