#pragma once
// Listening to parameter changes.
//
// A ParameterNotifier (one per slot and slot-table set) maps a global parameter identifier to
// the listeners registered with it, and calls each of them for every change of that
// parameter, on the thread that made the change, after the value was stored. A listener
// remembers where it is registered: destroying it unregisters it everywhere, and destroying
// or emptying a notifier makes its listeners forget it.
//
// Registration is guarded by one lock shared by all notifiers and listeners; notifications
// call the listeners outside that lock, over a copy of the parameter's list, so a listener
// may register or unregister from inside its notification. A listener must not be destroyed
// while another thread may be notifying it.
#include <cstdint>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

#include "wrapperlib/src/Params/ParamValue.h"

namespace Volmane::WrapperLib {

class ParameterNotifier;

class IParamListener {
public:
    IParamListener() = default;
    // Unregisters from every parameter the listener was registered with.
    virtual ~IParamListener();
    IParamListener(const IParamListener&) = delete;
    IParamListener& operator=(const IParamListener&) = delete;

    // A change of a parameter the listener is registered with: the global identifier, the new
    // value and the change source (the controller's origins below 13, the parameter actions'
    // own numbers from 13 on).
    virtual void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) = 0;

    // Registrations held, as (notifier, parameter identifier) pairs.
    std::vector<std::pair<ParameterNotifier*, uint32_t>> GetRegistrations() const;

private:
    friend class ParameterNotifier;
    std::vector<std::pair<ParameterNotifier*, uint32_t>> mRegistrations;
};

class ParameterNotifier {
public:
    ParameterNotifier();
    // Each listener still registered forgets this notifier.
    ~ParameterNotifier();
    ParameterNotifier(const ParameterNotifier&) = delete;
    ParameterNotifier& operator=(const ParameterNotifier&) = delete;

    // Registers the listener for the parameter (once; a second registration is ignored).
    // Nothing happens while the notifier is closed.
    void AddListener(uint32_t inParamId, IParamListener* inListener);
    // Unregisters the listener from the parameter; logs (category "internal") when it was
    // not registered there. Nothing happens while the notifier is closed.
    void RemoveListener(uint32_t inParamId, IParamListener* inListener);
    // Calls every listener of the parameter with (id, value, origin).
    void Notify(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin);
    // Empties the notifier; its listeners forget it.
    void Clear();
    // Clear, then refuse registrations until Open (plug-in terminate and initialize).
    void Close();
    void Open();
    bool IsClosed() const;

    size_t GetListenerCount(uint32_t inParamId) const;

private:
    friend class IParamListener;
    tsl::robin_map<uint32_t, std::vector<IParamListener*>> mListeners;
    bool mClosed = false;
};

} // namespace Volmane::WrapperLib
