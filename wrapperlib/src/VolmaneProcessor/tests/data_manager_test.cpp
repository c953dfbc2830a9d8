// The data manager between the controller, the host's audio call and a fake engine: parameter
// and data input, MIDI input with its channel filter and engine transitions, the engine's
// outputs, and the message-thread pump with its budget.
#include "MixerTestSupport.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Volmane::WrapperLib;
using namespace Volmane::Processor;
using Steinberg::Vst::Event;

namespace {

// An engine block record with channel arrays of its own, as the mixer gives each record.
struct DirectRecord {
    DirectRecord()
    {
        mRecord.mOutputs = mOutputs;
        mRecord.mInputs = mInputs;
        mRecord.mAuxInputs = mAux;
    }
    ProcessDataWithBuffers mRecord;
    float* mOutputs[2] = {};
    float* mInputs[4] = {};
    float* mAux[2] = {};
};

ParamDescriptor NotTransmitted(const std::string& inName)
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mTransmission = eNotTransmitted;
    descriptor.mDefaultValue = ParamValue(0.0f);
    return descriptor;
}

ParamDescriptor Bound(const std::string& inName, uint32_t inEngineId)
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mProcessorId = 0;
    descriptor.mProcessorParamId = inEngineId;
    descriptor.mDefaultValue = ParamValue(0.0f);
    return descriptor;
}

// Controller 7 of MIDI channel 1 is assigned to "Param3" over 0.2 to 0.8; the pick-up rule
// takes every value.
class Assignments : public IMidiAssignmentManager {
public:
    Assignment GetAssignment(int32_t inController, int32_t inChannel, bool) noexcept override
    {
        if (inController != 7 || inChannel != 0)
            return {};
        return {3, true, 0.2f, 0.8f, mMode, mRelative};
    }
    bool ApplyTakeover(int32_t, int32_t, int32_t, float inScaled, float& ioValue) noexcept override
    {
        ioValue = inScaled;
        return true;
    }
    bool IsMidiLearnModeOn() const noexcept override { return mLearning; }
    bool IsTransportStartSet() const noexcept override { return false; }
    void SetTransportStart(bool) noexcept override {}
    void ResetControllerValueTables() noexcept override {}

    int32_t mMode = 0;
    bool mRelative = false;
    bool mLearning = false;
};

class DataManager : public testing::Test {
protected:
    static constexpr int32_t kParams = 8;
    static constexpr uint32_t kFirstHelper = 140;

    void SetUp() override
    {
        std::vector<ParamDescriptor> extra;
        extra.push_back(NotTransmitted("MIDI Channel"));                  // 8
        extra.push_back(Bound("VST3_CtrlAllNotesOff", 5));                 // 9
        ParamDescriptor shared = Bound("Shared", 6);                        // 10
        shared.mHasPreProcessorParamId = true;
        shared.mPreProcessorParamId = 7;
        extra.push_back(shared);
        ParamDescriptor data = Bound("Data", 4);                            // 11
        const uint8_t initial[8] = {};
        data.mDefaultValue = ParamValue(initial, sizeof initial);
        extra.push_back(data);
        for (int note = 1; note <= 128; ++note)                             // 12 ...
            extra.push_back(NotTransmitted("KeyboardNote" + std::to_string(note)));
        for (int controller = 0; controller < 130; ++controller) {          // 140 ...
            ParamDescriptor helper = NotTransmitted("MidiCC_" + std::to_string(controller));
            helper.mVstFlags = eVstMidiCCHelper;
            extra.push_back(helper);
        }
        MakeFakeTable(kParams, extra).SetFirstMIDICCHelperVstIndex(kFirstHelper);
        mRig.mController.mValues[3] = 0.5f;
        mRig.mController.mAssignments = &mAssignments;
        mRig.SetUpData();
    }

    ProcessDataManager& Data() { return *mRig.mData; }
    PlugInHandler& Handler() { return *mRig.Slot(0).mHandler; }
    FakeEngine::FakeProcessor& Fake() { return mRig.Fake(mRig.Slot(0)); }
    uint32_t Id(const std::string& inName) { return *mRig.mController.Find(inName); }

    // One host block through the data manager and the fake engine, as the mixer runs a record.
    void RunBlock(int32_t inSamples = 48, int32_t inState = 0)
    {
        Steinberg::Vst::ProcessData& block = mHost.Block(inSamples);
        ASSERT_TRUE(Data().SetUpVolmaneProcessData(block, mRecord.mRecord, 0, Handler(), true));
        int32_t state = inState;
        Data().SetUpMidi(block, mRecord.mRecord, 0, Handler(), state);
        Handler().Process(mRecord.mRecord);
        Data().TearDownVolmaneProcessData(mRecord.mRecord, block, 0, Handler(), true);
        mHost.Advance();
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nmessage notice\nmidi info\nprocess info\nparameters notice\n"};
    Assignments mAssignments;
    FakeMixerRig mRig;
    vst3test::HostBlock mHost;
    DirectRecord mRecord;
};

TEST_F(DataManager, ControllerValuesGoToTheEngineAtOnceWhileStoppedAndThroughTheQueueWhileProcessing)
{
    const float value = 0.25f;
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(3, &value, sizeof value));
    EXPECT_FLOAT_EQ(Fake().mValues[3], 0.25f) << "no audio thread: set on the engine directly";

    mRig.mController.mProcessing = true;
    const float next = 0.75f;
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(3, &next, sizeof next));
    EXPECT_FLOAT_EQ(Fake().mValues[3], 0.25f) << "queued, not set";
    const int32_t calls = Fake().mSetCallCount;
    RunBlock();
    ASSERT_EQ(Fake().mSetCallCount, calls + 1);
    EXPECT_EQ(Fake().mSetCalls[calls].mIndex, 3u);
    EXPECT_FLOAT_EQ(Fake().mSetCalls[calls].mValue, 0.75f);
    EXPECT_FLOAT_EQ(Data().GetSlotValue(0, 3), 0.75f);
}

TEST_F(DataManager, AFullInputQueueRefusesAndAFullListLeavesChangesQueued)
{
    mRig.mController.mProcessing = true;
    const float value = 0.5f;
    for (size_t i = 0; i < ProcessDataManager::kParamInputCapacity; ++i)
        ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(2, &value, sizeof value)) << i;
    EXPECT_FALSE(Data().PushParamDataToProcessorFromUIThread(2, &value, sizeof value));
    EXPECT_EQ(mLog.With(" Push failed in mParamInputQueue for param Param2").size(), 1u);

    // With 16383 items in the list there is room for less than two: nothing is taken.
    mRecord.mRecord.mParameterChanges.mCount = 16383;
    EXPECT_TRUE(Data().SetUpParams(nullptr, mRecord.mRecord, 0, Handler()));
    EXPECT_EQ(mRecord.mRecord.mParameterChanges.mCount, 16383);
    mRecord.mRecord.mParameterChanges.mCount = 0;
    EXPECT_TRUE(Data().SetUpParams(nullptr, mRecord.mRecord, 0, Handler()));
    EXPECT_EQ(mRecord.mRecord.mParameterChanges.mCount, 16383) << "taken while two fit";
}

TEST_F(DataManager, HostChangesBecomeEngineItemsWithTheirOffsets)
{
    vst3test::ParameterChanges changes;
    changes.Add(Id("VST3_CtrlAllNotesOff"), 7, 1.0);
    changes.Add(Id("Shared"), 3, 0.5);
    changes.Add(1, 10, 0.125);
    ProcessDataWithBuffers& record = mRecord.mRecord;
    EXPECT_TRUE(Data().SetUpParams(&changes, record, 0, Handler()));
    const ParameterChangeList& list = record.mParameterChanges;
    ASSERT_EQ(list.mCount, 5);
    // All notes off rises and falls at the same offset; the shared parameter reaches both
    // engine identifiers.
    EXPECT_EQ(list.mChanges[0].mId, 5u);
    EXPECT_EQ(list.mChanges[0].mSampleOffset, 7);
    EXPECT_FLOAT_EQ(list.mChanges[0].mValue, 1.0f);
    EXPECT_EQ(list.mChanges[1].mId, 5u);
    EXPECT_EQ(list.mChanges[1].mSampleOffset, 7);
    EXPECT_FLOAT_EQ(list.mChanges[1].mValue, 0.0f);
    EXPECT_EQ(list.mChanges[2].mId, 6u);
    EXPECT_EQ(list.mChanges[3].mId, 7u);
    EXPECT_FLOAT_EQ(list.mChanges[3].mValue, 0.5f);
    EXPECT_EQ(list.mChanges[4].mId, 1u);
    EXPECT_EQ(list.mChanges[4].mSampleOffset, 10);

    // A parameter nobody declared makes the call answer false; the others still arrive.
    record.mParameterChanges.mCount = 0;
    changes.Clear();
    changes.Add(999999, 0, 0.5);
    changes.Add(2, 0, 0.5);
    EXPECT_FALSE(Data().SetUpParams(&changes, record, 0, Handler()));
    EXPECT_EQ(record.mParameterChanges.mCount, 1);
}

TEST_F(DataManager, MidiControllerHelpersReachTheAssignedParameterScaledOrRelative)
{
    ProcessDataWithBuffers& record = mRecord.mRecord;
    auto send = [&](double inValue) {
        vst3test::ParameterChanges changes;
        changes.Add(kFirstHelper + 7, 5, inValue);
        changes.Add(kFirstHelper + 8, 5, inValue); // controller 8: assigned to nothing
        record.mParameterChanges.mCount = 0;
        Data().SetUpParams(&changes, record, 0, Handler());
        return record.mParameterChanges.mCount == 1 ? record.mParameterChanges.mChanges[0].mValue : -1.0f;
    };
    EXPECT_FLOAT_EQ(send(0.5), 0.5f) << "0.2 + 0.6 x 0.5";
    EXPECT_EQ(record.mParameterChanges.mChanges[0].mId, 3u);
    EXPECT_EQ(record.mParameterChanges.mChanges[0].mSampleOffset, 5);
    EXPECT_FLOAT_EQ(send(1.0), 0.8f);

    // Relative: 64/127 is no change; steps add to the current value, within the range.
    mAssignments.mRelative = true;
    EXPECT_FLOAT_EQ(send(64.0 / 127.0), 0.8f);
    EXPECT_FLOAT_EQ(send(0.0), 0.8f - 0.6f * 64.0f / 127.0f);
    send(0.0);
    EXPECT_FLOAT_EQ(send(0.0), 0.2f) << "held at the minimum";

    // While MIDI learn runs the helpers reach nothing.
    mAssignments.mLearning = true;
    EXPECT_EQ(send(0.5), -1.0f);
}

TEST_F(DataManager, DataValuesAreCopiedOnTheMessageThreadAndFreedAfterTheEngineHadThem)
{
    mRig.mController.mProcessing = true;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(Id("Data"), bytes, sizeof bytes));
    std::memset(bytes, 0, sizeof bytes); // the caller's buffer need not live on
    RunBlock();
    EXPECT_EQ(Fake().mDataSizes[4], 8u);
    EXPECT_EQ(Fake().mData[4][7], 8);
    EXPECT_EQ(Fake().mDataCalls, 1);
    Data().timerCallback(); // frees the copy (the sanitizer build checks it is not leaked)
    uint8_t tooLong[16] = {};
    EXPECT_FALSE(Data().PushParamDataToProcessorFromUIThread(Id("Data"), tooLong, sizeof tooLong));
    EXPECT_EQ(mLog.With("message and data size are not coherent for param Data").size(), 1u);
}

TEST_F(DataManager, EditorKeyboardNotesReachEverySlotsMidiQueueFromSlot0)
{
    mRig.mManager->SetTransitionKind(1); // slots without an engine keep their events then
    const float velocity = 0.8f;
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(Id("KeyboardNote61"), &velocity, sizeof velocity));
    for (uint32_t slot = 0; slot < ProcessDataManager::kSlotCount; ++slot) {
        DirectRecord record;
        int32_t state = 0;
        Data().SetUpMidi(mHost.Block(48), record.mRecord, slot, Handler(), state);
        ASSERT_EQ(record.mRecord.mMidiInput.mCount, 1) << slot;
        const EngineMidiEvent& event = record.mRecord.mMidiInput.mEvents[0];
        EXPECT_EQ(event.mData[0], 0x90);
        EXPECT_EQ(event.mData[1], 60);
        EXPECT_EQ(event.mData[2], static_cast<uint8_t>(static_cast<int>(0.8f * 127)));
        EXPECT_EQ(event.mOffset, 0);
    }
}

TEST_F(DataManager, TheMidiChannelValueSelectsTheChannelThatPasses)
{
    struct Case {
        float mValue;
        std::vector<int16_t> mPassing; // of channels 0, 1, 14, 15
    };
    const Case cases[] = {{0.0f, {0, 1, 14, 15}}, {1.0f / 16.0f, {0}}, {1.0f, {15}}, {0.999f, {14}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(Id("MIDI Channel"), &c.mValue, sizeof c.mValue));
        DirectRecord record;
        for (const int16_t channel : {0, 1, 14, 15})
            mHost.mEvents.NoteOn(0, 60, 0.5f, channel);
        int32_t state = 0;
        Data().SetUpMidi(mHost.Block(48), record.mRecord, 0, Handler(), state);
        mHost.Advance();
        std::vector<int16_t> passed;
        for (int32_t i = 0; i < record.mRecord.mMidiInput.mCount; ++i)
            passed.push_back(record.mRecord.mMidiInput.mEvents[i].mData[0] & 0x0f);
        EXPECT_EQ(passed, c.mPassing) << c.mValue;
    }
}

TEST_F(DataManager, WaitingForTheFirstNoteDefersItForTheNewEngineAndHandsOver)
{
    ProcessDataWithBuffers& record = mRecord.mRecord;
    mHost.mEvents.NoteOn(3, 60, 0.5f);
    mHost.mEvents.NoteOff(9, 61);
    mHost.mEvents.NoteOn(12, 62, 0.5f);
    int32_t state = ProcessDataManager::kTransitionWaitFirstNote;
    Data().SetUpMidi(mHost.Block(48), record, 0, Handler(), state);
    mHost.Advance();
    EXPECT_EQ(state, ProcessDataManager::kTransitionHandingOver);
    EXPECT_EQ(record.mMidiInput.mCount, 0) << "the first note is kept for the new engine, the rest waits too";

    // Once the hand-over is done the deferred events arrive first, at offset 0.
    record.mMidiInput.mCount = 0;
    state = ProcessDataManager::kTransitionNone;
    Data().SetUpMidi(mHost.Block(48), record, 0, Handler(), state);
    ASSERT_EQ(record.mMidiInput.mCount, 3);
    EXPECT_EQ(record.mMidiInput.mEvents[0].mData[1], 60);
    EXPECT_EQ(record.mMidiInput.mEvents[1].mData[1], 61);
    EXPECT_EQ(record.mMidiInput.mEvents[2].mData[1], 62);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(record.mMidiInput.mEvents[i].mOffset, 0);
    EXPECT_EQ(Data().GetHeldNotes(0).mCount, 2);
}

TEST_F(DataManager, TheOldEngineFinishingHearsOnlyNoteOffsAndVelocityZeroReleases)
{
    ProcessDataWithBuffers& record = mRecord.mRecord;
    mHost.mEvents.NoteOn(0, 60, 0.5f);
    mHost.mEvents.NoteOn(1, 64, 0.0f); // velocity 0: a release
    mHost.mEvents.NoteOff(2, 62);
    int32_t state = ProcessDataManager::kTransitionOldFinishing;
    Data().SetUpMidi(mHost.Block(48), record, 0, Handler(), state);
    ASSERT_EQ(record.mMidiInput.mCount, 2);
    EXPECT_EQ(record.mMidiInput.mEvents[0].mData[1], 64);
    EXPECT_EQ(record.mMidiInput.mEvents[1].mData[0], 0x80);
    EXPECT_EQ(Data().GetHeldNotes(0).mCount, 1);
    EXPECT_TRUE(Data().GetHeldNotes(0).IsHeld(60));
}

TEST_F(DataManager, AHostListLongerThanTheRoomKeepsTheFirstEventsAndIsReportedOnce)
{
    for (int32_t i = 0; i < 1500; ++i)
        mHost.mEvents.NoteOn(i % 48, static_cast<int16_t>(i % 128), 0.5f);
    for (int round = 0; round < 2; ++round) {
        DirectRecord record;
        int32_t state = 0;
        Data().SetUpMidi(mHost.Block(48), record.mRecord, 0, Handler(), state);
        EXPECT_EQ(record.mRecord.mMidiInput.mCount, 1024);
        EXPECT_EQ(record.mRecord.mMidiInput.mEvents[1023].mData[1], 1023 % 128);
    }
    Data().ReportAudioThreadEvents();
    Data().ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("too many midi messages in input, overflow, some message are ignored").size(), 1u);
}

TEST_F(DataManager, HostEventsAreConvertedOrDroppedByKind)
{
    const uint8_t sysex[] = {0xf0, 0x7e, 0xf7};
    const uint8_t controlChange[] = {0xb0, 1, 64};
    Event note{};
    note.type = Event::kNoteOnEvent;
    note.sampleOffset = 17;
    note.noteOn.channel = 3;
    note.noteOn.pitch = 70;
    note.noteOn.velocity = 0.999f;
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.polyPressure.channel = 1;
    pressure.polyPressure.pitch = 40;
    pressure.polyPressure.pressure = 0.5f;
    Event data{};
    data.type = Event::kDataEvent;
    data.data.type = Steinberg::Vst::DataEvent::kMidiSysEx;
    data.data.size = sizeof sysex;
    data.data.bytes = sysex;
    Event cc = data;
    cc.data.type = 1;
    cc.data.bytes = controlChange;
    Event chord{};
    chord.type = Event::kChordEvent;

    EngineMidiEvent converted;
    ASSERT_TRUE(Data().SteinbergToVolmaneMIDIPacket(note, converted));
    EXPECT_EQ(converted.mData[0], 0x93);
    EXPECT_EQ(converted.mData[1], 70);
    EXPECT_EQ(converted.mData[2], 126) << "velocities are truncated";
    EXPECT_EQ(converted.mOffset, 17);
    EXPECT_EQ(converted.mSize, 3);
    ASSERT_TRUE(Data().SteinbergToVolmaneMIDIPacket(pressure, converted));
    EXPECT_EQ(converted.mData[0], 0xa1);
    EXPECT_EQ(converted.mData[2], 63);
    EXPECT_FALSE(Data().SteinbergToVolmaneMIDIPacket(data, converted));
    EXPECT_FALSE(Data().SteinbergToVolmaneMIDIPacket(cc, converted));
    EXPECT_FALSE(Data().SteinbergToVolmaneMIDIPacket(chord, converted));
    Data().ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("Receive Sysex Data : ignored").size(), 1u);
    EXPECT_EQ(mLog.With("Receive CC event : ignored").size(), 1u);
    EXPECT_EQ(mLog.With("This case is not handled here, steinberg event type is 6").size(), 1u);
}

TEST_F(DataManager, EngineMidiOutputIsConvertedForTheHostByStatus)
{
    struct Case {
        uint8_t mStatus, mFirst, mSecond;
        bool mConverted;
        uint16_t mType;
        int32_t mController; // for controller output
    };
    const Case cases[] = {
        {0x92, 60, 100, true, Event::kNoteOnEvent, -1},
        {0x92, 60, 0, true, Event::kNoteOffEvent, -1},
        {0x85, 61, 10, true, Event::kNoteOffEvent, -1},
        {0xa1, 40, 90, true, Event::kLegacyMIDICCOutEvent, 131},
        {0xb0, 7, 99, true, Event::kLegacyMIDICCOutEvent, 7},
        {0xd3, 55, 0, true, Event::kLegacyMIDICCOutEvent, 128},
        {0xe0, 1, 64, true, Event::kLegacyMIDICCOutEvent, 129},
        {0xc0, 5, 0, false, 0, -1},
        {0xf8, 0, 0, false, 0, -1},
    };
    for (const Case& c : cases) {
        EngineMidiEvent event{{c.mStatus, c.mFirst, c.mSecond, 0}, 33, 3};
        Event host{};
        ASSERT_EQ(ProcessDataManager::VolmaneToSteinbergMIDIEvent(event, std::nullopt, host), c.mConverted) << int(c.mStatus);
        if (!c.mConverted)
            continue;
        EXPECT_EQ(host.type, c.mType) << int(c.mStatus);
        EXPECT_EQ(host.sampleOffset, 33);
        if (c.mType == Event::kNoteOnEvent) {
            EXPECT_EQ(host.noteOn.channel, 2);
            EXPECT_FLOAT_EQ(host.noteOn.velocity, 100.0f / 127.0f);
        } else if (c.mType == Event::kLegacyMIDICCOutEvent) {
            EXPECT_EQ(host.midiCCOut.controlNumber, c.mController);
            EXPECT_EQ(host.midiCCOut.channel, c.mStatus & 0x0f);
        }
    }
    Event host{};
    ASSERT_TRUE(ProcessDataManager::VolmaneToSteinbergMIDIEvent({{0x90, 60, 1, 0}, 0, 3}, uint8_t{9}, host));
    EXPECT_EQ(host.noteOn.channel, 9) << "an override channel wins";
}

TEST_F(DataManager, OutputParametersReachTheControllerAsHostValuesFromTheEngine)
{
    FakeEngine::Config config;
    config.mOutputPacketsPerBlock = 3;
    mRig.PutEngine(mRig.Slot(0), config);
    Data().InitSlot(0);
    mRig.mController.mProcessing = true;
    RunBlock(48);
    EXPECT_EQ(Data().GetParamOutputQueueSize(0), 0u) << "outputs reach the host one engine block late";
    RunBlock(48);
    EXPECT_EQ(Data().GetParamOutputQueueSize(0), 3u);
    Data().timerCallback();
    const auto deliveries = mRig.mController.Deliveries();
    ASSERT_EQ(deliveries.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deliveries[i].mSource, 3);
        EXPECT_EQ(deliveries[i].mId, i);
        EXPECT_FLOAT_EQ(deliveries[i].mValue.GetFloat(), 0.25f);
    }
    EXPECT_GE(mRig.mController.mApplyCount.load(), 1);
}

TEST_F(DataManager, AnOverflowingOutputQueueDropsTheRestUntilThePumpDrainedIt)
{
    FakeEngine::Config config;
    config.mOutputPacketsPerBlock = 3000;
    mRig.PutEngine(mRig.Slot(0), config);
    Data().InitSlot(0);
    RunBlock(48);
    RunBlock(48);
    EXPECT_EQ(Data().GetParamOutputQueueSize(0), 3000u);
    EXPECT_FALSE(Data().HasParamOutputOverflow(0));
    RunBlock(48); // 1096 fit, the rest of the block is dropped
    EXPECT_EQ(Data().GetParamOutputQueueSize(0), 4096u);
    EXPECT_TRUE(Data().HasParamOutputOverflow(0));
    Data().timerCallback(); // 514 delivered, the overflow cleared
    EXPECT_EQ(Data().GetParamOutputQueueSize(0), 4096u - 514u);
    EXPECT_FALSE(Data().HasParamOutputOverflow(0));
    RunBlock(48);
    EXPECT_EQ(Data().GetParamOutputQueueSize(0), 4096u) << "the next block's values arrive again";
    Data().ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("No more space available in the parameter output queue").size(), 1u);
}

TEST_F(DataManager, ThePumpDeliversAtMost514ValuesPerSlotAndTick)
{
    for (uint32_t i = 0; i < 600; ++i)
        ASSERT_TRUE(Data().AddParameterPacketOnOutputQueue({i, 0, 0.5f}, 0));
    Data().timerCallback();
    EXPECT_EQ(mRig.mController.Deliveries().size(), 514u);
    Data().timerCallback();
    const auto deliveries = mRig.mController.Deliveries();
    ASSERT_EQ(deliveries.size(), 600u);
    for (uint32_t i = 0; i < 600; ++i)
        EXPECT_EQ(deliveries[i].mId, i);
}

TEST_F(DataManager, ThePumpRunsOnTheMessageLoopEvery20Ms)
{
    ASSERT_TRUE(Data().AddParameterPacketOnOutputQueue({kCpuLoadParamId, 0, 0.125f}, 0));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !mRig.mController.Deliveries().empty(); }));
    ASSERT_EQ(mRig.mController.Deliveries().size(), 1u);
    EXPECT_EQ(mRig.mController.Deliveries()[0].mId, kCpuLoadParamId);
}

TEST_F(DataManager, EngineMessagesTravelInThePoolAndAreGivenBack)
{
    FakeEngine::Config config;
    config.mOutputMessagesPerCall = 3;
    mRig.PutEngine(mRig.Slot(0), config);
    Data().InitSlot(0);
    RunBlock(48);
    EXPECT_EQ(Data().GetMessageOutputQueueSize(0), 3u);
    EXPECT_EQ(Data().GetMessageOutputPool(0).GetProducerOffset(), 24u);
    Data().timerCallback();
    const auto deliveries = mRig.mController.Deliveries();
    ASSERT_EQ(deliveries.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deliveries[i].mId, i);
        EXPECT_TRUE(deliveries[i].mValue.IsData());
        EXPECT_EQ(deliveries[i].mValue.GetSize(), 8u);
    }
    EXPECT_EQ(Data().GetMessageOutputPool(0).GetConsumerOffset(), 24u);
}

TEST_F(DataManager, ANoteOnAndOffInOneBlockLeaveTheKeyboardParameterAtZero)
{
    mHost.mEvents.NoteOn(0, 60, 0.9f);
    mHost.mEvents.NoteOff(20, 60);
    mHost.mEvents.NoteOn(30, 64, 0.5f);
    RunBlock(48);
    Data().timerCallback();
    const auto note60 = mRig.mController.DeliveriesOf(Id("KeyboardNote61"));
    ASSERT_EQ(note60.size(), 1u);
    EXPECT_EQ(note60[0].mValue.GetFloat(), 0.0f);
    const auto note64 = mRig.mController.DeliveriesOf(Id("KeyboardNote65"));
    ASSERT_EQ(note64.size(), 1u);
    EXPECT_FLOAT_EQ(note64[0].mValue.GetFloat(), 63.0f / 127.0f);
}

TEST_F(DataManager, ClearingASlotKeepsItsMidiUnlessAsked)
{
    mRig.mController.mProcessing = true;
    const float velocity = 1.0f;
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(Id("KeyboardNote1"), &velocity, sizeof velocity));
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(2, &velocity, sizeof velocity));
    Data().ClearSlotQueues(0, false);
    DirectRecord record;
    int32_t state = 0;
    Data().SetUpVolmaneProcessData(mHost.Block(48), record.mRecord, 0, Handler(), true);
    Data().SetUpMidi(mHost.Block(48), record.mRecord, 0, Handler(), state);
    EXPECT_EQ(record.mRecord.mParameterChanges.mCount, 0);
    EXPECT_EQ(record.mRecord.mMidiInput.mCount, 1);
    ASSERT_TRUE(Data().PushParamDataToProcessorFromUIThread(Id("KeyboardNote1"), &velocity, sizeof velocity));
    Data().ClearSlotQueues(0, true);
    DirectRecord cleared;
    Data().SetUpMidi(mHost.Block(48), cleared.mRecord, 0, Handler(), state);
    EXPECT_EQ(cleared.mRecord.mMidiInput.mCount, 0);
    // Clearing waits for no audio thread and leaves the guards free.
    EXPECT_EQ(mRig.mManager->GetSlotGuard(0), 0);
    EXPECT_EQ(mRig.mManager->GetOldSlotGuard(0), 0);
}

TEST_F(DataManager, FeedbackStreamsKeepTheirRingsWhileTheRateStays)
{
    Data().SetFeedbackStreams(0, 2, 48000.0f);
    ASSERT_EQ(Data().GetFeedbackStreamCount(0), 2u);
    FeedbackStream* stream = Data().GetFeedbackStream(0, 1);
    ASSERT_NE(stream, nullptr);
    const int32_t values[3] = {1, 2, 3};
    stream->Write(values, 3);
    Data().SetFeedbackStreams(0, 2, 48000.0f);
    float read[4] = {};
    EXPECT_EQ(stream->Read(read, 4), 3u);
    int32_t bits = 0;
    std::memcpy(&bits, &read[2], sizeof bits);
    EXPECT_EQ(bits, 3);
    // A fifth of a second, one place always empty.
    std::vector<int32_t> many(20000, 7);
    stream->Write(many.data(), static_cast<uint32_t>(many.size()));
    std::vector<float> all(20000);
    EXPECT_EQ(stream->Read(all.data(), 20000), 9600u);
    Data().SetFeedbackStreams(0, 1, 44100.0f);
    EXPECT_EQ(Data().GetFeedbackStreamCount(0), 1u);
}

} // namespace
