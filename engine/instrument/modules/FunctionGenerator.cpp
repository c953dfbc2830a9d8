#include "engine/instrument/modules/FunctionGenerator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::dsplibv1 {

FunctionGenerator::FunctionGenerator(std::mt19937& inRandom)
    : UnitModule("FunctionGenerator", kInputCount, kOutputCount,
                 HalvernEngine::ParameterNameList(HalvernEngine::kFunctionGeneratorParameterNames)),
      mRandom(inRandom)
{
}

void FunctionGenerator::Release() {}

void FunctionGenerator::OnSampleRateChange(float) {}

void FunctionGenerator::OnReset() {}

bool FunctionGenerator::OnProcess(ModuleProcessData& ioData)
{
    HalvernEngine::WriteSilence(ioData);
    return true;
}

} // namespace Volmane::dsplibv1
