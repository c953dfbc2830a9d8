#include "engine/instrument/modules/Sequencer.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

Sequencer::Sequencer()
    : UnitModule("Sequencer", kInputCount, kOutputCount, ParameterNameList(kSequencerParameterNames))
{
}

void Sequencer::Release() {}

void Sequencer::OnSampleRateChange(float) {}

void Sequencer::OnReset() {}

bool Sequencer::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
