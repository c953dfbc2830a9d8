#include "engine/instrument/modules/RandomGenerator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

RandomGenerator::RandomGenerator()
    : UnitModule("RandomGenerator", kInputCount, kOutputCount, ParameterNameList(kRandomGeneratorParameterNames))
{
}

void RandomGenerator::Release() {}

void RandomGenerator::OnSampleRateChange(float) {}

void RandomGenerator::OnReset() {}

bool RandomGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
