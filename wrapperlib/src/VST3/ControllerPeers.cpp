#include "wrapperlib/src/VST3/ControllerPeers.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

namespace Volmane::WrapperLib {

Steinberg::tresult EditControllerHostSink::BeginEdit(Steinberg::Vst::ParamID inId)
{
    return mController.beginEdit(inId);
}

Steinberg::tresult EditControllerHostSink::PerformEdit(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue)
{
    return mController.performEdit(inId, inValue);
}

Steinberg::tresult EditControllerHostSink::EndEdit(Steinberg::Vst::ParamID inId)
{
    return mController.endEdit(inId);
}

} // namespace Volmane::WrapperLib
