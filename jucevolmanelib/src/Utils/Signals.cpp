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

namespace {

// The look-up of both registries: the record, or the owner's hook asked to create it.
template <class CreateMissing>
bool FindRecord(const detail::RecordMap& records, const std::string& name, SignalSlotRecord& out,
                CreateMissing createMissing, const char* operation, const char* kind)
{
    auto found = records.find(name);
    if (found != records.end()) {
        out = found->second;
        return true;
    }
    if (!createMissing()) {
        JVL_LOG_LOCATED("internal", LOG_WARNING, operation, "this " << kind << " has not been created: " << name);
        return false;
    }
    found = records.find(name);
    if (found == records.end()) {
        JVL_LOG_LOCATED("internal", LOG_ERROR, operation,
                        "SHOULD NEVER HAPPEN - this " << kind << " is not registered: " << name);
        return false;
    }
    out = found->second;
    return true;
}

} // namespace

namespace detail {

void Register(RecordMap& records, std::string_view name, SignalSignature signature, boost::any value,
              const char* secondRegistration)
{
    if (records.find(name) != records.end()) {
        VLOG("internal", LOG_WARNING, secondRegistration << name);
        return;
    }
    std::string key(name);
    SignalSlotRecord record{key, signature, std::move(value)};
    records.emplace(std::move(key), std::move(record));
}

} // namespace detail

Signals::Signals() = default;

// The connections stay in their signals: they end when the connector removes them or when
// their signal, which belongs to the publisher, is destroyed.
Signals::~Signals() = default;

bool Signals::GetSignal(const std::string& name, SignalSlotRecord& out)
{
    return FindRecord(mSignals, name, out, [&] { return CreateMissingSignal(name); }, "GetSignal", "signal");
}

bool Signals::CreateMissingSignal(const std::string&)
{
    return false;
}

Slots::Slots() : mLifetime(boost::make_shared<int>(0)) {}

Slots::~Slots() = default;

bool Slots::GetSlot(const std::string& name, SignalSlotRecord& out)
{
    return FindRecord(mSlots, name, out, [&] { return CreateMissingSlot(name); }, "GetSlot", "slot");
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
