// A slot's preferences as the controller exchanges them between its two slot-state sets:
// copies keep every entry in order, self-assignment changes nothing, and an exchange leaves
// each set with the other's former record.
#include "wrapperlib/src/Params/Preferences.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Volmane::WrapperLib;

namespace {

Preferences Make(const std::string& inPath, float inValue)
{
    Preferences preferences;
    preferences.SetFilePath(inPath);
    preferences.mFloatPreferences = {{"Volume", inValue}, {"Volume", inValue + 1.0f}};
    preferences.mDataPreferences = {{"Blob", {1, 2, 3}}};
    preferences.mGuiValues = {{"Zoom", 1.5f}};
    preferences.mGuiTexts = {{"Theme", "dark"}};
    return preferences;
}

bool Same(const Preferences& inA, const Preferences& inB)
{
    return inA.GetFilePath() == inB.GetFilePath() && inA.mFloatPreferences == inB.mFloatPreferences &&
           inA.mDataPreferences == inB.mDataPreferences && inA.mGuiValues == inB.mGuiValues &&
           inA.mGuiTexts == inB.mGuiTexts;
}

TEST(PreferencesExchange, ACopyKeepsRepeatedNamesInOrder)
{
    const Preferences original = Make("/slots/a/x", 0.25f);
    const Preferences copy(original);
    ASSERT_EQ(copy.mFloatPreferences.size(), 2u);
    EXPECT_FLOAT_EQ(copy.mFloatPreferences[0].second, 0.25f);
    EXPECT_FLOAT_EQ(copy.mFloatPreferences[1].second, 1.25f);
    EXPECT_TRUE(Same(copy, original));
}

TEST(PreferencesExchange, SelfAssignmentChangesNothing)
{
    Preferences preferences = Make("/slots/a/x", 0.5f);
    const Preferences before(preferences);
    Preferences& alias = preferences;
    preferences = alias;
    EXPECT_TRUE(Same(preferences, before));
}

TEST(PreferencesExchange, ExchangingTwoSlotsSwapsEverythingIncludingThePath)
{
    Preferences first = Make("/slots/a/x", 0.1f);
    Preferences second = Make("/slots/b/y", 0.9f);
    const Preferences firstBefore(first), secondBefore(second);
    // The controller's exchange: a temporary copy, two assignments.
    {
        const Preferences temporary(first);
        first = second;
        second = temporary;
    }
    EXPECT_TRUE(Same(first, secondBefore));
    EXPECT_TRUE(Same(second, firstBefore));
    EXPECT_NE(first.GetFilePath(), second.GetFilePath());
}

} // namespace
