#include "engine/instrument/modules/Pulser.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

Pulser::Pulser()
    : UnitModule("Pulser", kInputCount, kOutputCount, ParameterNameList(kPulserParameterNames))
{
}

void Pulser::Release() {}

void Pulser::OnSampleRateChange(float) {}

void Pulser::OnReset() {}

bool Pulser::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
