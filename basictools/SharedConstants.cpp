#include "basictools/SharedConstants.h"

#include <cstring>

namespace Volmane {

namespace {

bool IsInSet(const char* set, size_t length, char c)
{
    // memchr rather than strchr: the terminating zero is not a member.
    return std::memchr(set, c, length) != nullptr;
}

template <class Key, class Value>
tsl::robin_map<Value, Key> Reversed(const tsl::robin_map<Key, Value>& map)
{
    tsl::robin_map<Value, Key> result;
    for (const auto& [key, value] : map)
        result.emplace(value, key);
    return result;
}

tsl::robin_map<TutorialTextKind, std::string> MakeTutorialTextToName()
{
    tsl::robin_map<TutorialTextKind, std::string> result;
    for (size_t i = 0; i < TUTORIAL_TEXT_NAMES.size(); ++i)
        result.emplace(static_cast<TutorialTextKind>(i), std::string(TUTORIAL_TEXT_NAMES[i]));
    return result;
}

tsl::robin_map<TutorialTextKind, TutorialTextKind> MakeTutorialTextToText()
{
    tsl::robin_map<TutorialTextKind, TutorialTextKind> result;
    for (size_t i = 0; i < TUTORIAL_TEXT_NAMES.size(); ++i)
        result.emplace(static_cast<TutorialTextKind>(i), static_cast<TutorialTextKind>(i));
    return result;
}

std::array<std::string, 128> MakeMidiNoteNames()
{
    static const char* const pitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    std::array<std::string, 128> result;
    for (int note = 0; note < 128; ++note)
        result[note] = std::string(pitchClasses[note % 12]) + std::to_string(note / 12 - 2);
    return result;
}

} // namespace

bool IsNameCharacter(char c)
{
    return IsInSet(FILENAME_CHARACTERS, sizeof(FILENAME_CHARACTERS) - 1, c);
}

bool IsFreeTextCharacter(char c)
{
    return IsNameCharacter(c) || IsInSet(TEXT_ONLY_CHARACTERS, sizeof(TEXT_ONLY_CHARACTERS) - 1, c);
}

// Built before the name-to-kind map below, which is derived from it (same translation unit,
// so definition order is initialisation order).
const tsl::robin_map<TutorialTextKind, std::string> TUTORIAL_TEXT_TO_NAME = MakeTutorialTextToName();
const tsl::robin_map<std::string, TutorialTextKind> TUTORIAL_NAME_TO_TEXT = Reversed(TUTORIAL_TEXT_TO_NAME);
const tsl::robin_map<TutorialTextKind, TutorialTextKind> TUTORIAL_TEXT_TO_TEXT = MakeTutorialTextToText();

Easing EasingFromName(std::string_view name)
{
    for (size_t i = 0; i < EASING_NAMES.size(); ++i)
        if (EASING_NAMES[i] == name)
            return static_cast<Easing>(i);
    return Easing::Linear;
}

const tsl::robin_map<TutorialSwitchAction, std::string> SWITCH_ACTION_TO_NAME = {
    {TutorialSwitchAction::SwitchOn, "SwitchOn"},
    {TutorialSwitchAction::SwitchOff, "SwitchOff"},
};
const tsl::robin_map<std::string, TutorialSwitchAction> SWITCH_NAME_TO_ACTION = Reversed(SWITCH_ACTION_TO_NAME);

const tsl::robin_set<std::string> RESERVED_FILE_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",
    "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool IsReservedFileName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return RESERVED_FILE_NAMES.find(upper) != RESERVED_FILE_NAMES.end();
}

const std::array<std::string, 128> MIDI_NOTE_NAMES = MakeMidiNoteNames();

std::string GetMidiNoteName(int note)
{
    if (note < 0 || note >= static_cast<int>(MIDI_NOTE_NAMES.size()))
        return {};
    return MIDI_NOTE_NAMES[static_cast<size_t>(note)];
}

} // namespace Volmane
