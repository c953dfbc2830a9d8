#pragma once
// The painted layers of every GUI component. A drawable has a parent from which each drawing
// attribute it leaves unset is inherited (the parent of a member drawable is the same member of
// the parent drawable, so a component's text colour comes from its parent component's), a
// repaint handler that it tells when an attribute changes, and a scale provider whose drawing
// scale multiplies every length it resolves. All three are given by the owner after
// construction; a drawable without them resolves to the defaults and to the scale 1.
//
// Bounds: a drawable is laid out in a reference rectangle (normally its component's local
// bounds) either by relative bounds (fractions of the reference's width and height) or by
// absolute bounds in pixels. Unset reference and relative bounds come from the ancestors, then
// (0, 0, 0, 0) and (0, 0, 1, 1). The reference's x and y are not added: bounds are in the
// coordinates of the area the reference describes.
//
// Inherited attributes are std::optional members; an attribute resolves to the own value, else
// the parent's resolved value, else the attribute's fallback. Setting one that already holds
// the same value changes nothing and tells nobody. Nothing here is ever unset again except by
// re-reading the drawable from XML.
//
// Painting never throws: a failure is logged under "gui" and the graphics state restored.
// GUI message thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <juce_graphics/juce_graphics.h>

#include "basictools/BasicShared.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "jucevolmanelib/src/drawables/AttributesHolder.h"

namespace Volmane::JuceVolmaneLib {

// Where a drawable reads the drawing scale of its view (the editor view's context, or the
// component that owns the drawable).
class IScaleProvider {
public:
    virtual ~IScaleProvider() = default;
    virtual float GetDrawingScale() const = 0;
};

// What a filled or stroked drawable paints: a rectangle, an ellipse in a box, or a path with
// the area it is painted in (used for the emptiness test and to place gradients).
struct DrawableShape {
    enum Kind : int32_t {
        eRectangle = 0,
        eEllipse = 1,
        ePath = 2,
    };

    int32_t kind = eRectangle;
    juce::Path path;
    juce::Rectangle<float> rect;

    static DrawableShape Rectangle(juce::Rectangle<float> inRect) { return {eRectangle, {}, inRect}; }
    static DrawableShape Ellipse(juce::Rectangle<float> inBox) { return {eEllipse, {}, inBox}; }
    // With an empty area, the path's own bounds.
    static DrawableShape FromPath(juce::Path inPath, juce::Rectangle<float> inArea = {});

    // Differs from the default shape (a rectangle of zero size); a path always counts.
    bool IsSet() const { return kind != eRectangle || rect != juce::Rectangle<float>(); }
    juce::Path ToPath() const;
    bool operator==(const DrawableShape& inOther) const;
    bool operator!=(const DrawableShape& inOther) const { return !(*this == inOther); }
};

class IDrawable : public AttributesHolder {
public:
    class RepaintHandler {
    public:
        virtual ~RepaintHandler() = default;
        // One of inDrawable's attributes changed.
        virtual void DrawableChanged(IDrawable& inDrawable) = 0;
    };

    explicit IDrawable(std::string inTitle = {}) : mTitle(std::move(inTitle)) {}
    ~IDrawable() override = default;
    // A copy keeps the attributes and bounds and starts detached: no parent, no handler, no
    // scale provider.
    IDrawable(const IDrawable& inOther);
    IDrawable& operator=(const IDrawable& inOther);

    virtual void Paint(juce::Graphics& g) = 0;
    // Reads the drawable from a GUI description node (attributes as inPrefix + name, on the
    // node, else on its style node); with inReadBounds also its own bounds.
    virtual void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                             const std::string& inPrefix, bool inReadBounds) = 0;
    // inPrefix + "x", "y", "w", "h" as numbers; nothing when none is given; x, y default to 0,
    // w and h to the rest of the reference.
    virtual void InitBoundsFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                   const BasicShared& inShared, const std::string& inPrefix);
    virtual void SetReferenceBounds(juce::Rectangle<float> inReference);
    // Positive reference: stored relative to it; otherwise as absolute bounds. Returns the
    // reference used.
    virtual juce::Rectangle<float> SetBounds(juce::Rectangle<float> inBounds);
    virtual void SetParent(IDrawable* inParent) { mParent = inParent; }
    virtual IDrawable* GetParent() const { return mParent; }
    virtual void SetScaleProvider(const IScaleProvider* inProvider) { mScaleProvider = inProvider; }
    virtual void SetRepaintHandler(RepaintHandler* inHandler) { mRepaintHandler = inHandler; }

    const std::string& GetTitle() const { return mTitle; }
    void SetTitle(const std::string& inTitle) { mTitle = inTitle; }

    juce::Rectangle<float> GetBounds() const;
    const std::optional<juce::Rectangle<float>>& GetAbsoluteBounds() const { return mAbsoluteBounds; }
    const std::optional<juce::Rectangle<float>>& GetRelativeBounds() const { return mRelativeBounds; }

    // The nearest one walking from this drawable through its parents.
    RepaintHandler* FindRepaintHandler() const;
    const IScaleProvider* FindScaleProvider() const;
    juce::Rectangle<float> FindReferenceBounds() const; // (0, 0, 0, 0) when none
    juce::Rectangle<float> FindRelativeBounds() const;  // (0, 0, 1, 1) when none
    // The drawing scale of the nearest scale provider; 1 without any.
    float GetDrawingScale() const;
    // Tells the nearest repaint handler that this drawable changed.
    void NotifyChanged();

protected:
    // The own value, else the nearest ancestor's of the same class D; null when none is set.
    // The field may belong to a base class of D (Owner).
    template <class D, class Owner, class T>
    static const T* FindInherited(const D& inStart, std::optional<T> Owner::*inField)
    {
        const IDrawable* current = &inStart;
        while (current != nullptr) {
            const D* typed = dynamic_cast<const D*>(current);
            if (typed == nullptr)
                return nullptr;
            if ((typed->*inField).has_value())
                return &*(typed->*inField);
            current = current->GetParent();
        }
        return nullptr;
    }

    template <class D, class Owner, class T>
    static T Resolve(const D& inStart, std::optional<T> Owner::*inField, const T& inFallback)
    {
        const T* found = FindInherited(inStart, inField);
        return found != nullptr ? *found : inFallback;
    }

    // A length: the inherited stored value times this drawable's drawing scale.
    template <class D, class Owner>
    static float ResolveLength(const D& inStart, std::optional<float> Owner::*inField, float inFallback)
    {
        const float* found = FindInherited(inStart, inField);
        return found != nullptr ? *found * inStart.GetDrawingScale() : inFallback;
    }

    // The steps of every setter: an equal own value changes nothing; otherwise the value is
    // stored and the nearest repaint handler told.
    template <class D, class Owner, class T>
    static void SetInherited(D& inDrawable, std::optional<T> Owner::*inField, T inValue)
    {
        std::optional<T>& own = inDrawable.*inField;
        if (own.has_value() && *own == inValue)
            return;
        own = std::move(inValue);
        inDrawable.NotifyChanged();
    }

    // A length is stored divided by the current drawing scale.
    template <class D, class Owner>
    static void SetLength(D& inDrawable, std::optional<float> Owner::*inField, float inValue)
    {
        SetInherited(inDrawable, inField, inValue / inDrawable.GetDrawingScale());
    }

    // Runs a paint step; an exception is logged under "gui" with the drawable's title and
    // never leaves the paint call.
    template <class F>
    void GuardPaint(const char* inOperation, F&& inPaint) noexcept
    {
        try {
            inPaint();
        } catch (const std::exception& e) {
            LogPaintFailure(inOperation, e.what());
        } catch (...) {
            LogPaintFailure(inOperation, "unknown exception");
        }
    }
    void LogPaintFailure(const char* inOperation, const char* inWhat) const noexcept;

private:
    IDrawable* mParent = nullptr;
    RepaintHandler* mRepaintHandler = nullptr;
    const IScaleProvider* mScaleProvider = nullptr;
    std::string mTitle;
    std::optional<juce::Rectangle<float>> mReferenceBounds;
    std::optional<juce::Rectangle<float>> mRelativeBounds;
    std::optional<juce::Rectangle<float>> mAbsoluteBounds;
};

// The stroke width a thickness paints with: a positive thickness below 0.1 is raised to 0.1.
inline float EffectiveThickness(float inThickness)
{
    return inThickness > 0.0f && inThickness < 0.1f ? 0.1f : inThickness;
}

} // namespace Volmane::JuceVolmaneLib
