// Registered parameter controllers, hardware encoder steps and the part edits of the multi-part
// slots on the controller services' own parameters: what reaches which slot-0 parameter, what
// the hardware display shows, and the slot-transfer toggle from the edit path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VST3/EncoderSteps.h"
#include "wrapperlib/src/VST3/PartEdits.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;

namespace {

std::vector<std::string> Range(int32_t inFirst, int32_t inLast, const std::string& inPrefix = {})
{
    std::vector<std::string> items;
    for (int32_t i = inFirst; i <= inLast; ++i)
        items.push_back(inPrefix + std::to_string(i));
    return items;
}

Param Listed(const std::string& inName, std::vector<std::string> inItems, float inDefault = 0.f)
{
    Param param(inName);
    param.mItems = std::move(inItems);
    param.mDefault = inDefault;
    return param;
}

// The mapping manager: its hardware selection, busy flag and pass list, as both faces see it.
class FakeMapping : public IParamMappingHooks, public IPartMappingState {
public:
    bool IsMacroEdited(uint32_t) const override { return false; }
    bool IsBusy() const override { return mBusy; }
    bool IsMappingSlotFlagSet(uint32_t inSlot) const override { return inSlot < 3 && mSelected[inSlot]; }
    void ApplyMappingLayer(int32_t, uint32_t, float, uint32_t) override {}
    bool HasMappingEntries(uint32_t) const override { return false; }
    std::optional<uint32_t> GetMacroHostParam(uint32_t) const override { return std::nullopt; }
    std::optional<uint32_t> ResolveNamedTarget(const std::string&, int32_t, bool) const override { return std::nullopt; }
    std::vector<std::pair<int32_t, int32_t>> ListMappingEntries(uint32_t) const override { return {}; }
    std::optional<uint32_t> GetDrivenTarget(uint32_t) const override { return std::nullopt; }

    bool IsPartSelected(uint32_t inPart) const override { return IsMappingSlotFlagSet(inPart); }
    void SetBusy() override { mBusy = true; }
    bool IsChangedInPass(uint32_t inId) const override
    {
        return std::find(mPass.begin(), mPass.end(), inId) != mPass.end();
    }
    void MarkChangedInPass(uint32_t inId) override { mPass.push_back(inId); }

    bool mSelected[3] = {false, false, false};
    bool mBusy = false;
    std::vector<uint32_t> mPass;
};

class FakeDisplay : public IPartHardwareDisplay {
public:
    void ShowDisplayText(const std::string& inText) override { mTexts.push_back(inText); }
    void ShowPartTransposition(int32_t inPart, const std::string& inText, bool inTranspose, int32_t inStep) override
    {
        mTexts.push_back("Part " + std::to_string(inPart) + (inTranspose ? " Transp" : " Oct") + ":\n" + inText + " (" +
                         std::to_string(inStep) + ")");
    }
    void ShowPartMidiChannel(int32_t inPart, const std::string& inText) override
    {
        mTexts.push_back("Editing part " + std::to_string(inPart) + " Midi Ch. " + inText);
    }
    int32_t GetKeyRangeEditTarget() const override { return mTarget; }
    void ShowKeyRange() override { mTexts.push_back("key range"); }

    std::vector<std::string> mTexts;
    int32_t mTarget = 0;
};

class Identity : public IHardwareIdentity {
public:
    std::string GetCurrentMidiControllerName() const override { return mName; }
    int32_t GetHostApplicationCode() const override { return mHost; }
    std::string mName;
    int32_t mHost = 0;
};

class Listener : public IParamListener {
public:
    void ParamChangedNotification(uint32_t inId, const ParamValue&, int32_t inOrigin) override
    {
        mHeard.emplace_back(inId, inOrigin);
    }
    std::vector<std::pair<uint32_t, int32_t>> mHeard;
};

class PartEditsTest : public testing::Test {
protected:
    PartEditsTest()
    {
        std::vector<Param> internal;
        for (int32_t note = 1; note <= 128; ++note)
            internal.emplace_back("KeyboardNote" + std::to_string(note));
        for (const char* part : {"Slot1_", "Slot2_"}) {
            internal.push_back(Listed(std::string(part) + "LowNote", Range(0, 127), 0.f));
            internal.push_back(Listed(std::string(part) + "HighNote", Range(0, 127), 1.f));
            internal.push_back(Listed(std::string(part) + "MidiChannel", Range(1, 16, "Ch ")));
            internal.push_back(Listed(std::string(part) + "Transpose", Range(-12, 12), 0.5f));
            internal.push_back(Listed(std::string(part) + "TransposeOctave", Range(-2, 2), 0.5f));
        }
        MakeTable(mArray, kMainInstrumentKey,
                  {{"Cutoff"}, {"SlotTransfer1_Cutoff"}, {"SlotTransfer2_Cutoff"}, {"Level"}, {"SlotTransfer2_Level"},
                   Listed("Wave", {"a", "b", "c", "d"})},
                  internal);
        mController.Register(0, kMainInstrumentKey);
        mController.SetInitialised(true);
        mController.GetPartEdits().SetHardwareDisplay(&mDisplay);
        mController.GetPartEdits().SetMappingState(&mMapping);
        mController.GetEncoderSteps().SetHardwareIdentity(&mIdentity);
        EncoderSteps::ResetSharedState();
    }
    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    float Value(const std::string& inName) { return mController.Value(Id(inName)); }
    PartEdits& Edits() { return mController.GetPartEdits(); }
    EncoderSteps& Steps() { return mController.GetEncoderSteps(); }

    testsupport::LogCapture mLog{"LogInRelease 1\ninternal error\n"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
    FakeMapping mMapping;
    FakeDisplay mDisplay;
    Identity mIdentity;
};

} // namespace

TEST_F(PartEditsTest, RegisteredControllersGetOriginsFrom13)
{
    Listener first, second, none;
    EXPECT_EQ(mController.RegisterController(static_cast<int32_t>(Id("Cutoff")), &first), 13);
    EXPECT_EQ(mController.RegisterController(-1, &none), 14);
    EXPECT_EQ(mController.RegisterController(static_cast<int32_t>(Id("Level")), &second), 15);
    EXPECT_TRUE(none.GetRegistrations().empty());
    mController.SetParamValue(eOriginHost, Id("Cutoff"), ParamValue(0.3f));
    ASSERT_EQ(first.mHeard.size(), 1u);
    // Moving a controller to another parameter; leaving one that does not exist is logged.
    mController.ChangeRegisteredController(&first, static_cast<int32_t>(Id("Cutoff")), static_cast<int32_t>(Id("Wave")));
    mController.SetParamValue(eOriginHost, Id("Cutoff"), ParamValue(0.4f));
    mController.SetParamValue(eOriginHost, Id("Wave"), ParamValue(0.4f));
    EXPECT_EQ(first.mHeard.back().first, Id("Wave"));
    EXPECT_EQ(first.mHeard.size(), 2u);
    mController.UnregisterController(-1, &first);
    mController.UnregisterController(static_cast<int32_t>(Id("Wave")), &first);
    mController.SetParamValue(eOriginHost, Id("Wave"), ParamValue(0.9f));
    EXPECT_EQ(first.mHeard.size(), 2u);
    mController.UnregisterController(999999, &second);
    const std::vector<std::string> logged = mLog.With("[ Volmane::WrapperLib::BaseController::UnregisterController ] ");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], testing::HasSubstr("[LOG] ## inParamId = 999999\n[LOG] ## "
                                              "InternalParamIds::GetParamIndex(inParamId) = 999999"));
}

TEST_F(PartEditsTest, GenericKnobsStepByDirection)
{
    mIdentity.mName = "Generic 9 Knobs";
    const uint32_t id = Id("Cutoff");
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 0.4f), EncoderStep{});
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 0.6f), (EncoderStep{1, 0.f}));
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 0.2f), (EncoderStep{-1, 0.f}));
    // A knob held at an end keeps stepping towards it.
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 1.f), (EncoderStep{1, 0.f}));
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 1.f), (EncoderStep{1, 0.f}));
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 0.f), (EncoderStep{-1, 0.f}));
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 0.f), (EncoderStep{-1, 0.f}));
}

TEST_F(PartEditsTest, RelativeEncodersRestAt64)
{
    mIdentity.mName = "Tessel mk3";
    const uint32_t id = Id("Cutoff");
    mController.SetParamValue(eOriginHost, id, ParamValue(0.f));
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 65.f / 127.f), (EncoderStep{1, 0.f}));
    EXPECT_FLOAT_EQ(mController.Value(id), 64.f / 127.f); // set back to rest
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 60.f / 127.f), (EncoderStep{-1, 0.f}));
    mController.SetParamValue(eOriginHost, id, ParamValue(0.25f));
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 64.f / 127.f), EncoderStep{});
    EXPECT_EQ(Steps().GetRelativeEncoderStep(id, 0.f), EncoderStep{});
    EXPECT_FLOAT_EQ(mController.Value(id), 0.25f); // no reset for a value at rest
}

TEST_F(PartEditsTest, TheSlowEncoderNeedsFiveMessagesAStep)
{
    mIdentity.mName = "Larkspan mkII";
    std::vector<int32_t> steps;
    for (int i = 0; i < 5; ++i)
        steps.push_back(Steps().ScaleEncoderStep(1).mSteps);
    EXPECT_THAT(steps, testing::ElementsAre(0, 0, 0, 0, 1));
    // A change of direction starts the count again.
    Steps().ScaleEncoderStep(1);
    Steps().ScaleEncoderStep(1);
    EXPECT_EQ(Steps().ScaleEncoderStep(-1).mSteps, 0);
    EXPECT_FLOAT_EQ(Steps().GetAccumulator(), -0.2f);
    mIdentity.mName = "Tessel mk3";
    EXPECT_EQ(Steps().ScaleEncoderStep(9).mSteps, 1);
    EXPECT_EQ(Steps().ScaleEncoderStep(-9).mSteps, -1);
}

TEST_F(PartEditsTest, EncoderStepsMoveDiscreteParametersByAnItem)
{
    Steps().ApplyEncoderStep(Id("Wave"), {1, 0.f});
    EXPECT_FLOAT_EQ(Value("Wave"), 1.f / 3.f);
    // Down from the last item it moves too (one item's width from 1.0 would stay on it).
    mController.SetParamValue(eOriginHost, Id("Wave"), ParamValue(1.f));
    Steps().ApplyEncoderStep(Id("Wave"), {-1, 0.f});
    EXPECT_FLOAT_EQ(Value("Wave"), 2.f / 3.f);
    Steps().ApplyEncoderStep(Id("Wave"), {-1, 0.f});
    Steps().ApplyEncoderStep(Id("Wave"), {-1, 0.f});
    Steps().ApplyEncoderStep(Id("Wave"), {-1, 0.f});
    EXPECT_FLOAT_EQ(Value("Wave"), 0.f);
    Steps().ApplyEncoderStep(Id("Wave"), {1, 0.f});
    Steps().ApplyEncoderStep(Id("Cutoff"), {2, 0.f});
    EXPECT_FLOAT_EQ(Value("Cutoff"), 2.f / 127.f);
    Steps().ApplyEncoderStep(Id("Cutoff"), {-5, 0.f});
    EXPECT_FLOAT_EQ(Value("Cutoff"), 0.f);
    // A zero step moves nothing.
    Steps().ApplyEncoderStep(Id("Wave"), {});
    EXPECT_FLOAT_EQ(Value("Wave"), 1.f / 3.f);
}

TEST_F(PartEditsTest, ToggleButtonsOfOneModelUnderOneHost)
{
    mIdentity.mName = "Pippet";
    EXPECT_FLOAT_EQ(Steps().TranslateToggleButton(Id("Level"), 0.7f), 0.7f);
    mIdentity.mHost = EncoderSteps::kToggleHostCode;
    EXPECT_FLOAT_EQ(Steps().TranslateToggleButton(Id("Level"), 0.f), 1.f);
    EXPECT_FLOAT_EQ(Steps().TranslateToggleButton(Id("Level"), 1.f), 0.f);
    EXPECT_FLOAT_EQ(Steps().TranslateToggleButton(Id("Level"), 0.f), 1.f);
}

TEST_F(PartEditsTest, EditingAMainParameterTogglesItsPartCompanion)
{
    // Through the edit path: Part 1 selected on the hardware, Main not.
    mController.SetParamMappingHooks(&mMapping);
    mMapping.mSelected[1] = true;
    mController.SetParamValue(eOriginHost, Id("Cutoff"), ParamValue(0.3f));
    EXPECT_FLOAT_EQ(Value("SlotTransfer1_Cutoff"), 1.f);
    EXPECT_FLOAT_EQ(Value("SlotTransfer2_Cutoff"), 0.f);
    EXPECT_THAT(mDisplay.mTexts, testing::ElementsAre("Cutoff:\nPart 1 On"));
    EXPECT_TRUE(mMapping.mBusy);
    // Within the same pass the companion is not toggled again.
    mController.SetParamValue(eOriginHost, Id("Cutoff"), ParamValue(0.4f));
    EXPECT_FLOAT_EQ(Value("SlotTransfer1_Cutoff"), 1.f);
    EXPECT_EQ(mDisplay.mTexts.size(), 1u);
    // A new pass toggles it back.
    mMapping.mPass.clear();
    mController.SetParamValue(eOriginHost, Id("Cutoff"), ParamValue(0.5f));
    EXPECT_FLOAT_EQ(Value("SlotTransfer1_Cutoff"), 0.f);
    EXPECT_EQ(mDisplay.mTexts.back(), "Cutoff:\nPart 1 Off");
    // With Main selected nothing is transferred.
    mMapping.mPass.clear();
    mMapping.mSelected[0] = true;
    mController.SetParamValue(eOriginHost, Id("Cutoff"), ParamValue(0.6f));
    EXPECT_FLOAT_EQ(Value("SlotTransfer1_Cutoff"), 0.f);
}

TEST_F(PartEditsTest, BothPartsSelected)
{
    mMapping.mSelected[1] = mMapping.mSelected[2] = true;
    Edits().ApplySlotTransfer(Id("Cutoff"), 0.f);
    EXPECT_FLOAT_EQ(Value("SlotTransfer1_Cutoff"), 1.f);
    EXPECT_FLOAT_EQ(Value("SlotTransfer2_Cutoff"), 1.f);
    // Only Part 2 has a companion for Level: the line still names both parts.
    mController.SetParamValue(eOriginHost, Id("SlotTransfer2_Level"), ParamValue(1.f));
    Edits().ApplySlotTransfer(Id("Level"), 0.f);
    EXPECT_FLOAT_EQ(Value("SlotTransfer2_Level"), 0.f);
    EXPECT_THAT(mDisplay.mTexts, testing::ElementsAre("Cutoff:\nPart 1 & 2 : On", "Level:\nPart 1 & 2 : Off"));
    // A parameter without companion, or no mapping manager: nothing.
    Edits().ApplySlotTransfer(Id("Wave"), 0.f);
    Edits().SetMappingState(nullptr);
    Edits().ApplySlotTransfer(Id("Cutoff"), 0.f);
    EXPECT_EQ(mDisplay.mTexts.size(), 2u);
}

TEST_F(PartEditsTest, TransposeAndOctaveOfEachPart)
{
    Edits().ShiftPartTransposeOrOctave(1, 1, true);
    EXPECT_FLOAT_EQ(Value("Slot1_Transpose"), 13.f / 24.f);
    EXPECT_FLOAT_EQ(Value("Slot2_Transpose"), 0.5f);
    Edits().ShiftPartTransposeOrOctave(2, -1, false);
    EXPECT_FLOAT_EQ(Value("Slot2_TransposeOctave"), 0.25f);
    Edits().ShiftPartTransposeOrOctave(2, 1, false);
    Edits().ShiftPartTransposeOrOctave(2, 1, false);
    Edits().ShiftPartTransposeOrOctave(2, 1, false);
    EXPECT_FLOAT_EQ(Value("Slot2_TransposeOctave"), 1.f);
    Edits().ShiftPartTransposeOrOctave(2, -1, false); // down from the top moves too
    EXPECT_FLOAT_EQ(Value("Slot2_TransposeOctave"), 0.75f);
    // At the last item a further step stays there and shows that item.
    mController.SetParamValue(eOriginHost, Id("Slot2_Transpose"), ParamValue(1.f));
    Edits().ShiftPartTransposeOrOctave(2, 1, true);
    EXPECT_FLOAT_EQ(Value("Slot2_Transpose"), 1.f);
    EXPECT_THAT(mDisplay.mTexts, testing::ElementsAre("Part 1 Transp:\n1 (1)", "Part 2 Oct:\n-1 (-1)", "Part 2 Oct:\n0 (1)",
                                                      "Part 2 Oct:\n1 (1)", "Part 2 Oct:\n2 (1)", "Part 2 Oct:\n1 (-1)",
                                                      "Part 2 Transp:\n12 (1)"));
    EXPECT_TRUE(mMapping.mBusy);
}

TEST_F(PartEditsTest, MidiChannelsAndKeyRanges)
{
    Edits().ShiftPartMidiChannel(2, 3);
    EXPECT_FLOAT_EQ(Value("Slot2_MidiChannel"), 3.f / 15.f);
    Edits().ShiftPartMidiChannel(1, -1); // at item 0 it stays
    EXPECT_FLOAT_EQ(Value("Slot1_MidiChannel"), 0.f);
    Edits().ShiftPartMidiChannel(3, 1);   // no such part
    EXPECT_THAT(mDisplay.mTexts, testing::ElementsAre("Editing part 2 Midi Ch. Ch 4", "Editing part 1 Midi Ch. Ch 1"));

    mDisplay.mTexts.clear();
    mDisplay.mTarget = 3; // Part 2 high key
    Edits().ShiftSplitNote(-2);
    EXPECT_FLOAT_EQ(Value("Slot2_HighNote"), 125.f / 127.f);
    EXPECT_FLOAT_EQ(Value("Slot1_HighNote"), 1.f);
    mDisplay.mTarget = 4; // no target: nothing
    Edits().ShiftSplitNote(1);
    EXPECT_THAT(mDisplay.mTexts, testing::ElementsAre("key range"));
    // Without the hardware manager the key range has no target.
    Edits().SetHardwareDisplay(nullptr);
    mDisplay.mTarget = 0;
    Edits().ShiftSplitNote(5);
    EXPECT_FLOAT_EQ(Value("Slot1_LowNote"), 0.f);
    // The channel still changes, only the display is skipped.
    Edits().ShiftPartMidiChannel(1, 1);
    EXPECT_FLOAT_EQ(Value("Slot1_MidiChannel"), 1.f / 15.f);
}

TEST_F(PartEditsTest, KeyboardNotesAreGestures)
{
    const uint32_t note60 = Id("KeyboardNote61");
    mController.mHandler.mCalls.clear();
    Edits().ShowKeyboardNote(60, true, false);
    EXPECT_FLOAT_EQ(mController.Value(note60), 100.f / 127.f);
    Edits().ShowKeyboardNote(60, false, false);
    EXPECT_FLOAT_EQ(mController.Value(note60), 0.f);
    // A release of a key that is up does nothing unless forced.
    const auto engineBefore = mController.mEngine.FloatsOf(note60).size();
    Edits().ShowKeyboardNote(60, false, false);
    EXPECT_EQ(mController.mEngine.FloatsOf(note60).size(), engineBefore);
    Edits().ShowKeyboardNote(60, false, true);
    EXPECT_EQ(mController.mEngine.FloatsOf(note60).size(), engineBefore + 1);
    Edits().ShowKeyboardNote(128, true, true);
}
