#include "engine/instrument/modules/ModulationOscillator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

ModulationOscillator::ModulationOscillator()
    : UnitModule("ModulationOscillator", kInputCount, kOutputCount, ParameterNameList(kModulationOscillatorParameterNames))
{
}

void ModulationOscillator::Release() {}

void ModulationOscillator::OnSampleRateChange(float) {}

void ModulationOscillator::OnReset() {}

bool ModulationOscillator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
