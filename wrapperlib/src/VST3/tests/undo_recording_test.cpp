// Undo recording by the controller: which edits become steps, their texts, undo and redo
// through the edit path, and preset loads recorded as one step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "wrapperlib/src/VST3/UndoableChanges.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;
using Volmane::JuceVolmaneLib::PresetData;

namespace {

constexpr int32_t kMainKey = 27;

class Recording : public testing::Test {
protected:
    Recording()
    {
        Param mode{"Mode"};
        mode.mItems = {"Sine", "Saw", "Square"};
        Param empty{"Empty"};
        empty.mList = true;
        Param time{"Time"};
        time.mUnit = "µs";
        Param forwarded{"Forwarded", eParamSavedInState | ControllerServices::kParamAlwaysForwarded};
        Param stateOnly{"StateOnly", eParamSavedInState};
        MakeTable(mArray, kMainKey, {{"Cutoff"}, mode, forwarded, stateOnly, empty, time}, {{"Depth"}, Param("Wave", kDefaultParamFlags, 0, 8)});
        mController.Register(0, kMainKey);
        mController.SetInitialised(true);
        mController.SetPresetManager(&mPresets);
        mController.SetPresetBrowserHooks(&mBrowser);
        mController.SetUndoSystem(std::make_unique<UndoSystem>([this] { return mNow; }, nullptr));
    }
    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    void Edit(int32_t inOrigin, const std::string& inName, float inValue)
    {
        mNow += 1'000'000'000;
        mController.SetParamValue(inOrigin, Id(inName), ParamValue(inValue));
    }
    UndoSystem& History() { return mController.GetUndoHistory(); }

    // The user's folders, set before the preset manager finds its temporary folder.
    struct Home {
        Home() { mEnv.Set("HOME", mFolder.String()).Set("XDG_DATA_HOME", (mFolder / "data").string()); }
        testsupport::TempFolder mFolder{"undo-home"};
        testsupport::ScopedEnv mEnv;
    } mHome;
    testsupport::LogCapture mLog{"LogInRelease 1\ninternal error\n"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
    FakePresetController mPresetController;
    Volmane::JuceVolmaneLib::PresetManager mPresets{&mPresetController};
    FakeBrowser mBrowser;
    int64_t mNow = 0;
};

} // namespace

TEST_F(Recording, WhichEditsBecomeSteps)
{
    Edit(9, "Cutoff", 0.5f);
    Edit(4, "Cutoff", 0.6f);
    Edit(2, "Cutoff", 0.7f);
    Edit(13, "Cutoff", 0.7f); // the value it already holds
    Edit(13, "StateOnly", 0.3f); // neither in presets nor always forwarded
    Edit(13, "Forwarded", 0.3f);
    ASSERT_EQ(History().GetNumTransactions(), 2u);
    EXPECT_EQ(History().GetTransactionName(1), "Cutoff : 0.000 > 0.500");
    EXPECT_EQ(History().GetTransactionName(2), "Forwarded : 0.000 > 0.300");
    // The snapshot gives an edit its previous value: the one it had when last recorded.
    EXPECT_EQ(mController.GetUndoSnapshot().mParameters.at("Cutoff"), 0.7f);
    Edit(5, "Cutoff", 0.2f);
    EXPECT_EQ(History().GetTransactionName(3), "Cutoff : 0.700 > 0.200");
    // Switched off, nothing is recorded; with clear the history goes too.
    mController.SetUndoRecording(false, true);
    Edit(9, "Cutoff", 0.9f);
    EXPECT_EQ(History().GetNumTransactions(), 0u);
    EXPECT_FALSE(mController.IsUndoRecording());
}

TEST_F(Recording, TextsOfValues)
{
    Edit(9, "Mode", 0.5f);
    Edit(9, "Mode", 1.0f);
    Edit(9, "Depth", 0.5f);
    const uint8_t wave[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mNow += 1'000'000'000;
    mController.SetParamValue(9, Id("Wave"), ParamValue(wave, 8));
    // Three value names: 0.5 is the second and 1.0 (trunc(3 × 1.0) = 3) the last.
    EXPECT_EQ(History().GetTransactionName(1), "Mode : Sine > Saw");
    EXPECT_EQ(History().GetTransactionName(2), "Mode : Saw > Square");
    // Internal parameters show three decimals.
    EXPECT_EQ(History().GetTransactionName(3), "Depth : 0.000 > 0.500");
    EXPECT_EQ(History().GetTransactionName(4), "Wave modified");
    // A list without names shows numbers; texts stay UTF-8.
    Edit(9, "Empty", 0.25f);
    EXPECT_EQ(History().GetTransactionName(5), "Empty : 0.000 > 0.250");
    Edit(9, "Time", 0.5f);
    EXPECT_EQ(History().GetTransactionName(6), "Time : 0.000 µs > 0.500 µs");
}

TEST_F(Recording, UndoAndRedoGoThroughTheEditPath)
{
    Edit(9, "Cutoff", 0.5f);
    mController.mHandler.mCalls.clear();
    mNow += 1'000'000'000;
    History().Undo();
    EXPECT_FLOAT_EQ(mController.Value(Id("Cutoff")), 0.f);
    // The host hears the value inside a gesture; the step itself is not recorded again.
    std::string host;
    for (const auto& call : mController.mHandler.mCalls)
        host += call.mKind;
    EXPECT_EQ(host, "bpe");
    EXPECT_EQ(History().GetNumTransactions(), 1u);
    EXPECT_TRUE(mPresets.IsModified());
    mNow += 1'000'000'000;
    History().Redo();
    EXPECT_FLOAT_EQ(mController.Value(Id("Cutoff")), 0.5f);
}

TEST_F(Recording, APresetLoadIsOneStep)
{
    PresetData before;
    before.mId.mName = "Before";
    before.mParameters["Cutoff"] = 0.1f;
    mPresetController.mCurrent = before;
    mPresets.SetModified(true);
    mController.BeginPresetChangeUndo(0);
    EXPECT_FALSE(History().IsEnabled());
    Edit(9, "Cutoff", 0.4f); // the load's own edits are not recorded one by one
    PresetData after;
    after.mId.mName = "Bright Lead";
    mPresetController.mCurrent = after;
    mController.EndPresetChangeUndo();
    EXPECT_TRUE(History().IsEnabled());
    ASSERT_EQ(History().GetNumTransactions(), 1u);
    EXPECT_EQ(History().GetTransactionName(1), "Preset Load : Bright Lead");

    // Undo loads the state before the load from a temporary file of its own, and brings back
    // the modified mark it had; redo loads the preset.
    mPresets.SetModified(false);
    mNow += 1'000'000'000;
    History().Undo();
    EXPECT_TRUE(mPresets.IsModified());
    mPresets.SetModified(false);
    mNow += 1'000'000'000;
    History().Redo();
    EXPECT_FALSE(mPresets.IsModified());
    EXPECT_THAT(mBrowser.mNames, testing::ElementsAre("Before", "Bright Lead"));
    ASSERT_EQ(mBrowser.mLoaded.size(), 2u);
    EXPECT_NE(mBrowser.mLoaded[0], mBrowser.mLoaded[1]);
    EXPECT_FALSE(std::filesystem::exists(mBrowser.mLoaded[0]));
}

TEST_F(Recording, APartLoadIsNamedAfterThePart)
{
    PresetData part;
    part.mPartIds.resize(2);
    part.mPartIds[1].mName = "Pad";
    const PresetUndoableChange change(mController, false, PresetData(), part, 2, "", false);
    EXPECT_EQ(change.mDescription, "Preset Load (Part 2) : Pad");
}

TEST_F(Recording, PresetLoadHooksRestoreRecordingOnEveryPath)
{
    // An exception in the begin hook.
    mBrowser.mThrow = true;
    EXPECT_THROW(mController.BeginPresetChangeUndo(0), std::runtime_error);
    EXPECT_TRUE(History().IsEnabled());
    // An exception in the end hook.
    mBrowser.mThrow = false;
    mController.BeginPresetChangeUndo(0);
    mBrowser.mThrow = true;
    EXPECT_THROW(mController.EndPresetChangeUndo(), std::runtime_error);
    EXPECT_TRUE(History().IsEnabled());
    EXPECT_EQ(History().GetNumTransactions(), 0u);
    // A load that ends while a state is applied clears the history and records again after.
    mBrowser.mThrow = false;
    mController.BeginPresetChangeUndo(0);
    mController.SetApplyingState(true);
    mController.EndPresetChangeUndo();
    mController.SetApplyingState(false);
    EXPECT_TRUE(History().IsEnabled());
    // A load made by an undo step is not recorded.
    mNow += 4'000'000'000;
    Edit(9, "Cutoff", 0.5f);
    mNow += 1'000'000'000;
    History().AddLambdaChange([] { return true; },
                              [this] {
                                  mController.BeginPresetChangeUndo(0);
                                  mController.EndPresetChangeUndo();
                                  return true;
                              },
                              "loads");
    mNow += 1'000'000'000;
    History().Undo();
    EXPECT_EQ(History().GetNumTransactions(), 2u);
    EXPECT_TRUE(History().IsEnabled());
}

TEST_F(Recording, APresetFileThatCannotLoadLeavesTheStepUndone)
{
    PresetData after;
    after.mId.mName = "P";
    mPresetController.mCurrent = after;
    mController.BeginPresetChangeUndo(0);
    mController.EndPresetChangeUndo();
    mBrowser.mFailures = 1;
    mNow += 1'000'000'000;
    History().Undo();
    // No retry timer here: the move is given up at once, reported.
    EXPECT_FALSE(History().IsBusy());
    EXPECT_EQ(History().GetCurrentIndex(), 1);
    EXPECT_EQ(mLog.With("could not load the temporary preset").size(), 1u);
    EXPECT_EQ(mLog.With("given up").size(), 1u);
}

namespace {

// A mapping layer in which "Cutoff" drives the mapped target "Resonance".
class DrivingMapping : public IParamMappingHooks {
public:
    bool IsMacroEdited(uint32_t) const override { return false; }
    bool IsBusy() const override { return false; }
    bool IsMappingSlotFlagSet(uint32_t) const override { return false; }
    void ApplyMappingLayer(int32_t, uint32_t, float, uint32_t) override {}
    bool HasMappingEntries(uint32_t) const override { return false; }
    std::optional<uint32_t> GetMacroHostParam(uint32_t) const override { return std::nullopt; }
    std::optional<uint32_t> ResolveNamedTarget(const std::string&, int32_t, bool) const override { return std::nullopt; }
    std::vector<std::pair<int32_t, int32_t>> ListMappingEntries(uint32_t) const override { return {}; }
    std::optional<uint32_t> GetDrivenTarget(uint32_t inParamId) const override
    {
        return inParamId == mDriver ? std::optional<uint32_t>(mTarget) : std::nullopt;
    }
    uint32_t mDriver = 0;
    uint32_t mTarget = 0;
};

} // namespace

TEST_F(Recording, AnAutomatedDriverSkipsTheNextRecordOfItsTarget)
{
    MakeTable(mArray, 41, {{"Cutoff"}, {"Resonance"}}, {});
    mController.Register(0, 41);
    DrivingMapping mapping;
    mapping.mDriver = Id("Cutoff");
    mapping.mTarget = Id("Resonance");
    mController.SetParamMappingHooks(&mapping);
    Edit(0, "Cutoff", 0.5f);
    Edit(9, "Resonance", 0.3f); // the mapping layer's own follow-up: not a step of its own
    Edit(9, "Resonance", 0.6f);
    ASSERT_EQ(History().GetNumTransactions(), 1u);
    EXPECT_EQ(History().GetTransactionName(1), "Resonance : 0.300 > 0.600");
    mController.SetParamMappingHooks(nullptr);
}
