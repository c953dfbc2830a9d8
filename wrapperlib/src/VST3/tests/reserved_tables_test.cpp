// The reserved parameter identifier tables, filled from descriptions read the way the plug-in
// reads them, and the VST3 controller rows of part slots from their mapping files.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/Params/ReservedParamIdTables.h"
#include "wrapperlib/src/VST3/PartVst3ControllerIds.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"
#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"

using namespace Volmane::WrapperLib;

namespace {

constexpr int32_t kMainKey = 27;
constexpr int32_t kPartKey = 40;

// Reads a description (not the main one: the reader still adds the parameters every slot has).
class Descriptions : public testing::Test {
protected:
    void SetUp() override { mProcessors.AddDescriptor("libengine.so", "Engine", true); }

    void Read(int32_t inKey, const std::string& inHost, const std::string& inInternal = "")
    {
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode version=\"1.0.0\">"
            "<processor instance=\"Engine\" libname=\"engine\" libpath=\".\" libpath64=\".\"/><vst>" +
            inHost + "</vst><internal>" + inInternal + "</internal></rootnode>";
        const std::string path = mFolder.Write(std::to_string(inKey) + ".xml", text).string();
        ContentLoader loader(inKey, false, {}, mArray, mProcessors);
        ASSERT_EQ(loader.Load(path, nullptr), 1) << mLog.Lines().back();
    }
    uint32_t Local(int32_t inKey, const std::string& inName) const
    {
        return *mArray.FindParamIdByName(inKey, inName);
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nparameters error\n"};
    testsupport::TempFolder mFolder{"reserved"};
    InstrumentParamDescArray mArray;
    ProcessorDescriptors mProcessors;
};

// The face that holds the two sets, with nothing else.
class Modifier : public IParametersModifier {
public:
    std::optional<float> GetParamValue(uint32_t, const SlotParamView*) override { return std::nullopt; }
    ValueData GetParamValueData(uint32_t) override { return {}; }
    bool ShouldReadAllParams(int32_t) override { return false; }
    const EngineExtras* GetEngineExtras(int32_t) override { return nullptr; }
    int32_t GetSlotSetMode() const override { return mMode; }
    int32_t mMode = 0;
};

} // namespace

TEST_F(Descriptions, TheExampleEntriesOfAFilledSet)
{
    Read(kMainKey, "<param name=\"A\"/><param name=\"VST3_CtrlModWheel\"/><param name=\"Channel3_VST3_CtrlModWheel\"/>",
         "<param name=\"SlotActive1\"/><param name=\"GUI Size\"/>");
    Read(kPartKey, "<param name=\"B\"/>", "<param name=\"X\"/><param name=\"SlotActive1\"/>");
    Modifier modifier;
    ReservedParamIdTables& active = modifier.GetReservedParamIdSets().GetActive();
    FillReservedParamIds(kMainKey, active, 0, mArray);
    FillReservedParamIds(kPartKey, active, 1, mArray);

    // "SlotActive1" of slot 1: slot × 1000000 + its internal position, bit 31 kept.
    const uint32_t slotActive = Local(kPartKey, "SlotActive1");
    EXPECT_EQ(active.GetReservedId(1, 2), static_cast<int32_t>(1000000u + slotActive));
    EXPECT_EQ(modifier.GetReservedParamId(2u, 1u), static_cast<int32_t>(1000000u + slotActive));
    // Every reserved name the reader added resolves; "Preview Mode" is internal entry 10.
    EXPECT_EQ(active.GetReservedInternalId(0, 10), static_cast<int32_t>(Local(kMainKey, "Preview Mode")));
    EXPECT_EQ(active.GetReservedVstId(1, 3), static_cast<int32_t>(1000000u + Local(kPartKey, "VST_ProgramChange_0")));
    for (uint32_t i = 0; i < ReservedParamIdTables::kReservedInternalCount; ++i)
        EXPECT_NE(active.GetReservedInternalId(0, i), -1) << kReservedInternalParamNames[i];
    // A name the slot lacks is -1.
    EXPECT_EQ(active.GetReservedId(0, 0), -1); // "KeyboardNote1"
    EXPECT_FALSE(modifier.GetReservedParamId(0u, 0u).has_value());

    // The VST3 controller row of slot 0: "Channel" + 3 + "_VST3_CtrlModWheel" at 6 × 17 + 3.
    EXPECT_EQ(Vst3ControllerEntryName(6, 3), "Channel3_VST3_CtrlModWheel");
    EXPECT_EQ(active.GetVst3ControllerEntry(0, 6 * 17 + 3).Get(),
              static_cast<int32_t>(Local(kMainKey, "Channel3_VST3_CtrlModWheel")));
    EXPECT_EQ(active.GetVst3ControllerEntry(0, 6 * 17 + 0).Get(),
              static_cast<int32_t>(Local(kMainKey, "VST3_CtrlModWheel")));
    EXPECT_FALSE(active.GetVst3ControllerEntry(0, 6 * 17 + 4).mPresent);
    EXPECT_TRUE(active.IsVst3ControllerParam(0, static_cast<int32_t>(Local(kMainKey, "Channel3_VST3_CtrlModWheel"))));
    // Part slots get no row from their own names here.
    EXPECT_FALSE(active.GetVst3ControllerEntry(1, 6 * 17).mPresent);
}

TEST_F(Descriptions, KeyZeroAndOutOfRangeSlots)
{
    Read(kMainKey, "<param name=\"VST3_PitchBend\"/>", "<param name=\"SlotActive1\"/>");
    Modifier modifier;
    ReservedParamIdTables& active = modifier.GetReservedParamIdSets().GetActive();
    for (uint32_t slot = 0; slot < 3; ++slot)
        FillReservedParamIds(kMainKey, active, slot, mArray);
    Vst3ControllerRow partRow{};
    partRow[5] = {2000005, true};
    active.SetVst3ControllerRow(2, partRow);

    // Descriptor key 0 clears the identifier rows; slot 2 keeps its VST3 controller row,
    // slot 0 loses it.
    FillReservedParamIds(0, active, 2, mArray);
    EXPECT_EQ(active.GetReservedId(2, 2), -1);
    EXPECT_EQ(active.GetReservedInternalId(2, 10), -1);
    EXPECT_EQ(active.GetVst3ControllerEntry(2, 5).Get(), 2000005);
    ASSERT_TRUE(active.GetVst3ControllerEntry(0, 0).mPresent);
    FillReservedParamIds(0, active, 0, mArray);
    EXPECT_FALSE(active.GetVst3ControllerEntry(0, 0).mPresent);
    EXPECT_EQ(active.GetReservedInternalId(0, 5), -1);

    // Slot 3 is never written and always absent; index 69 and internal 25 are absent.
    FillReservedParamIds(kMainKey, active, 3, mArray);
    EXPECT_FALSE(modifier.GetReservedParamId(2u, 3u).has_value());
    EXPECT_FALSE(modifier.GetReservedParamId(69u, 1u).has_value());
    EXPECT_EQ(active.GetReservedInternalId(1, 25), -1);
    EXPECT_FALSE(active.GetVst3ControllerEntry(3, 0).mPresent);
}

TEST_F(Descriptions, StagingSetAndSwap)
{
    Read(kMainKey, "", "<param name=\"SlotActive1\"/>");
    Read(kPartKey, "", "<param name=\"Y\"/><param name=\"Z\"/><param name=\"SlotActive1\"/>");
    Modifier modifier;
    ReservedParamIdSets& sets = modifier.GetReservedParamIdSets();
    FillReservedParamIds(kMainKey, sets.GetActive(), 1, mArray);
    FillReservedParamIds(kPartKey, sets.GetStaging(), 1, mArray);
    Vst3ControllerRow stagedRow{};
    stagedRow[0] = {1000001, true};
    sets.GetStaging().SetVst3ControllerRow(1, stagedRow);
    const int32_t active = sets.GetActive().GetReservedId(1, 2);
    const int32_t staged = sets.GetStaging().GetReservedId(1, 2);
    ASSERT_NE(active, staged);

    // Lookups follow the mode: the staging set for 1.
    modifier.mMode = 1;
    EXPECT_EQ(modifier.GetReservedParamId(2u, 1u), staged);
    modifier.mMode = 0;
    EXPECT_EQ(modifier.GetReservedParamId(2u, 1u), active);

    modifier.SwapSlotParamIds(1, false);
    EXPECT_EQ(modifier.GetReservedParamId(2u, 1u), active);
    modifier.SwapSlotParamIds(1, true);
    EXPECT_EQ(modifier.GetReservedParamId(2u, 1u), staged);
    EXPECT_EQ(sets.GetActive().GetVst3ControllerEntry(1, 0).Get(), 1000001);
    EXPECT_FALSE(sets.GetStaging().GetVst3ControllerEntry(1, 0).mPresent);
    EXPECT_EQ(sets.GetActive().GetTag(), 0);
    modifier.SwapSlotParamIds(1, true);
    EXPECT_EQ(modifier.GetReservedParamId(2u, 1u), active);
    EXPECT_EQ(sets.GetStaging().GetVst3ControllerEntry(1, 0).Get(), 1000001);
}

// --- Part slots -------------------------------------------------------------------------------

class PartRows : public Descriptions {
protected:
    void SetUp() override
    {
        Descriptions::SetUp();
        // The main slot carries the modulation wheel (controller 1) under its VST3 name.
        Read(kMainKey, "<param name=\"VST3_CtrlModWheel\"/><param name=\"Channel2_VST3_CtrlModWheel\"/>");
        mArray.GetSlot(kMainKey).FindMidiChannelParams("VST3_CtrlModWheel", 1);
    }
    void WriteMapping(const std::string& inWhere, const std::string& inAssignments)
    {
        mFolder.Write("data/Volmane/Part Synth/" + inWhere + "/plugin.prefmidi.xml",
                      "<rootnode><midiconfig name=\"Generic\">" + inAssignments + "</midiconfig></rootnode>");
    }
    Vst3ControllerEntry Entry(uint32_t inEntry)
    {
        LoadPartVst3ControllerIds(kMainKey, kPartKey, mSets.GetActive(), 1, "Part Synth",
                                  (mFolder.Path() / "data").string(), mArray);
        return mSets.GetActive().GetVst3ControllerEntry(1, inEntry);
    }

    ReservedParamIdSets mSets;
};

TEST_F(PartRows, OwnNameFirstThenTheMappingFile)
{
    std::string params;
    for (int i = 0; i < 20; ++i)
        params += "<param name=\"P" + std::to_string(i) + "\"/>";
    Read(kPartKey, params);
    const uint32_t partHostCount = static_cast<uint32_t>(mArray.GetSlot(kPartKey).GetVstParamDescriptors().size());
    ASSERT_GT(partHostCount, 17u);

    // No file: nothing resolves.
    EXPECT_FALSE(Entry(6 * 17).mPresent);
    // The factory file assigns controller 1 (channel 0) to the part's parameter 17.
    WriteMapping("resources", "<assignment controller=\"1\" channel=\"0\" paramid=\"17\"/>");
    EXPECT_EQ(Entry(6 * 17).Get(), 1000017);
    // A channel name resolves only through the main slot's any-channel entry.
    EXPECT_FALSE(Entry(6 * 17 + 2).mPresent);
    // The working copy is the only file used, even when it does not parse.
    WriteMapping("tmp", "<assignment controller=\"1\" channel=\"0\" paramid=\"3\"/>");
    EXPECT_EQ(Entry(6 * 17).Get(), 1000003);
    mFolder.Write("data/Volmane/Part Synth/tmp/plugin.prefmidi.xml", "<rootnode><midiconfig");
    EXPECT_FALSE(Entry(6 * 17).mPresent);
    // An assignment past the part's host parameters stays absent, logged.
    mFolder.Write("data/Volmane/Part Synth/tmp/plugin.prefmidi.xml",
                  "<rootnode><midiconfig name=\"Generic\"><assignment controller=\"1\" channel=\"0\" paramid=\"" +
                      std::to_string(partHostCount) + "\"/></midiconfig></rootnode>");
    EXPECT_FALSE(Entry(6 * 17).mPresent);
    EXPECT_EQ(mLog.With("InstrumentParamDescProxy: out of range vst param index").size(), 1u);
}

TEST_F(PartRows, APartDeclaringTheNameWins)
{
    Read(kPartKey, "<param name=\"Q\"/><param name=\"VST3_CtrlModWheel\"/>");
    WriteMapping("resources", "<assignment controller=\"1\" channel=\"0\" paramid=\"0\"/>");
    EXPECT_EQ(Entry(6 * 17).Get(), static_cast<int32_t>(1000000u + Local(kPartKey, "VST3_CtrlModWheel")));
    // Slot 0 and slot 3 are left alone.
    Vst3ControllerRow row{};
    row[1] = {7, true};
    mSets.GetActive().SetVst3ControllerRow(0, row);
    LoadPartVst3ControllerIds(kMainKey, kPartKey, mSets.GetActive(), 0, "Part Synth", mFolder.Path().string(), mArray);
    LoadPartVst3ControllerIds(kMainKey, kPartKey, mSets.GetActive(), 3, "Part Synth", mFolder.Path().string(), mArray);
    EXPECT_EQ(mSets.GetActive().GetVst3ControllerEntry(0, 1).Get(), 7);
}
