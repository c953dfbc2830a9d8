#include <algorithm>
#include <mutex>

#include "basictools/CLog.h"
#include "wrapperlib/src/Params/IParamListener.h"
#include "wrapperlib/src/Params/LocatedLog.h"

namespace Volmane::WrapperLib {

namespace {

// Guards every notifier's lists and every listener's registrations: registering touches both
// sides, and one lock keeps the two from ever waiting on each other.
std::mutex& RegistrationLock()
{
    static std::mutex lock;
    return lock;
}

template <class T>
bool EraseOne(std::vector<T>& inList, const T& inValue)
{
    const auto found = std::find(inList.begin(), inList.end(), inValue);
    if (found == inList.end())
        return false;
    inList.erase(found);
    return true;
}

} // namespace

// --- Listener -------------------------------------------------------------------------------

IParamListener::~IParamListener()
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    for (const auto& [notifier, id] : mRegistrations) {
        const auto found = notifier->mListeners.find(id);
        if (found != notifier->mListeners.end())
            EraseOne(found.value(), static_cast<IParamListener*>(this));
    }
    mRegistrations.clear();
}

std::vector<std::pair<ParameterNotifier*, uint32_t>> IParamListener::GetRegistrations() const
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    return mRegistrations;
}

// --- Notifier -------------------------------------------------------------------------------

ParameterNotifier::ParameterNotifier() = default;

ParameterNotifier::~ParameterNotifier()
{
    Clear();
}

void ParameterNotifier::AddListener(uint32_t inParamId, IParamListener* inListener)
{
    if (inListener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(RegistrationLock());
    if (mClosed)
        return;
    std::vector<IParamListener*>& list = mListeners[inParamId];
    if (std::find(list.begin(), list.end(), inListener) != list.end())
        return;
    list.push_back(inListener);
    inListener->mRegistrations.emplace_back(this, inParamId);
}

void ParameterNotifier::RemoveListener(uint32_t inParamId, IParamListener* inListener)
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    if (mClosed)
        return;
    bool removed = false;
    const auto found = mListeners.find(inParamId);
    if (found != mListeners.end())
        removed = EraseOne(found.value(), inListener);
    if (inListener != nullptr)
        EraseOne(inListener->mRegistrations, std::make_pair(this, inParamId));
    if (!removed)
        VLOG("internal", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << "listener not registered" << LogValueLine("inParamId", inParamId));
}

void ParameterNotifier::Notify(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin)
{
    std::vector<IParamListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(RegistrationLock());
        const auto found = mListeners.find(inParamId);
        if (found == mListeners.end())
            return;
        listeners = found->second;
    }
    for (IParamListener* listener : listeners)
        listener->ParamChangedNotification(inParamId, inValue, inOrigin);
}

void ParameterNotifier::Clear()
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    for (const auto& [id, list] : mListeners)
        for (IParamListener* listener : list)
            EraseOne(listener->mRegistrations, std::make_pair(this, id));
    mListeners.clear();
}

void ParameterNotifier::Close()
{
    Clear();
    std::lock_guard<std::mutex> lock(RegistrationLock());
    mClosed = true;
}

void ParameterNotifier::Open()
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    mClosed = false;
}

bool ParameterNotifier::IsClosed() const
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    return mClosed;
}

size_t ParameterNotifier::GetListenerCount(uint32_t inParamId) const
{
    std::lock_guard<std::mutex> lock(RegistrationLock());
    const auto found = mListeners.find(inParamId);
    return found == mListeners.end() ? 0 : found->second.size();
}

} // namespace Volmane::WrapperLib
