#pragma once
// Visual effects a GUI component carries, declared on its description node ("fx1", "fx2", …):
// a drop shadow outside its outline, an inner shadow inside it, or a dual inner shadow that
// also shades the inside edge of its border. Each follows the component's outline, scales with
// its display scale, can keep its rendering in a cached image, and is painted at one of three
// moments of the component's paint: layer 0 before its own drawing, 1 after it, 2 after its
// children.
//
// The component paints, in order: PaintLayer(0), its drawing, PaintLayer(1); after its
// children PaintLayer(2); each with the area GetPaintedArea gives (its bounds united with every
// effect's area, in its own coordinates), so that a drop shadow can spill outside it.
//
// A cached effect renders once into an image of the area and then only copies it; the cache is
// dropped when the component moves or is resized, when "use-cache" is read, when the effect is
// switched on and when it is copied. A change of colours or outline alone does not refresh it.
//
// GUI message thread only: the paint calls and the framework's component-listener callbacks.
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "jucevolmanelib/src/drawables/IDrawable.h"
#include "jucevolmanelib/src/drawables/Shadows.h"

namespace Volmane::JuceVolmaneLib {

class ComponentFXStack;

// What an effect needs of the component that carries it; the GUI component base implements it.
class IComponentFXHost {
public:
    virtual ~IComponentFXHost() = default;
    virtual juce::Component& GetFXComponent() = 0;
    // The display scale; 1 without a scale provider.
    virtual float GetFXScale() const = 0;
    // The outline of the component's drawing, and that outline inside its border.
    virtual DrawableShape GetFXShape() const = 0;
    virtual DrawableShape GetFXInnerShape() const = 0;
    // The component's effect stack (empty when it has none).
    virtual std::unique_ptr<ComponentFXStack>& GetFXStack() = 0;
};

class IComponentFX : public juce::ComponentListener {
public:
    // Listens to the component for moves and resizes while it lives.
    IComponentFX(IComponentFXHost& inHost, int inLayer);
    ~IComponentFX() override;
    IComponentFX(const IComponentFX&) = delete;
    IComponentFX& operator=(const IComponentFX&) = delete;

    void componentMovedOrResized(juce::Component& inComponent, bool inWasMoved, bool inWasResized) override;

    // The area the effect paints, in the parent's coordinates.
    virtual juce::Rectangle<int> GetPaintArea() const = 0;
    virtual std::string GetTypeName() const = 0;
    // Draws the effect in the component's coordinates.
    virtual void DrawEffect(juce::Graphics& g) = 0;
    // Copies the effect's own parameters into another effect of the same class; another class
    // is logged and left as it is.
    virtual void CopyToImpl(IComponentFX& inOther) const = 0;

    // Nothing when off; else the effect, through the cache when it is used. inArea is the
    // component's painted area in its own coordinates. Never throws.
    void Paint(juce::Graphics& g, juce::Rectangle<int> inArea) noexcept;

    IComponentFXHost& GetHost() const { return mHost; }
    int GetLayer() const { return mLayer; }
    void SetLayer(int inLayer) { mLayer = inLayer; }
    bool IsOn() const { return mOn; }
    // Switching an effect on drops its cache.
    void SetOn(bool inOn);
    bool IsUsingCache() const { return mUseCache; }
    // Drops the cache.
    void SetUseCache(bool inUseCache);
    bool HasCachedImage() const { return mCache.isValid(); }
    void DropCache() { mCache = juce::Image(); }

protected:
    // The shadow of the component's outline: estimates for rectangles and ellipses when
    // allowed, the path otherwise.
    static void DrawShapeShadow(const ShadowParameters& inShadow, juce::Graphics& g, const DrawableShape& inShape,
                                float inScale, bool inAllowApproximation);

private:
    IComponentFXHost& mHost;
    int mLayer;
    bool mOn = true;
    bool mUseCache = true;
    juce::Image mCache;
};

class ComponentDropShadow : public IComponentFX {
public:
    static constexpr const char* kTypeName = "drop-shadow";

    ComponentDropShadow(IComponentFXHost& inHost, const ShadowParameters& inShadow);

    // The component's bounds moved by the scaled offset and grown by round(scale * radius).
    juce::Rectangle<int> GetPaintArea() const override;
    std::string GetTypeName() const override { return kTypeName; }
    void DrawEffect(juce::Graphics& g) override;
    void CopyToImpl(IComponentFX& inOther) const override;

    ShadowParameters mShadow;
    bool mAllowApproximation = true;
};

class ComponentInnerShadow : public IComponentFX {
public:
    static constexpr const char* kTypeName = "inner-shadow";

    // Layer 1, or 2 over the children.
    ComponentInnerShadow(IComponentFXHost& inHost, const ShadowParameters& inShadow, int inLayer = 1);

    juce::Rectangle<int> GetPaintArea() const override;
    std::string GetTypeName() const override { return kTypeName; }
    void DrawEffect(juce::Graphics& g) override;
    void CopyToImpl(IComponentFX& inOther) const override;

    ShadowParameters mShadow;
    bool mAllowApproximation = true;
};

class ComponentDualInnerShadow : public IComponentFX {
public:
    static constexpr const char* kTypeName = "dual-inner-shadow";

    // The edge shadow takes the shadow's colour, radius and offset, on and outer.
    ComponentDualInnerShadow(IComponentFXHost& inHost, const ShadowParameters& inShadow, int inLayer = 1);

    juce::Rectangle<int> GetPaintArea() const override;
    std::string GetTypeName() const override { return kTypeName; }
    // The inner shadow of the outline, then the outer shadow of the outline inside the border,
    // kept to the border ring, so that the ring is shaded on both edges.
    void DrawEffect(juce::Graphics& g) override;
    void CopyToImpl(IComponentFX& inOther) const override;

    ShadowParameters mEdgeShadow;
    ShadowParameters mShadow;
    bool mAllowApproximation = true;
};

class ComponentFXStack {
public:
    // The effects "fx1", "fx2", … of the node, up to the first absent or empty one; none when
    // "fx1" is absent or empty. An unknown kind throws "[ComponentFXStack] Unknown fx type : "
    // + kind.
    static std::unique_ptr<ComponentFXStack> CreateFromXML(IComponentFXHost& inHost, const XMLUtils::Node* inNode,
                                                           const XMLUtils::Node* inStyle, const BasicShared& inShared);
    // Appends a copy of every effect to the target's stack, made first when the target has none.
    static void CopyTo(const ComponentFXStack& inStack, IComponentFXHost& inTarget);

    const std::vector<std::unique_ptr<IComponentFX>>& GetEffects() const { return mEffects; }
    void Append(std::unique_ptr<IComponentFX> inEffect) { mEffects.push_back(std::move(inEffect)); }

    // The component's local bounds united with every effect's area, in the component's
    // coordinates. Never throws: an effect whose area fails is logged and adds nothing.
    juce::Rectangle<int> GetPaintedArea(const juce::Component& inComponent) const;
    // Paints the effects of the layer, in order.
    void PaintLayer(juce::Graphics& g, int inLayer, juce::Rectangle<int> inArea) const;

private:
    std::vector<std::unique_ptr<IComponentFX>> mEffects;
};

} // namespace Volmane::JuceVolmaneLib
