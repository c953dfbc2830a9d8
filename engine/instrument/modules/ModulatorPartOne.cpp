#include "engine/instrument/modules/ModulatorPartOne.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

ModulatorPartOne::ModulatorPartOne()
    : UnitModule("ModulatorPartOne", kInputCount, kOutputCount, ParameterNameList(kModulatorPartOneParameterNames))
{
}

void ModulatorPartOne::Release() {}

void ModulatorPartOne::OnSampleRateChange(float) {}

void ModulatorPartOne::OnReset() {}

bool ModulatorPartOne::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
