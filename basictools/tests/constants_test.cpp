#include <gtest/gtest.h>

#include <set>
#include <string>

#include "basictools/SharedConstants.h"

using namespace Volmane;

TEST(MidiNoteNames, FollowTheOctaveRule)
{
    const std::pair<int, const char*> cases[] = {
        {0, "C-2"}, {1, "C#-2"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"}, {24, "C0"},
        {60, "C3"}, {61, "C#3"}, {69, "A3"}, {70, "A#3"}, {127, "G8"},
    };
    for (auto [note, name] : cases) {
        EXPECT_EQ(MIDI_NOTE_NAMES[note], name) << note;
        EXPECT_EQ(GetMidiNoteName(note), name) << note;
    }
    EXPECT_EQ(GetMidiNoteName(128), "");
    EXPECT_EQ(GetMidiNoteName(1000), "");
    EXPECT_EQ(GetMidiNoteName(-1), "");
    // Every name is distinct and no flat is ever written.
    std::set<std::string> distinct(MIDI_NOTE_NAMES.begin(), MIDI_NOTE_NAMES.end());
    EXPECT_EQ(distinct.size(), 128u);
    for (const std::string& name : MIDI_NOTE_NAMES)
        EXPECT_EQ(name.find('b'), std::string::npos) << name;
}

TEST(Easing, NameLookupIsExactWithLinearFallback)
{
    EXPECT_EQ(EasingFromName("Linear"), Easing::Linear);
    EXPECT_EQ(EasingFromName("InQuad"), Easing::InQuad);
    EXPECT_EQ(EasingFromName("SineEaseIn"), Easing::SineEaseIn);
    EXPECT_EQ(EasingFromName("BounceEaseInOut"), Easing::BounceEaseInOut);
    EXPECT_EQ(static_cast<int>(EasingFromName("BounceEaseInOut")), 30);
    for (const char* unknown : {"linear", "Bounce", "", "inquad", "EaseInSine", "InQuad "})
        EXPECT_EQ(EasingFromName(unknown), Easing::Linear) << unknown;
    // Every name finds its own index.
    for (size_t i = 0; i < EASING_NAMES.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(EasingFromName(EASING_NAMES[i])), i) << EASING_NAMES[i];
}

TEST(ReservedNames, WholeNameUpperCasedIsCompared)
{
    for (const char* reserved : {"con", "Con", "CON", "prn", "aux", "nul", "com1", "COM9", "lpt1", "Lpt9"})
        EXPECT_TRUE(IsReservedFileName(reserved)) << reserved;
    for (const char* allowed : {"COM0", "LPT0", "COM10", "LPT10", "CON.txt", " CON", "CON ", "", "CONSOLE", "Bass"})
        EXPECT_FALSE(IsReservedFileName(allowed)) << allowed;
}

TEST(NameCharacters, NameFieldsRefusePunctuationThatFreeTextAccepts)
{
    for (char c : std::string("\"/:+,;!?=<>#\\")) {
        EXPECT_FALSE(IsNameCharacter(c)) << c;
        EXPECT_TRUE(IsFreeTextCharacter(c)) << c;
    }
    for (char c : std::string("aZ09._- (){}[]&'")) {
        EXPECT_TRUE(IsNameCharacter(c)) << c;
        EXPECT_TRUE(IsFreeTextCharacter(c)) << c;
    }
    for (char c : {'\0', '\t', '\n', '*', '|', '%', '@', '$', '~', '`', '^', static_cast<char>(0xc3)}) {
        EXPECT_FALSE(IsNameCharacter(c)) << int(c);
        EXPECT_FALSE(IsFreeTextCharacter(c)) << int(c);
    }
    // The two sets are disjoint and together hold 87 characters.
    std::set<char> all(std::begin(FILENAME_CHARACTERS), std::end(FILENAME_CHARACTERS) - 1);
    all.insert(std::begin(TEXT_ONLY_CHARACTERS), std::end(TEXT_ONLY_CHARACTERS) - 1);
    EXPECT_EQ(all.size(), 87u);
}

TEST(TutorialMaps, NamesAndKindsMapBothWays)
{
    EXPECT_EQ(TUTORIAL_NAME_TO_TEXT.at("above-header"), TutorialTextKind::eAboveHeader);
    EXPECT_EQ(static_cast<int>(TUTORIAL_NAME_TO_TEXT.at("above-header")), 10);
    EXPECT_EQ(TUTORIAL_TEXT_TO_NAME.at(TutorialTextKind::eAboveHeader), "above-header");
    EXPECT_EQ(TUTORIAL_NAME_TO_TEXT.count("Title"), 0u);
    EXPECT_EQ(TUTORIAL_NAME_TO_TEXT.at("title"), TutorialTextKind::eTitle);
    ASSERT_EQ(TUTORIAL_TEXT_TO_NAME.size(), 11u);
    ASSERT_EQ(TUTORIAL_NAME_TO_TEXT.size(), 11u);
    ASSERT_EQ(TUTORIAL_TEXT_TO_TEXT.size(), 11u);
    for (const auto& [kind, name] : TUTORIAL_TEXT_TO_NAME) {
        EXPECT_EQ(TUTORIAL_TEXT_NAMES[static_cast<size_t>(kind)], name);
        EXPECT_EQ(TUTORIAL_NAME_TO_TEXT.at(name), kind);
        EXPECT_EQ(TUTORIAL_TEXT_TO_TEXT.at(kind), kind);
    }
}

TEST(TutorialMaps, SwitchActionsHaveNoEntryForZero)
{
    EXPECT_EQ(SWITCH_ACTION_TO_NAME.count(static_cast<TutorialSwitchAction>(0)), 0u);
    EXPECT_EQ(SWITCH_ACTION_TO_NAME.at(TutorialSwitchAction::SwitchOn), "SwitchOn");
    EXPECT_EQ(SWITCH_NAME_TO_ACTION.at("SwitchOff"), TutorialSwitchAction::SwitchOff);
    EXPECT_EQ(SWITCH_NAME_TO_ACTION.size(), 2u);
}
