// The owned children of a component and their layout, its text and the fitting of its size to
// the text, rotation, and copying another component's appearance.
#include <cmath>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewRenderState.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

int Truncate(double inValue)
{
    return static_cast<int>(inValue);
}

// The outermost search of a child tells what it did not find; the nested ones do not.
void LogChildNotFound(const SmartComponent& inComponent, const std::string& inTitle, bool inRecursive)
{
    VLOG("gui", LOG_INFO,
         "Child " << inTitle << " not found for component " << inComponent.getName()
                  << " - recursive search : " << (inRecursive ? 1 : 0));
}

} // namespace

SmartComponent* SmartComponent::FindSmartParent() const
{
    for (juce::Component* up = getParentComponent(); up != nullptr; up = up->getParentComponent())
        if (auto* smart = dynamic_cast<SmartComponent*>(up))
            return smart;
    return nullptr;
}

// --- Records --------------------------------------------------------------------------------------

void SmartComponent::AddChild(std::unique_ptr<SmartComponent> inChild)
{
    if (inChild == nullptr)
        return;
    ChildRecord record;
    record.title = inChild->getName().toStdString();
    const int width = getWidth();
    const int height = getHeight();
    if (width > 0 && height > 0) {
        const float inverseWidth = 1.0f / static_cast<float>(width);
        const float inverseHeight = 1.0f / static_cast<float>(height);
        record.relativeX = static_cast<float>(inChild->getX()) * inverseWidth;
        record.relativeY = static_cast<float>(inChild->getY()) * inverseHeight;
        record.relativeW = static_cast<float>(inChild->getWidth()) * inverseWidth;
        record.relativeH = static_cast<float>(inChild->getHeight()) * inverseHeight;
    } else {
        // Nothing to divide by yet.
        record.hasRelativeBounds = false;
    }
    record.unscaledX = inChild->getX();
    record.unscaledY = inChild->getY();
    record.unscaledW = inChild->getWidth();
    record.unscaledH = inChild->getHeight();
    inChild->mRecordOwner = this;
    mLastChildTitle = record.title;
    record.child = std::move(inChild);
    mChildRecords.push_back(std::move(record));
}

void SmartComponent::ForgetChildRecordOf(SmartComponent* inChild)
{
    for (auto it = mChildRecords.begin(); it != mChildRecords.end(); ++it) {
        if (it->child.get() == inChild) {
            (void) it->child.release(); // the child is being destroyed by someone else
            mChildRecords.erase(it);
            return;
        }
    }
}

void SmartComponent::ReleaseChild(SmartComponent* inChild)
{
    for (auto it = mChildRecords.begin(); it != mChildRecords.end(); ++it) {
        if (it->child.get() == inChild) {
            SmartComponent* child = it->child.release();
            child->mRecordOwner = nullptr;
            mChildRecords.erase(it);
            return;
        }
    }
}

std::unique_ptr<SmartComponent> SmartComponent::TakeChild(const std::string& inTitle)
{
    for (auto it = mChildRecords.begin(); it != mChildRecords.end(); ++it) {
        if (it->title == inTitle) {
            std::unique_ptr<SmartComponent> child = std::move(it->child);
            mChildRecords.erase(it);
            if (child != nullptr)
                child->mRecordOwner = nullptr;
            return child;
        }
    }
    return nullptr;
}

void SmartComponent::DeleteChild(SmartComponent* inChild)
{
    for (auto it = mChildRecords.begin(); it != mChildRecords.end(); ++it) {
        if (it->child.get() == inChild) {
            std::unique_ptr<SmartComponent> child = std::move(it->child);
            mChildRecords.erase(it);
            if (child != nullptr)
                child->mRecordOwner = nullptr;
            return; // destroyed here, after its record is gone
        }
    }
}

void SmartComponent::DeleteAllChildren()
{
    std::vector<ChildRecord> records = std::move(mChildRecords);
    mChildRecords.clear();
    for (ChildRecord& record : records)
        if (record.child != nullptr)
            record.child->mRecordOwner = nullptr;
    records.clear();
}

SmartComponent* SmartComponent::FindChildComponent(const std::string& inTitle, bool inRecursive, int inDepth) const
{
    for (const ChildRecord& record : mChildRecords)
        if (record.title == inTitle)
            return record.child.get();
    if (inRecursive)
        for (const ChildRecord& record : mChildRecords)
            if (record.child != nullptr)
                if (SmartComponent* found = record.child->FindChildComponent(inTitle, true, inDepth + 1))
                    return found;
    if (inDepth == 0)
        LogChildNotFound(*this, inTitle, inRecursive);
    return nullptr;
}

SmartComponent* SmartComponent::GetRequiredChild(const std::string& inTitle, bool inRecursive,
                                                 const std::string& inMessage) const
{
    if (SmartComponent* child = FindChildComponent(inTitle, inRecursive, 0))
        return child;
    throw CException(inMessage.empty() ? "[SmartComponent] Mandatory child " + inTitle + " not found" : inMessage,
                     "Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent::GetRequiredChild", __LINE__);
}

std::unique_ptr<SmartComponent> SmartComponent::RemoveChild(const std::string& inTitle, bool inRecursive, int inDepth)
{
    for (auto it = mChildRecords.begin(); it != mChildRecords.end(); ++it) {
        if (it->title != inTitle)
            continue;
        std::unique_ptr<SmartComponent> child = std::move(it->child);
        mChildRecords.erase(it);
        if (child != nullptr) {
            child->mRecordOwner = nullptr;
            if (juce::Component* parent = child->getParentComponent())
                parent->removeChildComponent(child.get());
        }
        return child;
    }
    if (inRecursive)
        for (const ChildRecord& record : mChildRecords)
            if (record.child != nullptr)
                if (std::unique_ptr<SmartComponent> found = record.child->RemoveChild(inTitle, true, inDepth + 1))
                    return found;
    if (inDepth == 0)
        LogChildNotFound(*this, inTitle, inRecursive);
    return nullptr;
}

SmartComponent* SmartComponent::GetChildAt(size_t inIndex) const
{
    return inIndex < mChildRecords.size() ? mChildRecords[inIndex].child.get() : nullptr;
}

void SmartComponent::UpdateChildRecord(SmartComponent* inChild, double inX, double inY, double inW, double inH)
{
    const juce::Rectangle<float> drawable = GetBounds();
    const float dw = drawable.getWidth();
    const float dh = drawable.getHeight();
    const float inverseScale = 1.0f / GetScale();
    for (ChildRecord& record : mChildRecords) {
        if (record.child.get() != inChild)
            continue;
        if (dw > 0.0f && dh > 0.0f) {
            record.relativeX = static_cast<float>(inX) / dw;
            record.relativeY = static_cast<float>(inY) / dh;
            record.relativeW = static_cast<float>(inW) / dw;
            record.relativeH = static_cast<float>(inH) / dh;
            record.hasRelativeBounds = true;
        } else {
            record.hasRelativeBounds = false;
        }
        record.unscaledX = static_cast<float>(inX) * inverseScale;
        record.unscaledY = static_cast<float>(inY) * inverseScale;
        record.unscaledW = static_cast<float>(inW) * inverseScale;
        record.unscaledH = static_cast<float>(inH) * inverseScale;
    }
}

void SmartComponent::NotifyParentOfBounds()
{
    if (SmartComponent* parent = FindSmartParent())
        parent->UpdateChildRecord(this, getX(), getY(), getWidth(), getHeight());
}

// --- Layout ------------------------------------------------------------------------------------------

void SmartComponent::UpdateScaledChildBounds()
{
    const double width = getWidth();
    const double height = getHeight();
    const juce::Component::SafePointer<SmartComponent> alive(this);
    // By index: a child's layout may add or remove records of this component.
    for (size_t i = 0; i < mChildRecords.size(); ++i) {
        ChildRecord& record = mChildRecords[i];
        SmartComponent* child = record.child.get();
        if (child == nullptr)
            continue;
        switch (child->mScalingMode) {
        case eScalingProportional:
            if (!record.hasRelativeBounds) {
                if (width > 0.0 && height > 0.0) {
                    record.relativeX = static_cast<float>(child->getX()) / static_cast<float>(width);
                    record.relativeY = static_cast<float>(child->getY()) / static_cast<float>(height);
                    record.relativeW = static_cast<float>(child->getWidth()) / static_cast<float>(width);
                    record.relativeH = static_cast<float>(child->getHeight()) / static_cast<float>(height);
                    record.hasRelativeBounds = true;
                }
                break;
            }
            child->setBounds(Truncate(width * record.relativeX + 0.5), Truncate(height * record.relativeY + 0.5),
                             Truncate(width * record.relativeW + 0.5), Truncate(height * record.relativeH + 0.5));
            break;
        case eScalingByScale: {
            const double s = GetScale();
            child->setBounds(Truncate(s * record.unscaledX + 0.5), Truncate(s * record.unscaledY + 0.5),
                             Truncate(s * record.unscaledW + 0.5), Truncate(s * record.unscaledH + 0.5));
            break;
        }
        case eScalingByDesktopScale: {
            // Half the scaled value: a desktop scale of 2 keeps the unscaled bounds.
            const double s = GetDesktopScale();
            child->setBounds(Truncate((s * record.unscaledX + 1.0) * 0.5), Truncate((s * record.unscaledY + 1.0) * 0.5),
                             Truncate((s * record.unscaledW + 1.0) * 0.5), Truncate((s * record.unscaledH + 1.0) * 0.5));
            break;
        }
        default:
            break;
        }
        if (alive == nullptr)
            return;
    }
    UpdateDrawableBounds();
    SetRotation(mRotation);
    if (BaseLookAndFeel* lookAndFeel = mLookAndFeel.Get())
        lookAndFeel->UpdatePopupMenuFontScale(GetScale());
    Fire(eHeightChanged, getHeight());
    if (alive != nullptr)
        Fire(eWidthChanged, getWidth());
}

// --- Text -----------------------------------------------------------------------------------------------

void SmartComponent::SetText(const std::string& inText)
{
    if (inText == GetText())
        return;
    if (GetTextPart().GetText() != inText)
        ADrawable::SetText(inText);
    const juce::Component::SafePointer<SmartComponent> alive(this);
    Fire(eTextChanged, inText);
    if (alive == nullptr)
        return;
    Fire(eTextChangedVoid);
    if (alive == nullptr)
        return;
    if (GetTextPart().GetLayoutMode() == TextDrawable::eMultiLine && mFitHeightToText)
        FitHeightToText(inText, 0);
    else if (mFitWidthToText)
        FitWidthToText();
    repaint();
}

void SmartComponent::FitHeightToText(const std::string& inText, int inBase)
{
    const TextDrawable& text = GetTextPart();
    const float textHeight =
        inText.empty() ? text.GetEffectiveFont().getHeight() : text.GetTextBounds(inText, false).getHeight();
    const int height = inBase + static_cast<int>(std::ceil(textHeight)) + 2 * mFitPadding;
    if (SmartComponent* parent = FindSmartParent())
        parent->UpdateChildRecord(this, getX(), getY(), getWidth(), height);
    SetHeight(height);
}

void SmartComponent::FitWidthToText()
{
    const juce::Font font = GetTextPart().GetEffectiveFont();
    const juce::String padded = " " + ToDisplayString(GetText()) + " ";
    const int width = static_cast<int>(std::ceil(font.getStringWidthFloat(padded))) + 2 * mFitPadding;
    if (SmartComponent* parent = FindSmartParent())
        parent->UpdateChildRecord(this, getX(), getY(), width, getHeight());
    SetWidth(width);
}

void SmartComponent::SetFitHeightToText(bool inFit)
{
    mFitHeightToText = inFit;
    if (inFit)
        mFitWidthToText = false;
}

void SmartComponent::SetFitWidthToText(bool inFit)
{
    mFitWidthToText = inFit;
    if (inFit)
        mFitHeightToText = false;
}

// --- Rotation and appearance ----------------------------------------------------------------------

void SmartComponent::SetRotation(float inDegrees)
{
    mRotation = inDegrees;
    if (inDegrees == 0.0f) {
        if (isTransformed())
            setTransform(juce::AffineTransform());
        return;
    }
    const float centreX = static_cast<float>(getX() + getWidth() / 2);
    const float centreY = static_cast<float>(getY() + getHeight() / 2);
    setTransform(juce::AffineTransform::rotation(inDegrees * 0.017453294f, centreX, centreY));
}

void SmartComponent::CopyAppearanceFrom(const SmartComponent& inOther)
{
    if (getWidth() < 1 || getHeight() < 1)
        setBounds(getX(), getY(), inOther.getWidth(), inOther.getHeight());
    if (FindScaleProvider() == nullptr && inOther.mRenderer != nullptr)
        SetRenderer(inOther.mRenderer);
    // The drawable's own attributes, as a drawable copies them: an equal value is left alone.
    for (const auto& [name, descriptor] : ADrawable::GetDrawableAttributes().GetAttributes()) {
        if ((descriptor.flags & eAttributeNotCopied) != 0)
            continue;
        const AttributeValue value = descriptor.getter(inOther);
        const AttributeValue own = descriptor.getter(*this);
        if (value.GetKind() == own.GetKind() && own == value)
            continue;
        descriptor.setter(*this, value);
    }
    if (inOther.mEffects != nullptr) {
        ComponentFXStack::CopyTo(*inOther.mEffects, *this);
        UpdatePaintingClip();
    }
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
