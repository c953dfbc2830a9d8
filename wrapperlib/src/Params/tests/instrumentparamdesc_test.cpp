#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/ThrownMessage.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ReservedParams.h"

using namespace Volmane::WrapperLib;
using testing::ElementsAre;
using testsupport::ThrownMessage;

namespace {

ParamDescriptor Named(const std::string& inName)
{
    ParamDescriptor d;
    d.mName = inName;
    d.mDisplayName = inName + " shown";
    return d;
}

ParamDescriptor WithFlags(const std::string& inName, uint32_t inFlags)
{
    ParamDescriptor d = Named(inName);
    d.mFlags = inFlags;
    return d;
}

} // namespace

TEST(InstrumentParamDesc, IdentifiersAreDeclarationPositions)
{
    InstrumentParamDesc table;
    table.AddDescriptor(Named("Cutoff"), 0);
    table.AddDescriptor(Named("Resonance"), 1);
    table.AddDescriptor(Named("CPU"), kInternalParamBit | 0);
    EXPECT_EQ(table.FindParamIdByName("Resonance"), 1u);
    EXPECT_EQ(table.FindParamIdByName("CPU"), kInternalParamBit);
    EXPECT_EQ(table.FindParamIdByName("cutoff"), std::nullopt);
    EXPECT_EQ(table.GetDescriptor(1).mName, "Resonance");
    EXPECT_EQ(table.GetDescriptor(2).mName, ""); // the default descriptor
    EXPECT_EQ(table.FindDescriptor(kInternalParamBit)->mName, "CPU");
    EXPECT_EQ(table.FindDescriptor(kInternalParamBit | 1), nullptr);

    EXPECT_EQ(ThrownMessage([&] { table.AddDescriptor(Named("Cutoff"), 2); }), "Cutoff: duplicate parameter name.");
    EXPECT_EQ(table.GetVstParamDescriptors().size(), 2u);
    EXPECT_THAT(ThrownMessage([&] { table.AddDescriptor(Named("Drive"), 5); }),
                testing::StartsWith("Parameter Drive added with identifier 5 instead of 2"));
    EXPECT_THROW(table.GetDescriptorForVolmaneMandatoryParameter(9), std::out_of_range);
}

TEST(InstrumentParamDesc, IndexesFollowTheFlags)
{
    InstrumentParamDesc table;
    ParamDescriptor mapped = Named("Amount");
    mapped.mMappingFlags = eMappingAmount;
    table.AddDescriptor(mapped, 0);                                                                  // host 0
    table.AddDescriptor(WithFlags("StateOnly", eParamSavedInState), 1);                              // host 1
    table.AddDescriptor(WithFlags("Nothing", 0), 2);                                                 // host 2
    table.AddDescriptor(WithFlags("Reset", eParamResetOnLoad), 3);                                   // host 3
    table.AddDescriptor(WithFlags("Ignored", kDefaultParamFlags | eParamIgnoreOnLoad), 4);           // host 4
    ParamDescriptor listener = WithFlags("Meter", eParamNotSetModified | eParamSavedInPrefFile);
    listener.mEngineListener = true;
    table.AddDescriptor(listener, kInternalParamBit | 0);
    ParamDescriptor data = Named("Blob");
    data.mDefaultValue.SetData(nullptr, 24);
    table.AddDescriptor(data, kInternalParamBit | 1);
    ParamDescriptor sample = WithFlags("SamplePath", eParamAudioSamplePath | eParamIgnoreOnLoad);
    sample.mDefaultValue.SetData(nullptr, 260);
    table.AddDescriptor(sample, kInternalParamBit | 2);
    ParamDescriptor silent = Named("NotSent");
    silent.mTransmission = eNotTransmitted;
    silent.mEngineListener = true;
    silent.mIsStream = true;
    table.AddDescriptor(silent, kInternalParamBit | 3);
    ParamDescriptor optimised = WithFlags("Optimised", kDefaultParamFlags | eParamOptimizeLoad);
    table.AddDescriptor(optimised, 5);

    EXPECT_THAT(table.GetMappingParams(), ElementsAre(0u));
    EXPECT_THAT(table.GetStateOnlyParams(), ElementsAre(1u));
    EXPECT_THAT(table.GetUnsavedParams(), ElementsAre(2u, kInternalParamBit | 0, kInternalParamBit | 2));
    EXPECT_THAT(table.GetPrefFileParams(), ElementsAre(kInternalParamBit | 0));
    EXPECT_THAT(table.GetLoadOptimisedParams(), ElementsAre(5u));
    EXPECT_THAT(table.GetEngineListenerParams(), ElementsAre(kInternalParamBit | 0));
    EXPECT_THAT(table.GetStreamParams(), ElementsAre(kInternalParamBit | 3));
    using G = InstrumentParamDesc;
    EXPECT_THAT(table.GetSendList(G::eSendHostFloat, G::eSendState), ElementsAre(0u, 1u, 5u));
    EXPECT_THAT(table.GetSendList(G::eSendHostFloat, G::eSendPreset), ElementsAre(0u, 5u));
    EXPECT_THAT(table.GetSendList(G::eSendInternalFloat, G::eSendState), ElementsAre());
    EXPECT_THAT(table.GetSendList(G::eSendInternalData, G::eSendState), ElementsAre(1u, 2u));
    EXPECT_THAT(table.GetSendList(G::eSendInternalData, G::eSendPreset), ElementsAre(1u, 2u));

    // Flags changed in place are indexed again on request.
    ParamDescriptor& ignored = table.GetDescriptorForVolmaneMandatoryParameter(0);
    ignored.mFlags = eParamIgnoreOnLoad;
    table.UpdateIndexes();
    EXPECT_THAT(table.GetSendList(G::eSendHostFloat, G::eSendState), ElementsAre(1u, 5u));
    EXPECT_THAT(table.GetMappingParams(), ElementsAre(0u));
}

TEST(InstrumentParamDesc, BindingAndTransmission)
{
    InstrumentParamDesc table;
    table.AddDescriptor(Named("A"), 0);
    EXPECT_TRUE(table.SetDescriptorPlugInsBinding(0, 7u, 12));
    EXPECT_EQ(table.GetDescriptor(0).mProcessorParamId, 12u);
    EXPECT_EQ(table.GetDescriptor(0).mPreProcessorParamId, 7u);
    EXPECT_TRUE(table.GetDescriptor(0).mHasPreProcessorParamId);
    EXPECT_TRUE(table.SetDescriptorPlugInsBinding(0, std::nullopt, 13));
    EXPECT_FALSE(table.GetDescriptor(0).mHasPreProcessorParamId);
    EXPECT_FALSE(table.SetDescriptorPlugInsBinding(1, std::nullopt, 1));
    EXPECT_TRUE(table.SetShouldBeSentToEngine(0));
    EXPECT_EQ(table.GetDescriptor(0).mTransmission, eNotTransmitted);
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    EXPECT_FALSE(table.SetShouldBeSentToEngine(kInternalParamBit | 4));
    EXPECT_EQ(log.With("parameter index out of range").size(), 1u);
}

TEST(InstrumentParamDesc, MidiControllers)
{
    InstrumentParamDesc table;
    table.AddDescriptor(Named("VST3_CtrlModWheel"), 0);
    table.AddDescriptor(Named("Channel3_VST3_CtrlModWheel"), 1);
    table.AddDescriptor(Named("MPE_PitchBend_4"), 2);
    table.AddDescriptor(Named("Channel2_VST3_CtrlModWheel"), kInternalParamBit | 0);
    testsupport::LogCapture log("LogInRelease 1\ndescription info\n");
    table.FindMidiChannelParams("VST3_CtrlModWheel", 1);
    table.FindMidiChannelParams("VST3_CtrlBreath", 2);
    ASSERT_EQ(table.GetMidiChannelParams().count(1), 1u);
    EXPECT_EQ(table.GetMidiChannelParams().count(2), 0u);
    const InstrumentParamDesc::ChannelParams& params = table.GetMidiChannelParams().at(1);
    EXPECT_EQ(params[0], 0u);
    EXPECT_EQ(params[2], std::nullopt); // internal parameters do not carry host controllers
    EXPECT_EQ(params[3], 1u);
    EXPECT_EQ(log.With("A MIDI channel VST3 param is missing: Channel1_VST3_CtrlModWheel").size(), 1u);
    EXPECT_EQ(log.With("A MIDI channel VST3 param is missing: ").size(), 15u);

    table.SetMidiControllerParam("MPE_PitchBend_4", 4, 129);
    table.SetMidiControllerParam("Unknown", 4, 128);
    EXPECT_EQ(table.FindMidiControllerParam(4, 129), 2u);
    EXPECT_EQ(table.FindMidiControllerParam(4, 128), std::nullopt);
}

TEST(InstrumentParamDesc, FirstMidiHelperUnsetIsReported)
{
    InstrumentParamDesc table;
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    EXPECT_EQ(table.GetFirstMIDICCHelperVstIndex(), InstrumentParamDesc::kUnsetIndex);
    EXPECT_EQ(log.With("Condition failed  => mFirstMIDIHelper != static_cast<uint32_t>(~0)").size(), 1u);
    table.SetFirstMIDICCHelperVstIndex(100);
    EXPECT_EQ(table.GetFirstMIDICCHelperVstIndex(), 100u);
    EXPECT_TRUE(InstrumentParamDesc::IsMIDICCHelperIndex(100, 100));
    EXPECT_TRUE(InstrumentParamDesc::IsMIDICCHelperIndex(100, 2179));
    EXPECT_FALSE(InstrumentParamDesc::IsMIDICCHelperIndex(100, 2180));
    EXPECT_FALSE(InstrumentParamDesc::IsMIDICCHelperIndex(100, 99));
}

TEST(InstrumentParamDesc, SharedListsAndTableMappings)
{
    InstrumentParamDesc table;
    ItemList& list = table.CreateItemList();
    EXPECT_TRUE(list.mAutoValues);
    list.mItems = {"a"};
    EXPECT_EQ(&list, &list); // lives with the table
    table.AddCustomMapping("curve", {0.f, 0.5f, 2.f});
    ASSERT_NE(table.FindCustomMapping("curve"), nullptr);
    EXPECT_EQ(table.FindCustomMapping("curve")->GetMaxValue(), 2.f);
    EXPECT_EQ(table.FindCustomMapping("other"), nullptr);
    EXPECT_EQ(ThrownMessage([&] { table.AddCustomMapping("curve", {0.f, 1.f}); }),
              "Custom mapping 'curve' already defined");
    EXPECT_EQ(ThrownMessage([&] { table.AddCustomMapping("flat", {0.f, 0.f}); }),
              "Custom mapping 'flat': TablePotardMapping: table is not striclty increasing.");
}

TEST(ItemList, AppendOffsetsValuesAndRefusesExplicitValues)
{
    ItemList a;
    a.mItems = {"x", "y"};
    a.mValues = {0, 1};
    ItemList b;
    b.mItems = {"z"};
    b.mValues = {0};
    a.Append(b);
    EXPECT_THAT(a.mItems, ElementsAre("x", "y", "z"));
    EXPECT_THAT(a.mValues, ElementsAre(0, 1, 2));
    a.Append(a);
    EXPECT_THAT(a.mValues, ElementsAre(0, 1, 2, 3, 4, 5));
    b.mAutoValues = false;
    EXPECT_EQ(ThrownMessage([&] { a.Append(b); }),
              "Can't use item_list with processor_value attributes when it's not the only node.");
    EXPECT_EQ(ItemList::Empty().GetItemCount(), 0u);
}

TEST(InstrumentParamDescArray, SlotsAndLookups)
{
    InstrumentParamDescArray array;
    EXPECT_FALSE(array.HasSlot(27));
    EXPECT_EQ(array.FindParamIdByName(27, "A"), std::nullopt);
    EXPECT_THROW(array.GetSlot(27), std::out_of_range);
    EXPECT_EQ(array.GetFirstMIDICCHelperVstIndexOfSlot(27), static_cast<uint32_t>(-1));

    InstrumentParamDesc& first = array.CreateSlot(27);
    first.AddDescriptor(Named("A"), 0);
    first.AddDescriptor(Named("B"), kInternalParamBit);
    EXPECT_EQ(array.FindParamIdByName(27, "A"), 0u);
    EXPECT_EQ(array.FindParamIdByName(27, 2, "A"), 2000000u);
    EXPECT_EQ(array.FindParamIdByName(27, 2, "B"), kInternalParamBit + 2000000u);
    EXPECT_EQ(&array.GetSlot(27), &first);

    testsupport::LogCapture log("LogInRelease 1\nparameters error\n");
    EXPECT_FALSE(array.IsParamIndexOutOfRange(27, 0, true));
    EXPECT_TRUE(array.IsParamIndexOutOfRange(27, 1, true));
    EXPECT_FALSE(array.IsParamIndexOutOfRange(27, 0, false));
    EXPECT_TRUE(array.IsParamIndexOutOfRange(27, 1, false));
    EXPECT_TRUE(array.IsParamIndexOutOfRange(5, 0, true));
    EXPECT_EQ(log.With("InstrumentParamDescProxy: out of range vst param index ").size(), 1u);
    EXPECT_EQ(log.With("InstrumentParamDescProxy: out of range internal param index ").size(), 1u);

    // A new reading replaces the table; the old one stays readable.
    InstrumentParamDesc& second = array.CreateSlot(27);
    EXPECT_NE(&second, &first);
    EXPECT_EQ(array.FindParamIdByName(27, "A"), std::nullopt);
    EXPECT_EQ(first.FindParamIdByName("A"), 0u);
}

TEST(InstrumentParamDescArray, ParamNamesFileLeavesMidiHelpersOut)
{
    InstrumentParamDescArray array;
    InstrumentParamDesc& table = array.CreateSlot(27);
    ParamDescriptor cutoff = Named("Cutoff");
    cutoff.mDisplayName = "Cut & \"Off\"";
    table.AddDescriptor(cutoff, 0);
    ParamDescriptor helper = Named("MIDI CC helper 0 [1]");
    helper.mVstFlags = eVstMidiCCHelper;
    table.AddDescriptor(helper, 1);
    table.AddDescriptor(Named("CPU"), kInternalParamBit);
    testsupport::TempFolder folder("names");
    const std::string path = (folder / "names.xml").string();
    ASSERT_TRUE(array.WriteParamNamesXml(path, 27));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "<rootnode>\n<vst>\n<param name=\"Cutoff\" display_name=\"Cut &amp; &quot;Off&quot;\"/>\n"
                          "</vst>\n<internal>\n<param name=\"CPU\" display_name=\"CPU shown\"/>\n</internal>\n"
                          "</rootnode>\n");
    EXPECT_FALSE(array.WriteParamNamesXml(path, 3));
    EXPECT_FALSE(array.WriteParamNamesXml((folder / "missing" / "names.xml").string(), 27));
}

TEST(InstrumentParamDescProxy, GlobalIdentifiers)
{
    InstrumentParamDescArray array;
    InstrumentParamDesc& main = array.CreateSlot(27);
    main.AddDescriptor(Named("Main0"), 0);
    main.AddDescriptor(Named("MainInternal0"), kInternalParamBit);
    InstrumentParamDesc& part = array.CreateSlot(30);
    part.AddDescriptor(Named("Part0"), 0);
    part.AddDescriptor(Named("Part1"), 1);
    const InstrumentParamDescProxy proxy(array, {27, 30, 0});
    EXPECT_EQ(proxy.GetDescriptorForParamId(0).mName, "Main0");
    EXPECT_EQ(proxy.GetDescriptorForParamId(kInternalParamBit).mName, "MainInternal0");
    EXPECT_EQ(proxy.GetDescriptorForParamId(1000001).mName, "Part1");
    EXPECT_EQ(proxy.GetDescriptorOfSlot(1, 0).mName, "Part0");
    EXPECT_EQ(proxy.GetDescriptorOfSlot(2, 0).mName, "");
    uint32_t slot = 9;
    EXPECT_TRUE(proxy.GetSlotIdFromParamId(kInternalParamBit + 2000005, slot));
    EXPECT_EQ(slot, 2u);
    testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
    EXPECT_FALSE(proxy.GetSlotIdFromParamId(3000000, slot));
    EXPECT_EQ(proxy.GetDescriptorForParamId(2000000).mName, "");
    EXPECT_EQ(log.With("out of range param id 2000000. Deduced slot id :2").size(), 1u);
}

TEST(ReservedParams, ListsKeepTheirIndices)
{
    EXPECT_EQ(kReservedInternalParamNames[5], "MIDI Channel");
    EXPECT_EQ(kReservedInternalParamNames[10], "Preview Mode");
    EXPECT_EQ(kReservedInternalParamNames[16], "PolyLimiter");
    EXPECT_EQ(kReservedInternalParamNames[18], "PolyMaxAllowedCPU");
    EXPECT_EQ(kReservedVstParamNames[33], "HardwareBackControl");
    EXPECT_EQ(kReservedSlotParamNames[4], "PresetLoading");
    EXPECT_EQ(kReservedSlotParamNames[68], "MidiEvent");
    EXPECT_EQ(kVst3ControllerParams[6].mName, "VST3_CtrlModWheel");
    EXPECT_EQ(kVst3ControllerParams[9].mController, 120);
}
