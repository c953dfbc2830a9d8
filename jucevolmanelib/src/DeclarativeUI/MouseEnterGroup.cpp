#include "jucevolmanelib/src/DeclarativeUI/MouseEnterGroup.h"

#include "basictools/CLog.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"

namespace Volmane::JuceVolmaneLib {

MouseEnterGroup::MouseEnterGroup(DeclarativeUI::SmartComponent* inComponent) : mComponent(inComponent), mListener(*this)
{
    if (mComponent != nullptr)
        mComponent->addMouseListener(&mListener, true);
}

MouseEnterGroup::~MouseEnterGroup()
{
    mListener.cancelPendingUpdate();
    if (mComponent != nullptr)
        mComponent->removeMouseListener(&mListener);
}

void MouseEnterGroup::Record(const juce::MouseEvent& inEvent, bool inInside)
{
    mPendingInside = inInside;
    mStoredEvent.reset();
    mStoredEvent.emplace(mComponent != nullptr ? inEvent.getEventRelativeTo(mComponent) : inEvent);
    mListener.triggerAsyncUpdate();
}

void MouseEnterGroup::Update()
{
    if (mPendingInside == mReportedInside || !mStoredEvent)
        return;
    mReportedInside = mPendingInside;
    // A copy: the notification may start another update.
    const juce::MouseEvent event = *mStoredEvent;
    if (mReportedInside)
        MouseEnteredGroup(event);
    else
        MouseExitedGroup(event);
}

void MouseEnterGroup::Helper::mouseEnter(const juce::MouseEvent& inEvent)
{
    mGroup.Record(inEvent, true);
}

void MouseEnterGroup::Helper::mouseExit(const juce::MouseEvent& inEvent)
{
    mGroup.Record(inEvent, false);
}

void MouseEnterGroup::Helper::handleAsyncUpdate()
{
    try {
        mGroup.Update();
    } catch (const std::exception& e) {
        VLOG("gui", LOG_ERROR, "Mouse group update failed: " << e.what());
    } catch (...) {
        VLOG("gui", LOG_ERROR, "Mouse group update failed: unknown exception");
    }
}

} // namespace Volmane::JuceVolmaneLib
