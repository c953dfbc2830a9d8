#include "engine/instrument/modules/VoltageSequencer.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Volmane::HalvernEngine {

namespace {

// The names that follow the generator's and the sequencer's own.
std::vector<std::string> OwnNames()
{
    const std::vector<std::string> all = ParameterNameList(kVoltageSequencerParameterNames);
    return {all.begin() + dsplibv1::Sequencer::kFirstOwnParameter, all.end()};
}

} // namespace

VoltageSequencer::VoltageSequencer()
    : Sequencer("VoltageSequencer", kInputCount, kOutputCount, kTrackCount, 0, OwnNames())
{
}

void VoltageSequencer::Release() {}

float VoltageSequencer::PadFor(float inStepPad) noexcept
{
    // Step pads come from the controller's record: anything outside 0..1 (or no number) is kept
    // to the four pads rather than naming a pad the keyboard preset does not have.
    const float scaled = std::isnan(inStepPad) ? 0.0f : std::clamp(inStepPad * 4.0f, 0.0f, 4.0f);
    const auto pad = static_cast<uint8_t>(std::lround(scaled));
    return pad != 0 ? static_cast<float>(pad - 1) : kNoPad;
}

void VoltageSequencer::Generate(dsplibv1::ModuleProcessData& ioData)
{
    if (!IsOn() || !ShouldRun()) {
        SetParameterValue(kVoltagePad, kNoPad);
    }
    // The sequencer speaks through "VoltagePad" only; its channel stays quiet.
    WriteSilence(ioData);
    Sequencer::Generate(ioData);
}

void VoltageSequencer::NoteOn(uint32_t, float inStep, dsplibv1::ModuleProcessData&)
{
    const auto index = static_cast<size_t>(std::clamp(static_cast<int32_t>(inStep), 0,
                                                      static_cast<int32_t>(StepSequencerData::kMaxSteps) - 1));
    SetParameterValue(kVoltagePad, PadFor(mStepPads[index]));
}

void VoltageSequencer::NoteOff(uint32_t, float, dsplibv1::ModuleProcessData&)
{
    SetParameterValue(kVoltagePad, kNoPad);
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
