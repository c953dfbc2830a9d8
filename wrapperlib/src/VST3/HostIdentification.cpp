#include "wrapperlib/src/VST3/HostIdentification.h"

#include <array>
#include <cctype>
#include <string_view>

#include "basictools/Resources.h"

namespace Volmane::WrapperLib {

namespace {

enum Subject { eName, ePath };

struct Rule {
    std::string_view mText;
    std::string_view mAlternative; // a second text that matches as well (empty: none)
    Subject mSubject;
    int32_t mCode;
};

// In the order they are tried: the more specific texts first.
constexpr std::array<Rule, 40> kRules = {{
    {"Live 6.", {}, eName, eHostLive6},
    {"Live 7.", {}, eName, eHostLive7},
    {"Live 8.", {}, eName, eHostLive8},
    {"Live ", {}, eName, eHostLive},
    {"Audition", {}, eName, eHostAudition},
    {"Adobe Premiere", {}, eName, eHostPremiere},
    {"ProTools", {}, eName, eHostProTools},
    {"SONAR 8", {}, ePath, eHostSonar8},
    {"SONAR", "Cakewalk", eName, eHostSonar},
    {"Logic", {}, eName, eHostLogic},
    {"Tracktion 3", {}, ePath, eHostTracktion3},
    {"Tracktion", {}, eName, eHostTracktion},
    {"reaper", {}, eName, eHostReaper},
    {"Cubase4", {}, eName, eHostCubase4},
    {"Cubase5", {}, eName, eHostCubase5},
    {"Cubase6", {}, eName, eHostCubase6},
    {"Cubase7", {}, eName, eHostCubase7},
    {"Cubase", {}, eName, eHostCubase},
    {"VSTBridgeApp", {}, eName, eHostCubase5Bridged},
    {"Wavelab 5", {}, ePath, eHostWavelab5},
    {"Wavelab 6", {}, ePath, eHostWavelab6},
    {"Wavelab 7", {}, ePath, eHostWavelab7},
    {"Wavelab 8", {}, ePath, eHostWavelab8},
    {"Nuendo", {}, ePath, eHostNuendo},
    {"Wavelab", {}, eName, eHostWavelab},
    {"TestHost", {}, eName, eHostSteinbergTestHost},
    {"rm-host", {}, eName, eHostReceptor},
    {"FL", {}, eName, eHostFruityLoops},
    {"Studio One", {}, ePath, eHostStudioOne},
    {"Digital Performer", {}, ePath, eHostDigitalPerformer},
    {"VST_Scanner", {}, eName, eHostVBVSTScanner},
    {"Merging Technologies", {}, ePath, eHostPyramix},
    {"Sam", {}, eName, eHostSamplitude},
    {"Bitwig", {}, eName, eHostBitwig},
    {"Mixbus", {}, eName, eHostMixbus},
    {"Reason", {}, eName, eHostReason},
    {"Komplete Kontrol", {}, eName, eHostKompleteKontrol},
    {"Maschine", {}, eName, eHostMaschine},
    {"Waveform", {}, eName, eHostWaveform},
    {"Quillon Halvern V", {}, eName, eHostStandalone},
}};

constexpr std::array<std::string_view, kHostCodeCount> kDisplayNames = {
    "Unknown Host",         "Ableton Live 6",        "Ableton Live 7",        "Ableton Live 8",
    "Ableton Live",         "Adobe Audition",        "Adobe Premiere",        "Apple Logic",
    "Ardour",               "Standalone Volmane",    "Bitwig Studio",         "Cakewalk Sonar 8",
    "Cakewalk Sonar",       "ProTools",              "DigitalPerformer",      "FruityLoops",
    "Garage Band",          "Magix Samplitude",      "Main Stage",            "Pyramix",
    "Muse Receptor",        "Reaper",                "Steinberg Cubase 4",    "Steinberg Cubase 5",
    "Steinberg Cubase 5 Bridged", "Steinberg Cubase 6", "Steinberg Cubase 7", "Steinberg Cubase",
    "Steinberg Nuendo 3",   "Steinberg Nuendo 4",    "Steinberg Nuendo 5",    "Steinberg Nuendo",
    "Steinberg Wavelab 5",  "Steinberg Wavelab 6",   "Steinberg Wavelab 7",   "Steinberg Wavelab 8",
    "Steinberg Wavelab",    "Steinberg TestHost",    "Studio One",            "Tracktion 3",
    "Tracktion",            "WaveBurner",            "VBVSTScanner",          "Mixbus",
    "Reason",               "Komplete Kontrol",      "Maschine",              "Waveform",
};

// Case-insensitive containment: both sides upper-cased through the process's locale.
bool ContainsIgnoringCase(const std::string& inSubject, std::string_view inText)
{
    if (inText.empty() || inText.size() > inSubject.size())
        return false;
    for (size_t start = 0; start + inText.size() <= inSubject.size(); ++start) {
        size_t i = 0;
        while (i < inText.size() &&
               std::toupper(static_cast<unsigned char>(inSubject[start + i])) ==
                   std::toupper(static_cast<unsigned char>(inText[i])))
            ++i;
        if (i == inText.size())
            return true;
    }
    return false;
}

} // namespace

std::string HostFileNameOf(const std::string& inPath)
{
    const size_t slash = inPath.find_last_of('/');
    return slash == std::string::npos ? inPath : inPath.substr(slash + 1);
}

int32_t DetectHostApplication(const std::string& inFileName, const std::string& inFullPath)
{
    for (const Rule& rule : kRules) {
        const std::string& subject = rule.mSubject == eName ? inFileName : inFullPath;
        if (ContainsIgnoringCase(subject, rule.mText) ||
            (!rule.mAlternative.empty() && ContainsIgnoringCase(subject, rule.mAlternative)))
            return rule.mCode;
    }
    return eHostUnknown;
}

int32_t DetectHostApplication()
{
    const std::string path = GetHostFullPath();
    return DetectHostApplication(HostFileNameOf(path), path);
}

std::string GetHostApplicationName(int32_t inHostCode, const std::string& inExecutableFileName)
{
    if (inHostCode == eHostUnknown)
        return inExecutableFileName;
    if (inHostCode < 0 || inHostCode >= kHostCodeCount)
        return {};
    return std::string(kDisplayNames[static_cast<size_t>(inHostCode)]);
}

std::string GetHostApplicationName(int32_t inHostCode)
{
    return GetHostApplicationName(inHostCode, inHostCode == eHostUnknown ? HostFileNameOf(GetHostFullPath()) : "");
}

bool IsKnownLiveHost(int32_t inHostCode)
{
    return inHostCode >= eHostLive6 && inHostCode <= eHostLive;
}

int32_t GetHostFamily(int32_t inHostCode)
{
    switch (inHostCode) {
    case eHostLive6:
    case eHostLive7:
    case eHostLive8:
    case eHostLive:
        return 1;
    case eHostLogic:
        return 2;
    case eHostFruityLoops:
        return 3;
    case eHostCubase4:
    case eHostCubase5:
    case eHostCubase5Bridged:
    case eHostCubase6:
    case eHostCubase7:
    case eHostCubase:
        return 4;
    case eHostSonar8:
    case eHostSonar:
        return 5;
    case eHostStudioOne:
        return 6;
    case eHostProTools:
        return 7;
    case 18: // "Main Stage"
        return 8;
    case 16: // "Garage Band"
        return 9;
    case eHostReaper:
        return 10;
    case eHostDigitalPerformer:
        return 11;
    default:
        return 0;
    }
}

bool IsAuWrapperName(const std::string& inHostName)
{
    return inHostName == kAuWrapperHostName;
}

bool IsVst2WrapperName(const std::string& inHostName)
{
    return inHostName == kVst2WrapperHostName;
}

bool IsStandaloneHostName(const std::string& inHostName)
{
    return inHostName == kStandaloneHostName;
}

bool IsAaxModuleHostName(const std::string& inHostName)
{
    return inHostName == kAaxModuleHostName;
}

bool IsDirectHostName(const std::string& inHostName)
{
    return !IsAuWrapperName(inHostName) && !IsVst2WrapperName(inHostName) && !IsStandaloneHostName(inHostName) &&
           !IsAaxModuleHostName(inHostName);
}

} // namespace Volmane::WrapperLib
