// Edits towards host and engines: what reaches the host's component handler, what reaches the
// engines' queue and what the undo history records, for each edit origin, option bit and host
// family; the gestures; refused values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/Params/ReservedParams.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;
using Call = RecordingHandler::Call;

namespace {

constexpr int32_t kMainKey = 27;
constexpr int32_t kPartKey = 40;

class CountingListener : public IParamListener {
public:
    void ParamChangedNotification(uint32_t, const ParamValue&, int32_t inOrigin) override
    {
        mOrigins.push_back(inOrigin);
        if (mThrow)
            throw std::runtime_error("listener failure");
    }
    std::vector<int32_t> mOrigins;
    bool mThrow = false;
};

class Edits : public testing::Test {
protected:
    Edits()
    {
        Param program{"VST_ProgramChange_0"};
        program.mVstFlags = eVstProgramChange;
        Param pitch{"VST3_PitchBend"};
        pitch.mVstFlags = 0; // not automatable: the host family 3 rule applies
        Param forwarded{"HF"};
        forwarded.mFlags |= ControllerServices::kParamAlwaysForwarded;
        Param preferences{"HPref"};
        preferences.mFlags |= eParamSavedInPrefFile;
        Param neverUndo{"HNU"};
        neverUndo.mFlags |= ControllerServices::kParamNeverUndoable;
        Param noViewUndo{"HNV"};
        noViewUndo.mFlags |= ControllerServices::kParamNoUndoFromViews;
        Param midiChannel{"MIDI Channel"};
        midiChannel.mItems = {"All", "1", "2"};
        Param data{"D", 0, 0, 8};
        Param variable{"DV", eParamVariableSize, 0, 8};
        MakeTable(mArray, kMainKey,
                  {{"H"}, forwarded, pitch, program, preferences, neverUndo, noViewUndo, {"VST3_CtrlAllSoundsOff"}},
                  {{"I"}, midiChannel, data, variable});
        MakeTable(mArray, kPartKey, {{"P"}}, {{"PI"}});
        mController.Register(0, kMainKey);
        mController.Register(1, kPartKey);
        mController.SetInitialised(true);
        mController.SetUndoSystem(std::make_unique<UndoSystem>([this] { return mNow; }, nullptr));
    }
    uint32_t Id(const std::string& inName, uint32_t inSlot = 0) const { return mController.Id(inSlot, inName); }
    bool Edit(int32_t inOrigin, uint32_t inId, float inValue)
    {
        mNow += 1'000'000'000; // every edit its own undo step
        return mController.SetParamValue(inOrigin, inId, ParamValue(inValue));
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nparameters error\ninternal error\n"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
    int64_t mNow = 0;
};

struct Row {
    int32_t mOrigin;
    const char* mParam;
    uint32_t mSlot;
    int32_t mHostFamily;
    // What reaches the host: "" nothing, "p" performEdit, "bpe" a one-shot gesture.
    const char* mHost;
    bool mEngine;
    bool mRecorded;
    bool mResult;
};

} // namespace

TEST_F(Edits, WhatReachesHostEngineAndHistory)
{
    const Row rows[] = {
        // Host values: the engine gets them with the host's process call, nothing is sent.
        {0, "H", 0, 0, "", false, false, true},
        {0, "HF", 0, 0, "p", false, false, true},
        {0, "VST3_PitchBend", 0, 0, "", false, false, true},
        {0, "VST3_PitchBend", 0, 3, "p", false, false, true},
        {0, "H", 0, 3, "", false, false, true},
        {1, "H", 0, 0, "", false, false, true},
        // The controller's own edits go to the host, or to the engine for internal parameters
        // and part slots.
        {2, "H", 0, 0, "p", false, false, true},
        {2, "I", 0, 0, "", true, false, true},
        {2, "P", 1, 0, "", true, false, true},
        {2, "PI", 1, 0, "", true, false, true},
        // Engine output comes back from the engine: recorded, not sent.
        {3, "H", 0, 0, "", false, true, true},
        {4, "H", 0, 0, "", false, false, true},
        {5, "H", 0, 0, "", false, true, true},
        {5, "H", 0, 3, "p", false, true, true},
        {6, "H", 0, 0, "", false, false, false},
        {7, "H", 0, 0, "", false, false, true},
        {8, "H", 0, 0, "", false, false, true},
        {9, "H", 0, 0, "p", false, true, true},
        {10, "H", 0, 0, "bpe", false, true, true},
        {11, "H", 0, 0, "p", false, true, true},
        {12, "I", 0, 0, "", true, true, true},
        {13, "H", 0, 0, "p", false, true, true},
        {13, "HNU", 0, 0, "p", false, false, true},
        {13, "HNV", 0, 0, "p", false, false, true},
        {9, "HNV", 0, 0, "p", false, true, true},
        // With host family 7 the engine's program changes select presets instead (the step is
        // recorded before the value is looked at, as for every edit).
        {3, "VST_ProgramChange_0", 0, 7, "", false, true, true},
    };
    float value = 0.f;
    for (const Row& row : rows) {
        const std::string where = "origin " + std::to_string(row.mOrigin) + " " + row.mParam + " family " +
                                  std::to_string(row.mHostFamily);
        mController.SetHostFamily(row.mHostFamily);
        mController.mHandler.mCalls.clear();
        mController.mEngine.mPushed.clear();
        const size_t recorded = mController.GetUndoHistory().GetNumTransactions();
        const uint32_t id = Id(row.mParam, row.mSlot);
        value += 0.01f;
        EXPECT_EQ(Edit(row.mOrigin, id, value), row.mResult) << where;

        std::string host;
        for (const Call& call : mController.mHandler.mCalls) {
            host += call.mKind;
            EXPECT_EQ(call.mId, id) << where;
            if (call.mKind == 'p') {
                EXPECT_FLOAT_EQ(static_cast<float>(call.mValue), value) << where;
            }
        }
        EXPECT_EQ(host, row.mHost) << where;
        EXPECT_EQ(mController.mEngine.FloatsOf(id).size(), row.mEngine ? 1u : 0u) << where;
        EXPECT_EQ(mController.GetUndoHistory().GetNumTransactions(), recorded + (row.mRecorded ? 1 : 0)) << where;
        if (row.mParam != std::string("VST_ProgramChange_0")) {
            EXPECT_FLOAT_EQ(mController.Value(id), value) << where;
        }
        EXPECT_EQ(mController.GetParamIdAutomation(), -1) << where;
    }
}

TEST_F(Edits, ListenersHearEveryOriginButTheQuietOnes)
{
    CountingListener listener;
    mController.AddParamAction(Id("H"), &listener);
    for (int32_t origin = 0; origin <= 13; ++origin)
        Edit(origin, Id("H"), 0.1f * static_cast<float>(origin % 7));
    EXPECT_THAT(listener.mOrigins, testing::ElementsAre(0, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13));
    mController.RemoveParamAction(Id("H"), &listener);
    Edit(2, Id("H"), 0.9f);
    EXPECT_EQ(listener.mOrigins.size(), 11u);
}

TEST_F(Edits, ForwardingNeedsAnInitialisedControllerAndAReachableEngine)
{
    mController.SetInitialised(false);
    Edit(2, Id("H"), 0.3f);
    Edit(2, Id("HF"), 0.3f); // always forwarded
    EXPECT_EQ(mController.mHandler.mCalls, (std::vector<Call>{{'p', Id("HF"), 0.3f}}));
    mController.SetInitialised(true);
    mController.mEngine.mReachable[1] = false;
    Edit(2, Id("P", 1), 0.3f);
    EXPECT_TRUE(mController.mEngine.mPushed.empty());
    mController.mEngine.mReady = false;
    Edit(2, Id("I"), 0.3f);
    EXPECT_TRUE(mController.mEngine.mPushed.empty());
    EXPECT_EQ(mLog.With("PluginManager or ProcessDataMgr not initialized").size(), 1u);
    mController.mEngine.mReady = true;
    mController.mEngine.mRefuse = true;
    Edit(2, Id("I"), 0.4f);
    EXPECT_EQ(mLog.With("Processor: could not process internal paramdata (id:" + std::to_string(Id("I")) + ", name:I)")
                  .size(),
              2u);
    // An edit that the engine made is mirrored into the slot preferences.
    Edit(3, Id("HPref"), 0.5f);
    EXPECT_THAT(mController.mPreferences, testing::ElementsAre(Id("HPref")));
}

TEST_F(Edits, RefusedValues)
{
    const uint8_t bytes[12] = {};
    EXPECT_FALSE(mController.SetParamValue(2, Id("D"), ParamValue(bytes, 12)));
    EXPECT_EQ(mLog.With("parameter value size set (12) is bigger than the param data descriptor size (8)D").size(), 1u);
    EXPECT_TRUE(mController.SetParamValue(2, Id("DV"), ParamValue(bytes, 12)));
    EXPECT_FALSE(mController.SetParamValue(2, Id("D"), ParamValue(0.5f)));
    EXPECT_EQ(mLog.With("Invalid parameter type").size(), 1u);
    EXPECT_TRUE(mController.SetParamValue(2, Id("D"), ParamValue(bytes, 8)));
    EXPECT_EQ(mController.mEngine.mPushed.back().second.size(), 8u);
    // Slot 3 and unknown identifiers.
    EXPECT_FALSE(mController.SetParamValue(2, 3000000, ParamValue(0.5f)));
    EXPECT_FALSE(mController.SetParamValue(2, 999, ParamValue(0.5f)));
    // Origin 6 stores silently and answers false.
    CountingListener listener;
    mController.AddParamAction(Id("H"), &listener);
    EXPECT_FALSE(Edit(6, Id("H"), 0.7f));
    EXPECT_FLOAT_EQ(mController.Value(Id("H")), 0.7f);
    EXPECT_TRUE(listener.mOrigins.empty());
}

TEST_F(Edits, TheHostAutomationMarkEndsWithItsEditEvenOnAnException)
{
    CountingListener listener;
    listener.mThrow = true;
    mController.AddParamAction(Id("H"), &listener);
    EXPECT_THROW(Edit(0, Id("H"), 0.2f), std::runtime_error);
    EXPECT_EQ(mController.GetParamIdAutomation(), -1);

    // Under host family 7, edits of other host parameters made during an automation go to the
    // engine directly.
    mController.SetHostFamily(7);
    listener.mThrow = false;
    mController.mLinked[Id("H")] = {{Id("HF"), 0.9f}};
    Edit(0, Id("H"), 0.3f);
    EXPECT_TRUE(mController.mHandler.mCalls.empty());
    EXPECT_THAT(mController.mEngine.FloatsOf(Id("HF")), testing::ElementsAre(0.9f));
    EXPECT_EQ(mLog.With("dont performEdit").size(), 0u); // warnings are not logged at "error"
    EXPECT_EQ(mController.GetParamIdAutomation(), -1);
}

TEST_F(Edits, ChangingTheMidiChannelFromAViewSilencesEverything)
{
    CountingListener listener;
    const uint32_t allSoundsOff = Id("VST3_CtrlAllSoundsOff");
    mController.AddParamAction(allSoundsOff, &listener);
    const uint32_t midiChannel = static_cast<uint32_t>(*mController.GetReservedInternalParamId(5, 0));
    Edit(13, midiChannel, 0.5f);
    EXPECT_THAT(mController.mHandler.mCalls,
                testing::ElementsAre(Call{'p', allSoundsOff, 1.0}, Call{'p', allSoundsOff, 0.0}));
    ASSERT_EQ(mController.mReleasedNotes.size(), 128u);
    EXPECT_EQ(mController.mReleasedNotes.front(), 0);
    EXPECT_EQ(mController.mReleasedNotes.back(), 127);
    // The host's own changes do not.
    mController.mReleasedNotes.clear();
    Edit(0, midiChannel, 0.9f);
    EXPECT_TRUE(mController.mReleasedNotes.empty());
}

TEST_F(Edits, Gestures)
{
    const uint32_t h = Id("H");
    const uint32_t hf = Id("HF");
    EXPECT_TRUE(mController.BeginEdit(13, h));
    EXPECT_TRUE(mController.BeginEdit(13, h)); // the same parameter: nothing more to the host
    EXPECT_TRUE(mController.GetUndoHistory().HasActiveGestures());
    EXPECT_TRUE(mController.BeginEdit(13, hf));
    EXPECT_EQ(mLog.With("[BeginEdit] Currently editing param " + std::to_string(h) + " while receiving another param " +
                        std::to_string(hf))
                  .size(),
              1u);
    EXPECT_EQ(mController.GetEditedParamId(), static_cast<int32_t>(hf));
    mController.EndEdit(13, h); // another parameter than the edited one still ends the gesture
    EXPECT_EQ(mController.GetEditedParamId(), -1);
    EXPECT_THAT(mController.mHandler.mCalls,
                testing::ElementsAre(Call{'b', h, 0.0}, Call{'b', hf, 0.0}, Call{'e', h, 0.0}));
    mController.EndEdit(13, hf);
    EXPECT_FALSE(mController.GetUndoHistory().HasActiveGestures());
    // Origin 2 is not undoable and an internal parameter has no host gesture.
    mController.mHandler.mCalls.clear();
    EXPECT_FALSE(mController.BeginEdit(2, Id("I")));
    EXPECT_TRUE(mController.mHandler.mCalls.empty());
    // A host value for the parameter being dragged is ignored.
    mController.BeginEdit(13, h);
    EXPECT_EQ(mController.setParamNormalized(h, 0.77), 0);
    EXPECT_NE(mController.Value(h), 0.77f);
    mController.EndEdit(13, h);
}
