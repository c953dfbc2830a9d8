#include "wrapperlib/src/VST3/ControllerPeers.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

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

bool ProcessDataEngineSink::CanReachSlot(uint32_t inSlot) const
{
    return mSlots != nullptr && inSlot < mSlots->GetSlotCount() && mSlots->GetSlots()[inSlot].IsOccupied();
}

bool ProcessDataEngineSink::PushParamData(uint32_t inParamId, const void* inData, uint32_t inSize)
{
    return mData != nullptr && mData->PushParamDataToProcessorFromUIThread(inParamId, inData, inSize);
}

} // namespace Volmane::WrapperLib
