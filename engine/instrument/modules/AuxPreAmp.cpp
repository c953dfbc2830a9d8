#include "engine/instrument/modules/AuxPreAmp.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

AuxPreAmp::AuxPreAmp()
    : UnitModule("AuxPreAmp", kInputCount, kOutputCount, ParameterNameList(kAuxPreAmpParameterNames))
{
}

void AuxPreAmp::Release() {}

void AuxPreAmp::OnSampleRateChange(float) {}

void AuxPreAmp::OnReset() {}

bool AuxPreAmp::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
