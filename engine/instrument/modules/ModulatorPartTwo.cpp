#include "engine/instrument/modules/ModulatorPartTwo.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

ModulatorPartTwo::ModulatorPartTwo()
    : UnitModule("ModulatorPartTwo", kInputCount, kOutputCount, ParameterNameList(kModulatorPartTwoParameterNames))
{
}

void ModulatorPartTwo::Release() {}

void ModulatorPartTwo::OnSampleRateChange(float) {}

void ModulatorPartTwo::OnReset() {}

bool ModulatorPartTwo::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
