#include "engine/instrument/modules/NoteSequencer.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <cstring>

namespace Volmane::HalvernEngine {

NoteSequencer::NoteSequencer()
    : UnitModule("NoteSequencer", kInputCount, kOutputCount, ParameterNameList(kNoteSequencerParameterNames)),
      mData(kTrackCount)
{
}

void NoteSequencer::Release() {}

void NoteSequencer::OnSampleRateChange(float) {}

void NoteSequencer::OnReset() {}

bool NoteSequencer::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

} // namespace Volmane::HalvernEngine
