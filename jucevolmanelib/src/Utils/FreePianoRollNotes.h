#pragma once
// What the free piano roll's editing operations share: settling the collisions of one note
// with the notes of the same pitch, snapping a note's pitch to the roll's scale, and the six
// slots through which a GUI description drives the roll by name.
//
// The roll keeps its notes and settings; these routines get them as arguments, so that the
// roll's own operations (drag, paste, legato, re-snapping) and the slots share one version.
#include <array>
#include <cstdint>
#include <string>

#include "jucevolmanelib/src/Utils/Signals.h"

namespace Volmane::JuceVolmaneLib {

class FreePianoRollNotes {
public:
    static constexpr uint32_t kMaxNotes = 1024;

    struct Note {
        float start = 0;  // beats from the start of the track
        float length = 0; // beats
        uint8_t pitch = 0; // sounding and drawn: the base pitch snapped to the scale
        uint8_t velocity = 0;
        uint8_t channel = 0;
        uint8_t flags = 0; // bit 0: selected
        uint8_t basePitch = 0; // as entered or imported

        bool IsSelected() const { return (flags & 1) != 0; }
    };

    // The notes at 0 to count - 1 are valid.
    struct NoteList {
        uint32_t count = 0;
        std::array<Note, kMaxNotes> notes{};
    };

    // Bit k set: pitch class k (MIDI note modulo 12) belongs to the scale.
    static constexpr int32_t kScaleCount = 18;
    static constexpr std::array<uint16_t, kScaleCount> kScaleMasks = {
        0xFFF, 0xAB5, 0x5AD, 0x9AD, 0xAAD, 0xAD5, 0x6B5, 0x6AD, 0x5AB,
        0x56B, 0x295, 0x4A9, 0x4E9, 0x081, 0x18D, 0x9CD, 0x9B3, 0x5B3,
    };

    // Settles the collisions of note index (just moved, lengthened, pasted or re-pitched)
    // with the other notes of its pitch: a selected note keeps its place and the resolved
    // note gives way; an unselected note gives way to the resolved one. A note that has to
    // give way entirely is moved past the end of the track (start = trackMaxLength + 1),
    // where the roll's next compaction removes it. Nothing is sorted or removed here.
    static void ResolveOverlaps(NoteList& list, uint32_t index, int32_t trackMaxLength);

    // The pitch that base pitch b snaps to in a scale (0 to 17; other values are clamped)
    // with a snap mode: 0 the nearest scale note at or below b, 3 at or above, any other the
    // nearer of the two, ties going down, or up for mode 2. Without a scale note at or
    // above b up to 127, the one below is taken whatever the mode.
    static uint8_t SnappedPitch(uint8_t basePitch, int32_t scale, int32_t snapMode);

    // Sets note index's pitch from its base pitch.
    static void SnapNoteToScale(uint32_t index, NoteList& list, int32_t scale, int32_t snapMode);
};

// The roll's own operations that its slots run. The roll implements them; each slot holds a
// plain pointer to the roll, so its connections must end before the roll is destroyed (or
// the roll's slots track its lifetime, as every Slots object does).
class IFreePianoRollOperations {
public:
    virtual void CommitDrag() = 0;
    virtual void EndDrag() = 0;
    virtual FreePianoRollNotes::NoteList& CommittedNotes() = 0;
    // Writes the list into the roll's data parameter and tells the note listeners.
    virtual void StoreNotes(const FreePianoRollNotes::NoteList& notes) = 0;
    // FreePianoRollNotes::ResolveOverlaps on the roll's current list with its track length.
    virtual void ResolveOverlaps(uint32_t index) = 0;
    virtual void Transpose(int32_t semitones) = 0;
    virtual void ImportMidiFile(const std::string& path) = 0;
    virtual void Legato() = 0;
    virtual void Duplicate() = 0;
    virtual void Repaint() = 0;

protected:
    ~IFreePianoRollOperations() = default;
};

// The roll's slot hook: registers on slots the roll's slot of that name ("clear",
// "transpose", "loadfile", "applyscale", "legato" or "duplicate") and answers true, or
// answers false for any other name (the roll then asks its component base).
bool RegisterFreePianoRollSlot(DeclarativeUI::Slots& slots, const std::string& name, IFreePianoRollOperations& roll);

} // namespace Volmane::JuceVolmaneLib
