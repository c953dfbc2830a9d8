#include "engine/instrument/modules/MixMute.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

MixMute::MixMute()
    : UnitModule("MixMute", kInputCount, kOutputCount, ParameterNameList(kMixMuteParameterNames))
{
}

void MixMute::Release() {}

void MixMute::OnSampleRateChange(float) {}

void MixMute::OnReset() {}

bool MixMute::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
