#pragma once
// A host-visible parameter: the VST3 SDK parameter the host lists, automates and shows the
// value texts of, joined to the system's parameter object.
#include <cstdint>
#include <string>

#include <public.sdk/source/vst/vstparameters.h>

#include "wrapperlib/src/Params/BaseParameter.h"

namespace Volmane::WrapperLib {

class VstParam : public Steinberg::Vst::Parameter, public BaseParameter {
public:
    // inFlags: the descriptor's host flags; the VST3 flags among them reach the host, and a list
    // parameter is also marked as a list.
    VstParam(uint32_t inId, const std::string& inTitle, const std::string& inShortTitle, Display inDisplay,
             float inDefault, uint32_t inFlags, Steinberg::Vst::UnitID inUnitId, ParameterNotifier* inNotifier);
    // The parameter of a descriptor (a data default becomes 0, logged).
    VstParam(uint32_t inId, const ParamDescriptor& inDescriptor, ParameterNotifier* inNotifier);
    // A copy has its own reference count of 1.
    VstParam(const VstParam& inOther);
    VstParam& operator=(const VstParam&) = delete;
    ~VstParam() override;

    // The host's normalised value; a float parameter's value follows it.
    bool setNormalized(Steinberg::Vst::ParamValue inValue) override;
    // The value name of a list parameter, else the mapped value (see GetValueText).
    void toString(Steinberg::Vst::ParamValue inNormalised, Steinberg::Vst::String128 outText) const override;
    // A value name, or a number in the parameter's units.
    bool fromString(const Steinberg::Vst::TChar* inText, Steinberg::Vst::ParamValue& outNormalised) const override;
    // The item index of a list parameter, else the mapped value.
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue inNormalised) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue inPlain) const override;

protected:
    void OnValueChanged() override;
};

// UTF-8 into a zero-filled String128 (at most 127 UTF-16 units; invalid UTF-8 gives the empty
// text).
void CopyToString128(const std::string& inText, Steinberg::Vst::String128 outText);
// A String128 as UTF-8.
std::string FromString128(const Steinberg::Vst::TChar* inText);

} // namespace Volmane::WrapperLib
