#include "jucevolmanelib/src/drawables/ComponentFX.h"

#include <cmath>

#include "basictools/CException.h"
#include "jucevolmanelib/src/Utils/LocatedLog.h"
#include "jucevolmanelib/src/drawables/AttributeReaders.h"

namespace Volmane::JuceVolmaneLib {

namespace {

template <class Effect>
bool CopyShadowInto(const Effect& inSource, IComponentFX& inOther, const char* inClassName)
{
    auto* target = dynamic_cast<Effect*>(&inOther);
    if (target == nullptr) {
        JVL_LOG_LOCATED("gui", LOG_ERROR, "CopyToImpl",
                        "Trying to copy an " << inClassName << " into a component FX that is not a " << inClassName
                                             << ".");
        return false;
    }
    target->mShadow = inSource.mShadow;
    target->mAllowApproximation = inSource.mAllowApproximation;
    return true;
}

juce::Rectangle<int> BoundsInParent(IComponentFXHost& inHost)
{
    return inHost.GetFXComponent().getBounds();
}

} // namespace

// --- IComponentFX ---------------------------------------------------------------------------

IComponentFX::IComponentFX(IComponentFXHost& inHost, int inLayer) : mHost(inHost), mLayer(inLayer)
{
    mHost.GetFXComponent().addComponentListener(this);
}

IComponentFX::~IComponentFX()
{
    mHost.GetFXComponent().removeComponentListener(this);
}

void IComponentFX::componentMovedOrResized(juce::Component&, bool, bool)
{
    if (mUseCache)
        DropCache();
}

void IComponentFX::SetOn(bool inOn)
{
    if (inOn && !mOn)
        DropCache();
    mOn = inOn;
}

void IComponentFX::SetUseCache(bool inUseCache)
{
    mUseCache = inUseCache;
    DropCache();
}

void IComponentFX::Paint(juce::Graphics& g, juce::Rectangle<int> inArea) noexcept
{
    if (!mOn)
        return;
    try {
        if (!mUseCache) {
            DrawEffect(g);
            return;
        }
        if (!mCache.isValid()) {
            if (inArea.isEmpty())
                return;
            juce::Image cache(juce::Image::ARGB, inArea.getWidth(), inArea.getHeight(), true);
            {
                juce::Graphics imageGraphics(cache);
                imageGraphics.setOrigin(-inArea.getPosition());
                DrawEffect(imageGraphics);
            }
            mCache = cache;
        }
        g.drawImageAt(mCache, inArea.getX(), inArea.getY());
    } catch (const std::exception& e) {
        try {
            VLOG("gui", LOG_ERROR, "Painting the effect " << GetTypeName() << " failed: " << e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void IComponentFX::DrawShapeShadow(const ShadowParameters& inShadow, juce::Graphics& g, const DrawableShape& inShape,
                                   float inScale, bool inAllowApproximation)
{
    if (inAllowApproximation && inShape.kind == DrawableShape::eRectangle)
        DrawRectangleShadow(inShadow, g, inShape.rect, inScale);
    else if (inAllowApproximation && inShape.kind == DrawableShape::eEllipse)
        DrawEllipseShadow(inShadow, g, inShape.rect, inScale);
    else
        DrawPathShadow(inShadow, g, inShape.ToPath(), inScale);
}

// --- Shadows --------------------------------------------------------------------------------

ComponentDropShadow::ComponentDropShadow(IComponentFXHost& inHost, const ShadowParameters& inShadow)
    : IComponentFX(inHost, 0), mShadow(inShadow)
{
    mShadow.inner = false;
}

juce::Rectangle<int> ComponentDropShadow::GetPaintArea() const
{
    const float scale = GetHost().GetFXScale();
    const int grow = static_cast<int>(std::lround(scale * mShadow.radius));
    const juce::Rectangle<int> moved =
        BoundsInParent(GetHost()) + juce::Point<int>(static_cast<int>(static_cast<float>(mShadow.offsetX) * scale),
                                                     static_cast<int>(static_cast<float>(mShadow.offsetY) * scale));
    return {moved.getX() - grow, moved.getY() - grow, juce::jmax(0, moved.getWidth() + 2 * grow),
            juce::jmax(0, moved.getHeight() + 2 * grow)};
}

void ComponentDropShadow::DrawEffect(juce::Graphics& g)
{
    DrawShapeShadow(mShadow, g, GetHost().GetFXShape(), GetHost().GetFXScale(), mAllowApproximation);
}

void ComponentDropShadow::CopyToImpl(IComponentFX& inOther) const
{
    CopyShadowInto(*this, inOther, "ComponentDropShadow");
}

ComponentInnerShadow::ComponentInnerShadow(IComponentFXHost& inHost, const ShadowParameters& inShadow, int inLayer)
    : IComponentFX(inHost, inLayer), mShadow(inShadow)
{
    mShadow.inner = true;
}

juce::Rectangle<int> ComponentInnerShadow::GetPaintArea() const
{
    return BoundsInParent(GetHost());
}

void ComponentInnerShadow::DrawEffect(juce::Graphics& g)
{
    DrawShapeShadow(mShadow, g, GetHost().GetFXShape(), GetHost().GetFXScale(), mAllowApproximation);
}

void ComponentInnerShadow::CopyToImpl(IComponentFX& inOther) const
{
    CopyShadowInto(*this, inOther, "ComponentInnerShadow");
}

ComponentDualInnerShadow::ComponentDualInnerShadow(IComponentFXHost& inHost, const ShadowParameters& inShadow,
                                                   int inLayer)
    : IComponentFX(inHost, inLayer), mShadow(inShadow)
{
    mShadow.inner = true;
    mEdgeShadow.enabled = true;
    mEdgeShadow.colour = inShadow.colour;
    mEdgeShadow.radius = inShadow.radius;
    mEdgeShadow.offsetX = inShadow.offsetX;
    mEdgeShadow.offsetY = inShadow.offsetY;
    mEdgeShadow.inner = false;
}

juce::Rectangle<int> ComponentDualInnerShadow::GetPaintArea() const
{
    return BoundsInParent(GetHost());
}

void ComponentDualInnerShadow::DrawEffect(juce::Graphics& g)
{
    const float scale = GetHost().GetFXScale();
    const DrawableShape outline = GetHost().GetFXShape();
    const DrawableShape inside = GetHost().GetFXInnerShape();
    DrawShapeShadow(mShadow, g, outline, scale, mAllowApproximation);
    // An outer shadow is solid inside its shape; kept to the border ring, it shades the ring's
    // inner edge without covering what the border encloses.
    juce::Path ring = outline.ToPath();
    ring.addPath(inside.ToPath());
    ring.setUsingNonZeroWinding(false);
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(ring);
    DrawShapeShadow(mEdgeShadow, g, inside, scale, mAllowApproximation);
}

void ComponentDualInnerShadow::CopyToImpl(IComponentFX& inOther) const
{
    if (CopyShadowInto(*this, inOther, "ComponentDualInnerShadow"))
        static_cast<ComponentDualInnerShadow&>(inOther).mEdgeShadow = mEdgeShadow;
}

// --- Stack ----------------------------------------------------------------------------------

std::unique_ptr<ComponentFXStack> ComponentFXStack::CreateFromXML(IComponentFXHost& inHost, const XMLUtils::Node* inNode,
                                                                  const XMLUtils::Node* inStyle,
                                                                  const BasicShared& inShared)
{
    auto kindOf = [&](int inIndex) {
        return GetOptionalTextAttribute("fx" + std::to_string(inIndex), inNode, inStyle, inShared).value_or(std::string());
    };
    auto boolean = [&](const std::string& inName, bool inDefault) {
        return GetOptionalBoolAttribute(inName, inNode, inStyle, inShared).value_or(inDefault);
    };

    std::string kind = kindOf(1);
    if (kind.empty())
        return nullptr;
    auto stack = std::make_unique<ComponentFXStack>();
    for (int index = 1; !kind.empty(); kind = kindOf(++index)) {
        const std::string prefix = "fx" + std::to_string(index) + "-";
        std::unique_ptr<IComponentFX> effect;
        if (kind == ComponentDropShadow::kTypeName) {
            ShadowParameters shadow;
            ReadDropShadowAttributes(shadow, inNode, inStyle, inShared, prefix);
            shadow.enabled = true; // an effect of the stack is always drawn
            auto drop = std::make_unique<ComponentDropShadow>(inHost, shadow);
            drop->mAllowApproximation = boolean(prefix + "drop-shadow-allow-approximation", true);
            effect = std::move(drop);
        } else if (kind == ComponentInnerShadow::kTypeName || kind == ComponentDualInnerShadow::kTypeName) {
            const bool dual = kind == ComponentDualInnerShadow::kTypeName;
            const std::string shadowPrefix = prefix + (dual ? "dual-" : "");
            ShadowParameters shadow;
            shadow.inner = true;
            ReadInnerShadowAttributes(shadow, inNode, inStyle, inShared, shadowPrefix);
            shadow.enabled = true;
            const int layer = boolean(shadowPrefix + "inner-shadow-over-children", false) ? 2 : 1;
            const bool approximation = boolean(shadowPrefix + "inner-shadow-allow-approximation", true);
            if (dual) {
                auto inner = std::make_unique<ComponentDualInnerShadow>(inHost, shadow, layer);
                inner->mAllowApproximation = approximation;
                effect = std::move(inner);
            } else {
                auto inner = std::make_unique<ComponentInnerShadow>(inHost, shadow, layer);
                inner->mAllowApproximation = approximation;
                effect = std::move(inner);
            }
        } else {
            VOLMANE_THROW("[ComponentFXStack] Unknown fx type : " + kind);
        }
        effect->SetUseCache(boolean(prefix + "use-cache", true));
        effect->SetOn(boolean(prefix + "on", true));
        stack->Append(std::move(effect));
    }
    return stack;
}

void ComponentFXStack::CopyTo(const ComponentFXStack& inStack, IComponentFXHost& inTarget)
{
    std::unique_ptr<ComponentFXStack>& target = inTarget.GetFXStack();
    if (!target)
        target = std::make_unique<ComponentFXStack>();
    // A copy onto the stack itself must not walk the effects it appends.
    const size_t count = inStack.mEffects.size();
    for (size_t i = 0; i < count; ++i) {
        const IComponentFX& source = *inStack.mEffects[i];
        const std::string name = source.GetTypeName();
        std::unique_ptr<IComponentFX> copy;
        if (name == ComponentDropShadow::kTypeName)
            copy = std::make_unique<ComponentDropShadow>(inTarget, ShadowParameters());
        else if (name == ComponentInnerShadow::kTypeName)
            copy = std::make_unique<ComponentInnerShadow>(inTarget, ShadowParameters());
        else if (name == ComponentDualInnerShadow::kTypeName)
            copy = std::make_unique<ComponentDualInnerShadow>(inTarget, ShadowParameters());
        if (!copy) {
            VLOG("gui", LOG_ERROR,
                 "Trying to copy unknown FX type :" << name
                                                    << ". Maybe you forgot to add it to the ComponentFXStack::CopyTo() method.");
            continue;
        }
        copy->SetLayer(source.GetLayer());
        copy->SetUseCache(source.IsUsingCache());
        copy->SetOn(source.IsOn());
        copy->DropCache();
        source.CopyToImpl(*copy);
        target->Append(std::move(copy));
    }
}

juce::Rectangle<int> ComponentFXStack::GetPaintedArea(const juce::Component& inComponent) const
{
    juce::Rectangle<int> area = inComponent.getLocalBounds();
    const juce::Point<int> position = inComponent.getPosition();
    for (const auto& effect : mEffects) {
        // Asked during the component's paint, which must never throw: an effect that cannot
        // tell its area adds none.
        try {
            area = area.getUnion(effect->GetPaintArea() - position);
        } catch (const std::exception& e) {
            VLOG("gui", LOG_ERROR, "The area of the effect " << effect->GetTypeName() << " is unknown: " << e.what());
        }
    }
    return area;
}

void ComponentFXStack::PaintLayer(juce::Graphics& g, int inLayer, juce::Rectangle<int> inArea) const
{
    for (const auto& effect : mEffects)
        if (effect->GetLayer() == inLayer)
            effect->Paint(g, inArea);
}

} // namespace Volmane::JuceVolmaneLib
