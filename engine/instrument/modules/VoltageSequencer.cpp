#include "engine/instrument/modules/VoltageSequencer.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <cstring>

namespace Volmane::HalvernEngine {

VoltageSequencer::VoltageSequencer()
    : UnitModule("VoltageSequencer", kInputCount, kOutputCount, ParameterNameList(kVoltageSequencerParameterNames)),
      mData(kTrackCount)
{
}

void VoltageSequencer::Release() {}

void VoltageSequencer::OnSampleRateChange(float) {}

void VoltageSequencer::OnReset() {}

bool VoltageSequencer::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

bool VoltageSequencer::SetStepPads(const void* inData, uint32_t inBytes) noexcept
{
    if (inData == nullptr || inBytes != kStepPadBytes) {
        return false;
    }
    std::memcpy(mStepPads.data(), inData, kStepPadBytes);
    return true;
}

} // namespace Volmane::HalvernEngine
