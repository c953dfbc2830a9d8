#pragma once
// What a component reads of the view it is shown in: the render state of the editor's root
// view. It gives the scales the layout and the drawables use and, when the root view draws
// through OpenGL, the drawing state of the component tree (target, transform and clip stacks,
// the cached frame). The root view sets it on itself; every other component takes its nearest
// component ancestor's (SmartComponent::AttachToRenderer). A component without one lays out at
// scale 1 and draws in software.
//
// The scale operations and RequestReadback run on the GUI message thread; the OpenGL drawing
// operations run on the render thread (or on the message thread inside RenderToImage).
#include <juce_graphics/juce_graphics.h>

#include "jucevolmanelib/src/drawables/IDrawable.h"

namespace juce {
class Component;
}

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SmartComponent;

class IViewRenderState : public IScaleProvider {
public:
    ~IViewRenderState() override = default;

    // The renderer scale: the scale of the current resolution (1 at creation). Drawables
    // multiply their lengths by it.
    float GetDrawingScale() const override = 0;
    // The desktop scale of the display the view is on.
    virtual float GetDesktopScale() const = 0;

    // Whether the frame is read back after OpenGL drawing; components that draw with OpenGL
    // switch it on (never off).
    virtual bool IsReadbackEnabled() const = 0;
    virtual void SetReadbackEnabled(bool inEnabled) = 0;

    // --- OpenGL drawing of the component tree ----------------------------------------------

    // The component the current frame is drawn for; none outside a frame.
    virtual juce::Component* GetRenderTarget() const = 0;
    virtual int GetRenderTargetHeight() const = 0;
    // The transform from the target's coordinates to the frame's.
    virtual juce::AffineTransform GetCurrentTransform() const = 0;
    // Clip rectangles in frame coordinates with y counted from the bottom of the target.
    virtual void PushClipRectangle(juce::Rectangle<int> inRectangle) = 0;
    virtual void PopClipRectangle() = 0;
    virtual void PushTransform(const juce::AffineTransform& inTransform) = 0;
    virtual void PopTransform() = 0;
    // Draws what is pending before and after a component that draws with OpenGL itself.
    virtual void Flush() = 0;
    // A rectangle of (0, 0, width, height) in the colour over everything drawn so far, in an
    // orthographic projection of that size.
    virtual void DrawOverlay(juce::Colour inColour, int inWidth, int inHeight) = 0;
    // Marks the cached frame as needing an update and wakes the render thread (under the cached
    // frame's lock); any thread.
    virtual void TriggerRepaint() = 0;
    // The component's subtree drawn through OpenGL into a software image at the scale; the empty
    // image when OpenGL drawing is not available.
    virtual juce::Image RenderToImage(SmartComponent& inComponent, float inScale) = 0;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
