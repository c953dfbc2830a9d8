#pragma once
// One shadow's parameters, their attribute reader and the routines that draw a shadow of a
// path, a rectangle or an ellipse. Component effects use them, and so do widgets that draw
// shadows of their own (knobs, sliders, screens).
//
// Radius and offset are in unscaled pixels: a routine given the display scale s blurs by
// int(radius * s) and moves by (int(offsetX * s), int(offsetY * s)), and draws nothing when the
// shadow is off, its colour transparent, that blur below 1 or the shape empty.
//
// Outer path shadows are the framework's (the path, moved, rendered into a one-channel image
// grown by the blur, blurred and drawn in the colour). The framework has no inner shadow: the
// inner path shadow renders the image's rectangle minus the moved path, blurs it the same way
// and draws it clipped to the unmoved path. Rectangles and ellipses have gradient-based
// estimates without a blur (the approximation the effects allow): the framework's for an outer
// rectangle, and here an inner rectangle and outer and inner ellipses, all with the same
// fall-off, solid from half the blur inside the edge to transparent at the blur outside it.
#include <string>

#include <juce_graphics/juce_graphics.h>

#include "basictools/BasicShared.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib {

struct ShadowParameters {
    bool enabled = true;
    juce::Colour colour{0xFF000000u};
    float radius = 0.0f;
    int offsetX = 0;
    int offsetY = 0;
    bool inner = false;
};

// prefix + "shadow" (on; off when absent), "shadow-color", "shadow-radius" (a number, the
// current radius when absent) and "shadow-offset" ("x,y", each an expression truncated to an
// integer; another number of parts throws "[ShadowEffect] wrong offset declaration, expecting
// \"x,y\", but using \"" + text + "\".").
void ReadShadowAttributes(ShadowParameters& ioShadow, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                          const BasicShared& inShared, const std::string& inPrefix);
// With prefix + "drop-" and prefix + "inner-".
void ReadDropShadowAttributes(ShadowParameters& ioShadow, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                              const BasicShared& inShared, const std::string& inPrefix);
void ReadInnerShadowAttributes(ShadowParameters& ioShadow, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                               const BasicShared& inShared, const std::string& inPrefix);

void DrawPathShadow(const ShadowParameters& inShadow, juce::Graphics& g, const juce::Path& inPath, float inScale);
void DrawRectangleShadow(const ShadowParameters& inShadow, juce::Graphics& g, juce::Rectangle<float> inRect,
                         float inScale);
void DrawEllipseShadow(const ShadowParameters& inShadow, juce::Graphics& g, juce::Rectangle<float> inBox,
                       float inScale);

} // namespace Volmane::JuceVolmaneLib
