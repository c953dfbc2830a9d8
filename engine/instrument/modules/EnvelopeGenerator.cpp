#include "engine/instrument/modules/EnvelopeGenerator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

EnvelopeGenerator::EnvelopeGenerator()
    : UnitModule("EnvelopeGenerator", kInputCount, kOutputCount, ParameterNameList(kEnvelopeGeneratorParameterNames))
{
}

void EnvelopeGenerator::Release() {}

void EnvelopeGenerator::OnSampleRateChange(float) {}

void EnvelopeGenerator::OnReset() {}

bool EnvelopeGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
