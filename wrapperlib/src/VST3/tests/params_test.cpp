// Parameter registration, lookups, reserved parameters, the parameter-name resolver, the
// controller face's small services and publishing a slot's values after a load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/VST3/ControllerSupport.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;

namespace {

constexpr int32_t kMainKey = 27;
constexpr int32_t kPartKey = 40;

using Listener = RecordingListener;

class Params : public testing::Test {
protected:
    Params()
    {
        std::vector<Param> host = {{"A"}, {"B"}, {"Mono"}, {"MonoInput"}, {"MonoOutput"}};
        for (int note = 1; note <= 128; ++note)
            host.push_back(Param("KeyboardNote" + std::to_string(note)));
        Param list{"List"};
        list.mItems = {"x", "y", "z"};
        host.push_back(list);
        Param stateOnly{"StateOnly", eParamSavedInState};
        Param ignored{"Ignored", kDefaultParamFlags | eParamIgnoreOnLoad};
        Param optimised{"Optimised", kDefaultParamFlags | eParamOptimizeLoad};
        MakeTable(mArray, kMainKey, host, {{"I0"}, stateOnly, ignored, optimised, {"MIDI Controller"}, Param("Data", kDefaultParamFlags, 0, 8)});
        MakeTable(mArray, kPartKey, {{"P0"}, {"P1"}, {"P2"}, {"P3"}, {"P4"}, {"P5"}, {"Shared"}},
                  {{"Q0"}, {"Q1"}, {"Q2"}, {"Q3"}, {"Q4"}, {"Q5"}, Param("PresetLoading", eParamIgnoreOnLoad)});
        mController.Register(0, kMainKey);
        mController.SetInitialised(true);
    }
    uint32_t Id(const std::string& inName, uint32_t inSlot = 0) const { return mController.Id(inSlot, inName); }

    testsupport::LogCapture mLog{"LogInRelease 1\ninternal error\ngui notice\n"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
};

} // namespace

TEST_F(Params, RegistrationNumbersAndKeepsTheSameInstrument)
{
    mController.Register(2, kPartKey);
    EXPECT_EQ(Id("Q5", 2), 0x80000000u + 2u * 1000000u + 5u);
    EXPECT_EQ(Id("P5", 2), 2u * 1000000u + 5u);
    ASSERT_NE(mController.FindParamOrNull(Id("Q5", 2)), nullptr);
    EXPECT_EQ(mController.FindParamOrNull(Id("Q5", 2))->GetId(), Id("Q5", 2));
    EXPECT_EQ(mController.FindParamOrNull(Id("P5", 2))->GetName(), "P5");

    // The same key again keeps the objects and their listeners.
    Listener listener;
    mController.AddParamAction(Id("Q1", 2), &listener);
    const BaseParameter* before = mController.FindParamOrNull(Id("Q1", 2));
    mController.Register(2, kPartKey);
    EXPECT_EQ(mController.FindParamOrNull(Id("Q1", 2)), before);
    mController.SetParamValue(2, Id("Q1", 2), ParamValue(0.5f));
    EXPECT_EQ(listener.mChanges.size(), 1u);

    // Key 0 empties the slot and its reserved identifiers; a part slot's listeners are let go.
    const uint32_t q1 = Id("Q1", 2);
    EXPECT_TRUE(mController.GetReservedSlotParamId(4, 2).has_value());
    mController.Register(2, 0);
    EXPECT_EQ(mController.LiveSlot(2).mInstrumentId, 0);
    EXPECT_FALSE(mController.GetReservedSlotParamId(4, 2).has_value());
    EXPECT_EQ(mController.FindParamOrNull(q1), nullptr);
    EXPECT_TRUE(listener.GetRegistrations().empty());

    // Slot 0's parameters are what the host sees.
    TestEditController& edit = mController.Edit();
    EXPECT_EQ(edit.getParameterCount(), 5 + 128 + 1);
    Steinberg::Vst::ParameterInfo info{};
    ASSERT_EQ(edit.getParameterInfo(1, info), Steinberg::kResultOk);
    EXPECT_EQ(info.id, Id("B"));
    mController.Register(0, 0);
    EXPECT_EQ(edit.getParameterCount(), 0);
}

TEST_F(Params, LookupsAndTheirDiagnostics)
{
    EXPECT_EQ(mController.GetParamFloatValue(0xFFFFFFFFu), -1.f);
    EXPECT_EQ(mController.GetParamFloatValue(999), -1.f);
    EXPECT_EQ(mController.GetParamFloatValue(Id("Data")), -1.f);
    EXPECT_FALSE(mController.FindParamData(Id("A")).has_value());
    ASSERT_TRUE(mController.FindParamData(Id("Data")).has_value());
    EXPECT_EQ(mController.FindParamData(Id("Data"))->second, 8u);

    // An internal identifier one past the slot's list.
    mLog.Clear();
    const uint32_t past = Id("Data") + 1;
    EXPECT_EQ(mController.FindParam(past, mController.GetLiveSlotView(0)), nullptr);
    const std::string text = mLog.Text();
    EXPECT_THAT(text, testing::HasSubstr("Param not found (wrong id) \n[LOG] ## inParamId = " + std::to_string(past)));
    EXPECT_THAT(text, testing::HasSubstr("\n[LOG] ## inSlotData.mSlot->mInternalParameters.size() = 6"));
    EXPECT_THAT(text, testing::HasSubstr("\n[LOG] ## inSlotData.mSlotId = 0"));
    // A host identifier of slot 1 in slot 2's view.
    mController.Register(1, kPartKey);
    mController.Register(2, kPartKey);
    EXPECT_EQ(mController.FindParam(Id("P1", 1), mController.GetLiveSlotView(2)), nullptr);

    try {
        mController.GetParamInterface(999);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "ParamInterface 999 not found");
    }
    EXPECT_THROW(mController.AddParamAction(0xFFFFFFFFu, nullptr), std::out_of_range);
    EXPECT_EQ(mLog.With("paraminterface is null ").size(), 2u);
}

TEST_F(Params, ReservedParameters)
{
    const std::optional<int32_t> first = mController.GetReservedSlotParamId(0, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(static_cast<uint32_t>(*first) + 60, Id("KeyboardNote61"));
    EXPECT_FALSE(mController.GetReservedInternalParamId(25, 0).has_value());
    EXPECT_FALSE(mController.GetReservedSlotParamId(0, 3).has_value());
    EXPECT_TRUE(mController.HasReservedInternalParam(7, 0));
    EXPECT_FALSE(mController.HasReservedVstParam(5, 0));
    EXPECT_EQ(mController.FindReservedSlotParamInterface(1, 0), nullptr);
    try {
        mController.GetReservedVstParamInterface(5, 0);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "ParamInterface for reserved vst Browse Preset not found");
    }
    EXPECT_THROW(mController.GetReservedInternalParamInterface(5, 0), std::out_of_range);
    EXPECT_EQ(mController.GetReservedInternalParamInterface(7, 0).GetName(), "MIDI Controller");

    Listener listener;
    EXPECT_TRUE(mController.AddReservedInternalParamAction(7, 0, &listener));
    EXPECT_FALSE(mController.AddReservedInternalParamAction(5, 0, &listener));
    mController.SetParamValue(2, Id("MIDI Controller"), ParamValue(0.5f));
    mController.ResetMidiController();
    EXPECT_THAT(listener.mChanges, testing::ElementsAre(std::make_tuple(Id("MIDI Controller"), 0.5f, 2),
                                                        std::make_tuple(Id("MIDI Controller"), 0.f, 2)));
    EXPECT_TRUE(mController.RemoveReservedInternalParamAction(7, 0, &listener));
    mController.SetParamValue(2, Id("MIDI Controller"), ParamValue(0.7f));
    EXPECT_EQ(listener.mChanges.size(), 2u);

    EXPECT_TRUE(mController.SetMonoMode(true, false));
    EXPECT_EQ(mController.Value(Id("Mono")), 0.f);
    EXPECT_EQ(mController.Value(Id("MonoInput")), 1.f);
    EXPECT_EQ(mController.Value(Id("MonoOutput")), 0.f);
    EXPECT_TRUE(mController.SetMonoMode(true, true));
    EXPECT_EQ(mController.Value(Id("Mono")), 1.f);
    mController.Register(1, kPartKey); // slot 0 only
    mController.Register(0, kPartKey);
    EXPECT_FALSE(mController.SetMonoMode(true, true));
}

TEST_F(Params, HostParameterInformationAndTheNamesFile)
{
    bool isList = false;
    int32_t count = 0;
    std::string name;
    EXPECT_TRUE(mController.GetHostParamInfo(static_cast<int32_t>(Id("List")), isList, count, name));
    EXPECT_TRUE(isList);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(name, "List");
    EXPECT_FALSE(mController.GetHostParamInfo(-1, isList, count, name));
    EXPECT_FALSE(mController.GetHostParamInfo(static_cast<int32_t>(Id("I0")), isList, count, name));

    testsupport::TempFolder folder("names");
    EXPECT_FALSE(mController.WriteParamNamesFile((folder / "x.xml").string(), 3));
    EXPECT_TRUE(mController.WriteParamNamesFile((folder / "x.xml").string(), 0));
    EXPECT_TRUE(FileExists((folder / "x.xml").string()));
    EXPECT_TRUE(FileExists(folder.String())); // a folder exists too
    EXPECT_FALSE(FileExists((folder / "none").string()));
}

TEST_F(Params, AccessibilityFile)
{
    testsupport::TempFolder folder("accessibility");
    const std::string path = (folder / "AccessibilityState.txt").string();
    mController.SetAccessibilityFilePath(path);
    EXPECT_EQ(mController.LoadAccessibilityState(), std::make_pair(false, false));
    mController.SaveAccessibilityState(true);
    EXPECT_TRUE(GetAccessibilityFlag());
    EXPECT_EQ(mController.LoadAccessibilityState(), std::make_pair(true, true));
    std::ofstream(path) << "1 \n";
    EXPECT_EQ(mController.LoadAccessibilityState(), std::make_pair(false, true));
    mController.SaveAccessibilityState(false);
    EXPECT_FALSE(GetAccessibilityFlag());
    AnnounceToScreenReader("nothing is said with the setting off");
}

TEST_F(Params, AccessibilityFileMakesItsFolder)
{
    testsupport::TempFolder folder("accessibility");
    const std::string path = (folder / "Volmane" / "AccessibilityState.txt").string();
    mController.SetAccessibilityFilePath(path);
    mController.SaveAccessibilityState(true);
    EXPECT_EQ(mController.LoadAccessibilityState(), std::make_pair(true, true));
}

TEST_F(Params, NameResolversFollowTheirSlot)
{
    mController.Register(1, kPartKey);
    const ParamNameResolver slot0 = mController.MakeParamNameResolver(0);
    const ParamNameResolver slot1 = mController.MakeParamNameResolver(1);
    const ParamNameResolver slot2 = mController.MakeParamNameResolver(2);
    EXPECT_EQ(slot1("Shared"), 1000000u + 6u);
    EXPECT_EQ(slot0("Shared"), kParamNotFound);
    EXPECT_EQ(slot2("A"), kParamNotFound); // an empty slot
    EXPECT_EQ(slot1("Q2"), 0x80000000u + 1000000u + 2u);
    // The same resolver follows the slot's next instrument.
    mController.Register(1, kMainKey);
    EXPECT_EQ(slot1("Shared"), kParamNotFound);
    EXPECT_EQ(slot1("B"), 1000001u);
}

TEST_F(Params, OnTheLoaderThreadAStagedLoadReadsThePendingRecords)
{
    testsupport::TempFolder home("resolver-home");
    testsupport::ScopedEnv env;
    env.Set("HOME", home.String()).Set("XDG_DATA_HOME", (home / "data").string());
    mController.AddParameters(mController.GetPendingSlotView(1), kPartKey);
    const ParamNameResolver resolver = mController.MakeParamNameResolver(1);
    FakePresetController presetController;
    Volmane::JuceVolmaneLib::PresetManager presets(&presetController);
    std::atomic<uint32_t> onLoader{0};
    std::atomic<bool> ran{false};
    presetController.mOnApply = [&] {
        onLoader = resolver("Shared");
        ran = true;
    };
    mController.SetStagedLoadActive(true);
    Volmane::JuceVolmaneLib::PresetData preset;
    preset.mId = Volmane::JuceVolmaneLib::PresetDataId("Bank", "P");
    preset.mId.mInstrumentId = 27;
    const std::string path = (home / "p.preset").string();
    ASSERT_TRUE(Volmane::JuceVolmaneLib::PresetData::WritePresetFile(path, preset));
    Volmane::JuceVolmaneLib::PresetLoadRequest request;
    request.mPath = path;
    request.mReadFlags = 0;
    request.mAsynchronous = 1;
    ASSERT_TRUE(presets.RequestPresetLoad(request));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ran) << mLog.Text();
    EXPECT_EQ(onLoader.load(), 1000000u + 6u);
    // Any other thread reads the live record, where slot 1 is empty.
    EXPECT_EQ(resolver("Shared"), kParamNotFound);
    mController.SetStagedLoadActive(false);
    presets.Terminate();
}

TEST_F(Params, PublishingSlotsAfterALoad)
{
    FakePresetController presetController;
    Volmane::JuceVolmaneLib::PresetManager presets(&presetController);
    mController.SetPresetManager(&presets);
    mController.Register(2, kPartKey);
    Listener listener;
    for (const char* name : {"I0", "StateOnly", "Ignored", "Optimised", "A"})
        mController.AddParamAction(Id(name), &listener);
    mController.AddParamAction(Id("Q0", 2), &listener);
    const uint32_t presetLoading = Id("PresetLoading", 2);
    mController.AddParamAction(presetLoading, &listener);

    presetController.mLoading = true;
    mController.SetSlotPresetLoading(0, 4, {});
    // Slot 0 and slot 2 (the ones with an instrument), each in index order; in a preset load
    // neither state-only nor ignored nor unchanged optimised parameters are told.
    std::vector<std::tuple<uint32_t, float, int32_t>> expected = {
        {Id("I0"), 0.f, 4}, {Id("A"), 0.f, 4}, {presetLoading, 1.f, 8}, {Id("Q0", 2), 0.f, 4}, {presetLoading, 0.f, 8}};
    EXPECT_EQ(listener.mChanges, expected);
    EXPECT_THAT(mController.mPresetChangedSlots, testing::ElementsAre(0));
    EXPECT_FALSE(presetController.mLoading);
    // Publishing without the flag set does nothing.
    listener.mChanges.clear();
    mController.PublishSlots(0, 4, {});
    EXPECT_TRUE(listener.mChanges.empty());

    // A state applied after initialisation also tells the state-only parameters; slot 2 leaves
    // its "PresetLoading" alone then.
    mController.SetApplyingState(true);
    mController.SetSlotPresetLoading(0, 4, {});
    EXPECT_THAT(listener.mChanges, testing::Contains(std::make_tuple(Id("StateOnly"), 0.f, 4)));
    EXPECT_THAT(listener.mChanges, testing::Not(testing::Contains(std::make_tuple(presetLoading, 1.f, 8))));
    EXPECT_THAT(listener.mChanges, testing::Not(testing::Contains(std::make_tuple(Id("Ignored"), 0.f, 4))));
    mController.SetApplyingState(false);

    // An optimised parameter that changed takes part; the callback runs between the lists.
    mController.SetParamValue(2, Id("Optimised"), ParamValue(0.3f));
    listener.mChanges.clear();
    int callbacks = 0;
    mController.SetSlotPresetLoading(0, 2, [&] { ++callbacks; });
    EXPECT_THAT(listener.mChanges, testing::Contains(std::make_tuple(Id("Optimised"), 0.3f, 2)));
    EXPECT_EQ(callbacks, 2);
    mController.SetPresetManager(nullptr);
    presets.Terminate();
}

TEST_F(Params, SetParamValueFromAnyThreadSkipsEqualValues)
{
    mController.SetParamValue(2, Id("A"), ParamValue(0.4f));
    mController.mHandler.mCalls.clear();
    EXPECT_TRUE(mController.SetParamValueFromAnyThread(2, Id("A"), ParamValue(0.4f)));
    EXPECT_TRUE(mController.mHandler.mCalls.empty());
    EXPECT_TRUE(mController.SetParamValueFromAnyThread(2, Id("A"), ParamValue(0.6f)));
    EXPECT_EQ(mController.mHandler.mCalls.size(), 1u);
    const uint8_t bytes[8] = {};
    EXPECT_FALSE(mController.SetParamValueFromAnyThread(2, Id("A"), ParamValue(bytes, 8)));
    EXPECT_FALSE(mController.SetParamValueFromAnyThread(2, 999, ParamValue(0.1f)));
}

TEST_F(Params, TheDataManagersCalls)
{
    MakeTable(mArray, 42, {{"KeyboardNote1"}, {"KeyboardNote2"}}, {{"CPU"}});
    mController.Register(0, 42);
    IProcessDataController& data = mController;
    EXPECT_EQ(data.GetKeyboardReservedParamId(0, 0), static_cast<int32_t>(Id("KeyboardNote1")));
    EXPECT_FALSE(data.GetKeyboardReservedParamId(0, 1).has_value());
    EXPECT_EQ(data.GetReservedInternalParamId(6, 0), static_cast<int32_t>(Id("CPU")));
    EXPECT_EQ(data.GetSlotInstrumentId(0), 42);
    EXPECT_EQ(data.GetSlotInstrumentId(3), 0);
    // The CPU load arrives under its own identifier.
    EXPECT_TRUE(data.SetParamValueFromSource(kChangeSourceEngine, kCpuLoadParamId, ParamValue(0.4f)));
    EXPECT_FLOAT_EQ(mController.Value(Id("CPU")), 0.4f);
    EXPECT_EQ(data.GetParamDescriptor(Id("CPU")).mName, "CPU");

    // The engines' sink over the slot and data managers: nothing is reachable before they exist.
    ProcessDataEngineSink sink;
    EXPECT_FALSE(sink.IsReady());
    EXPECT_FALSE(sink.CanReachSlot(0));
    EXPECT_FALSE(sink.PushParamData(Id("CPU"), nullptr, 0));
}
