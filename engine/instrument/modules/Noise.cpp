#include "engine/instrument/modules/Noise.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

Noise::Noise()
    : UnitModule("Noise", kInputCount, kOutputCount, {})
{
}

void Noise::Release() {}

void Noise::OnSampleRateChange(float) {}

void Noise::OnReset() {}

bool Noise::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
