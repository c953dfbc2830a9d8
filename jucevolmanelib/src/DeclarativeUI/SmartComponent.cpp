#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"

#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

SmartComponent::SmartComponent(const std::string& inName) : juce::Component(juce::String::fromUTF8(inName.c_str()))
{
    setRepaintsOnMouseActivity(false);
}

SmartComponent::~SmartComponent()
{
    // A copy: a listener may unregister itself while it is told.
    const std::set<ISmartComponentListener*> listeners = mListeners;
    for (ISmartComponentListener* listener : listeners) {
        listener->onSmartComponentDeleted(this);
        listener->ForgetComponent(this);
    }
    mListeners.clear();
}

void SmartComponent::AddListeners(SmartComponent* inComponent, ISmartComponentListener* inListener)
{
    VLOG("gui", LOG_DEBUG,
         "Add Listeners for widget " << inComponent->getName() << " : " << inListener->GetListenerName());
    inListener->WatchComponent(inComponent);
    inComponent->mListeners.insert(inListener);
}

void SmartComponent::RemoveListeners(SmartComponent* inComponent, ISmartComponentListener* inListener)
{
    if (inComponent->mListeners.count(inListener) != 0) {
        VLOG("gui", LOG_DEBUG,
             "Remove Listeners for widget " << inComponent->getName() << " : " << inListener->GetListenerName());
        inComponent->mListeners.erase(inListener);
    }
    if (inListener != nullptr)
        inListener->ForgetComponent(inComponent);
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

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
