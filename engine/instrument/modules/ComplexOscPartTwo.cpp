#include "engine/instrument/modules/ComplexOscPartTwo.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

ComplexOscPartTwo::ComplexOscPartTwo()
    : UnitModule("ComplexOscPartTwo", kInputCount, kOutputCount, ParameterNameList(kComplexOscPartTwoParameterNames))
{
}

void ComplexOscPartTwo::Release() {}

void ComplexOscPartTwo::OnSampleRateChange(float) {}

void ComplexOscPartTwo::OnReset() {}

bool ComplexOscPartTwo::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
