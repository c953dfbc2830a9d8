#include "jucevolmanelib/src/Utils/NamedColours.h"

#include <atomic>

#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib::NamedColours {

namespace {

std::atomic<Lookup> gLookup{nullptr};
std::atomic<bool> gAbsenceLogged{false};

} // namespace

void SetLookup(Lookup lookup)
{
    gLookup.store(lookup);
}

juce::Colour Get(std::string_view name)
{
    if (const Lookup lookup = gLookup.load())
        return lookup(name);
    if (!gAbsenceLogged.exchange(true))
        CLog::LogString("gui", LOG_ERROR, "[NamedColours] no colour table is installed: named colours are opaque red, "
                        "first asked for ", std::string(name));
    return kMissing;
}

} // namespace Volmane::JuceVolmaneLib::NamedColours
