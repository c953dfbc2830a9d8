// The preset parameters lock: what it remembers, the snapshot on a change of the lock, and the
// restore after a preset load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/actions/PresetParametersLock.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;

namespace {

class PresetLockTest : public testing::Test {
protected:
    PresetLockTest()
    {
        Spec blob = Data("Blob", 4);
        blob.mFlags = kDefaultParamFlags | eParamNotSetModified;
        BuildTable(mArray, kMainInstrumentKey, {Continuous("Keep"), Continuous("Rate", 0.5f), Continuous("Other")},
                   {blob});
        mController.SetSlot(0, kMainInstrumentKey);
        EXPECT_EQ(mReader.Load("<preset_parameters_lock lock=\"Keep\"><param name=\"Rate\"/><param name=\"Blob\"/>"
                               "<param name=\"Rate\"/></preset_parameters_lock>"),
                  "");
        mLock = mReader.First<PresetParametersLock>();
    }
    ~PresetLockTest() override { InstrumentParamDescArray::DestroyInstance(); }

    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    // A preset load as the preset manager makes it: the slot flagged loading while the values
    // are applied with source 4, then the restore.
    bool LoadPreset(float inRate, std::vector<uint8_t> inBlob = {9, 9, 9, 9})
    {
        mController.mSlotLoading = true;
        mController.Change(Id("Rate"), inRate, eOriginPresetLock);
        mController.SetParamValue(eOriginPresetLock, Id("Blob"), ParamValue(inBlob.data(), inBlob.size()));
        mController.mSlotLoading = false;
        return mLock->RestoreLockedValues();
    }
    std::vector<uint8_t> Blob()
    {
        const auto bytes = mController.FindParamData(Id("Blob"));
        return bytes ? std::vector<uint8_t>(bytes->first, bytes->first + bytes->second) : std::vector<uint8_t>{};
    }

    testsupport::TempFolder mFolder{"presetlock"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    ActionsReader mReader{mController, mFolder};
    PresetParametersLock* mLock = nullptr;
};

} // namespace

TEST_F(PresetLockTest, ReadsItsParameters)
{
    ASSERT_NE(mLock, nullptr);
    EXPECT_EQ(mLock->GetLockParamId(), Id("Keep"));
    // A parameter listed twice keeps its first entry; floats start at the current value, data
    // at as many zero bytes as the default holds.
    ASSERT_EQ(mLock->GetLockedFloats().size(), 1u);
    EXPECT_FLOAT_EQ(mLock->GetLockedFloats().at(Id("Rate")), 0.5f);
    EXPECT_EQ(mLock->GetLockedData().at(Id("Blob")), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(mController.mNotifier.GetListenerCount(Id("Keep")), 1u);
}

TEST_F(PresetLockTest, WithTheLockOnTheUsersValuesComeBack)
{
    mController.Change(Id("Keep"), 1.f);
    mController.Change(Id("Rate"), 0.3f);
    const std::vector<uint8_t> mine = {1, 2, 3, 4};
    mController.SetParamValue(eOriginHost, Id("Blob"), ParamValue(mine.data(), mine.size()));

    EXPECT_TRUE(LoadPreset(0.8f));
    EXPECT_FLOAT_EQ(mController.Value(Id("Rate")), 0.3f);
    EXPECT_EQ(Blob(), mine);
    // The writes carry source 4 and every restored value is reported as an edit.
    EXPECT_EQ(mController.WritesOf(Id("Rate")).back().mOrigin, eOriginPresetLock);
    ASSERT_EQ(mController.mReportedEdits.size(), 2u);
    for (const auto& edit : mController.mReportedEdits) {
        EXPECT_EQ(edit.mSlot, 0);
        EXPECT_EQ(edit.mFlags, mController.GetParamDescriptor(edit.mId).mFlags);
    }
    // Values already right are neither written nor counted.
    EXPECT_FALSE(mLock->RestoreLockedValues());
}

TEST_F(PresetLockTest, WithTheLockOffPresetsChangeTheValues)
{
    mController.Change(Id("Rate"), 0.3f);
    mController.Change(Id("Keep"), 0.5f); // not above 0.5
    EXPECT_FALSE(LoadPreset(0.8f));
    EXPECT_FLOAT_EQ(mController.Value(Id("Rate")), 0.8f);
    EXPECT_TRUE(mController.mReportedEdits.empty());
}

TEST_F(PresetLockTest, ValuesOfAPresetLoadAreNotRemembered)
{
    mController.Change(Id("Keep"), 1.f);
    mController.Change(Id("Rate"), 0.2f);
    // Neither what the preset manager applies while it reports a load, nor source 1 or 4.
    mController.mPresetManagerLoading = true;
    mController.Change(Id("Rate"), 0.6f);
    mController.mPresetManagerLoading = false;
    mController.Change(Id("Rate"), 0.7f, eOriginQuiet);
    mController.Change(Id("Rate"), 0.9f, eOriginPresetLock);
    EXPECT_FLOAT_EQ(mLock->GetLockedFloats().at(Id("Rate")), 0.2f);
    EXPECT_TRUE(mLock->RestoreLockedValues());
    EXPECT_FLOAT_EQ(mController.Value(Id("Rate")), 0.2f);
}

TEST_F(PresetLockTest, EveryChangeOfTheLockTakesASnapshot)
{
    // The lock's value plays no part: turning it off also takes the current values.
    for (const float lock : {1.f, 0.f, 1.f}) {
        mController.mSlotLoading = true; // the value arrives unnoticed
        mController.Change(Id("Rate"), lock * 0.5f + 0.1f);
        mController.mSlotLoading = false;
        mController.Change(Id("Keep"), lock);
        EXPECT_FLOAT_EQ(mLock->GetLockedFloats().at(Id("Rate")), lock * 0.5f + 0.1f) << lock;
    }
}
