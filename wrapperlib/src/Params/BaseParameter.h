#pragma once
// Parameter objects: the current value of one parameter of a slot, its names and the texts of
// its values, and the notifier through which its listeners hear of its changes.
//
// Values are set and read on the thread the controller's rules give (the message thread for
// everything the editor and the host's edit controller do); the objects have no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "basictools/mapping/PotardMappingUtils.h"
#include "wrapperlib/src/Params/ParamDescriptor.h"
#include "wrapperlib/src/Params/ParamValue.h"

namespace Volmane::WrapperLib {

class ParameterNotifier;

// What every parameter object answers.
class ParamInterface {
public:
    virtual ~ParamInterface() = default;
    virtual uint32_t GetId() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual const ParamValue& GetValue() const = 0;
    // A list parameter: one with value names.
    virtual bool IsDiscrete() const = 0;
    virtual uint32_t GetItemCount() const = 0;
    // Stores the value without a host edit; marks the parameter changed when the value
    // differs; tells the listeners (id, value, origin) when inNotify is set, or when the
    // notification mode is eNotifyOnChange and the value changed.
    virtual void SetValue(const ParamValue& inValue, int32_t inOrigin, bool inNotify) = 0;
    // Stores the value without telling anybody.
    virtual void SetValueSilently(const ParamValue& inValue) = 0;
};

class BaseParameter : public ParamInterface {
public:
    enum NotificationMode : int32_t {
        eNotifyWhenAsked = 0,
        eNotifyOnChange = 2,
    };

    // What a parameter shows of its values.
    struct Display {
        std::string mUnits;
        // The value names of a list parameter, empty for a continuous one.
        std::vector<std::string> mItems;
        // Normalised position to the value shown.
        MappingTools::PotardMappingHolder mMapping;
    };

    // What a descriptor's parameter shows: its units, value names and mapping.
    static Display DisplayOf(const ParamDescriptor& inDescriptor);

    BaseParameter(uint32_t inId, std::string inName, Display inDisplay, float inDefault, ParameterNotifier* inNotifier);
    // The parameter of a descriptor: its name, units, value names and mapping; the value starts
    // as the descriptor's default (float or data).
    BaseParameter(uint32_t inId, const ParamDescriptor& inDescriptor, ParameterNotifier* inNotifier);
    ~BaseParameter() override;
    BaseParameter(const BaseParameter&) = default;
    BaseParameter& operator=(const BaseParameter&) = default;

    uint32_t GetId() const override { return mId; }
    const std::string& GetName() const override { return mName; }
    const ParamValue& GetValue() const override { return mValue; }
    bool IsDiscrete() const override { return !mDisplay.mItems.empty(); }
    uint32_t GetItemCount() const override { return static_cast<uint32_t>(mDisplay.mItems.size()); }
    void SetValue(const ParamValue& inValue, int32_t inOrigin, bool inNotify) override;
    void SetValueSilently(const ParamValue& inValue) override;

    const std::string& GetUnits() const { return mDisplay.mUnits; }
    const Display& GetDisplay() const { return mDisplay; }
    // The float default given at creation (0 for a data parameter).
    float GetDefault() const { return mDefault; }
    void SetNotificationMode(NotificationMode inMode) { mNotificationMode = inMode; }
    ParameterNotifier* GetNotifier() const { return mNotifier; }

    // Set when a stored value differed from the one before; cleared when the change has been
    // passed on.
    bool HasChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }

    // The item of a list parameter at a normalised value: trunc(items × value), limited to
    // 0..items - 1.
    uint32_t GetItemIndex(float inNormalised) const;
    // The text of a normalised value: the value name of a list parameter; otherwise the mapped
    // value with 0, 1, 2 or 3 decimals for magnitudes of at least 100, 10, 1 and below 1.
    std::string GetValueText(float inNormalised) const;

protected:
    // Called after every stored value; the host-visible parameter follows it.
    virtual void OnValueChanged() {}

private:
    ParamValue mValue;
    std::string mName;
    Display mDisplay;
    ParameterNotifier* mNotifier = nullptr;
    uint32_t mId = 0;
    float mDefault = 0.f;
    NotificationMode mNotificationMode = eNotifyWhenAsked;
    bool mChanged = false;
};

// A parameter the host does not see.
class InternalParam : public BaseParameter {
public:
    using BaseParameter::BaseParameter;
};

// The float default a descriptor gives a host-visible parameter: its float, or 0 (logged) for a
// data default.
float GetFloatDefault(const ParamDescriptor& inDescriptor);

} // namespace Volmane::WrapperLib
