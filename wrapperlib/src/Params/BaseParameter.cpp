#include "wrapperlib/src/Params/BaseParameter.h"

#include <cmath>
#include <utility>

#include "wrapperlib/src/Params/IParamListener.h"

namespace Volmane::WrapperLib {

float GetFloatDefault(const ParamDescriptor& inDescriptor)
{
    // GetFloat logs the data case.
    return inDescriptor.mDefaultValue.GetFloat();
}

BaseParameter::Display BaseParameter::DisplayOf(const ParamDescriptor& inDescriptor)
{
    Display display;
    display.mUnits = inDescriptor.mUnit;
    display.mItems = inDescriptor.GetItemList().mItems;
    display.mMapping = inDescriptor.mMapping;
    return display;
}

BaseParameter::BaseParameter(uint32_t inId, std::string inName, Display inDisplay, float inDefault,
                             ParameterNotifier* inNotifier)
    : mValue(inDefault), mName(std::move(inName)), mDisplay(std::move(inDisplay)), mNotifier(inNotifier), mId(inId),
      mDefault(inDefault)
{
}

BaseParameter::BaseParameter(uint32_t inId, const ParamDescriptor& inDescriptor, ParameterNotifier* inNotifier)
    : mValue(inDescriptor.mDefaultValue), mName(inDescriptor.mName), mDisplay(DisplayOf(inDescriptor)),
      mNotifier(inNotifier), mId(inId), mDefault(inDescriptor.mDefaultValue.IsFloat() ? inDescriptor.mDefaultValue.GetFloat() : 0.f)
{
}

BaseParameter::~BaseParameter() = default;

void BaseParameter::SetValue(const ParamValue& inValue, int32_t inOrigin, bool inNotify)
{
    const bool changed = !(mValue == inValue);
    if (changed) {
        mValue = inValue;
        mChanged = true;
    }
    OnValueChanged();
    if (mNotifier != nullptr && (inNotify || (mNotificationMode == eNotifyOnChange && changed)))
        mNotifier->Notify(mId, mValue, inOrigin);
}

void BaseParameter::SetValueSilently(const ParamValue& inValue)
{
    mValue = inValue;
    OnValueChanged();
}

uint32_t BaseParameter::GetItemIndex(float inNormalised) const
{
    return ItemIndexOf(inNormalised, GetItemCount());
}

std::string BaseParameter::GetValueText(float inNormalised) const
{
    if (IsDiscrete())
        return mDisplay.mItems[GetItemIndex(inNormalised)];
    const float value = mDisplay.mMapping.NormalizedToValue(inNormalised);
    const float magnitude = std::fabs(value);
    const int32_t decimals = magnitude >= 100.f ? 0 : magnitude >= 10.f ? 1 : magnitude >= 1.f ? 2 : 3;
    return ParamValue::FormatFloat(value, decimals);
}

} // namespace Volmane::WrapperLib
