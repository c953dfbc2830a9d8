#include "engine/instrument/modules/NoteSequencer.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

namespace {

// The names that follow the generator's and the sequencer's own.
std::vector<std::string> OwnNames()
{
    const std::vector<std::string> all = ParameterNameList(kNoteSequencerParameterNames);
    return {all.begin() + dsplibv1::Sequencer::kFirstOwnParameter, all.end()};
}

} // namespace

NoteSequencer::NoteSequencer()
    : Sequencer("NoteSequencer", kInputCount, kOutputCount, kTrackCount, 0, OwnNames())
{
}

void NoteSequencer::Release() {}

bool NoteSequencer::OnParametersChanged(dsplibv1::ModuleProcessData& ioData)
{
    // Runs every block: keys released in the last block may have stopped the sequencer. Being
    // switched off counts as stopping too: the notes it started must not hang on the keyboard.
    const bool run = IsOn() && ShouldRun();
    if (mRestartPending != 0 || (mWasRunning != 0 && !run)) {
        mAllNotesOffPending = 1;
    }
    mWasRunning = run ? 1 : 0;
    return Sequencer::OnParametersChanged(ioData);
}

void NoteSequencer::Generate(dsplibv1::ModuleProcessData& ioData)
{
    if (mAllNotesOffPending != 0) {
        for (uint32_t t = 0; t < mTrackCount; ++t) {
            NoteOff(t, 0.0f, ioData);
        }
        mAllNotesOffPending = 0;
    }
    Sequencer::Generate(ioData);
}

} // namespace Volmane::HalvernEngine
