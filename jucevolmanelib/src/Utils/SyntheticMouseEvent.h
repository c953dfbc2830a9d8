#pragma once
// A mouse event that no pointing device produced, so that code can drive a component's mouse
// handlers directly (simulated clicks and hovers, keyboard activation, remote commands).
#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib {

struct SyntheticMouseEvent {
    juce::Point<float> position;            // in the component's coordinates
    juce::Component* component = nullptr;   // not owned
    juce::Point<float> mouseDownPosition;
    juce::ModifierKeys modifiers;

    // The event at the record's position from the desktop's main mouse source: no pressure,
    // orientation, rotation or tilt, times 0, no clicks, not dragged, no originating
    // component. Its integer position rounds halves to even, as the library does.
    juce::MouseEvent ToMouseEvent() const;
};

} // namespace Volmane::JuceVolmaneLib
