// Host parameter input: host values, and MIDI controllers, RPN/NRPN messages, bank select and
// program changes arriving as values of the MIDI-CC helper parameters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;

namespace {

constexpr int32_t kMainKey = 27;

class HostInput : public testing::Test {
protected:
    HostInput()
    {
        std::vector<Param> host = {{"A"}, {"B"}, {"Browse Preset"}};
        for (int channel = 0; channel < 16; ++channel)
            host.push_back(Param("VST_ProgramChange_" + std::to_string(channel), kDefaultParamFlags, eVstProgramChange));
        Param midiChannel{"MIDI Channel"};
        for (int channel = 0; channel <= 16; ++channel)
            midiChannel.mItems.push_back(channel == 0 ? "All" : std::to_string(channel));
        Param selected{"CurrentParamIdSelectedForMidiCCAssignment"};
        selected.mDefault = -1.f;
        MakeTable(mArray, kMainKey, host, {midiChannel, selected}, true);
        mController.Register(0, kMainKey);
        mController.SetInitialised(true);
        mController.SetMidiAssignmentSource(&mMidi);
        mController.SetPresetBrowserHooks(&mBrowser);
        mController.SetPresetManager(&mPresets);
        mFirst = mController.GetFirstMidiHelperId();
        mController.AddParamAction(A(), &mListener);
        mController.AddParamAction(B(), &mListener);
    }
    uint32_t A() const { return mController.Id(0, "A"); }
    uint32_t B() const { return mController.Id(0, "B"); }
    uint32_t Helper(int32_t inController, int32_t inChannel = 0) const
    {
        return mFirst + static_cast<uint32_t>(inChannel * 130 + inController);
    }
    int32_t Send(int32_t inController, double inValue, int32_t inChannel = 0)
    {
        return mController.setParamNormalized(Helper(inController, inChannel), inValue);
    }
    void SetMidiChannel(int32_t inItem)
    {
        const uint32_t id = static_cast<uint32_t>(*mController.GetReservedInternalParamId(5, 0));
        mController.SetParamValue(2, id, ParamValue((static_cast<float>(inItem) + 0.5f) / 17.f));
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nmidi info\nparameters info\ninternal error\n"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
    FakePresetController mPresetController;
    Volmane::JuceVolmaneLib::PresetManager mPresets{&mPresetController};
    FakeMidi mMidi;
    FakeBrowser mBrowser;
    RecordingListener mListener;
    uint32_t mFirst = 0;
};

} // namespace

TEST_F(HostInput, ValueRangeAndPresetLoading)
{
    EXPECT_EQ(mController.setParamNormalized(A(), -1.0), 0);
    EXPECT_EQ(mController.Value(A()), 0.f);
    EXPECT_EQ(mController.setParamNormalized(A(), -0.5), 1);
    EXPECT_EQ(mController.setParamNormalized(A(), 1.000001), 1);
    EXPECT_EQ(mController.setParamNormalized(A(), 1.0), 0);
    EXPECT_EQ(mController.getParamNormalized(A()), 1.0);
    EXPECT_EQ(mController.setParamNormalized(A(), 0.0), 0);
    EXPECT_EQ(mController.getParamNormalized(A()), 0.0);
    EXPECT_EQ(mController.getParamNormalized(0xFFFFFFFFu), 0.0);
    mPresetController.mLoading = true;
    EXPECT_EQ(mController.setParamNormalized(A(), 0.5), 1);
    EXPECT_EQ(mController.Value(A()), 0.f);
}

TEST_F(HostInput, HostValuesEchoesAndTheHelpersThatDriveTheTarget)
{
    mMidi.Assign(7, 0, A());
    mMidi.Assign(9, 3, A());
    ASSERT_EQ(mController.setParamNormalized(A(), 0.25), 0);
    // The helpers of both assignments are marked out of date before the value itself.
    EXPECT_THAT(mListener.mChanges, testing::ElementsAre(std::make_tuple(A(), 0.25f, 0)));
    EXPECT_EQ(mController.getParamNormalized(Helper(7)), -1.0);
    EXPECT_EQ(mController.getParamNormalized(Helper(9, 3)), -1.0);
    // The same value again is an echo: logged and accepted.
    mListener.mChanges.clear();
    EXPECT_EQ(mController.setParamNormalized(A(), 0.25), 0);
    EXPECT_TRUE(mListener.mChanges.empty());
    EXPECT_EQ(mLog.With(" setParamNormalized " + std::to_string(A()) + "] IGNORED (equal value) 0.25").size(), 1u);
}

TEST_F(HostInput, AssignedControllersMoveTheirTarget)
{
    MidiAssignmentInfo& assignment = mMidi.Assign(7, 2, A());
    assignment.mMin = 0.2f;
    assignment.mMax = 0.8f;
    ASSERT_EQ(Send(7, 0.5, 2), 0);
    EXPECT_FLOAT_EQ(mController.Value(A()), 0.5f);
    // The raw value first (origin 6, silent), then the assignment's value (origin 5).
    EXPECT_THAT(mListener.mChanges, testing::ElementsAre(std::make_tuple(A(), 0.5f, 5)));
    EXPECT_EQ(mController.getParamNormalized(Helper(7, 2)), 0.5);
    EXPECT_EQ(mBrowser.mHelperEvents, 1);
    EXPECT_EQ(mLog.With("setParamNormalized: midi cc 7 chan 2 val 0.5").size(), 1u);

    // A takeover that holds the value back leaves only the silent store.
    mListener.mChanges.clear();
    mMidi.mHold = true;
    ASSERT_EQ(Send(7, 1.0, 2), 0);
    EXPECT_TRUE(mListener.mChanges.empty());
    EXPECT_FLOAT_EQ(mController.Value(A()), 0.8f);
    mMidi.mHold = false;

    // Only-if-changed: a value that maps to the target's value stores nothing with origin 5.
    assignment.mOnlyIfChanged = true;
    Send(7, 1.0, 2);
    EXPECT_TRUE(mListener.mChanges.empty());

    // Unassigned controllers change nothing.
    Send(8, 0.9);
    EXPECT_EQ(mLog.With(" Param midi " + std::to_string(Helper(8)) + " not assigned").size(), 1u);
}

TEST_F(HostInput, RelativeControllersStepAroundTheCentre)
{
    MidiAssignmentInfo& assignment = mMidi.Assign(20, 0, A());
    assignment.mRelative = true;
    mController.SetParamValue(2, A(), ParamValue(0.5f));
    Send(20, 65.0 / 127.0);
    EXPECT_NEAR(mController.Value(A()), 0.5f + 0.0079f, 0.0002f);
    Send(20, 63.0 / 127.0);
    Send(20, 63.0 / 127.0);
    EXPECT_NEAR(mController.Value(A()), 0.5f - 0.0079f, 0.0003f);
    for (int i = 0; i < 200; ++i)
        Send(20, i % 2 ? 1.0 : 126.0 / 127.0);
    EXPECT_FLOAT_EQ(mController.Value(A()), 1.f);
    for (int i = 0; i < 200; ++i)
        Send(20, i % 2 ? 0.0 : 1.0 / 127.0);
    EXPECT_FLOAT_EQ(mController.Value(A()), 0.f);

    // The browse encoders keep their helper at the centre.
    mMidi.Assign(21, 0, static_cast<uint32_t>(*mController.GetReservedVstParamId(5, 0)));
    Send(21, 0.9);
    EXPECT_EQ(mController.getParamNormalized(Helper(21)), 0.5);
    // Legacy relative takes the takeover filter's value.
    mMidi.Assign(22, 0, B()).mTakeOver = 3;
    Send(22, 0.9);
    EXPECT_FLOAT_EQ(mController.Value(B()), 0.25f);
}

TEST_F(HostInput, RpnAndNrpnMessagesAndTheir14BitValues)
{
    mMidi.mRpn[{7, 0, false}] = static_cast<int32_t>(A());
    mMidi.mRpn[{300, 1, true}] = static_cast<int32_t>(B());
    auto byte = [](int inValue) { return inValue / 127.0; };

    // RPN 7: number MSB 0, LSB 7, then data MSB 64 and LSB 0 (8192 of 16383).
    Send(101, byte(0));
    Send(100, byte(7));
    Send(6, byte(64));
    EXPECT_TRUE(mListener.mChanges.empty());
    ASSERT_EQ(Send(38, byte(0)), 0);
    EXPECT_THAT(mListener.mChanges, testing::ElementsAre(std::make_tuple(A(), 8192.f / 16383.f, 12)));
    // The number was consumed: a further data byte alone makes no message.
    Send(6, byte(127));
    EXPECT_EQ(mListener.mChanges.size(), 1u);

    // NRPN 300 (MSB 2, LSB 44) on channel 1, with the full 14-bit range.
    Send(99, byte(2), 1);
    Send(98, byte(44), 1);
    Send(6, byte(127), 1);
    Send(38, byte(127), 1);
    ASSERT_EQ(mListener.mChanges.size(), 2u);
    EXPECT_EQ(mListener.mChanges.back(), std::make_tuple(B(), 1.f, 12));

    // A data byte on another channel forgets the data bytes held.
    Send(101, byte(0), 2);
    Send(100, byte(7), 2);
    Send(6, byte(1), 2);
    Send(38, byte(5), 3); // channel 3: the data MSB of channel 2 is gone
    EXPECT_EQ(mListener.mChanges.size(), 2u);

    // A complete message without an assignment is refused.
    Send(101, byte(1));
    Send(100, byte(1));
    Send(6, byte(1));
    EXPECT_EQ(Send(38, byte(1)), 1);
}

TEST_F(HostInput, BankSelectAndProgramChangeFollowTheMidiChannelSetting)
{
    Send(0, 3.0 / 127.0);
    Send(32, 5.0 / 127.0, 4);
    EXPECT_THAT(mBrowser.mSelected, testing::ElementsAre("playlist 3", "song 5"));
    // "MIDI Channel" item 5: only channel index 4 selects.
    SetMidiChannel(5);
    mBrowser.mSelected.clear();
    EXPECT_EQ(Send(0, 3.0 / 127.0, 0), 0);
    EXPECT_TRUE(mBrowser.mSelected.empty());
    Send(0, 3.0 / 127.0, 4);
    EXPECT_THAT(mBrowser.mSelected, testing::ElementsAre("playlist 3"));

    // Program change parameters select a preset of the song on their channel.
    mBrowser.mSelected.clear();
    const uint32_t programChannel4 = mController.Id(0, "VST_ProgramChange_4");
    EXPECT_EQ(mController.setParamNormalized(programChannel4, 9.0 / 127.0), 0);
    EXPECT_THAT(mBrowser.mSelected, testing::ElementsAre("preset 9"));
    EXPECT_EQ(mController.Value(programChannel4), 0.f);
    // On another channel the value goes on as a host value.
    const uint32_t programChannel2 = mController.Id(0, "VST_ProgramChange_2");
    mController.setParamNormalized(programChannel2, 9.0 / 127.0);
    EXPECT_FLOAT_EQ(mController.Value(programChannel2), 9.f / 127.f);
}

TEST_F(HostInput, LearningAssignsAndChangesNothing)
{
    const uint32_t selected = static_cast<uint32_t>(*mController.GetReservedInternalParamId(3, 0));
    mController.SetParamValue(2, selected, ParamValue(static_cast<float>(A())));
    mMidi.mLearn = true;
    mMidi.Assign(10, 1, B());
    Send(10, 0.7, 1);
    // The controller's former parameter is unassigned, then the selected one learns it.
    EXPECT_THAT(mMidi.mLearnt, testing::ElementsAre(std::make_tuple(static_cast<int32_t>(B()), -1, -1, false),
                                                    std::make_tuple(static_cast<int32_t>(A()), 10, 1, true)));
    EXPECT_EQ(mController.Value(A()), 0.f);
    EXPECT_EQ(mController.Value(B()), 0.f);
    // A data value of four bytes reads as 0 (logged); other sizes as none.
    const uint8_t four[4] = {};
    EXPECT_FALSE(mController.SetParamValue(2, selected, ParamValue(four, 4))); // a float parameter
}

TEST_F(HostInput, NoExceptionLeavesTheHostsCall)
{
    mMidi.Assign(7, 0, A());
    mMidi.mThrow = true;
    EXPECT_EQ(Send(7, 0.5), 1);
    EXPECT_EQ(mLog.With("assert fail  => false").size(), 1u);
    EXPECT_EQ(mLog.With("configuration unreadable").size(), 1u);
    // With "internal" at level except the assertion report itself throws; the call still
    // answers refused.
    CLog::GetInstance()->SetCategoryLevel("internal", LOG_EXCEPT);
    EXPECT_NO_THROW(EXPECT_EQ(Send(7, 0.5), 1));
    // A target that holds data is refused.
    mMidi.mThrow = false;
    EXPECT_EQ(Send(7, 0.5), 0);
}
