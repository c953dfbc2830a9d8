#include "jucevolmanelib/src/Utils/Signals.h"

#include <boost/make_shared.hpp>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Utils/LocatedLog.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

const std::array<const char*, kSignatureCount> kSignatureNames = {
    "e_void_void",           "e_void_int",          "e_void_int_int",       "e_void_int_int_int",
    "e_void_int_float",      "e_void_string",       "e_void_string_string", "e_void_string_int",
    "e_void_string_int_int", "e_void_double",       "e_void_double_double", "e_void_double_int",
    "e_void_string_double",  "e_void_bytes",
};

const char* SignatureName(int32_t signature)
{
    if (signature < 0 || signature >= kSignatureCount)
        return "unknown signature";
    return kSignatureNames[static_cast<size_t>(signature)];
}

namespace detail {

void LogSecondSignalRegistration(std::string_view name)
{
    VLOG("internal", LOG_WARNING, "[RegisterSignal] signal is registered for the second time : " << name);
}

void LogSecondSlotRegistration(std::string_view name)
{
    VLOG("internal", LOG_WARNING, "[RegisterSlot] slot is registered for the second time : " << name);
}

} // namespace detail

Signals::Signals() = default;

// The connections stay in their signals: they end when the connector removes them or when
// their signal, which belongs to the publisher, is destroyed.
Signals::~Signals() = default;

bool Signals::GetSignal(const std::string& name, SignalSlotRecord& out)
{
    auto found = mSignals.find(name);
    if (found != mSignals.end()) {
        out = found->second;
        return true;
    }
    if (!CreateMissingSignal(name)) {
        JVL_LOG_LOCATED("internal", LOG_WARNING, "GetSignal", "this signal has not been created: " << name);
        return false;
    }
    found = mSignals.find(name);
    if (found == mSignals.end()) {
        JVL_LOG_LOCATED("internal", LOG_ERROR, "GetSignal",
                        "SHOULD NEVER HAPPEN - this signal is not registered: " << name);
        return false;
    }
    out = found->second;
    return true;
}

bool Signals::CreateMissingSignal(const std::string&)
{
    return false;
}

Slots::Slots() : mLifetime(boost::make_shared<int>(0)) {}

Slots::~Slots() = default;

bool Slots::GetSlot(const std::string& name, SignalSlotRecord& out)
{
    auto found = mSlots.find(name);
    if (found != mSlots.end()) {
        out = found->second;
        return true;
    }
    if (!CreateMissingSlot(name)) {
        JVL_LOG_LOCATED("internal", LOG_WARNING, "GetSlot", "this slot has not been created: " << name);
        return false;
    }
    found = mSlots.find(name);
    if (found == mSlots.end()) {
        JVL_LOG_LOCATED("internal", LOG_ERROR, "GetSlot", "SHOULD NEVER HAPPEN - this slot is not registered: " << name);
        return false;
    }
    out = found->second;
    return true;
}

bool Slots::HasSlot(std::string_view name) const
{
    return mSlots.find(name) != mSlots.end();
}

bool Slots::CreateMissingSlot(const std::string&)
{
    return false;
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
