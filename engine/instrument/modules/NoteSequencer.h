#pragma once
// The note sequencer: 24 tracks of 32 steps, one track per semitone, that play notes on the
// keyboard through the instrument's keyboard event list, transposed by the last key the player
// pressed. While its matrix holds notes and it is on, the player's keys only transpose it;
// otherwise they pass straight on to the keyboard.

#include "engine/instrument/modules/StepSequencerData.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class NoteSequencer : public dsplibv1::Sequencer {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 0;
    static constexpr uint32_t kTrackCount = 24;

    static constexpr uint32_t kNoteVelocity = 17; // parameter index of "eNoteVelocity" (not read)

    NoteSequencer();

    void Release() override;
    // Ends every note when the sequencer stops running or restarts.
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    void Generate(dsplibv1::ModuleProcessData& ioData) override;

private:
    uint8_t mAllNotesOffPending = 0;
    uint8_t mWasRunning = 0;
};

} // namespace Volmane::HalvernEngine
