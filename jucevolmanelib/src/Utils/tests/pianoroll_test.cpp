// The free piano roll's note routines and slots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jucevolmanelib/src/Utils/FreePianoRollNotes.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"

using Volmane::JuceVolmaneLib::FreePianoRollNotes;
using Volmane::JuceVolmaneLib::IFreePianoRollOperations;
using Volmane::JuceVolmaneLib::RegisterFreePianoRollSlot;
using namespace Volmane::JuceVolmaneLib::DeclarativeUI;
using testing::ElementsAre;

namespace {

using Note = FreePianoRollNotes::Note;
constexpr int32_t kTrack = 32;

Note MakeNote(float start, float length, uint8_t pitch = 60, bool selected = false)
{
    Note note;
    note.start = start;
    note.length = length;
    note.pitch = pitch;
    note.basePitch = pitch;
    note.velocity = 100;
    note.flags = selected ? 1 : 0;
    return note;
}

FreePianoRollNotes::NoteList List(const std::vector<Note>& notes)
{
    FreePianoRollNotes::NoteList list;
    for (const Note& note : notes)
        list.notes[list.count++] = note;
    return list;
}

// The nearest scale pitches below and above b by looking at every pitch.
uint8_t BruteForceSnap(int b, int scale, int mode)
{
    const uint16_t mask = FreePianoRollNotes::kScaleMasks[static_cast<size_t>(scale)];
    auto in = [mask](int p) { return (mask >> (p % 12)) & 1; };
    int lower = -1;
    for (int p = 0; p <= b; ++p)
        if (in(p))
            lower = p;
    int upper = -1;
    for (int p = 127; p >= b; --p)
        if (in(p))
            upper = p;
    EXPECT_NE(lower, -1);
    if (upper == -1) // no scale note above (scale 9 has no pitch class 7): the one below
        return static_cast<uint8_t>(lower);
    if (mode == 0)
        return static_cast<uint8_t>(lower);
    if (mode == 3)
        return static_cast<uint8_t>(upper);
    if (b - lower == upper - b)
        return static_cast<uint8_t>(mode == 2 ? upper : lower);
    return static_cast<uint8_t>(b - lower < upper - b ? lower : upper);
}

// A roll that records which of its operations the slots run, in order.
class FakeRoll : public Slots, public IFreePianoRollOperations {
public:
    bool CreateMissingSlot(const std::string& name) override { return RegisterFreePianoRollSlot(*this, name, *this); }

    void CommitDrag() override { calls.push_back("commit"); }
    void EndDrag() override { calls.push_back("end"); }
    FreePianoRollNotes::NoteList& CommittedNotes() override { return notes; }
    void StoreNotes(const FreePianoRollNotes::NoteList& stored) override
    {
        calls.push_back("store " + std::to_string(stored.count));
    }
    void ResolveOverlaps(uint32_t index) override
    {
        calls.push_back("resolve " + std::to_string(index) + " base " + std::to_string(notes.notes[index].basePitch));
    }
    void Transpose(int32_t semitones) override { calls.push_back("transpose " + std::to_string(semitones)); }
    void ImportMidiFile(const std::string& path) override { calls.push_back("import " + path); }
    void Legato() override { calls.push_back("legato"); }
    void Duplicate() override { calls.push_back("duplicate"); }
    void Repaint() override { calls.push_back("repaint"); }

    FreePianoRollNotes::NoteList notes;
    std::vector<std::string> calls;
};

class Buttons : public Signals {
public:
    Buttons()
    {
        RegisterSignal<void()>("clicked", &clicked);
        RegisterSignal<void(int)>("value", &value);
        RegisterSignal<void(std::string)>("file", &file);
    }
    SignalOf<e_void_void> clicked;
    SignalOf<e_void_int> value;
    SignalOf<e_void_string> file;
};

} // namespace

TEST(ResolveOverlaps, WhoGivesWay)
{
    struct Case {
        const char* what;
        std::vector<Note> notes; // note 0 is the one resolved
        std::vector<std::pair<float, float>> after; // start, length of each note
    };
    const std::vector<Case> cases = {
        {"unselected later note goes past the end", {MakeNote(0, 2), MakeNote(1, 2)}, {{0, 2}, {33, 2}}},
        {"unselected earlier note is cut", {MakeNote(1, 2), MakeNote(0, 2)}, {{1, 2}, {0, 1}}},
        {"unselected note less than 0.1 before goes past the end",
         {MakeNote(1, 2), MakeNote(0.95f, 1)},
         {{1, 2}, {33, 1}}},
        {"selected later note cuts the resolved one", {MakeNote(0, 2), MakeNote(1, 2, 60, true)}, {{0, 1}, {1, 2}}},
        {"selected earlier note pushes the resolved one's start", {MakeNote(1, 2), MakeNote(0, 2, 60, true)},
         {{2, 1}, {0, 2}}},
        // Covered entirely by a selected note: past the end, never a negative length.
        {"covered by a selected note", {MakeNote(1, 2), MakeNote(0, 4, 60, true)}, {{33, 2}, {0, 4}}},
        {"covered exactly by a selected note", {MakeNote(1, 2), MakeNote(1, 2, 60, true)}, {{33, 2}, {1, 2}}},
        {"other pitch", {MakeNote(0, 2, 60), MakeNote(1, 2, 61)}, {{0, 2}, {1, 2}}},
        {"touching", {MakeNote(0, 2), MakeNote(2, 2)}, {{0, 2}, {2, 2}}},
        {"zero length gives no way", {MakeNote(0, 2), MakeNote(1, 0)}, {{0, 2}, {1, 0}}},
        {"zero length takes no room", {MakeNote(1, 0), MakeNote(0, 2)}, {{1, 0}, {0, 2}}},
        {"each later note in turn",
         {MakeNote(0, 4), MakeNote(1, 1), MakeNote(2, 1, 60, true), MakeNote(3, 1)},
         {{0, 2}, {33, 1}, {2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        FreePianoRollNotes::NoteList list = List(c.notes);
        FreePianoRollNotes::ResolveOverlaps(list, 0, kTrack);
        ASSERT_EQ(list.count, c.notes.size()) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(list.notes[i].start, c.after[i].first) << c.what << ", note " << i;
            EXPECT_EQ(list.notes[i].length, c.after[i].second) << c.what << ", note " << i;
        }
    }
}

TEST(ResolveOverlaps, IndexBeyondTheListDoesNothing)
{
    FreePianoRollNotes::NoteList list = List({MakeNote(0, 2), MakeNote(1, 2)});
    FreePianoRollNotes::ResolveOverlaps(list, FreePianoRollNotes::kMaxNotes, kTrack);
    EXPECT_EQ(list.notes[1].start, 1);
}

TEST(SnapNoteToScale, EqualsTheNearestScaleNoteFoundByLooking)
{
    for (int scale = 0; scale < FreePianoRollNotes::kScaleCount; ++scale)
        for (int b = 0; b < 128; ++b)
            for (int mode = 0; mode < 4; ++mode) {
                FreePianoRollNotes::NoteList list = List({MakeNote(0, 1, static_cast<uint8_t>(b))});
                list.notes[0].pitch = 0;
                FreePianoRollNotes::SnapNoteToScale(0, list, scale, mode);
                ASSERT_EQ(list.notes[0].pitch, BruteForceSnap(b, scale, mode))
                    << "scale " << scale << ", base " << b << ", mode " << mode;
                ASSERT_EQ(list.notes[0].basePitch, b);
            }
}

TEST(SnapNoteToScale, TiesAndEdges)
{
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(61, 1, 0), 60);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(61, 1, 1), 60);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(61, 1, 2), 62);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(61, 1, 3), 62);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(64, 13, 1), 67);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(64, 13, 2), 67);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(126, 11, 3), 127);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(61, 1, 7), 60); // other modes are nearest, ties down
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(61, 1, -1), 60);
    // No scale note at or above: the one below, never a pitch outside the scale.
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(127, 9, 3), 126);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(123, 9, 2), 123);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(124, 9, 3), 125);
    EXPECT_EQ(FreePianoRollNotes::SnappedPitch(200, 13, 3), 199);
}

TEST(SnapNoteToScale, ScaleOutsideTheTableIsClamped)
{
    for (int b = 0; b < 128; ++b)
        for (int mode = 0; mode < 4; ++mode) {
            const auto base = static_cast<uint8_t>(b);
            EXPECT_EQ(FreePianoRollNotes::SnappedPitch(base, -5, mode), FreePianoRollNotes::SnappedPitch(base, 0, mode));
            EXPECT_EQ(FreePianoRollNotes::SnappedPitch(base, 18, mode), FreePianoRollNotes::SnappedPitch(base, 17, mode));
            EXPECT_EQ(FreePianoRollNotes::SnappedPitch(base, 1000, mode),
                      FreePianoRollNotes::SnappedPitch(base, 17, mode));
        }
}

TEST(FreePianoRollSlots, EachSlotRunsItsSteps)
{
    struct Case {
        std::string expression;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"clear", {"commit", "end", "store 0", "repaint"}},
        {"transpose", {"transpose 12", "store 2"}},
        {"transpose(-3)", {"transpose -3", "store 2"}},
        {"loadfile", {"import /music/song.mid"}},
        {"applyscale", {"commit", "resolve 0 base 62", "resolve 1 base 65", "store 2", "repaint", "end"}},
        {"legato", {"commit", "legato", "end"}},
        {"duplicate", {"commit", "duplicate", "end"}},
    };
    for (const Case& c : cases) {
        FakeRoll roll;
        roll.notes = List({MakeNote(0, 1, 60), MakeNote(1, 1, 64)});
        roll.notes.notes[0].pitch = 62;
        roll.notes.notes[1].pitch = 65;
        Buttons buttons;
        const std::string signal = c.expression.rfind("transpose", 0) == 0 ? "value"
                                   : c.expression == "loadfile"             ? "file"
                                                                            : "clicked";
        ASSERT_TRUE(SignalConnector(&buttons, &roll).SplitSlotExpression(signal, c.expression)) << c.expression;
        buttons.clicked();
        buttons.value(12);
        buttons.file("/music/song.mid");
        EXPECT_EQ(roll.calls, c.calls) << c.expression;
    }
}

TEST(FreePianoRollSlots, OtherNamesAreLeftToTheComponent)
{
    FakeRoll roll;
    SignalSlotRecord record;
    EXPECT_FALSE(roll.CreateMissingSlot("Clear"));
    EXPECT_TRUE(roll.GetSlot("applyscale", record));
    EXPECT_EQ(record.signature, e_void_void);
    EXPECT_TRUE(roll.GetSlot("transpose", record));
    EXPECT_EQ(record.signature, e_void_int);
    EXPECT_TRUE(roll.GetSlot("loadfile", record));
    EXPECT_EQ(record.signature, e_void_string);
}
