// One plug-in object as a host meets it: its faces, buses, parameters, units and MIDI mapping,
// and its lifecycle.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>

using namespace plugin_test;

namespace {

std::string BusName(const BusInfo& inInfo)
{
    std::string name;
    for (const char16 c : inInfo.name) {
        if (c == 0)
            break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

} // namespace

TEST(Instance, AnswersEveryFaceOfTheOneObjectButTheConnectionPoint)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.IsMade());
    EXPECT_TRUE(Query<IEditController2>(plugin.mComponent));
    EXPECT_TRUE(Query<IUnitInfo>(plugin.mComponent));
    EXPECT_TRUE(Query<IMidiMapping>(plugin.mComponent));
    EXPECT_TRUE(Query<IProcessContextRequirements>(plugin.mComponent));
    EXPECT_TRUE(Query<IPluginBase>(plugin.mComponent));
    // Component and controller are one object: there is nothing to connect.
    EXPECT_FALSE(Query<IConnectionPoint>(plugin.mComponent));
    // Every face is the same object.
    EXPECT_EQ(static_cast<FUnknown*>(plugin.mComponent.get())->queryInterface(IComponent::iid, nullptr), kInvalidArgument);
    TUID controllerClass{};
    EXPECT_EQ(plugin.mComponent->getControllerClassId(controllerClass), kNotImplemented);
}

TEST(Instance, DeclaresTheEnginesBuses)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    ASSERT_EQ(plugin.mComponent->getBusCount(kAudio, kOutput), 1);
    BusInfo info{};
    ASSERT_EQ(plugin.mComponent->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(BusName(info), "Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);

    ASSERT_EQ(plugin.mComponent->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(plugin.mComponent->getBusInfo(kEvent, kInput, 0, info), kResultTrue);
    EXPECT_EQ(BusName(info), "Midi In");
    EXPECT_EQ(info.channelCount, 16);

    // The engine takes no main input and a stereo side-chain; it sends no MIDI.
    ASSERT_EQ(plugin.mComponent->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(plugin.mComponent->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(BusName(info), "Sidechain");
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(plugin.mComponent->getBusCount(kEvent, kOutput), 0);
    EXPECT_EQ(plugin.mComponent->getBusInfo(kAudio, kInput, 1, info), kInvalidArgument);
}

TEST(Instance, AcceptsAndRefusesBusArrangements)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, surround = SpeakerArr::k51;
    SpeakerArrangement three = SpeakerArr::k30Cine;
    struct Case {
        SpeakerArrangement* mInputs;
        int32 mInputCount;
        SpeakerArrangement* mOutputs;
        int32 mOutputCount;
        tresult mExpected;
    };
    const Case cases[] = {
        {nullptr, 0, &stereo, 1, kResultTrue},   // no side-chain
        {&stereo, 1, &stereo, 1, kResultTrue},   // stereo side-chain
        {nullptr, 0, nullptr, 0, kResultTrue},   // nothing asked
        {&three, 1, &stereo, 1, kResultFalse},   // three input speakers
        {nullptr, 0, &mono, 1, kResultFalse},    // mono output
        {nullptr, 0, &surround, 1, kResultFalse},
        {&mono, 1, &stereo, 1, kResultFalse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugin.mProcessor->setBusArrangements(c.mInputs, c.mInputCount, c.mOutputs, c.mOutputCount),
                  c.mExpected);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(plugin.mProcessor->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    EXPECT_EQ(plugin.mProcessor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.mProcessor->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(plugin.mProcessor->getLatencySamples(), 0u);
    EXPECT_EQ(plugin.mProcessor->getTailSamples(), 0u);
}

TEST(Instance, ParametersAreNormalisedAndRoundTripThroughTheirTexts)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    const int32 count = plugin.mController->getParameterCount();
    ASSERT_GT(count, 2000);
    std::vector<ParamID> ids;
    int32 checkedTexts = 0;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(plugin.mController->getParameterInfo(i, info), kResultTrue) << i;
        ids.push_back(info.id);
        EXPECT_GE(info.defaultNormalizedValue, 0.0) << i;
        EXPECT_LE(info.defaultNormalizedValue, 1.0) << i;
        EXPECT_GE(info.stepCount, 0) << i;
        const ParamValue value = plugin.mController->getParamNormalized(info.id);
        EXPECT_GE(value, 0.0) << i;
        EXPECT_LE(value, 1.0) << i;
        // A value's text reads back as a value with the same text (a list's step exactly).
        if (i % 7 != 0)
            continue;
        const ParamValue probe = info.stepCount > 0 ? std::round(0.37 * info.stepCount) / info.stepCount : 0.37;
        String128 text{};
        ASSERT_EQ(plugin.mController->getParamStringByValue(info.id, probe, text), kResultTrue) << i;
        ParamValue back = -1.0;
        if (plugin.mController->getParamValueByString(info.id, text, back) == kResultTrue) {
            String128 again{};
            ASSERT_EQ(plugin.mController->getParamStringByValue(info.id, back, again), kResultTrue) << i;
            EXPECT_EQ(std::memcmp(text, again, sizeof(String128)), 0) << i;
            if (info.stepCount > 0) {
                EXPECT_NEAR(back, probe, 1e-9) << i;
            }
            ++checkedTexts;
        }
        const ParamValue plain = plugin.mController->normalizedParamToPlain(info.id, probe);
        EXPECT_NEAR(plugin.mController->plainParamToNormalized(info.id, plain), probe, 1e-6) << i;
    }
    EXPECT_GT(checkedTexts, 100);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "duplicate parameter identifiers";
}

TEST(Instance, MapsMidiControllersOfEveryChannelToParameters)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    auto midiMapping = Query<IMidiMapping>(plugin.mComponent);
    ASSERT_TRUE(midiMapping);
    ParamID modWheel = kNoParamId, volume = kNoParamId, volumeChannel2 = kNoParamId, bend = kNoParamId;
    ASSERT_EQ(midiMapping->getMidiControllerAssignment(0, 0, kCtrlModWheel, modWheel), kResultOk);
    EXPECT_EQ(modWheel, plugin.FindParameter("Mod Wheel"));
    ASSERT_EQ(midiMapping->getMidiControllerAssignment(0, 0, kCtrlVolume, volume), kResultOk);
    ASSERT_EQ(midiMapping->getMidiControllerAssignment(0, 1, kCtrlVolume, volumeChannel2), kResultOk);
    EXPECT_EQ(volumeChannel2, volume + 130);
    ASSERT_EQ(midiMapping->getMidiControllerAssignment(0, 0, kPitchBend, bend), kResultOk);
    EXPECT_EQ(bend, plugin.FindParameter("Pitch Bend"));
    ParamID none = kNoParamId;
    EXPECT_EQ(midiMapping->getMidiControllerAssignment(1, 0, kCtrlVolume, none), kResultFalse);
    EXPECT_EQ(midiMapping->getMidiControllerAssignment(0, 16, kCtrlVolume, none), kResultFalse);
    EXPECT_EQ(midiMapping->getMidiControllerAssignment(0, 0, 130, none), kResultFalse);
}

TEST(Instance, AnswersUnitsOfTheMidiChannels)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    auto units = Query<IUnitInfo>(plugin.mComponent);
    ASSERT_TRUE(units);
    EXPECT_GE(units->getUnitCount(), 1);
    UnitID unit = -5;
    EXPECT_EQ(units->getUnitByBus(kEvent, kInput, 0, 15, unit), kResultTrue);
    EXPECT_EQ(unit, 16);
    EXPECT_EQ(units->getUnitByBus(kEvent, kInput, 0, 16, unit), kResultFalse);
    EXPECT_EQ(units->getUnitByBus(kEvent, kInput, 1, 0, unit), kResultFalse);
}

TEST(Instance, HasNoEditorYet)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    EXPECT_EQ(plugin.mController->createView(ViewType::kEditor), nullptr);
}

TEST(Instance, InitialisesOnceThroughEitherFaceAndAgainAfterTerminate)
{
    Plugin plugin;
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    const int32 count = plugin.mController->getParameterCount();
    // The host initialises the controller face too: the object is already set up.
    EXPECT_EQ(plugin.mController->initialize(&plugin.mContext), kResultOk);
    EXPECT_EQ(plugin.mController->getParameterCount(), count);
    EXPECT_EQ(plugin.Terminate(), kResultOk);
    EXPECT_EQ(plugin.mController->getParameterCount(), 0);
    EXPECT_EQ(plugin.mComponent->getBusCount(kAudio, kOutput), 0);
    ASSERT_EQ(plugin.Initialize(), kResultOk);
    EXPECT_EQ(plugin.mController->getParameterCount(), count);
    EXPECT_EQ(plugin.mComponent->getBusCount(kAudio, kOutput), 1);
}

TEST(Instance, AHostContextWithoutNameLeavesTheObjectInADirectHost)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.IsMade());
    EXPECT_EQ(plugin.mComponent->initialize(nullptr), kResultOk);
    plugin.mInitialised = true;
    EXPECT_GT(plugin.mController->getParameterCount(), 0);
}
