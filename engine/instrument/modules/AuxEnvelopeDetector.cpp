#include "engine/instrument/modules/AuxEnvelopeDetector.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

AuxEnvelopeDetector::AuxEnvelopeDetector()
    : UnitModule("AuxEnvelopeDetector", kInputCount, kOutputCount, {})
{
}

void AuxEnvelopeDetector::Release() {}

void AuxEnvelopeDetector::OnSampleRateChange(float) {}

void AuxEnvelopeDetector::OnReset() {}

bool AuxEnvelopeDetector::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
