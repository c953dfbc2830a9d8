#include "jucevolmanelib/src/Utils/FreePianoRollNotes.h"

#include <algorithm>

namespace Volmane::JuceVolmaneLib {

void FreePianoRollNotes::ResolveOverlaps(NoteList& list, uint32_t index, int32_t trackMaxLength)
{
    if (index >= kMaxNotes)
        return;
    const float pastTheEnd = static_cast<float>(trackMaxLength + 1);
    const float nearlyTouching = 0.1f;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (i == index)
            continue;
        Note& a = list.notes[index];
        Note& b = list.notes[i];
        const bool collide = b.start + b.length > a.start && b.start < a.start + a.length && b.pitch == a.pitch &&
                             b.length > 0 && a.length > 0;
        if (!collide)
            continue;
        if (b.IsSelected()) {
            if (b.start > a.start) {
                a.length = b.start - a.start; // a now ends where b begins
            } else {
                // a keeps its end and begins where b ends; covered entirely, it has nowhere
                // left to be and goes past the end of the track instead of taking a length
                // of zero or less.
                const float end = a.start + a.length;
                const float bEnd = b.start + b.length;
                if (end - bEnd > 0) {
                    a.start = bEnd;
                    a.length = end - bEnd;
                } else {
                    a.start = pastTheEnd;
                }
            }
        } else if (b.start + nearlyTouching > a.start) {
            b.start = pastTheEnd;
        } else {
            b.length = a.start - b.start; // b now ends where a begins
        }
    }
}

uint8_t FreePianoRollNotes::SnappedPitch(uint8_t basePitch, int32_t scale, int32_t snapMode)
{
    const uint16_t mask = kScaleMasks[static_cast<size_t>(std::clamp(scale, 0, kScaleCount - 1))];
    auto inScale = [mask](int p) { return ((mask >> (p % 12)) & 1) != 0; };
    const int b = basePitch;
    int lower = b;
    while (!inScale(lower) && lower > 0)
        --lower;
    int upper = b;
    while (!inScale(upper) && upper < 127)
        ++upper;
    // Pitch class 0 is in every scale, so the lower candidate always belongs to it. The
    // upper one may not: in a scale without pitch class 7 the search stops at 127 outside
    // the scale, and a base pitch above the MIDI range has no upper candidate at all. The
    // note then takes the lower one.
    if (!inScale(upper))
        return static_cast<uint8_t>(lower);
    const int down = b - lower;
    const int up = upper - b;
    int result;
    if (snapMode == 0)
        result = lower;
    else if (snapMode == 3)
        result = upper;
    else if (down == up)
        result = snapMode == 2 ? upper : lower;
    else
        result = down < up ? lower : upper;
    return static_cast<uint8_t>(result);
}

void FreePianoRollNotes::SnapNoteToScale(uint32_t index, NoteList& list, int32_t scale, int32_t snapMode)
{
    if (index >= kMaxNotes)
        return;
    Note& note = list.notes[index];
    note.pitch = SnappedPitch(note.basePitch, scale, snapMode);
}

bool RegisterFreePianoRollSlot(DeclarativeUI::Slots& slots, const std::string& name, IFreePianoRollOperations& roll)
{
    IFreePianoRollOperations* const r = &roll;
    if (name == "clear") {
        slots.RegisterSlot<void()>(name, [r] {
            r->CommitDrag();
            r->CommittedNotes().count = 0;
            r->EndDrag();
            r->StoreNotes(r->CommittedNotes());
            r->Repaint();
        });
    } else if (name == "transpose") {
        slots.RegisterSlot<void(int)>(name, [r](int semitones) {
            r->Transpose(semitones);
            r->StoreNotes(r->CommittedNotes()); // whether or not the notes moved
        });
    } else if (name == "loadfile") {
        slots.RegisterSlot<void(std::string)>(name, [r](const std::string& path) { r->ImportMidiFile(path); });
    } else if (name == "applyscale") {
        slots.RegisterSlot<void()>(name, [r] {
            r->CommitDrag();
            FreePianoRollNotes::NoteList& notes = r->CommittedNotes();
            for (uint32_t i = 0; i < notes.count; ++i) {
                notes.notes[i].basePitch = notes.notes[i].pitch;
                r->ResolveOverlaps(i);
            }
            r->StoreNotes(notes);
            r->Repaint();
            r->EndDrag();
        });
    } else if (name == "legato") {
        slots.RegisterSlot<void()>(name, [r] {
            r->CommitDrag();
            r->Legato();
            r->EndDrag();
        });
    } else if (name == "duplicate") {
        slots.RegisterSlot<void()>(name, [r] {
            r->CommitDrag();
            r->Duplicate();
            r->EndDrag();
        });
    } else {
        return false;
    }
    return true;
}

} // namespace Volmane::JuceVolmaneLib
