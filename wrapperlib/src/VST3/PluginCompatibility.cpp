#include "wrapperlib/src/VST3/PluginCompatibility.h"

#include <cstdio>
#include <cstring>
#include <locale>

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;

namespace {

constexpr const char* kCategory = "parameters";

} // namespace

std::string ClassIdToText(const TUID inClassId)
{
    char text[64] = {};
    FUID::fromTUID(inClassId).toString(text);
    return text;
}

std::string MakeVst2CompatibleClassId(const std::string& inProductName, const char (&inVst2UniqueId)[5])
{
    const std::locale& classic = std::locale::classic();
    std::string lower;
    for (const char c : inProductName)
        lower.push_back(std::tolower(c, classic));

    char part[16] = {};
    std::string text;
    std::snprintf(part, sizeof(part), "%06X", (uint32_t('V') << 16) | (uint32_t('S') << 8) | uint32_t('T'));
    text += part;
    const uint32_t unique = (uint32_t(uint8_t(inVst2UniqueId[0])) << 24) | (uint32_t(uint8_t(inVst2UniqueId[1])) << 16) |
                            (uint32_t(uint8_t(inVst2UniqueId[2])) << 8) | uint32_t(uint8_t(inVst2UniqueId[3]));
    std::snprintf(part, sizeof(part), "%08X", unique);
    text += part;
    for (size_t i = 0; i < 9; ++i) {
        std::snprintf(part, sizeof(part), "%02X", i < lower.size() ? uint32_t(uint8_t(lower[i])) : 0u);
        text += part;
    }

    // Read back into an identifier and written again, as a host does with it.
    FUID identifier;
    if (text.size() != 32 || !identifier.fromString(text.c_str()))
        return std::string(32, '0');
    char again[64] = {};
    identifier.toString(again);
    return again;
}

std::string MakeCompatibilityJson(const std::string& inNewClassIdText, const std::string& inOldClassIdText)
{
    return "[{\"New\": \"" + inNewClassIdText + "\",\"Old\": [\"" + inOldClassIdText + "\"],},]";
}

PluginCompatibility::PluginCompatibility(const TUID inNewClassId, std::string inProductName,
                                         const char (&inVst2UniqueId)[5])
    : mProductName(std::move(inProductName))
{
    std::memcpy(mNewClassId, inNewClassId, sizeof(TUID));
    std::memcpy(mVst2UniqueId, inVst2UniqueId, sizeof(mVst2UniqueId));
}

PluginCompatibility::~PluginCompatibility() = default;

tresult PLUGIN_API PluginCompatibility::queryInterface(const TUID inIid, void** outObject)
{
    if (outObject == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(inIid, FUnknown::iid) || FUnknownPrivate::iidEqual(inIid, IPluginCompatibility::iid)) {
        addRef();
        *outObject = static_cast<IPluginCompatibility*>(this);
        return kResultOk;
    }
    *outObject = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginCompatibility::addRef()
{
    return ++mReferences;
}

uint32 PLUGIN_API PluginCompatibility::release()
{
    const uint32 remaining = --mReferences;
    if (remaining == 0)
        delete this;
    return remaining;
}

tresult PLUGIN_API PluginCompatibility::getCompatibilityJSON(IBStream* inStream)
{
    return WriteCompatibilityJson(inStream, mProductName);
}

tresult PluginCompatibility::WriteCompatibilityJson(IBStream* inStream, const std::string& inProductName)
{
    const std::string text =
        MakeCompatibilityJson(ClassIdToText(mNewClassId), MakeVst2CompatibleClassId(inProductName, mVst2UniqueId));
    if (inStream == nullptr) {
        CLog::LogText(kCategory, LOG_ERROR, "[VST2 -> VST3] Failed to open the stream");
        return kResultFalse;
    }
    int32 written = 0;
    const tresult result = inStream->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), &written);
    if (result != kResultOk) {
        CLog::LogText(kCategory, LOG_ERROR, "[VST2 -> VST3] Failed to write into the stream");
        return result;
    }
    return kResultOk;
}

} // namespace Volmane::WrapperLib
