#include "engine/instrument/modules/Gate2InputSelector.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

Gate2InputSelector::Gate2InputSelector()
    : UnitModule("Gate2InputSelector", kInputCount, kOutputCount, ParameterNameList(kGate2InputSelectorParameterNames))
{
}

void Gate2InputSelector::Release() {}

void Gate2InputSelector::OnSampleRateChange(float) {}

void Gate2InputSelector::OnReset() {}

bool Gate2InputSelector::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
