// Named images, painting (with the emulated framework hooks) and the mouse events of every
// component.
#include "basictools/CLog.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

constexpr const char* kNoImage = "NO_IMAGE";

bool EndsWithSvg(const std::string& inName)
{
    return inName.size() > 3 && inName.compare(inName.size() - 4, 4, ".svg") == 0;
}

// The transform from a component's coordinates to another's (either may be rotated).
juce::AffineTransform TransformBetween(const juce::Component& inFrom, const juce::Component& inTo)
{
    const juce::Point<float> origin = inTo.getLocalPoint(&inFrom, juce::Point<float>(0.0f, 0.0f));
    const juce::Point<float> xAxis = inTo.getLocalPoint(&inFrom, juce::Point<float>(1.0f, 0.0f));
    const juce::Point<float> yAxis = inTo.getLocalPoint(&inFrom, juce::Point<float>(0.0f, 1.0f));
    return juce::AffineTransform::fromTargetPoints(0.0f, 0.0f, origin.x, origin.y, 1.0f, 0.0f, xAxis.x, xAxis.y, 0.0f,
                                                   1.0f, yAxis.x, yAxis.y);
}

} // namespace

// --- Images ------------------------------------------------------------------------------------

bool SmartComponent::SetImageByName(const std::string& inKey, const std::string& inFile, bool inWarn)
{
    if (inFile.empty())
        return false;
    if (inFile == kNoImage) {
        mImages[inKey] = inFile;
        return true;
    }
    std::string path;
    if (!VolmaneImageManager::GetInstance()->FindImagePath(inFile, path, false, inWarn))
        return false;
    mImages[inKey] = path;
    return true;
}

bool SmartComponent::LoadImageByName(const std::string& inKey, const std::string& inFile)
{
    if (inFile.empty())
        return false;
    VolmaneImageManager* images = VolmaneImageManager::GetInstance();
    std::string path;
    if (!images->FindImagePath(inFile, path, true, true))
        return false;
    images->ReloadImage(path);
    mImages[inKey] = path;
    return true;
}

void SmartComponent::RemoveImage(const std::string& inKey)
{
    mImages.erase(inKey);
}

bool SmartComponent::HasImage(const std::string& inKey) const
{
    return mImages.count(inKey) != 0;
}

std::string SmartComponent::GetImageName(const std::string& inKey) const
{
    const auto found = mImages.find(inKey);
    return found != mImages.end() ? found->second : std::string();
}

juce::Image SmartComponent::FindImage(const std::string& inKey) const
{
    const auto found = mImages.find(inKey);
    if (found == mImages.end() || found->second == kNoImage)
        return {};
    VolmaneImageManager* images = VolmaneImageManager::GetInstance();
    juce::Image image = images->GetCachedImage(found->second);
    if (image.isNull()) {
        images->ReloadImage(found->second);
        image = images->GetCachedImage(found->second);
    }
    return image;
}

bool SmartComponent::GetImageSizeFromAttribute(const std::string& inKey, int& outWidth, int& outHeight) const
{
    const auto found = mImages.find(inKey);
    if (found == mImages.end() || found->second == kNoImage)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!VolmaneImageManager::GetInstance()->GetImageSize(found->second, width, height, true))
        return false;
    outWidth = width;
    outHeight = height;
    return true;
}

bool SmartComponent::GetImageFrameSize(const std::string& inKey, uint32_t inFrame, int& outWidth, int& outHeight) const
{
    const auto found = mImages.find(inKey);
    if (found == mImages.end() || found->second == kNoImage)
        return false;
    VolmaneImageManager* images = VolmaneImageManager::GetInstance();
    const std::string& name = found->second;
    int32_t width = 0;
    int32_t height = 0;
    const bool strip = name.size() > 5 && name.compare(name.size() - 5, 5, ".qstr") == 0;
    // An image-strip file or an existing file gives its own size; otherwise frame n is the file
    // named after it.
    const bool ok = strip ? images->GetStripFrameSize(name, inFrame, width, height)
                          : (images->GetImageSize(name, width, height, true) ||
                             images->GetStripFrameSize(name, inFrame, width, height));
    if (!ok)
        return false;
    outWidth = width;
    outHeight = height;
    return true;
}

juce::Image SmartComponent::GetImageFromAttribute(const std::string& inKey, uint32_t inFrame) const
{
    const auto found = mImages.find(inKey);
    if (found == mImages.end() || found->second == kNoImage)
        return {};
    return VolmaneImageManager::GetInstance()->GetImageFromStrip(found->second, inFrame);
}

bool SmartComponent::SetBackgroundAndHoverImages(const std::string& inFile)
{
    return SetImageByName("bg-image", inFile, true) && SetImageByName("bg-image-hover", inFile, true);
}

void SmartComponent::SizeToImage(const std::string& inKey)
{
    int width = 0;
    int height = 0;
    if (!GetImageSizeFromAttribute(inKey, width, height))
        return;
    setBounds(getX(), getY(), getWidth() <= 0 ? width : getWidth(), getHeight() <= 0 ? height : getHeight());
}

// --- The emulated framework hooks ---------------------------------------------------------------

bool SmartComponent::IsDrawnFromCache() const
{
    return mCacheMode || mAncestorCaches;
}

void SmartComponent::RefreshAncestorCaches()
{
    const SmartComponent* ancestor = FindSmartParent();
    mAncestorCaches = ancestor != nullptr && ancestor->IsDrawnFromCache();
}

juce::Rectangle<int> SmartComponent::GetPaintedBounds() const
{
    juce::Rectangle<int> area = getBounds();
    const juce::Rectangle<double> ext = mExtendedPaintingBounds;
    if (ext.getWidth() > 0.0 && ext.getHeight() > 0.0) {
        const double w = getWidth();
        const double h = getHeight();
        area = {getX() + static_cast<int>(w * ext.getX()), getY() + static_cast<int>(h * ext.getY()),
                static_cast<int>(ext.getWidth() * w), static_cast<int>(ext.getHeight() * h)};
    }
    if (mEffects == nullptr)
        return area;
    juce::Rectangle<int> effects;
    for (const std::unique_ptr<IComponentFX>& effect : mEffects->GetEffects()) {
        juce::Rectangle<int> effectArea;
        try {
            effectArea = effect->GetPaintArea();
        } catch (const std::exception& e) {
            LogFailure("GetPaintedBounds", e.what());
            continue;
        }
        if (effectArea.isEmpty())
            continue;
        effects = effects.isEmpty() ? effectArea : effects.getUnion(effectArea);
    }
    if (effects.isEmpty())
        return area;
    return area.isEmpty() ? effects : area.getUnion(effects);
}

std::optional<juce::Path> SmartComponent::GetChildrenClipPath() const
{
    if (!mClipChildren)
        return std::nullopt;
    return (mClipInsideBorders ? ADrawable::GetInnerShape() : ADrawable::GetShape()).ToPath();
}

void SmartComponent::RefreshCachedImage()
{
    if (mCacheMode && mCacheDirty) {
        mCacheMode = false;
        juce::Image image = RenderToImage();
        mCachedImage = image;
        mCacheMode = true;
        mCacheDirty = false;
        return;
    }
    // The framework's default: every visible child, through children that are not components
    // of this kind.
    std::function<void(juce::Component&)> forward = [&forward](juce::Component& inParent) {
        for (int i = 0; i < inParent.getNumChildComponents(); ++i) {
            juce::Component* child = inParent.getChildComponent(i);
            if (child == nullptr || !child->isVisible())
                continue;
            if (auto* smart = dynamic_cast<SmartComponent*>(child))
                smart->RefreshCachedImage();
            else
                forward(*child);
        }
    };
    forward(*this);
}

void SmartComponent::UpdatePaintingClip()
{
    // The framework clips a component to its bounds: a component whose painted area is larger
    // paints unclipped and clips itself to that area.
    const juce::Rectangle<int> painted = GetPaintedBounds() - getPosition();
    setPaintingIsUnclipped(!getLocalBounds().contains(painted));
}

void SmartComponent::RepaintPaintedArea()
{
    juce::Component* parent = getParentComponent();
    if (parent == nullptr) {
        repaint();
        return;
    }
    const juce::Rectangle<int> painted = GetPaintedBounds();
    mLastPaintedBounds = painted;
    parent->repaint(painted.getUnion(getBounds()));
}

void SmartComponent::RepaintMovedArea()
{
    juce::Component* parent = getParentComponent();
    const juce::Rectangle<int> painted = GetPaintedBounds();
    if (parent != nullptr && (painted != getBounds() || (!mLastPaintedBounds.isEmpty() && mLastPaintedBounds != painted))) {
        // The framework repaints the old and new bounds; what lies beyond them is done here.
        parent->repaint(mLastPaintedBounds.isEmpty() ? painted : painted.getUnion(mLastPaintedBounds));
    }
    mLastPaintedBounds = painted;
}

bool SmartComponent::ClipToAncestors(juce::Graphics& g) const
{
    for (const juce::Component* up = getParentComponent(); up != nullptr; up = up->getParentComponent()) {
        const auto* ancestor = dynamic_cast<const SmartComponent*>(up);
        if (ancestor == nullptr || !ancestor->mClipChildren)
            continue;
        const std::optional<juce::Path> path = ancestor->GetChildrenClipPath();
        if (!path)
            continue;
        g.reduceClipRegion(*path, TransformBetween(*ancestor, *this));
        if (g.isClipEmpty())
            return false;
    }
    return true;
}

bool SmartComponent::AncestorClipsOut(juce::Point<float> inLocalPoint) const
{
    for (const juce::Component* up = getParentComponent(); up != nullptr; up = up->getParentComponent()) {
        const auto* ancestor = dynamic_cast<const SmartComponent*>(up);
        if (ancestor == nullptr || !ancestor->mClipChildren)
            continue;
        const std::optional<juce::Path> path = ancestor->GetChildrenClipPath();
        if (path && !path->contains(ancestor->getLocalPoint(this, inLocalPoint)))
            return true;
    }
    return false;
}

void SmartComponent::SetExtendedPaintingBounds(juce::Rectangle<double> inBounds)
{
    mExtendedPaintingBounds = inBounds;
    UpdatePaintingClip();
}

// --- Painting ------------------------------------------------------------------------------------

void SmartComponent::ApplyExcludedRegion(juce::Graphics& g) const
{
    if (mExcludedRegion.getWidth() <= 0.0f || mExcludedRegion.getHeight() <= 0.0f)
        return;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.excludeClipRegion({static_cast<int>(w * mExcludedRegion.getX()), static_cast<int>(h * mExcludedRegion.getY()),
                         static_cast<int>(w * mExcludedRegion.getWidth()),
                         static_cast<int>(h * mExcludedRegion.getHeight())});
}

void SmartComponent::paint(juce::Graphics& g)
{
    // The outermost component of a paint pass brings the cached images up to date first.
    if (FindSmartParent() == nullptr)
        Guarded("RefreshCachedImage", [&] { RefreshCachedImage(); });
    Guarded("paint", [&] {
        const juce::Graphics::ScopedSaveState state(g);
        PaintCore(g);
    });
}

void SmartComponent::PaintCore(juce::Graphics& g)
{
    if (!ClipToAncestors(g))
        return;
    const juce::Rectangle<int> painted = GetPaintedBounds() - getPosition();
    if (!g.reduceClipRegion(painted))
        return;
    ApplyExcludedRegion(g);
    RefreshAncestorCaches();
    if (mCacheMode) {
        if (mCachedImage.isValid())
            g.drawImage(mCachedImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    if (mAncestorCaches)
        return;
    mCachedImage = juce::Image();
    if (mEffects != nullptr)
        mEffects->PaintLayer(g, 0, painted);
    BeforePaint();
    PaintComponent(g);
    if (mEffects != nullptr)
        mEffects->PaintLayer(g, 1, painted);
}

void SmartComponent::paintOverChildren(juce::Graphics& g)
{
    Guarded("paintOverChildren", [&] {
        const juce::Graphics::ScopedSaveState state(g);
        PaintOverChildrenCore(g);
    });
}

void SmartComponent::PaintOverChildrenCore(juce::Graphics& g)
{
    if (mCacheMode)
        return;
    if (!ClipToAncestors(g))
        return;
    const juce::Rectangle<int> painted = GetPaintedBounds() - getPosition();
    if (!g.reduceClipRegion(painted))
        return;
    {
        const juce::Graphics::ScopedSaveState excluded(g);
        ApplyExcludedRegion(g);
        if (!mAncestorCaches)
            PaintDebugHighlight(g);
    }
    if (mEffects != nullptr && !mAncestorCaches)
        mEffects->PaintLayer(g, 2, painted);
}

bool SmartComponent::ClipToRoundedShape(juce::Graphics& g, const ADrawable& inDrawable) const
{
    if (!mClipImageToShape || inDrawable.GetRoundedCorners() == 0 || inDrawable.GetRoundedCornersSize() <= 0.0f)
        return false;
    g.saveState();
    g.reduceClipRegion(inDrawable.GetShape().ToPath());
    return true;
}

void SmartComponent::PaintBackgroundImage(juce::Graphics& g, const ADrawable& inDrawable)
{
    const float scale = GetScale();
    const float mx = 2.0f * scale * mImageMarginX;
    const float my = 2.0f * scale * mImageMarginY;
    const juce::Rectangle<float> area(mx, my, juce::jmax(static_cast<float>(getWidth()) - 2.0f * mx, 0.0f),
                                      juce::jmax(static_cast<float>(getHeight()) - 2.0f * my, 0.0f));
    const std::string name = GetImageName(GetBackgroundImageKey());
    if (EndsWithSvg(name)) {
        // The vector drawing is tinted in place with the text colour and given its black back,
        // so that the shared drawing stays as it was.
        const juce::Colour tint = inDrawable.GetTextPart().GetColour();
        const std::shared_ptr<juce::Drawable> drawable = VolmaneImageManager::GetInstance()->GetDrawable(name);
        if (drawable == nullptr)
            return;
        const juce::Colour black(0xFF000000u);
        const bool tinted = tint != black && drawable->replaceColour(black, tint);
        drawable->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
        if (tinted)
            drawable->replaceColour(tint, black);
        return;
    }
    const juce::Image image = FindImage(GetBackgroundImageKey());
    if (!image.isValid())
        return;
    const bool clipped = ClipToRoundedShape(g, inDrawable);
    g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
    if (clipped)
        g.restoreState();
}

void SmartComponent::PaintNoiseTexture(juce::Graphics& g, const ADrawable& inDrawable)
{
    if (!mNoiseTextureOn)
        return;
    const juce::Image noise = FindImage("bg-noise-texture");
    if (!noise.isValid())
        return;
    const bool clipped = ClipToRoundedShape(g, inDrawable);
    g.setTiledImageFill(noise, 0, 0, mNoiseTextureAlpha);
    g.fillRect(getLocalBounds());
    if (clipped)
        g.restoreState();
}

void SmartComponent::PaintComponent(juce::Graphics& g)
{
    if (mOverrideImage.isValid()) {
        g.drawImage(mOverrideImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    ADrawable& d = GetCurrentDrawable();
    const DrawableShape fill = d.GetFillShape();
    d.GetBackground().FillShape(g, fill);
    PaintBackgroundImage(g, d);
    PaintNoiseTexture(g, d);
    if (d.IsBorderVisible())
        d.GetBorder().StrokeShape(g, d.GetBorderShape());
    if ((mDebugFlags & 1) != 0 && getName() != "RootWindow") {
        g.drawRect(getLocalBounds(), 1);
        g.drawText(getName(), getLocalBounds(), juce::Justification::centred, false);
    }
    if (d.IsTextDisplayed() && !d.GetTextPart().IsInvisible()) {
        const juce::Rectangle<float> bounds = d.GetBounds();
        const juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::translation(bounds.getX(), bounds.getY()));
        d.GetTextPart().Paint(g);
    }
    for (const std::unique_ptr<IDrawable>& drawable : mExtraDrawables)
        drawable->Paint(g);
    d.GetForeground().FillShape(g, d.GetFillShape(getLocalBounds().toFloat()));
}

void SmartComponent::PaintDisabledVeil(juce::Graphics& g)
{
    if (isEnabled() || mDisableColour == juce::Colour(kNoColour))
        return;
    const DrawableShape shape = ADrawable::GetShape();
    g.setColour(mDisableColour);
    if (shape.kind == DrawableShape::eRectangle)
        g.fillRect(shape.rect);
    else
        g.fillPath(shape.ToPath());
}

void SmartComponent::PaintDebugHighlight(juce::Graphics& g)
{
    const juce::Path outline = ADrawable::GetShape().ToPath();
    if (mDebugSelectionHighlight) {
        g.setColour(juce::Colour(0xFFFF0000u).withAlpha(static_cast<juce::uint8>(51)));
        g.fillPath(outline);
        g.setColour(juce::Colour(0xFFFF0000u));
        g.strokePath(outline, juce::PathStrokeType(3.0f));
    }
    if (mDebugOutline) {
        const juce::Colour fill = GetBackground().GetColour();
        g.setColour(fill.getAlpha() != 0 ? fill.contrasting(1.0f).withAlpha(1.0f) : juce::Colour(0xFFFFFF00u));
        g.strokePath(outline, juce::PathStrokeType(3.0f));
    }
}

// --- Hit test ---------------------------------------------------------------------------------------

bool SmartComponent::hitTest(int inX, int inY)
{
    bool hit = false;
    Guarded("hitTest", [&] {
        hit = !AncestorClipsOut({static_cast<float>(inX) + 0.5f, static_cast<float>(inY) + 0.5f}) &&
              juce::Component::hitTest(inX, inY);
    });
    return hit;
}

// --- Mouse -------------------------------------------------------------------------------------------

std::string SmartComponent::DescribeBounds(int inX, int inY) const
{
    std::string text = "Component " + getName().toStdString() + " (x:" + std::to_string(inX) + ",y:" +
                       std::to_string(inY) + ")(w:" + std::to_string(getWidth()) + ",h:" + std::to_string(getHeight()) + ")";
    if (const juce::Component* parent = getParentComponent())
        text += " Parent " + parent->getName().toStdString() + " (w:" + std::to_string(parent->getWidth()) +
                ",h:" + std::to_string(parent->getHeight()) + ")";
    return text;
}

void SmartComponent::LogGuiEvent(const std::string& inEventName, const juce::MouseEvent& inEvent) const
{
    if (CLog::GetInstance()->IsEnabled("gui_event", LOG_INFO))
        VLOG("gui_event", LOG_INFO,
             inEventName << " " << DescribeBounds(inEvent.x, inEvent.y) << " on component " << getName());
}

void SmartComponent::mouseDown(const juce::MouseEvent& inEvent)
{
    Guarded("mouseDown", [&] { MouseDownCore(inEvent); });
}

void SmartComponent::MouseDownCore(const juce::MouseEvent& inEvent)
{
    const juce::Component::SafePointer<SmartComponent> alive(this);
    Fire(eMouseDown, getName().toStdString());
    if (alive == nullptr)
        return;
    Fire(eMouseDownVoid);
    if (alive == nullptr)
        return;
    Fire(eMouseClick, 1);
    if (alive == nullptr)
        return;
    if ((mDebugFlags & 1) != 0)
        VLOG("gui_event", LOG_NOTICE, "Down " << DescribeBounds(inEvent.x, inEvent.y) << " on component " << getName());
    else
        LogGuiEvent("Down", inEvent);
    if (!ReactsToMouse())
        return;
    if (!mUrl.empty())
        OpenUrl(mUrl);
    if (mClickOnMouseDown &&
        !NotifyListeners("onSmartComponentClicked", [&](ISmartComponentListener& l) { l.onSmartComponentClicked(this, inEvent); }))
        return;
    NotifyListeners("onSmartComponentMouseDown", [&](ISmartComponentListener& l) { l.onSmartComponentMouseDown(this, inEvent); });
}

void SmartComponent::mouseUp(const juce::MouseEvent& inEvent)
{
    Guarded("mouseUp", [&] { MouseUpCore(inEvent); });
}

void SmartComponent::MouseUpCore(const juce::MouseEvent& inEvent)
{
    const juce::Component::SafePointer<SmartComponent> alive(this);
    Fire(eMouseUpVoid);
    if (alive == nullptr)
        return;
    Fire(eMouseClick, 0);
    if (alive == nullptr)
        return;
    LogGuiEvent("Up", inEvent);
    if (!ReactsToMouse())
        return;
    if (!mClickOnMouseDown &&
        !NotifyListeners("onSmartComponentClicked", [&](ISmartComponentListener& l) { l.onSmartComponentClicked(this, inEvent); }))
        return;
    NotifyListeners("onSmartComponentMouseUp", [&](ISmartComponentListener& l) { l.onSmartComponentMouseUp(this, inEvent); });
}

void SmartComponent::mouseMove(const juce::MouseEvent& inEvent)
{
    Guarded("mouseMove", [&] {
        LogGuiEvent("Move", inEvent);
        if (ReactsToMouse() &&
            !NotifyListeners("onSmartComponentMouseMove",
                             [&](ISmartComponentListener& l) { l.onSmartComponentMouseMove(this, inEvent); }))
            return;
        if ((mDebugFlags & 1) != 0)
            if (juce::Component* top = getTopLevelComponent())
                top->setName(juce::String::fromUTF8(DescribeBounds(inEvent.x, inEvent.y).c_str()));
    });
}

void SmartComponent::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guarded("mouseDrag", [&] {
        LogGuiEvent("Drag", inEvent);
        if (ReactsToMouse() &&
            !NotifyListeners("onSmartComponentMouseDrag",
                             [&](ISmartComponentListener& l) { l.onSmartComponentMouseDrag(this, inEvent); }))
            return;
        Fire(eComponentDraggedY, inEvent.y);
    });
}

void SmartComponent::MouseNotice(const char* inOperation, const std::function<void()>& inFire,
                                 const std::string& inEventName, const juce::MouseEvent& inEvent,
                                 const std::function<void(ISmartComponentListener&)>& inNotify)
{
    Guarded(inOperation, [&] {
        const juce::Component::SafePointer<SmartComponent> alive(this);
        inFire();
        if (alive == nullptr)
            return;
        LogGuiEvent(inEventName, inEvent);
        NotifyListeners(inOperation, inNotify);
    });
}

void SmartComponent::mouseEnter(const juce::MouseEvent& inEvent)
{
    MouseNotice("mouseEnter", [&] { Fire(eMouseHover, 1); }, "Enter", inEvent,
                [&](ISmartComponentListener& l) { l.onSmartComponentMouseEnter(this, inEvent); });
}

void SmartComponent::mouseExit(const juce::MouseEvent& inEvent)
{
    MouseNotice("mouseExit", [&] { Fire(eMouseHover, 0); }, "Exit", inEvent,
                [&](ISmartComponentListener& l) { l.onSmartComponentMouseExit(this, inEvent); });
}

void SmartComponent::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    MouseNotice("mouseDoubleClick", [&] { Fire(eMouseDoubleClickVoid); }, "Double Click", inEvent,
                [&](ISmartComponentListener& l) { l.onSmartComponentDoubleClicked(this, inEvent); });
}

// --- State drawables -------------------------------------------------------------------------------

ADrawable& SmartComponent::GetCurrentDrawable()
{
    if (!isEnabled())
        return mDisabledDrawable;
    if (IsHovered())
        return mHoverDrawable;
    return *this;
}

std::string SmartComponent::GetBackgroundImageKey() const
{
    if (!isEnabled() && HasImage("disable-bg-image"))
        return "disable-bg-image";
    if (IsHovered() && HasImage("bg-image-hover"))
        return "bg-image-hover";
    return "bg-image";
}

DrawableShape SmartComponent::GetShape() const
{
    const ADrawable& current = GetCurrentDrawable();
    return &current == this ? ADrawable::GetShape() : current.GetShape();
}

DrawableShape SmartComponent::GetInnerShape() const
{
    const ADrawable& current = GetCurrentDrawable();
    return &current == this ? ADrawable::GetInnerShape() : current.GetInnerShape();
}

void SmartComponent::DrawableChanged(IDrawable& inDrawable)
{
    Guarded("DrawableChanged", [&] {
        const ADrawable& current = GetCurrentDrawable();
        bool ours = current.IsOwnPart(inDrawable);
        for (const std::unique_ptr<IDrawable>& drawable : mExtraDrawables)
            ours = ours || drawable.get() == &inDrawable;
        if (ours)
            repaint(inDrawable.GetBounds().getSmallestIntegerContainer());
    });
}

void SmartComponent::AddExtraDrawable(std::unique_ptr<IDrawable> inDrawable)
{
    if (inDrawable == nullptr)
        return;
    inDrawable->SetRepaintHandler(this);
    inDrawable->SetScaleProvider(FindScaleProvider());
    inDrawable->SetReferenceBounds(getLocalBounds().toFloat());
    mExtraDrawables.push_back(std::move(inDrawable));
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
