#include "engine/instrument/modules/Clock.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

Clock::Clock()
    : UnitModule("Clock", kInputCount, kOutputCount, ParameterNameList(kClockParameterNames))
{
}

void Clock::Release() {}

void Clock::OnSampleRateChange(float) {}

void Clock::OnReset() {}

bool Clock::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
