#pragma once
// The part edits of the multi-part slots: slot 0 (Main), slot 1 (Part 1) and slot 2 (Part 2).
// Every part setting is an ordinary reserved parameter of slot 0 (transpose, octave, MIDI
// channel, key range of each part; the keyboard notes), so it is saved, undone, automated and
// shown like any other; these operations compute the new value, set it through the parameter
// manager (origin 2) and tell the hardware display and the screen reader what happened. Also
// the slot-transfer toggle: editing a Main parameter while a part is selected on the hardware
// flips that parameter's "SlotTransfer" + part + "_" + name companion.
//
// The controller owns one instance and calls it from its edit path; the hardware command
// mapping calls the shifts. Message thread. The mapping manager and the hardware-state manager
// are peers that may be absent: without the mapping manager no part counts as selected, without
// the hardware manager nothing is shown (and the split-note shift, which needs its edit target,
// does nothing).
#include <cstdint>
#include <optional>
#include <string>

#include "wrapperlib/src/VST3/EncoderSteps.h"

namespace Volmane::WrapperLib {

class ControllerServices;

// What the part edits use of the mapping manager: the hardware selection of the mapping slots
// Part 1 and Part 2, its busy flag, and the parameters already changed in the current pass.
class IPartMappingState {
public:
    virtual ~IPartMappingState() = default;
    virtual bool IsPartSelected(uint32_t inPart) const = 0;
    virtual void SetBusy() = 0;
    virtual bool IsChangedInPass(uint32_t inParamId) const = 0;
    virtual void MarkChangedInPass(uint32_t inParamId) = 0;
};

// What the part edits use of the hardware-state manager (its display texts).
class IPartHardwareDisplay {
public:
    virtual ~IPartHardwareDisplay() = default;
    virtual void ShowDisplayText(const std::string& inText) = 0;
    virtual void ShowPartTransposition(int32_t inPart, const std::string& inText, bool inTranspose, int32_t inStep) = 0;
    virtual void ShowPartMidiChannel(int32_t inPart, const std::string& inText) = 0;
    // 0 Part 1 low key, 1 Part 1 high key, 2 Part 2 low key, 3 Part 2 high key.
    virtual int32_t GetKeyRangeEditTarget() const = 0;
    virtual void ShowKeyRange() = 0;
};

class PartEdits {
public:
    // Reserved slot parameters (categories of slot 0).
    enum Category : uint32_t {
        eKeyboardNote1 = 0,
        eSlot1LowNote = 29,
        eSlot1HighNote = 30,
        eSlot1MidiChannel = 31,
        eSlot1Transpose = 32,
        eSlot1TransposeOctave = 33,
        eSlot2LowNote = 34,
        eSlot2HighNote = 35,
        eSlot2MidiChannel = 36,
        eSlot2Transpose = 37,
        eSlot2TransposeOctave = 38,
    };
    // A key pressed on the on-screen keyboard: 100 / 127.
    static constexpr float kNoteOnValue = 100.f / 127.f;

    PartEdits(ControllerServices& inController, EncoderSteps& inSteps);
    virtual ~PartEdits() = default;

    void SetMappingState(IPartMappingState* inMapping) { mMapping = inMapping; }
    void SetHardwareDisplay(IPartHardwareDisplay* inHardware) { mHardware = inHardware; }

    // Shows a text on the hardware display (through the hardware manager; none: nothing).
    virtual void SetHardwareDisplayText(const std::string& inText);
    // After an edit of a Main parameter while Part 1 and/or Part 2 is selected on the hardware.
    void ApplySlotTransfer(uint32_t inParamId, float inValue);
    // Part 1 or 2: transpose (or octave) moved by inStep items.
    void ShiftPartTransposeOrOctave(int32_t inPart, int32_t inStep, bool inTranspose);
    void ShiftPartMidiChannel(int32_t inPart, int32_t inStep);
    // The key-range edit target of the hardware moved by inStep items.
    void ShiftSplitNote(int32_t inStep);
    // A key of the on-screen keyboard (0 to 127) pressed or released, as a gesture of origin 2.
    void ShowKeyboardNote(int32_t inNote, bool inNoteOn, bool inForce);

private:
    std::optional<uint32_t> Reserved(uint32_t inCategory) const;
    // Sets a discrete parameter inStep items further, limited to its items; answers the item.
    size_t MoveByItems(uint32_t inParamId, int32_t inStep);
    std::string ItemText(uint32_t inParamId, size_t inIndex, bool inIndexWhenMissing) const;
    void Announce(const std::string& inText);

    ControllerServices& mController;
    EncoderSteps& mSteps;
    IPartMappingState* mMapping = nullptr;
    IPartHardwareDisplay* mHardware = nullptr;
};

} // namespace Volmane::WrapperLib
