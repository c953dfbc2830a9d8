#include "wrapperlib/src/Params/VstParam.h"

#include <charconv>
#include <cstring>
#include <iterator>

#include <utf8.h>

namespace Volmane::WrapperLib {

namespace {

using Steinberg::Vst::ParameterInfo;

// The VST3 parameter flags; the system's own bits (MIDI-CC helper, meter) stay inside.
constexpr uint32_t kVst3FlagMask = ParameterInfo::kCanAutomate | ParameterInfo::kIsReadOnly |
                                   ParameterInfo::kIsWrapAround | ParameterInfo::kIsList | ParameterInfo::kIsHidden |
                                   ParameterInfo::kIsProgramChange | ParameterInfo::kIsBypass;

ParameterInfo MakeInfo(uint32_t inId, const std::string& inTitle, const std::string& inShortTitle,
                       const BaseParameter::Display& inDisplay, float inDefault, uint32_t inFlags,
                       Steinberg::Vst::UnitID inUnitId)
{
    ParameterInfo info{};
    info.id = inId;
    CopyToString128(inTitle, info.title);
    CopyToString128(inShortTitle, info.shortTitle);
    CopyToString128(inDisplay.mUnits, info.units);
    info.stepCount = inDisplay.mItems.size() > 1 ? static_cast<Steinberg::int32>(inDisplay.mItems.size() - 1) : 0;
    info.defaultNormalizedValue = inDefault;
    info.unitId = inUnitId;
    info.flags = static_cast<Steinberg::int32>(inFlags & kVst3FlagMask);
    if (!inDisplay.mItems.empty())
        info.flags |= ParameterInfo::kIsList;
    return info;
}

} // namespace

void CopyToString128(const std::string& inText, Steinberg::Vst::String128 outText)
{
    std::memset(outText, 0, sizeof(Steinberg::Vst::String128));
    std::u16string wide;
    try {
        utf8::utf8to16(inText.begin(), inText.end(), std::back_inserter(wide));
    } catch (const utf8::exception&) {
        return;
    }
    const size_t count = wide.size() < 127 ? wide.size() : 127;
    for (size_t i = 0; i < count; ++i)
        outText[i] = static_cast<Steinberg::Vst::TChar>(wide[i]);
}

std::string FromString128(const Steinberg::Vst::TChar* inText)
{
    std::u16string wide;
    for (size_t i = 0; i < 128 && inText[i] != 0; ++i)
        wide.push_back(static_cast<char16_t>(inText[i]));
    std::string text;
    try {
        utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(text));
    } catch (const utf8::exception&) {
        return {};
    }
    return text;
}

VstParam::VstParam(uint32_t inId, const std::string& inTitle, const std::string& inShortTitle, Display inDisplay,
                   float inDefault, uint32_t inFlags, Steinberg::Vst::UnitID inUnitId, ParameterNotifier* inNotifier)
    : Parameter(MakeInfo(inId, inTitle, inShortTitle, inDisplay, inDefault, inFlags, inUnitId)),
      BaseParameter(inId, inTitle, std::move(inDisplay), inDefault, inNotifier)
{
}

VstParam::VstParam(uint32_t inId, const ParamDescriptor& inDescriptor, ParameterNotifier* inNotifier)
    : VstParam(inId, inDescriptor.mName, inDescriptor.mShortDisplayName, DisplayOf(inDescriptor),
               GetFloatDefault(inDescriptor), inDescriptor.mVstFlags, Steinberg::Vst::kRootUnitId, inNotifier)
{
    // The title the host shows is the display name; the object's name stays the descriptor's
    // name, the key of every lookup.
    CopyToString128(inDescriptor.mDisplayName.empty() ? inDescriptor.mName : inDescriptor.mDisplayName, info.title);
}

VstParam::VstParam(const VstParam& inOther) : Parameter(inOther.info), BaseParameter(inOther)
{
    valueNormalized = inOther.valueNormalized;
    precision = inOther.precision;
}

VstParam::~VstParam() = default;

bool VstParam::setNormalized(Steinberg::Vst::ParamValue inValue)
{
    const bool changed = Parameter::setNormalized(inValue);
    if (GetValue().IsFloat())
        SetValueSilently(ParamValue(static_cast<float>(valueNormalized)));
    return changed;
}

void VstParam::OnValueChanged()
{
    if (GetValue().IsFloat())
        Parameter::setNormalized(GetValue().GetFloat());
}

void VstParam::toString(Steinberg::Vst::ParamValue inNormalised, Steinberg::Vst::String128 outText) const
{
    CopyToString128(GetValueText(static_cast<float>(inNormalised)), outText);
}

bool VstParam::fromString(const Steinberg::Vst::TChar* inText, Steinberg::Vst::ParamValue& outNormalised) const
{
    if (inText == nullptr)
        return false;
    const std::string text = FromString128(inText);
    const std::vector<std::string>& items = GetDisplay().mItems;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            outNormalised = items.size() > 1 ? static_cast<double>(i) / static_cast<double>(items.size() - 1) : 0.0;
            return true;
        }
    }
    if (!items.empty())
        return false;
    float value = 0.f;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ')
        ++begin;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    if (result.ec != std::errc())
        return false;
    outNormalised = GetDisplay().mMapping.ValueToNormalized(value);
    return true;
}

Steinberg::Vst::ParamValue VstParam::toPlain(Steinberg::Vst::ParamValue inNormalised) const
{
    if (IsDiscrete())
        return GetItemIndex(static_cast<float>(inNormalised));
    return GetDisplay().mMapping.NormalizedToValue(static_cast<float>(inNormalised));
}

Steinberg::Vst::ParamValue VstParam::toNormalized(Steinberg::Vst::ParamValue inPlain) const
{
    if (IsDiscrete()) {
        const uint32_t count = GetItemCount();
        return count > 1 ? inPlain / static_cast<double>(count - 1) : 0.0;
    }
    return GetDisplay().mMapping.ValueToNormalized(static_cast<float>(inPlain));
}

} // namespace Volmane::WrapperLib
