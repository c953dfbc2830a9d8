#pragma once
// The title-bar settings of a window component, with the defaults that hold for every
// attribute the GUI description leaves out. (The window component names it
// AWindow::WindowAttributes.)
#include <cstdint>
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace Volmane::JuceVolmaneLib {

struct WindowAttributes {
    // The defaults; the three named colours come from the look-and-feel's colour table.
    WindowAttributes();

    std::string title;                   // "window-title"
    int32_t titleHeight = 26;            // "title-height"
    bool showCloseButton = true;         // "show-close-button"
    juce::Colour titleBackgroundColour;  // "title-bg-color": "window-title-bg"
    juce::Colour titleTextColour;        // "title-text-color": "window-title-text"
    juce::Colour closeButtonHoverColour; // "close-button-hover-color": transparent white
    juce::Colour titleSeparatorColour;   // "title-separator-color": "window-title-text-inactive"
    float titleTextX = -1.0f;            // "title-text-x"
    int32_t closeButtonSize = 0;         // "close-button-size"
};

} // namespace Volmane::JuceVolmaneLib
