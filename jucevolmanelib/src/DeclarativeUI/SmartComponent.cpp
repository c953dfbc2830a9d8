#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "jucevolmanelib/src/DeclarativeUI/IAccessibilityLayer.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewControlled.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewRenderState.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/SyntheticMouseEvent.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

std::mutex& UrlOpenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

SmartComponent::UrlOpener& UrlOpenerSlot()
{
    static SmartComponent::UrlOpener opener = [](const juce::URL& inUrl) { return inUrl.launchInDefaultBrowser(); };
    return opener;
}

} // namespace

// --- Construction and destruction -------------------------------------------------------------

SmartComponent::SmartComponent(const std::string& inName)
    : juce::Component(juce::String::fromUTF8(inName.c_str())),
      ADrawable(inName),
      mViewUpdates(std::make_shared<ViewUpdateMailbox>(this))
{
    SetRepaintsOnMouseActivity(false);
    // The normal-state drawable (and through it its four parts) asks the component to repaint;
    // the state drawables inherit what they leave unset from it.
    SetRepaintHandler(this);
    mHoverDrawable.SetParent(static_cast<ADrawable*>(this));
    mDisabledDrawable.SetParent(static_cast<ADrawable*>(this));
    // Slots touch the component: calls from other threads are posted to the message thread.
    RunSlotsOnMessageThread();
    addComponentListener(&mEnablementWatcher);
}

SmartComponent::~SmartComponent()
{
    // 1. The listeners, each told once and forgetting the component.
    const std::vector<ISmartComponentListener*> listeners(mListeners.begin(), mListeners.end());
    for (ISmartComponentListener* listener : listeners) {
        if (mListeners.count(listener) == 0)
            continue; // removed by an earlier listener meanwhile
        try {
            listener->onSmartComponentDeleted(this);
        } catch (const std::exception& e) {
            LogFailure("onSmartComponentDeleted", e.what());
        } catch (...) {
            LogFailure("onSmartComponentDeleted", "unknown exception");
        }
        listener->ForgetComponent(this);
    }
    mListeners.clear();

    // 2. The own look-and-feel leaves the component (and its subtree) before it goes.
    mLookAndFeel.Reset();

    // 3. The parameter binding, the parameter mailbox, the registries and the parent's records
    // no longer refer to this component.
    if (mParameterBinding != nullptr && mParameterBinding->mComponent == this)
        mParameterBinding->mComponent = nullptr;
    mParameterBinding = nullptr;
    mViewUpdates->Detach();
    const std::vector<SShared*> registries = mRegistries;
    for (SShared* registry : registries)
        registry->UnregisterComponent(this);
    mRegistries.clear();
    if (mRecordOwner != nullptr)
        mRecordOwner->ForgetChildRecordOf(this);

    // 4. The built-in signals, last first.
    for (size_t i = mBuiltInSignals.size(); i-- > 0;)
        mBuiltInSignals[i].reset();

    // 5. The children, then the rest with the members.
    DeleteAllChildren();
    mExtraDrawables.clear();
    removeComponentListener(&mEnablementWatcher);
}

void SmartComponent::LogFailure(const char* inOperation, const char* inWhat) const noexcept
{
    try {
        VLOG("gui", LOG_ERROR, "Component " << getName() << ": " << inOperation << " failed: " << inWhat);
    } catch (...) {
        // Nothing can be reported when even logging fails.
    }
}

// --- Registries -------------------------------------------------------------------------------

void SmartComponent::NoteRegisteredIn(SShared* inRegistry)
{
    if (std::find(mRegistries.begin(), mRegistries.end(), inRegistry) == mRegistries.end())
        mRegistries.push_back(inRegistry);
}

void SmartComponent::ForgetRegistry(SShared* inRegistry)
{
    mRegistries.erase(std::remove(mRegistries.begin(), mRegistries.end(), inRegistry), mRegistries.end());
}

// --- Listeners --------------------------------------------------------------------------------

void SmartComponent::AddListeners(SmartComponent* inComponent, ISmartComponentListener* inListener)
{
    if (inComponent == nullptr || inListener == nullptr)
        return;
    VLOG("gui", LOG_DEBUG,
         "Add Listeners for widget " << inComponent->getName() << " : " << inListener->GetListenerName());
    inListener->WatchComponent(inComponent);
    inComponent->mListeners.insert(inListener);
}

void SmartComponent::RemoveListeners(SmartComponent* inComponent, ISmartComponentListener* inListener)
{
    if (inComponent == nullptr)
        return;
    if (inComponent->mListeners.count(inListener) != 0) {
        VLOG("gui", LOG_DEBUG,
             "Remove Listeners for widget " << inComponent->getName() << " : " << inListener->GetListenerName());
        inComponent->mListeners.erase(inListener);
    }
    if (inListener != nullptr)
        inListener->ForgetComponent(inComponent);
}

bool SmartComponent::NotifyListeners(const char* inWhat, const std::function<void(ISmartComponentListener&)>& inCall)
{
    if (mListeners.empty())
        return true;
    const std::vector<ISmartComponentListener*> snapshot(mListeners.begin(), mListeners.end());
    const juce::Component::SafePointer<SmartComponent> alive(this);
    for (ISmartComponentListener* listener : snapshot) {
        if (alive == nullptr)
            return false;
        if (mListeners.count(listener) == 0)
            continue;
        try {
            inCall(*listener);
        } catch (const std::exception& e) {
            if (alive != nullptr)
                LogFailure(inWhat, e.what());
        } catch (...) {
            if (alive != nullptr)
                LogFailure(inWhat, "unknown exception");
        }
    }
    return alive != nullptr;
}

ISmartComponentListener::ISmartComponentListener(std::string inName) : mName(std::move(inName)) {}

ISmartComponentListener::~ISmartComponentListener()
{
    mBeingDestroyed = true;
    const std::unordered_set<SmartComponent*> watched = mWatched;
    for (SmartComponent* component : watched)
        SmartComponent::RemoveListeners(component, this);
    mWatched.clear();
}

void ISmartComponentListener::WatchComponent(SmartComponent* inComponent)
{
    mWatched.insert(inComponent);
}

void ISmartComponentListener::ForgetComponent(SmartComponent* inComponent)
{
    if (!mBeingDestroyed)
        mWatched.erase(inComponent);
}

// --- Parameter binding ------------------------------------------------------------------------

IViewControlled::IViewControlled(SmartComponent* inComponent) : mComponent(inComponent)
{
    if (mComponent != nullptr)
        mComponent->mParameterBinding = this;
}

IViewControlled::~IViewControlled()
{
    if (mComponent != nullptr && mComponent->mParameterBinding == this)
        mComponent->mParameterBinding = nullptr;
}

bool IViewControlled::RegisterMissingSignal(SmartComponent&, const std::string&)
{
    return false;
}

bool IViewControlled::RegisterMissingSlot(SmartComponent&, const std::string&)
{
    return false;
}

bool ViewUpdateMailbox::Post(int32_t inParamId)
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mComponent == nullptr)
            return false;
        if (inParamId < 0)
            mAllPending = true;
        else if (std::find(mPending.begin(), mPending.end(), inParamId) == mPending.end())
            mPending.push_back(inParamId);
        if (mPosted)
            return true;
        mPosted = true;
    }
    const std::weak_ptr<ViewUpdateMailbox> weak = weak_from_this();
    if (detail::PostToMessageThread(
            [weak] {
                if (const std::shared_ptr<ViewUpdateMailbox> self = weak.lock())
                    self->Deliver();
            },
            "UpdateViewFromModel"))
        return true;
    const std::lock_guard<std::mutex> lock(mMutex);
    mPosted = false;
    return false;
}

size_t ViewUpdateMailbox::PendingCount() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mPending.size() + (mAllPending ? 1 : 0);
}

void ViewUpdateMailbox::Detach()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    mComponent = nullptr;
    mPending.clear();
    mAllPending = false;
}

void ViewUpdateMailbox::Deliver()
{
    std::vector<int32_t> ids;
    SmartComponent* component = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mPosted = false;
        component = mComponent;
        if (mAllPending)
            ids.push_back(-1);
        else
            ids = mPending;
        mPending.clear();
        mAllPending = false;
    }
    // The component is only destroyed on this thread, and Detach runs first in its destructor:
    // it is alive here unless an update below destroys it, which Detach then tells.
    for (const int32_t id : ids) {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            if (mComponent == nullptr)
                return;
        }
        IViewControlled* binding = component->GetParameterBinding();
        if (binding == nullptr)
            return;
        component->Guarded("UpdateViewFromModel", [&] { binding->UpdateViewFromModel(id); });
    }
}

// --- Visibility and state ---------------------------------------------------------------------

void SmartComponent::setVisible(bool inVisible)
{
    Guarded("setVisible", [&] { SetVisibleCore(inVisible); });
}

void SmartComponent::SetVisibleCore(bool inVisible)
{
    const bool wasVisible = isVisible();
    mRequestedVisibility = inVisible;
    const juce::Component::SafePointer<SmartComponent> alive(this);
    bool allowed = true;
    if (!NotifyListeners("onSmartComponentVisibilityRequest", [&](ISmartComponentListener& l) {
            allowed = l.onSmartComponentVisibilityRequest(this, inVisible) && allowed;
        }))
        return;
    if (allowed) {
        juce::Component::setVisible(inVisible);
        ShownChanged(isShowing());
        if (alive == nullptr)
            return;
        for (const ChildRecord& record : mChildRecords)
            if (record.child != nullptr)
                record.child->visibilityChanged();
    }
    Fire(eVisibilityChanged, inVisible ? 1 : 0);
    if (alive == nullptr)
        return;
    if (inVisible) {
        Fire(eIsVisible);
        if (alive != nullptr && !wasVisible)
            Fire(eSwitchToVisible);
    } else {
        Fire(eIsNotVisible);
        if (alive != nullptr && wasVisible)
            Fire(eSwitchToNotVisible);
    }
}

void SmartComponent::ShownChanged(bool inShown)
{
    if (!NotifyListeners("onSmartComponentShownChanged",
                         [&](ISmartComponentListener& l) { l.onSmartComponentShownChanged(this, inShown); }))
        return;
    for (const ChildRecord& record : mChildRecords)
        if (record.child != nullptr && record.child->isVisible())
            record.child->ShownChanged(inShown);
    Fire(eIsShown, inShown ? 1 : 0);
}

void SmartComponent::OpenOrClose(int inValue)
{
    if (inValue < 1)
        Close();
    else
        Open();
}

void SmartComponent::CloseOrOpen(int inValue)
{
    if (inValue < 1)
        Open();
    else
        Close();
}

void SmartComponent::SetAlpha(float inAlpha, bool inRecursive)
{
    // The framework rounds to the nearest byte, clamps and runs its alpha handling only on a
    // change.
    setAlpha(inAlpha);
    if (!inRecursive)
        return;
    for (const ChildRecord& record : mChildRecords)
        if (record.child != nullptr)
            record.child->SetAlpha(inAlpha, true);
}

void SmartComponent::SetOverrideImage(const juce::Image& inImage)
{
    if (inImage == mOverrideImage)
        return;
    mOverrideImage = inImage;
    repaint();
}

void SmartComponent::SetHoverState(bool inHovered)
{
    if (mHoverState == inHovered)
        return;
    mHoverState = inHovered;
    repaint();
}

bool SmartComponent::IsHovered() const
{
    return mHoverState || isMouseOver(false);
}

bool SmartComponent::IsDisabledItself() const
{
    return mOwnDisabled;
}

bool SmartComponent::ReactsToMouse() const
{
    return isEnabled() || mReactToMouseWhenDisabled;
}

void SmartComponent::enablementChanged()
{
    Guarded("enablementChanged", [&] {
        const juce::Component::SafePointer<SmartComponent> alive(this);
        Fire(eEnablementChanged, isEnabled() ? 1 : 0);
        if (alive != nullptr)
            repaint();
    });
}

void SmartComponent::parentHierarchyChanged()
{
    Guarded("parentHierarchyChanged", [&] { UpdatePaintingClip(); });
}

void SmartComponent::SetRepaintsOnMouseActivity(bool inRepaint)
{
    mRepaintOnMouseActivity = inRepaint;
    setRepaintsOnMouseActivity(inRepaint);
}

void SmartComponent::SetUrl(const std::string& inUrl)
{
    mUrl = inUrl;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

bool SmartComponent::OpenUrl(const std::string& inUrl)
{
    const juce::URL url(juce::String::fromUTF8(inUrl.c_str()));
    const juce::String scheme = url.getScheme().toLowerCase();
    if ((scheme != "http" && scheme != "https") || url.getDomain().isEmpty()) {
        VLOG("gui", LOG_WARNING, "URL " << inUrl << " not opened: only http and https addresses are opened");
        return false;
    }
    UrlOpener opener;
    {
        const std::lock_guard<std::mutex> lock(UrlOpenerMutex());
        opener = UrlOpenerSlot();
    }
    return opener && opener(url);
}

void SmartComponent::SetUrlOpener(UrlOpener inOpener)
{
    const std::lock_guard<std::mutex> lock(UrlOpenerMutex());
    UrlOpenerSlot() = inOpener ? std::move(inOpener) : [](const juce::URL& inUrl) { return inUrl.launchInDefaultBrowser(); };
}

void SmartComponent::SetAccessibilityTexts(const std::string& inTitle, const std::string& inDescription,
                                           const std::string& inHelp, bool inNotify)
{
    setTitle(juce::String::fromUTF8(inTitle.c_str()));
    setDescription(juce::String::fromUTF8(inDescription.c_str()));
    setHelpText(juce::String::fromUTF8(inHelp.c_str()));
    if (inNotify)
        if (juce::AccessibilityHandler* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

void SmartComponent::SetDebugHighlight(bool inSelection, bool inOutline)
{
    mDebugSelectionHighlight = inSelection;
    mDebugOutline = inOutline;
    repaint();
}

// --- Focus, size and position notifications ---------------------------------------------------

void SmartComponent::focusGained(FocusChangeType)
{
    NotifyListeners("onSmartComponentFocusGained",
                    [&](ISmartComponentListener& l) { l.onSmartComponentFocusGained(this); });
}

void SmartComponent::focusLost(FocusChangeType)
{
    NotifyListeners("onSmartComponentFocusLost", [&](ISmartComponentListener& l) { l.onSmartComponentFocusLost(this); });
}

void SmartComponent::resized()
{
    const juce::Component::SafePointer<SmartComponent> alive(this);
    Guarded("resized", [&] { UpdateScaledChildBounds(); });
    if (alive == nullptr)
        return;
    Guarded("resized", [&] {
        UpdatePaintingClip();
        RepaintMovedArea();
    });
    NotifyListeners("onSmartComponentResized", [&](ISmartComponentListener& l) { l.onSmartComponentResized(this); });
}

void SmartComponent::moved()
{
    Guarded("moved", [&] { RepaintMovedArea(); });
    NotifyListeners("onSmartComponentMoved", [&](ISmartComponentListener& l) { l.onSmartComponentMoved(this); });
}

// --- Accessibility and keyboard focus ---------------------------------------------------------

SmartComponent::SmartComponentAH::SmartComponentAH(SmartComponent& inComponent, juce::AccessibilityRole inRole)
    : juce::AccessibilityHandler(
          inComponent, inRole,
          juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [&inComponent] {
              inComponent.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
          }))
{
}

std::unique_ptr<juce::AccessibilityHandler> SmartComponent::createAccessibilityHandler()
{
    return std::make_unique<SmartComponentAH>(*this);
}

namespace {

// Whether the candidate can take the keyboard focus from a Tab.
bool CanTakeFocus(SmartComponent& inCandidate, const std::function<std::unique_ptr<juce::AccessibilityHandler>()>& inMake)
{
    if (!inCandidate.isShowing())
        return false;
    if (!inCandidate.isEnabled() && !inCandidate.IsReactingToMouseWhenDisabled())
        return false;
    if (!inCandidate.isAccessible())
        return false;
    // Without a window the framework hands out no handler; the component's own is asked then.
    juce::AccessibilityHandler* handler = inCandidate.getAccessibilityHandler();
    std::unique_ptr<juce::AccessibilityHandler> made;
    if (handler == nullptr) {
        made = inMake();
        handler = made.get();
    }
    if (handler != nullptr &&
        (handler->getRole() == juce::AccessibilityRole::ignored || handler->getCurrentState().isIgnored()))
        return false;
    if (!inCandidate.getWantsKeyboardFocus())
        return false;
    return !inCandidate.IsDisabledItself();
}

} // namespace

SmartComponent* SmartComponent::FindNextFocusableComponent(SmartComponent* inComponent, bool inForward)
{
    // A layer that keeps offering the same entries would make the search go round for ever:
    // it ends when a candidate is offered a second time.
    std::unordered_set<SmartComponent*> seen;
    SmartComponent* current = inComponent;
    while (current != nullptr && current->mAccessibilityLayer != nullptr) {
        SmartComponent* candidate = current->mAccessibilityLayer->GetNextComponent(inForward);
        if (candidate == nullptr || !seen.insert(candidate).second)
            return nullptr;
        if (CanTakeFocus(*candidate, [candidate] { return candidate->createAccessibilityHandler(); }))
            return candidate;
        if (candidate->mAccessibilityLayer == nullptr)
            return nullptr;
        candidate->mAccessibilityLayer->SetCurrentComponent(candidate);
        current = candidate;
    }
    return nullptr;
}

// --- Renderer and OpenGL ----------------------------------------------------------------------

void SmartComponent::SetRenderer(IViewRenderState* inRenderer)
{
    mRenderer = inRenderer;
    ADrawable::SetScaleProvider(inRenderer);
    for (const std::unique_ptr<IDrawable>& drawable : mExtraDrawables)
        drawable->SetScaleProvider(inRenderer);
}

void SmartComponent::SetScaleProvider(const IScaleProvider* inProvider)
{
    ADrawable::SetScaleProvider(inProvider);
    for (const std::unique_ptr<IDrawable>& drawable : mExtraDrawables)
        drawable->SetScaleProvider(inProvider);
    // Only a render state is a renderer; a bare scale provider serves the drawables.
    if (inProvider != mRenderer)
        mRenderer = nullptr;
}

void SmartComponent::AttachToRenderer()
{
    const SmartComponent* ancestor = FindSmartParent();
    SetRenderer(ancestor != nullptr ? ancestor->mRenderer : nullptr);
    UpdateRendererFlags();
}

void SmartComponent::UpdateRendererFlags()
{
    if (mRenderer != nullptr)
        mRenderer->SetReadbackEnabled(mRenderer->IsReadbackEnabled() || IsOpenGLRendered());
}

bool SmartComponent::NeedsOpenGLRendering() const
{
    if (IsOpenGLRendered())
        return true;
    for (const ChildRecord& record : mChildRecords)
        if (record.child != nullptr && record.child->isVisible() && record.child->NeedsOpenGLRendering())
            return true;
    return false;
}

void SmartComponent::TriggerOpenGLRepaint()
{
    if (mRenderer != nullptr && isShowing())
        mRenderer->TriggerRepaint();
}

void SmartComponent::OpenGLContextCreated()
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* child = dynamic_cast<SmartComponent*>(getChildComponent(i)))
            child->OpenGLContextCreated();
}

void SmartComponent::OpenGLContextClosing()
{
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* child = dynamic_cast<SmartComponent*>(getChildComponent(i)))
            child->OpenGLContextClosing();
}

void SmartComponent::RenderOpenGL(juce::Point<int> inOffset)
{
    RefreshAncestorCaches();
    if (mCacheMode || mAncestorCaches || mRenderer == nullptr)
        return;
    if (IsOpenGLRendered())
        RenderOpenGLContent();
    for (int i = 0; i < getNumChildComponents(); ++i) {
        auto* child = dynamic_cast<SmartComponent*>(getChildComponent(i));
        if (child == nullptr || !child->isVisible())
            continue;
        const juce::Point<int> offset = inOffset + child->getPosition();
        if (mRenderer->GetRenderTarget() == nullptr) {
            child->RenderOpenGL(offset);
            continue;
        }
        // The child's rectangle in the target: its bounds through its own transform and the
        // renderer's current one, with y counted from the bottom of the target.
        const juce::Rectangle<float> bounds = (child->getLocalBounds() + offset).toFloat();
        const juce::AffineTransform own = child->getTransform();
        const juce::Rectangle<float> inTarget =
            bounds.transformedBy(own).transformedBy(mRenderer->GetCurrentTransform());
        const juce::Rectangle<int> rounded(juce::roundToInt(inTarget.getX()), juce::roundToInt(inTarget.getY()),
                                           juce::roundToInt(inTarget.getWidth()), juce::roundToInt(inTarget.getHeight()));
        const juce::Rectangle<int> clip = rounded.withY(mRenderer->GetRenderTargetHeight() - rounded.getBottom());
        mRenderer->PushClipRectangle(clip);
        const bool transformed = !own.isIdentity();
        if (transformed)
            mRenderer->PushTransform(own);
        if (!clip.isEmpty()) {
            if (child->IsOpenGLRendered())
                mRenderer->Flush();
            child->RenderOpenGL(offset);
            if (child->IsOpenGLRendered())
                mRenderer->Flush();
        }
        if (transformed)
            mRenderer->PopTransform();
        mRenderer->PopClipRectangle();
    }
    if (mOpenGLOverlayColour.getAlpha() != 0)
        mRenderer->DrawOverlay(mOpenGLOverlayColour, getWidth(), getHeight());
}

juce::Image SmartComponent::RenderToImage()
{
    const juce::Displays::Display* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds());
    const float scale = display != nullptr ? static_cast<float>(display->scale) : 1.0f;
    if (mRenderer != nullptr) {
        const juce::Image image = mRenderer->RenderToImage(*this, scale);
        if (image.isValid())
            return image;
    }
    if (getWidth() <= 0 || getHeight() <= 0)
        return {};
    // Without OpenGL drawing the component is drawn in software at the display's scale.
    return createComponentSnapshot(getLocalBounds(), true, scale);
}

// --- Scale and size ---------------------------------------------------------------------------

float SmartComponent::GetScale() const
{
    return mRenderer != nullptr ? mRenderer->GetDrawingScale() : 1.0f;
}

float SmartComponent::GetDesktopScale() const
{
    return mRenderer != nullptr ? mRenderer->GetDesktopScale() : 1.0f;
}

juce::Rectangle<int> SmartComponent::GetScaledBounds() const
{
    return getBounds().transformedBy(juce::AffineTransform::scale(GetScale()));
}

void SmartComponent::SetSize(int inWidth, int inHeight)
{
    setSize(inWidth, inHeight);
}

void SmartComponent::SetHeight(int inHeight)
{
    setSize(getWidth(), inHeight);
}

void SmartComponent::SetWidth(int inWidth)
{
    setSize(inWidth, getHeight());
}

int SmartComponent::GetAvailableHeightBelow() const
{
    const juce::Point<int> origin = getScreenPosition();
    for (const juce::Displays::Display& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.totalArea.contains(origin))
            return display.userArea.getHeight() - getY();
    return kUnsetPosition;
}

void SmartComponent::DisplayChanged()
{
    for (const ChildRecord& record : mChildRecords)
        if (record.child != nullptr)
            record.child->DisplayChanged();
}

void SmartComponent::UpdateDrawableBounds()
{
    const juce::Rectangle<float> local = getLocalBounds().toFloat();
    SetReferenceBounds(local);
    mHoverDrawable.SetReferenceBounds(local);
    mDisabledDrawable.SetReferenceBounds(local);
    for (const std::unique_ptr<IDrawable>& drawable : mExtraDrawables)
        drawable->SetReferenceBounds(local);
}

// --- Events: keys ---------------------------------------------------------------------------------

juce::MouseEvent SmartComponent::MakeSyntheticEvent() const
{
    SyntheticMouseEvent event;
    event.component = const_cast<SmartComponent*>(this);
    return event.ToMouseEvent();
}

void SmartComponent::SimulateClick()
{
    const juce::MouseEvent event = MakeSyntheticEvent();
    const juce::Component::SafePointer<SmartComponent> alive(this);
    mouseDown(event);
    if (alive == nullptr)
        return;
    mHoverState = true;
    if (IsRepaintingOnMouseActivity())
        repaint();
    mouseUp(event);
    if (alive == nullptr)
        return;
    mHoverState = false;
    if (IsRepaintingOnMouseActivity())
        repaint();
}

bool SmartComponent::keyPressed(const juce::KeyPress& inKey)
{
    bool handled = false;
    Guarded("keyPressed", [&] { handled = KeyPressedCore(inKey); });
    return handled;
}

bool SmartComponent::KeyPressedCore(const juce::KeyPress& inKey)
{
    if (mAccessibilityLayer != nullptr) {
        if (inKey.getKeyCode() == juce::KeyPress::tabKey) {
            SmartComponent* next = FindNextFocusableComponent(this, !inKey.getModifiers().isShiftDown());
            if (next == nullptr && mAccessibilityLayer != nullptr)
                next = mAccessibilityLayer->GetFirstComponentOfActiveLayer();
            if (next == nullptr)
                return false;
            next->grabKeyboardFocus();
            return true;
        }
        if (SmartComponent* target = mAccessibilityLayer->FindShortcutComponent(inKey)) {
            target->grabKeyboardFocus();
            return true;
        }
    }
    if (inKey.getKeyCode() == juce::KeyPress::returnKey) {
        if (mReturnKeyClicks) {
            SimulateClick();
            return true;
        }
        NotifyListeners("onSmartComponentReturnKey", [&](ISmartComponentListener& l) { l.onSmartComponentReturnKey(this); });
        return false;
    }
    if (inKey.getKeyCode() == juce::KeyPress::escapeKey) {
        bool handled = false;
        NotifyListeners("onSmartComponentEscapeKey", [&](ISmartComponentListener& l) {
            handled = l.onSmartComponentEscapeKey(this) || handled;
        });
        return handled;
    }
    if (inKey.getKeyCode() == juce::KeyPress::upKey || inKey.getKeyCode() == juce::KeyPress::downKey) {
        const bool up = inKey.getKeyCode() == juce::KeyPress::upKey;
        bool handled = false;
        NotifyListeners("onSmartComponentArrowKey", [&](ISmartComponentListener& l) {
            handled = l.onSmartComponentArrowKey(this, up) || handled;
        });
        return handled;
    }
    return false;
}

void SmartComponent::EndUnboundedDrag(const juce::MouseEvent& inEvent, std::optional<juce::Point<int>> inPosition)
{
    inEvent.source.enableUnboundedMouseMovement(false);
    const juce::Point<int> target =
        inPosition ? *inPosition
                   : (inEvent.eventComponent != nullptr ? inEvent.eventComponent->localPointToGlobal(inEvent.mouseDownPosition)
                                                        : inEvent.mouseDownPosition)
                         .roundToInt();
    juce::Desktop::setMousePosition(target);
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
