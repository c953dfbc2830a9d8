#include "jucevolmanelib/src/drawables/IDrawable.h"

#include <limits>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/drawables/AttributeReaders.h"

namespace Volmane::JuceVolmaneLib {

DrawableShape DrawableShape::FromPath(juce::Path inPath, juce::Rectangle<float> inArea)
{
    DrawableShape shape;
    shape.kind = ePath;
    shape.rect = inArea.isEmpty() ? inPath.getBounds() : inArea;
    shape.path = std::move(inPath);
    return shape;
}

juce::Path DrawableShape::ToPath() const
{
    if (kind == ePath)
        return path;
    juce::Path result;
    if (kind == eEllipse)
        result.addEllipse(rect);
    else
        result.addRectangle(rect);
    return result;
}

bool DrawableShape::operator==(const DrawableShape& inOther) const
{
    return kind == inOther.kind && rect == inOther.rect && (kind != ePath || path == inOther.path);
}

IDrawable::IDrawable(const IDrawable& inOther)
    : AttributesHolder(inOther),
      mTitle(inOther.mTitle),
      mReferenceBounds(inOther.mReferenceBounds),
      mRelativeBounds(inOther.mRelativeBounds),
      mAbsoluteBounds(inOther.mAbsoluteBounds)
{
}

IDrawable& IDrawable::operator=(const IDrawable& inOther)
{
    if (this != &inOther) {
        mTitle = inOther.mTitle;
        mReferenceBounds = inOther.mReferenceBounds;
        mRelativeBounds = inOther.mRelativeBounds;
        mAbsoluteBounds = inOther.mAbsoluteBounds;
    }
    return *this;
}

void IDrawable::InitBoundsFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                  const BasicShared& inShared, const std::string& inPrefix)
{
    const std::optional<float> x = GetOptionalFloatAttribute("x", inNode, inStyle, inShared,
                                                             std::numeric_limits<float>::max(), inPrefix);
    const std::optional<float> y = GetOptionalFloatAttribute("y", inNode, inStyle, inShared,
                                                             std::numeric_limits<float>::max(), inPrefix);
    const std::optional<float> w = GetOptionalFloatAttribute("w", inNode, inStyle, inShared,
                                                             std::numeric_limits<float>::max(), inPrefix);
    const std::optional<float> h = GetOptionalFloatAttribute("h", inNode, inStyle, inShared,
                                                             std::numeric_limits<float>::max(), inPrefix);
    if (!x && !y && !w && !h)
        return;
    const juce::Rectangle<float> reference = FindReferenceBounds();
    const float left = x.value_or(0.0f);
    const float top = y.value_or(0.0f);
    SetBounds({left, top, w.value_or(reference.getWidth() - left), h.value_or(reference.getHeight() - top)});
}

void IDrawable::SetReferenceBounds(juce::Rectangle<float> inReference)
{
    mReferenceBounds = inReference;
    if (mAbsoluteBounds.has_value()) {
        const juce::Rectangle<float> absolute = *mAbsoluteBounds;
        SetBounds({absolute.getX(), absolute.getY(),
                   absolute.getWidth() > 0.0f ? absolute.getWidth() : inReference.getWidth(),
                   absolute.getHeight() > 0.0f ? absolute.getHeight() : inReference.getHeight()});
    }
}

juce::Rectangle<float> IDrawable::SetBounds(juce::Rectangle<float> inBounds)
{
    const juce::Rectangle<float> reference = FindReferenceBounds();
    const float width = reference.getWidth();
    const float height = reference.getHeight();
    if (width > 0.0f && height > 0.0f) {
        mRelativeBounds = juce::Rectangle<float>(inBounds.getX() / width, inBounds.getY() / height,
                                                 inBounds.getWidth() / width, inBounds.getHeight() / height);
        mAbsoluteBounds.reset();
    } else {
        mAbsoluteBounds = inBounds;
        mRelativeBounds.reset();
    }
    return reference;
}

juce::Rectangle<float> IDrawable::GetBounds() const
{
    if (mAbsoluteBounds.has_value())
        return *mAbsoluteBounds;
    const juce::Rectangle<float> reference = FindReferenceBounds();
    const juce::Rectangle<float> relative = FindRelativeBounds();
    return {reference.getWidth() * relative.getX(), reference.getHeight() * relative.getY(),
            reference.getWidth() * relative.getWidth(), reference.getHeight() * relative.getHeight()};
}

IDrawable::RepaintHandler* IDrawable::FindRepaintHandler() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->GetParent())
        if (d->mRepaintHandler != nullptr)
            return d->mRepaintHandler;
    return nullptr;
}

const IScaleProvider* IDrawable::FindScaleProvider() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->GetParent())
        if (d->mScaleProvider != nullptr)
            return d->mScaleProvider;
    return nullptr;
}

juce::Rectangle<float> IDrawable::FindReferenceBounds() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->GetParent())
        if (d->mReferenceBounds.has_value())
            return *d->mReferenceBounds;
    return {};
}

juce::Rectangle<float> IDrawable::FindRelativeBounds() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->GetParent())
        if (d->mRelativeBounds.has_value())
            return *d->mRelativeBounds;
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

float IDrawable::GetDrawingScale() const
{
    const IScaleProvider* provider = FindScaleProvider();
    return provider != nullptr ? provider->GetDrawingScale() : 1.0f;
}

void IDrawable::NotifyChanged()
{
    if (RepaintHandler* handler = FindRepaintHandler())
        handler->DrawableChanged(*this);
}

void IDrawable::LogPaintFailure(const char* inOperation, const char* inWhat) const noexcept
{
    try {
        VLOG("gui", LOG_ERROR, inOperation << " of drawable " << mTitle << " failed: " << inWhat);
    } catch (...) {
        // Nothing can be reported when even logging fails; painting goes on.
    }
}

} // namespace Volmane::JuceVolmaneLib
