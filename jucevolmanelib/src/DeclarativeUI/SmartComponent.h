#pragma once
// The base of every visible component that a GUI description builds: panels, buttons, text
// boxes, sliders, lists, the editor's root views. A framework component that is at once its own
// normal-state drawable (background, border, text, foreground), with hover and disabled state
// drawables, extra drawables, named images, effects, an owned list of child components that it
// re-lays out when it is resized or rescaled, component listeners, named signals and slots
// created on first request, a parameter binding, and the hooks the builder calls while and after
// it builds the tree. The framework component's name is the component's title.
//
// The builder creates a component through its class's Create function, makes it visible,
// attaches it to its parent, configures it from its node (GetSmartComponentAttribute), lets the
// parent adopt it (AddChild) and registers it by title in the shared registry; then, in this
// order: UpdateAfterChildrenLoading once its children exist, InitAfterAllGUILoaded once the
// whole GUI exists, and InitAsynchronouslyAtTheEnd last.
//
// Threads: everything runs on the GUI message thread, except the OpenGL path (RenderOpenGL and
// what it calls, on the render thread) and the parameter mailbox (GetViewUpdates), which any
// thread may post to. Slots connected to a component run on the message thread: a signal
// emitted elsewhere posts the call.
//
// Robustness: no exception leaves a framework callback, a slot or a listener notification: each
// is caught and logged under "gui". Notifications visit a snapshot of the listeners, skip those
// removed meanwhile and stop when the component itself is deleted meanwhile. A component
// leaves its parent's child records, the registries it was registered in and its listeners when
// it is destroyed, whatever goes first.
//
// The framework this builds on lacks four component hooks the design assumes; they are
// emulated from this class's own paint, repaint and hit-test paths:
// - IsDrawnFromCache: asked of the nearest component ancestor while painting (the framework's
//   default asks the parent, which the ancestor walk does);
// - GetPaintedBounds: painting is clipped to it instead of to the bounds (the component paints
//   unclipped when it is larger), and moves, resizes and RepaintPaintedArea invalidate it in
//   the parent;
// - GetChildrenClipPath: every component clips its painting and hit test to the clip paths of
//   its ancestors;
// - RefreshCachedImage: the outermost component of a paint pass calls it on itself first; the
//   default forwards it to the visible children.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "jucevolmanelib/src/DeclarativeUI/ISmartComponentListener.h"
#include "jucevolmanelib/src/DeclarativeUI/ViewUpdateMailbox.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "jucevolmanelib/src/drawables/ADrawable.h"
#include "jucevolmanelib/src/drawables/ComponentFX.h"
#include "jucevolmanelib/src/graphics/BaseLookAndFeel.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SShared;
class IViewControlled;
class IViewRenderState;
class IAccessibilityLayer;

class SmartComponent : public juce::Component,
                       public ADrawable,
                       public IDrawable::RepaintHandler,
                       public Slots,
                       public Signals,
                       public IComponentFXHost {
public:
    // How a parent re-applies this component's bounds when the parent changes size or scale.
    enum ScalingMode : int32_t {
        eScalingNone = 0,
        eScalingProportional = 1,   // "is-resizing"
        eScalingByScale = 2,        // "using-scale": the renderer scale
        eScalingByDesktopScale = 3, // "using-desktop-scale"
    };

    // The built-in signals, in the order of their names in BuiltInSignalName.
    enum BuiltInSignal : int32_t {
        eComponentChanged,
        eMouseDown,
        eMouseDownVoid,
        eMouseUpVoid,
        eMouseClick,
        eMouseDoubleClickVoid,
        eMouseHover,
        eIsVisible,
        eIsNotVisible,
        eSwitchToVisible,
        eSwitchToNotVisible,
        eHeightChanged,
        eWidthChanged,
        eComponentDraggedY,
        eTextChanged,
        eTextChangedVoid,
        eVisibilityChanged,
        eIsShown,
        eEnablementChanged,
        eNewTooltipMessage,
        kBuiltInSignalCount,
    };

    // Read only by a flexbox parent.
    struct FlexItem {
        int32_t alignSelf = 0;
        int32_t order = 0;
        int32_t flex = -1;
        int32_t minWidth = 0;
        int32_t maxWidth = -1;
        int32_t minHeight = 0;
        int32_t maxHeight = -1;
        int32_t marginLeft = -1;
        int32_t marginRight = -1;
        int32_t marginTop = -1;
        int32_t marginBottom = -1;
        bool forceScaleResize = true;
    };

    // Read by the tooltip managers.
    struct TooltipSettings {
        int32_t offsetX = 0;
        int32_t offsetXLeft = 0;
        int32_t offsetY = 0;
        bool onLeft = false;
        int32_t delayMs = 350;
    };

    // An owned child with its title and its bounds relative to this component: fractions of
    // this component's size, and the bounds divided by this component's scale.
    struct ChildRecord {
        std::string title;
        std::unique_ptr<SmartComponent> child;
        double relativeX = 0.0;
        double relativeY = 0.0;
        double relativeW = 0.0;
        double relativeH = 0.0;
        double unscaledX = 0.0;
        double unscaledY = 0.0;
        double unscaledW = 0.0;
        double unscaledH = 0.0;
        // False while this component had no size to divide by: the fractions are taken from the
        // child's bounds at the first layout with a size, and the child is left alone until then.
        bool hasRelativeBounds = true;
    };

    // The accessibility handler of every component: no particular role, one press action that
    // sends the Return key to the component.
    class SmartComponentAH : public juce::AccessibilityHandler {
    public:
        explicit SmartComponentAH(SmartComponent& inComponent,
                                  juce::AccessibilityRole inRole = juce::AccessibilityRole::unspecified);
    };

    // The disable colour that means "no veil" and the colour the OpenGL overlay starts with.
    static constexpr uint32_t kNoColour = 0x00FFFFFFu;
    static constexpr int32_t kUnsetPosition = 2147483647;

    explicit SmartComponent(const std::string& inName);
    // Tells every listener (onSmartComponentDeleted), takes its own look-and-feel off, leaves
    // its parameter binding, its parent's records and its registries, then destroys its
    // signals (last first), its children and the rest.
    ~SmartComponent() override;
    SmartComponent(const SmartComponent&) = delete;
    SmartComponent& operator=(const SmartComponent&) = delete;

    // --- Lifecycle hooks -----------------------------------------------------------------------

    // Called once the component's child nodes are built; nothing by default.
    virtual void UpdateAfterChildrenLoading() {}
    // Called on every registered component once the whole GUI is built; nothing by default.
    virtual void InitAfterAllGUILoaded(SShared& /*inShared*/) {}
    // Called on every registered component after InitAfterAllGUILoaded and the actions'
    // onAllGUILoaded; nothing by default.
    virtual void InitAsynchronouslyAtTheEnd() {}
    // Called after the attributes common to all components are read, so that a class reads its
    // own; nothing by default.
    virtual void ReadSpecificAttributes(const XMLUtils::Node* /*inNode*/, const XMLUtils::Node* /*inStyle*/,
                                        SShared& /*inShared*/)
    {
    }

    // --- Painting --------------------------------------------------------------------------------

    // The component's own painting: override image, or the current state drawable's background,
    // background image (bitmap or tinted SVG), noise texture, border, debug outline, text, the
    // extra drawables and the foreground.
    virtual void PaintComponent(juce::Graphics& g);
    // The veil over a disabled component (widgets call it at the end of their painting).
    virtual void PaintDisabledVeil(juce::Graphics& g);
    // The debug highlight over the children.
    virtual void PaintDebugHighlight(juce::Graphics& g);
    // Called just before PaintComponent; nothing by default.
    virtual void BeforePaint() {}

    // --- OpenGL ----------------------------------------------------------------------------------

    // Draws the visible component children through the renderer (render thread).
    virtual void RenderOpenGL(juce::Point<int> inOffset);
    // Called by RenderOpenGL for a component that draws with OpenGL; nothing by default.
    virtual void RenderOpenGLContent() {}
    virtual void OpenGLContextCreated();
    virtual void OpenGLContextClosing();
    virtual bool IsOpenGLRendered() const { return mOpenGLRendered; }
    // Takes the nearest component ancestor's renderer (or none) and updates the renderer flags.
    virtual void AttachToRenderer();
    // With a renderer: asks it to read OpenGL drawing back when this component draws with it.
    virtual void UpdateRendererFlags();
    // IsOpenGLRendered, or any visible child record's child needing it.
    bool NeedsOpenGLRendering() const;
    // Marks the renderer's cached frame as needing an update when the component is showing.
    void TriggerOpenGLRepaint();
    // The component drawn into an image at its display's scale: through the renderer's OpenGL
    // drawing when there is one, else in software; the empty image without a display.
    juce::Image RenderToImage();
    void SetRenderer(IViewRenderState* inRenderer);
    IViewRenderState* GetRenderer() const { return mRenderer; }
    void SetOpenGLRendered(bool inRendered) { mOpenGLRendered = inRendered; }

    // --- Layout ----------------------------------------------------------------------------------

    // The normal-state drawable and every extra drawable laid out in the local bounds.
    virtual void UpdateDrawableBounds();
    // Re-lays out the children, then UpdateDrawableBounds, re-applies the rotation, gives the own
    // look-and-feel the scale, and fires "HeightChanged" and "WidthChanged".
    virtual void UpdateScaledChildBounds();
    // Calls itself on every child; the root views re-read the display scale.
    virtual void DisplayChanged();
    virtual void SetSize(int inWidth, int inHeight);
    virtual void SetHeight(int inHeight);
    virtual void SetWidth(int inWidth);
    // The user-area height of the display holding the component's origin, minus its y;
    // 2147483647 without a display.
    virtual int GetAvailableHeightBelow() const;
    // The renderer scale, 1 without a renderer.
    virtual float GetScale() const;
    // The desktop scale of the renderer, 1 without one.
    float GetDesktopScale() const;
    // The bounds scaled uniformly by GetScale.
    virtual juce::Rectangle<int> GetScaledBounds() const;
    virtual void UpdateOnColorChanged() {}

    // --- Visibility and state ----------------------------------------------------------------

    virtual void Open() { setVisible(true); }
    virtual void Close() { setVisible(false); }
    // Below 1 closes, else opens.
    virtual void OpenOrClose(int inValue);
    // Below 1 opens, else closes.
    virtual void CloseOrOpen(int inValue);
    // The disabled drawable when the component (or an ancestor) is disabled, else the hover
    // drawable when IsHovered, else the normal-state drawable (the component itself).
    virtual ADrawable& GetCurrentDrawable();
    const ADrawable& GetCurrentDrawable() const { return const_cast<SmartComponent*>(this)->GetCurrentDrawable(); }
    // "disable-bg-image" when disabled and present, else "bg-image-hover" when hovered and
    // present, else "bg-image".
    virtual std::string GetBackgroundImageKey() const;
    // Stores the URL and shows the pointing hand. Only http and https addresses are ever opened.
    virtual void SetUrl(const std::string& inUrl);
    const std::string& GetUrl() const { return mUrl; }
    virtual bool ShouldSaveBounds() const { return mShouldSaveBounds; }
    virtual void SetShouldSaveBounds(bool inSave) { mShouldSaveBounds = inSave; }
    // Tells the listeners, then the visible children, then fires "IsShown".
    virtual void ShownChanged(bool inShown);
    // The alpha rounded to a byte; with inRecursive on every child record's child too.
    virtual void SetAlpha(float inAlpha, bool inRecursive);
    virtual void SetReturnKeyClicks(bool inClicks) { mReturnKeyClicks = inClicks; }
    virtual void SetOverrideImage(const juce::Image& inImage);
    // The mouse is over the component itself (not a child), or a hover is simulated.
    virtual bool IsHovered() const;
    // A simulated hover: while set the component looks hovered whatever the pointer does.
    void SetHoverState(bool inHovered);
    // The framework's repaint-on-mouse-activity flag, kept here too (the framework has no
    // getter): components set it through these.
    void SetRepaintsOnMouseActivity(bool inRepaint);
    bool IsRepaintingOnMouseActivity() const { return mRepaintOnMouseActivity; }
    // Whether the component's own enabled flag is off, whatever its ancestors say.
    bool IsDisabledItself() const;
    // Enabled with its ancestors, or reacting to the mouse although disabled.
    bool ReactsToMouse() const;

    // --- Children ----------------------------------------------------------------------------------

    // Records a child (taking ownership) with its bounds relative to this component. The child
    // is not made a framework child here. A zero width or height records zero fractions (the
    // child keeps its bounds until the parent has a size again).
    virtual void AddChild(std::unique_ptr<SmartComponent> inChild);
    // Removes the child's record without destroying the child.
    virtual void ReleaseChild(SmartComponent* inChild);
    // Removes the first record with that title and hands its child over; none when absent.
    virtual std::unique_ptr<SmartComponent> TakeChild(const std::string& inTitle);
    // Removes the child's record and destroys the child.
    virtual void DeleteChild(SmartComponent* inChild);
    virtual void DeleteAllChildren();
    // The child of the first record titled so; recursive: then each child's search in turn.
    // Logs at info (outermost call only) when nothing is found.
    SmartComponent* FindChildComponent(const std::string& inTitle, bool inRecursive = false, int inDepth = 0) const;
    // FindChildComponent, or a CException ("[SmartComponent] Mandatory child " + title +
    // " not found", or the message given).
    SmartComponent* GetRequiredChild(const std::string& inTitle, bool inRecursive = false,
                                     const std::string& inMessage = {}) const;
    // As FindChildComponent, but the child leaves its record and its framework parent and is
    // handed over.
    std::unique_ptr<SmartComponent> RemoveChild(const std::string& inTitle, bool inRecursive = false, int inDepth = 0);
    SmartComponent* GetChildAt(size_t inIndex) const;
    size_t GetChildCount() const { return mChildRecords.size(); }
    const std::vector<ChildRecord>& GetChildRecords() const { return mChildRecords; }
    const std::string& GetLastChildTitle() const { return mLastChildTitle; }
    bool IsScaled() const { return mScalingMode != eScalingNone; }
    bool IsUsingScale() const { return mScalingMode == eScalingByScale; }
    bool IsUsingDesktopScale() const { return mScalingMode == eScalingByDesktopScale; }
    int32_t GetScalingMode() const { return mScalingMode; }
    void SetScalingMode(int32_t inMode) { mScalingMode = inMode; }
    // Stores new relative and unscaled bounds for the child's records (fractions of this
    // component's drawable size; a zero size is skipped).
    void UpdateChildRecord(SmartComponent* inChild, double inX, double inY, double inW, double inH);
    // Tells the nearest component ancestor the current bounds.
    void NotifyParentOfBounds();
    // The component nearest above in the framework tree; none.
    SmartComponent* FindSmartParent() const;

    // --- Text ----------------------------------------------------------------------------------

    // Stores a new text, fires "TextChanged" and "TextChangedVoid", fits the size when asked,
    // repaints; the same text again does nothing.
    void SetText(const std::string& inText) override;
    void FitHeightToText(const std::string& inText, int inBase);
    void FitWidthToText();
    void SetFitHeightToText(bool inFit);
    void SetFitWidthToText(bool inFit);
    bool IsFitHeightToText() const { return mFitHeightToText; }
    bool IsFitWidthToText() const { return mFitWidthToText; }
    int32_t GetFitPadding() const { return mFitPadding; }
    void SetFitPadding(int32_t inPadding) { mFitPadding = inPadding; }

    // --- Geometry and appearance -------------------------------------------------------------

    // Rotation in degrees about the component's centre; 0 removes an existing transform.
    void SetRotation(float inDegrees);
    float GetRotation() const { return mRotation; }
    // Size (when this one has none), renderer, drawable attributes and effects of another.
    void CopyAppearanceFrom(const SmartComponent& inOther);
    juce::Point<int> GetPopupPosition() const { return mPopupPosition; }
    void SetPopupPosition(juce::Point<int> inPosition) { mPopupPosition = inPosition; }
    juce::Rectangle<int> GetInitialBounds() const { return mInitialBounds; }
    void SetExcludedRegion(juce::Rectangle<float> inFractions) { mExcludedRegion = inFractions; }
    juce::Rectangle<float> GetExcludedRegion() const { return mExcludedRegion; }
    // Fractions of the component's size; width and height above 0 extend the painted area.
    void SetExtendedPaintingBounds(juce::Rectangle<double> inBounds);
    juce::Rectangle<double> GetExtendedPaintingBounds() const { return mExtendedPaintingBounds; }
    const FlexItem& GetFlexItem() const { return mFlexItem; }
    FlexItem& GetFlexItem() { return mFlexItem; }
    bool IsCheckingBounds() const { return mCheckBounds; }
    void SetCheckBounds(bool inCheck) { mCheckBounds = inCheck; }
    void SetAccessibilityTexts(const std::string& inTitle, const std::string& inDescription,
                               const std::string& inHelp, bool inNotify);

    // --- Appearance settings -----------------------------------------------------------------

    ADrawable& GetHoverDrawable() { return mHoverDrawable; }
    ADrawable& GetDisabledDrawable() { return mDisabledDrawable; }
    const ADrawable& GetHoverDrawable() const { return mHoverDrawable; }
    const ADrawable& GetDisabledDrawable() const { return mDisabledDrawable; }
    const std::vector<std::unique_ptr<IDrawable>>& GetExtraDrawables() const { return mExtraDrawables; }
    void AddExtraDrawable(std::unique_ptr<IDrawable> inDrawable);
    // The hover fill colour; the sentinel kNoColour removes it. Any other colour switches
    // repainting on mouse activity on, the sentinel off.
    void SetHoverColour(juce::Colour inColour);
    juce::Colour GetHoverColour() const;
    juce::Colour GetDisableColour() const { return mDisableColour; }
    void SetDisableColour(juce::Colour inColour) { mDisableColour = inColour; }
    juce::Colour GetOpenGLOverlayColour() const { return mOpenGLOverlayColour; }
    void SetOpenGLOverlayColour(juce::Colour inColour) { mOpenGLOverlayColour = inColour; }
    void SetNoiseTexture(bool inOn, float inAlpha);
    bool IsNoiseTextureOn() const { return mNoiseTextureOn; }
    float GetNoiseTextureAlpha() const { return mNoiseTextureAlpha; }
    void SetClipChildren(bool inClip, bool inInsideBorders);
    bool IsClippingChildren() const { return mClipChildren; }
    void SetClipImageToShape(bool inClip) { mClipImageToShape = inClip; }
    bool IsClippingImageToShape() const { return mClipImageToShape; }
    void SetImageMargins(float inX, float inY);
    float GetImageMarginX() const { return mImageMarginX; }
    float GetImageMarginY() const { return mImageMarginY; }
    bool IsAlphaHitTestOff() const { return mAlphaHitTestOff; }
    void SetAlphaHitTestOff(bool inOff) { mAlphaHitTestOff = inOff; }
    float GetAlphaHitTestThreshold() const { return mAlphaHitTestThreshold; }
    void SetAlphaHitTestThreshold(float inThreshold) { mAlphaHitTestThreshold = inThreshold; }
    bool IsReactingToMouseWhenDisabled() const { return mReactToMouseWhenDisabled; }
    void SetReactToMouseWhenDisabled(bool inReact) { mReactToMouseWhenDisabled = inReact; }
    bool IsClickOnMouseDown() const { return mClickOnMouseDown; }
    void SetClickOnMouseDown(bool inOnDown) { mClickOnMouseDown = inOnDown; }
    const std::string& GetTooltipText() const { return mTooltipText; }
    void SetTooltipText(const std::string& inText) { mTooltipText = inText; }
    TooltipSettings& GetTooltipSettings() { return mTooltip; }
    const TooltipSettings& GetTooltipSettings() const { return mTooltip; }
    SmartComponent* GetTooltipContainer() const { return mTooltipContainer.getComponent(); }
    void SetTooltipContainer(SmartComponent* inContainer) { mTooltipContainer = inContainer; }
    bool IsTooltipOnlyParamName() const { return mTooltipOnlyParamName; }
    void SetCacheMode(bool inCacheMode) { mCacheMode = inCacheMode; }
    bool IsCacheMode() const { return mCacheMode; }
    // Asks the next RefreshCachedImage to render the cached image again.
    void SetCacheDirty(bool inDirty) { mCacheDirty = inDirty; }
    const juce::Image& GetCachedImage() const { return mCachedImage; }
    void SetDebugHighlight(bool inSelection, bool inOutline);
    int32_t GetDebugFlags() const { return mDebugFlags; }
    void SetDebugFlags(int32_t inFlags) { mDebugFlags = inFlags; }
    BaseLookAndFeel* GetOwnLookAndFeel() const { return mLookAndFeel.Get(); }
    IAccessibilityLayer* GetAccessibilityLayer() const { return mAccessibilityLayer; }
    void SetAccessibilityLayer(IAccessibilityLayer* inLayer) { mAccessibilityLayer = inLayer; }
    ComponentFXStack* GetEffects() const { return mEffects.get(); }

    // --- The emulated framework hooks ----------------------------------------------------------

    // Cache mode, or an ancestor paints from a cached image.
    virtual bool IsDrawnFromCache() const;
    // The area this component may paint, in its parent's coordinates: its bounds (or the
    // extended painting bounds) united with its effects' areas.
    virtual juce::Rectangle<int> GetPaintedBounds() const;
    // With clip children: the normal-state drawable's outline (inside the border when asked).
    virtual std::optional<juce::Path> GetChildrenClipPath() const;
    // In cache mode with a dirty cache: renders the component into its cached image; otherwise
    // passes the call on to the visible children.
    virtual void RefreshCachedImage();
    // Invalidates the painted area in the parent (or the own bounds without a parent).
    void RepaintPaintedArea();

    // --- Images --------------------------------------------------------------------------------

    // Empty file: false. "NO_IMAGE": stored as it stands. Otherwise the resolved file is stored
    // under the key; false (table unchanged) when it is not found (warned when asked).
    bool SetImageByName(const std::string& inKey, const std::string& inFile, bool inWarn);
    // The same, loading the image at once; image-strip files accepted.
    bool LoadImageByName(const std::string& inKey, const std::string& inFile);
    void RemoveImage(const std::string& inKey);
    bool HasImage(const std::string& inKey) const;
    // The image under the key, loaded on first use; empty when absent or "NO_IMAGE".
    juce::Image FindImage(const std::string& inKey) const;
    bool GetImageSizeFromAttribute(const std::string& inKey, int& outWidth, int& outHeight) const;
    bool GetImageFrameSize(const std::string& inKey, uint32_t inFrame, int& outWidth, int& outHeight) const;
    juce::Image GetImageFromAttribute(const std::string& inKey, uint32_t inFrame) const;
    // "bg-image", then (only when that worked) "bg-image-hover".
    bool SetBackgroundAndHoverImages(const std::string& inFile);
    // The stored reference, or the empty text.
    std::string GetImageName(const std::string& inKey) const;
    // Width and/or height of 0 or less take the image's.
    void SizeToImage(const std::string& inKey);

    // --- Events ----------------------------------------------------------------------------------

    void LogGuiEvent(const std::string& inEventName, const juce::MouseEvent& inEvent) const;
    // "Component " + name + " (x:" + x + ",y:" + y + ")(w:" + width + ",h:" + height + ")", and
    // " Parent " + parent name + " (w:" + w + ",h:" + h + ")" with a parent.
    std::string DescribeBounds(int inX, int inY) const;
    // Switches the event source's unbounded movement off and puts the pointer back at the point
    // (or the event's mouse-down position).
    static void EndUnboundedDrag(const juce::MouseEvent& inEvent,
                                 std::optional<juce::Point<int>> inPosition = std::nullopt);
    // The component Tab (forward) or Shift+Tab should focus in the component's accessibility
    // layer; none. The search ends when the layer returns to a component it offered already.
    static SmartComponent* FindNextFocusableComponent(SmartComponent* inComponent, bool inForward);
    // Opens http and https addresses in the default browser; anything else is refused and
    // logged. The opener can be replaced (tests).
    static bool OpenUrl(const std::string& inUrl);
    using UrlOpener = std::function<bool(const juce::URL&)>;
    static void SetUrlOpener(UrlOpener inOpener);

    // --- Listeners -----------------------------------------------------------------------------

    // Registers a listener on a component (and the component with the listener), once.
    static void AddListeners(SmartComponent* inComponent, ISmartComponentListener* inListener);
    // Unregisters it; the listener forgets the component in any case.
    static void RemoveListeners(SmartComponent* inComponent, ISmartComponentListener* inListener);
    // The listeners, in ascending pointer order (the order of every notification).
    const std::set<ISmartComponentListener*>& GetListeners() const { return mListeners; }
    // Calls inCall on a snapshot of the listeners in order, skipping those removed meanwhile
    // and stopping when the component is deleted meanwhile; a listener's exception is logged.
    // False when the component was deleted.
    bool NotifyListeners(const char* inWhat, const std::function<void(ISmartComponentListener&)>& inCall);

    // --- Signals, slots and the parameter binding ---------------------------------------------

    // The built-in signals; then the parameter binding's. False for other names.
    bool CreateMissingSignal(const std::string& inName) override;
    // The built-in slots, the effect slots, the parameter binding's, then the attribute slots.
    bool CreateMissingSlot(const std::string& inName) override;
    // "SetAttributeInt", "SetAttributeDouble", "SetAttributeStr", "SetAttributeColor", or
    // "Set" + an attribute of the table (its name through AttributeNameFromSlotName).
    bool CreateAttributeSlot(const std::string& inName);
    // "BgColor" gives "bg-color", "URLText" "url-text", "XPos" "x-pos".
    static std::string AttributeNameFromSlotName(const std::string& inText);
    // Sets one attribute from a slot (looked up again at every call; a missing or read-only
    // attribute is logged).
    void SetAttributeValue(const std::string& inSlotName, const std::string& inAttributeName,
                           const AttributeValue& inValue);
    static const char* BuiltInSignalName(BuiltInSignal inSignal);
    // Whether the built-in signal exists (something asked for it).
    bool HasBuiltInSignal(BuiltInSignal inSignal) const { return mBuiltInSignals[inSignal] != nullptr; }
    IViewControlled* GetParameterBinding() const { return mParameterBinding; }
    // Where any thread posts the changes of the parameters this view is bound to.
    std::shared_ptr<ViewUpdateMailbox> GetViewUpdates() const { return mViewUpdates; }

    // --- Registries ----------------------------------------------------------------------------

    // The registry that registered the component (SShared::RegisterComponent) and forgets it.
    void NoteRegisteredIn(SShared* inRegistry);
    void ForgetRegistry(SShared* inRegistry);

    // --- Drawable side -------------------------------------------------------------------------

    // The attribute table (registry "smartcomponent"): the drawable's entries, the state
    // drawables' under "hover-" and "disable-", then the component's own.
    const AttributeRegistry& GetAttributes() const override;
    static const AttributeRegistry& GetSmartComponentAttributes();
    // An image-name attribute of a component (kind text, flag image).
    static void AddImageAttribute(AttributeRegistry& ioRegistry, const std::string& inName);
    DrawableShape GetShape() const override;
    DrawableShape GetInnerShape() const override;
    void SetScaleProvider(const IScaleProvider* inProvider) override;
    // Repaints the drawable's area when it is the current state drawable, one of its parts or an
    // extra drawable; ignores any other.
    void DrawableChanged(IDrawable& inDrawable) override;
    // A copy of the same concrete kind (DrawableImage, ADrawable, DrawableLine), detached;
    // none for none; anything else throws "Can't copy drawable " + title + ": Unknown drawable
    // type.".
    static std::unique_ptr<IDrawable> CopyDrawable(const IDrawable* inSource);

    // --- IComponentFXHost ------------------------------------------------------------------------

    juce::Component& GetFXComponent() override { return *this; }
    float GetFXScale() const override { return GetScale(); }
    DrawableShape GetFXShape() const override { return GetShape(); }
    DrawableShape GetFXInnerShape() const override { return GetInnerShape(); }
    std::unique_ptr<ComponentFXStack>& GetFXStack() override { return mEffects; }

    // --- Attribute reading ---------------------------------------------------------------------

    // Reads the attributes every component understands from its node, in their fixed order
    // (geometry, drawables, appearance, look-and-feel, effects, the class's own, graphics).
    // Errors are CExceptions; what was applied before stays applied.
    static void GetSmartComponentAttribute(const XMLUtils::Node* inNode, SmartComponent* inComponent, SShared& inShared);
    // The flex-item attributes, when the parent is a flexbox container.
    void GetFlexItemAttributes(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, SShared& inShared);
    // The "lookandfeel" child of the node (else of its style): a look-and-feel of the component's
    // own, made from the one in effect.
    void ReadLookAndFeel(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, SShared& inShared);
    // The flexbox container class answers true; the framework's components are no flexbox.
    virtual bool IsFlexContainer() const { return false; }

    // --- juce::Component -----------------------------------------------------------------------

    void setVisible(bool inVisible) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void focusGained(FocusChangeType inCause) override;
    void focusLost(FocusChangeType inCause) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    bool hitTest(int inX, int inY) override;
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    // Runs a framework callback or a slot; an exception is logged under "gui" with the
    // component's name and never leaves. False when one was caught.
    template <class F>
    bool Guarded(const char* inOperation, F&& inCall) noexcept
    {
        try {
            inCall();
            return true;
        } catch (const std::exception& e) {
            LogFailure(inOperation, e.what());
        } catch (...) {
            LogFailure(inOperation, "unknown exception");
        }
        return false;
    }
    void LogFailure(const char* inOperation, const char* inWhat) const noexcept;

    // Fires a built-in signal when it exists.
    void Fire(BuiltInSignal inSignal);
    void Fire(BuiltInSignal inSignal, int inValue);
    void Fire(BuiltInSignal inSignal, const std::string& inText);

    // Registers a slot whose calls are guarded (an exception is logged, never passed on).
    template <class F, class C>
    void RegisterGuardedSlot(const std::string& inName, C inCall)
    {
        RegisterSlot<F>(inName, SlotFunctionOf<kSignatureOf<F>>([this, inName, inCall](auto&&... inArgs) {
                            Guarded(inName.c_str(), [&] { inCall(inArgs...); });
                        }));
    }

    // The synthetic mouse event of the simulated clicks and hovers.
    juce::MouseEvent MakeSyntheticEvent() const;
    // mouseDown, hover, repaint, mouseUp, hover off: the click of Return and of the press action.
    void SimulateClick();

private:
    friend class IViewControlled;
    friend class ViewUpdateMailbox;

    template <SignalSignature S, class... A>
    void FireAs(BuiltInSignal inSignal, const A&... inArgs);
    // A mouse notice that does not depend on enablement: the signal, the log, the listeners.
    void MouseNotice(const char* inOperation, const std::function<void()>& inFire, const std::string& inEventName,
                     const juce::MouseEvent& inEvent, const std::function<void(ISmartComponentListener&)>& inNotify);
    void PaintCore(juce::Graphics& g);
    void PaintOverChildrenCore(juce::Graphics& g);
    void PaintBackgroundImage(juce::Graphics& g, const ADrawable& inDrawable);
    void PaintNoiseTexture(juce::Graphics& g, const ADrawable& inDrawable);
    // Applies every ancestor's children clip path; false when nothing is left to paint.
    bool ClipToAncestors(juce::Graphics& g) const;
    bool AncestorClipsOut(juce::Point<float> inLocalPoint) const;
    // The clip path of the outline of inDrawable, when the image clipping to shape applies.
    bool ClipToRoundedShape(juce::Graphics& g, const ADrawable& inDrawable) const;
    void ApplyExcludedRegion(juce::Graphics& g) const;
    void RefreshAncestorCaches();
    void UpdatePaintingClip();
    void RepaintMovedArea();
    bool KeyPressedCore(const juce::KeyPress& inKey);
    void MouseDownCore(const juce::MouseEvent& inEvent);
    void MouseUpCore(const juce::MouseEvent& inEvent);
    void SetVisibleCore(bool inVisible);
    void RegisterBuiltInSlots(const std::string& inName, bool& outFound);
    bool CreateEffectSlot(const std::string& inName);
    void ForgetChildRecordOf(SmartComponent* inChild);

    // The framework keeps the own enabled flag private but tells component listeners of every
    // change of it (and only of it): the shadow copy follows those.
    class EnablementWatcher : public juce::ComponentListener {
    public:
        explicit EnablementWatcher(bool& ioOwnDisabled) : mOwnDisabled(ioOwnDisabled) {}
        void componentEnablementChanged(juce::Component&) override { mOwnDisabled = !mOwnDisabled; }

    private:
        bool& mOwnDisabled;
    };

    // Debug and layout state.
    bool mDebugSelectionHighlight = false;
    bool mDebugOutline = false;
    FlexItem mFlexItem;
    IAccessibilityLayer* mAccessibilityLayer = nullptr; // not owned
    std::unique_ptr<ComponentFXStack> mEffects;
    juce::Rectangle<float> mExcludedRegion;
    juce::Rectangle<double> mExtendedPaintingBounds;
    juce::Rectangle<int> mInitialBounds;
    bool mCacheMode = false;
    bool mCacheDirty = false;
    bool mAncestorCaches = false;
    juce::Image mCachedImage;
    juce::Image mOverrideImage;
    ADrawable mHoverDrawable;
    ADrawable mDisabledDrawable;
    juce::Colour mDisableColour = juce::Colour(0xFF555555u).withAlpha(static_cast<juce::uint8>(212));
    juce::Colour mOpenGLOverlayColour = juce::Colour(kNoColour);
    std::string mUrl;
    bool mNoiseTextureOn = false;
    float mNoiseTextureAlpha = 1.0f;
    float mRotation = 0.0f;
    bool mCheckBounds = true;
    bool mShouldSaveBounds = true;
    bool mOpenGLRendered = false;
    bool mHoverState = false;
    bool mRequestedVisibility = true;
    bool mReactToMouseWhenDisabled = false;
    bool mAlphaHitTestOff = false;
    float mAlphaHitTestThreshold = 64.0f / 255.0f;
    bool mClipImageToShape = false;
    float mImageMarginX = 0.0f;
    float mImageMarginY = 0.0f;
    bool mClipChildren = false;
    bool mClipInsideBorders = false;
    bool mFitHeightToText = false;
    bool mFitWidthToText = false;
    int32_t mFitPadding = 0;
    juce::Point<int> mPopupPosition{kUnsetPosition, kUnsetPosition};
    TooltipSettings mTooltip;
    juce::Component::SafePointer<SmartComponent> mTooltipContainer;
    bool mTooltipOnlyParamName = false;
    std::string mTooltipText;
    std::unordered_map<std::string, std::string> mImages;
    OwnedLookAndFeel mLookAndFeel;
    std::vector<std::unique_ptr<IDrawable>> mExtraDrawables;
    bool mReturnKeyClicks = true;
    bool mClickOnMouseDown = false;
    std::set<ISmartComponentListener*> mListeners;
    IViewControlled* mParameterBinding = nullptr; // not owned
    std::vector<ChildRecord> mChildRecords;
    int32_t mScalingMode = eScalingProportional;
    std::string mLastChildTitle;
    std::array<std::shared_ptr<void>, kBuiltInSignalCount> mBuiltInSignals;
    int32_t mDebugFlags = 0;

    // Beyond the specified members: the renderer, the shadow of the own enabled flag, the
    // parent whose records hold this component, the registries it is in, the painted area last
    // invalidated and the parameter mailbox.
    IViewRenderState* mRenderer = nullptr;      // not owned
    bool mRepaintOnMouseActivity = false;
    bool mOwnDisabled = false;
    EnablementWatcher mEnablementWatcher{mOwnDisabled};
    SmartComponent* mRecordOwner = nullptr;     // not owned
    std::vector<SShared*> mRegistries;          // not owned
    juce::Rectangle<int> mLastPaintedBounds;
    std::shared_ptr<ViewUpdateMailbox> mViewUpdates;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
