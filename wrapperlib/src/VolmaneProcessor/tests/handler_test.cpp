// The engine-instance handler against fake engines of every interface level: initialisation,
// negotiation of the block size, processing, faults met while processing, and the callbacks.
#include "HandlerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/PerformanceRecorder.h"

#include "basictools/CException.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Volmane::WrapperLib;
using namespace Volmane::Processor;

namespace {

struct LevelCase {
    int32_t mLevel;
    int32_t mOperation;     // the engine's process operation that runs
    bool mBlockSizeWritten; // the negotiated block size reaches the engine's record
};

class HandlerLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(HandlerLevels, InformationBlockSizeAndProcessOperationFollowTheLevel)
{
    const LevelCase c = GetParam();
    FakeEngine::Config config = ConfigWithLevel(c.mLevel);
    config.mAuxInputs = 2;
    config.mMidiOutputSlots = 1;
    config.mNoOutputEvents = 1;
    config.mMinSampleRate = 22050.0f;
    LoadedEngine engine(WL_FAKE_ENGINE_PLAIN, config);
    PlugInHandler handler("fake", 27, engine.mFactories.mProcessorFactory.get(), nullptr);
    ASSERT_TRUE(handler.Initialize(false));

    const Info_V6& info = handler.GetInfo();
    EXPECT_EQ(info.mParameterNumber, 8);
    EXPECT_EQ(info.mInterfaceLevel, c.mLevel >= 2 ? c.mLevel : 0);
    EXPECT_EQ(info.mNbAuxInputs, c.mLevel >= 4 ? 2 : 0);
    EXPECT_EQ(info.mNoOutputEvents, c.mLevel >= 5 ? 1 : 0);
    EXPECT_EQ(info.mNbMidiOutputSlots, c.mLevel >= 6 ? 1 : 0);
    EXPECT_EQ(info.mMinSampleRate, c.mLevel == 9 ? 22050.0f : 44100.0f);

    ASSERT_TRUE(handler.SetUpProcessing(48000.0f));
    FakeEngine::FakeProcessor& fake = FakeOf(handler);
    EXPECT_EQ(fake.mSampleRate, 48000.0f);
    EXPECT_EQ(fake.mBlockSizeAtSampleRate, c.mBlockSizeWritten ? 48 : 32);
    if (c.mLevel >= 2) {
        EXPECT_EQ(handler.GetRebufferizer().GetBlockSize(), 48u);
    }

    HostRecord host(96);
    ASSERT_TRUE(handler.Process(host.mRecord));
    EXPECT_EQ(fake.mLastOperation, c.mOperation);
    // Levels 0 and 1 get the whole record at once and nothing around it.
    EXPECT_EQ(fake.mBlocks, c.mLevel >= 2 ? 2 : 1);
    EXPECT_EQ(fake.mLastSamples, c.mLevel >= 2 ? 48 : 96);
    EXPECT_EQ(fake.mBeginEvents, c.mLevel >= 2 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, HandlerLevels,
                         testing::Values(LevelCase{0, 1, false}, LevelCase{1, 1, false}, LevelCase{2, 2, false},
                                         LevelCase{3, 3, false}, LevelCase{4, 4, true}, LevelCase{5, 4, true},
                                         LevelCase{6, 6, true}, LevelCase{7, 6, true}, LevelCase{8, 8, true},
                                         LevelCase{9, 8, true}),
                         [](const testing::TestParamInfo<LevelCase>& inInfo) {
                             return "Level" + std::to_string(inInfo.param.mLevel);
                         });

class Handler : public testing::Test {
protected:
    void Make(const FakeEngine::Config& inConfig)
    {
        mEngine = std::make_unique<LoadedEngine>(WL_FAKE_ENGINE_PLAIN, inConfig);
        mHandler = std::make_unique<PlugInHandler>("fake", 27, mEngine->mFactories.mProcessorFactory.get(), nullptr);
    }
    void MakeReady(const FakeEngine::Config& inConfig = {})
    {
        Make(inConfig);
        ASSERT_TRUE(mHandler->Initialize(false));
        ASSERT_TRUE(mHandler->SetUpProcessing(48000.0f));
    }
    void TearDown() override
    {
        mHandler.reset();
        mEngine.reset();
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nprocess notice\ninit notice\nexternal notice\ntiming notice\n"};
    std::unique_ptr<LoadedEngine> mEngine;
    std::unique_ptr<PlugInHandler> mHandler;
};

TEST_F(Handler, EachEngineBlockGetsItsParametersAndAtMost254NotesInOrder)
{
    MakeReady();
    HostRecord host(128);
    ProcessDataWithBuffers& r = host.mRecord;
    r.mParameterChanges.mChanges[0] = {3, 0, 0.25f};
    r.mParameterChanges.mChanges[1] = {0xffffffffu, 0, 0.5f};
    r.mParameterChanges.mCount = 2;
    for (int32_t i = 0; i < 300; ++i)
        r.mMidiInput.mEvents[i] = {{0x90, static_cast<uint8_t>(i % 128), 100, 0}, 0, 3};
    r.mMidiInput.mCount = 300;
    ASSERT_TRUE(mHandler->Process(r));

    const FakeEngine::FakeProcessor& fake = FakeOf(*mHandler);
    ASSERT_EQ(fake.mSetCallCount, 1);
    EXPECT_EQ(fake.mSetCalls[0].mIndex, 3u);
    EXPECT_EQ(fake.mSetCalls[0].mBlock, 0);
    EXPECT_EQ(fake.mMidiCallCount, 254);
    EXPECT_EQ(fake.mMidiCalls[253].mBytes[1], 253 % 128);
    EXPECT_EQ(fake.mBeginEvents, 2);
    EXPECT_EQ(fake.mEndParameters, 2);
    // The unbound identifier is reported once, later, on a thread that may log.
    EXPECT_TRUE(mLog.With("Trying to send param id -1").empty());
    mHandler->ReportAudioThreadEvents();
    ASSERT_TRUE(mHandler->Process(r));
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("Trying to send param id -1 to engine").size(), 1u);
}

TEST_F(Handler, IdentifiersBelowTheOffsetAreSkippedAndTheOthersShifted)
{
    mEngine = std::make_unique<LoadedEngine>(WL_FAKE_ENGINE_PLAIN);
    PrePlugInHandler handler("pre", 27, mEngine->mFactories.mProcessorFactory.get(), nullptr);
    handler.SetIdOffset(891);
    ASSERT_TRUE(handler.Initialize(false));
    EXPECT_EQ(handler.LookUpParamId("Param0").mId, 891u);
    ASSERT_TRUE(handler.SetUpProcessing(48000.0f));
    FakeOf(handler).mConfig.mOutputPacketsPerBlock = 1;
    HostRecord host(48);
    ProcessDataWithBuffers& r = host.mRecord;
    r.mParameterChanges.mChanges[0] = {890, 0, 0.1f};
    r.mParameterChanges.mChanges[1] = {891, 0, 0.2f};
    r.mParameterChanges.mCount = 2;
    ASSERT_TRUE(handler.Process(r));
    const FakeEngine::FakeProcessor& fake = FakeOf(handler);
    EXPECT_EQ(fake.mIdOffset, 891u);
    ASSERT_EQ(fake.mSetCallCount, 1);
    EXPECT_EQ(fake.mSetCalls[0].mIndex, 0u);
    EXPECT_FLOAT_EQ(fake.mSetCalls[0].mValue, 0.2f);
    EXPECT_TRUE(mLog.With("Trying to send").empty());
    // What the engine sends back carries the handler's identifiers.
    ASSERT_TRUE(handler.Process(r));
    ASSERT_GE(r.mOutputParameters.mCount, 1);
    EXPECT_EQ(r.mOutputParameters.mChanges[0].mId, 891u);
}

TEST_F(Handler, OutputPacketsBeyond4096AreCountedAsLost)
{
    FakeEngine::Config config;
    config.mOutputPacketsPerBlock = 5000;
    MakeReady(config);
    HostRecord host(48);
    ASSERT_TRUE(mHandler->Process(host.mRecord));
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("Failed to push parameters from engine, queue is full. 904 packets lost.").size(), 1u);
}

TEST_F(Handler, OutputEventsAreCopiedUpTo1024AndUntouchedOutputsGiveNone)
{
    MakeReady();
    HostRecord host(48);
    host.mRecord.mMidiOutput.mCount = 99; // left over from an earlier block
    ASSERT_TRUE(mHandler->Process(host.mRecord));
    EXPECT_EQ(host.mRecord.mMidiOutput.mCount, 0); // the engine answered without touching its outputs

    FakeOf(*mHandler).mConfig.mOutputEventsPerCall = 1500;
    ASSERT_TRUE(mHandler->Process(host.mRecord));
    EXPECT_EQ(host.mRecord.mMidiOutput.mCount, 1024);
    EXPECT_EQ(host.mRecord.mMidiOutput.mEvents[5].mData[1], 5);
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("Failed to push Midi Output from engine, queue is full. 476 packets lost.").size(), 1u);
}

TEST_F(Handler, AStrictHostMustKeepItsBlockSize)
{
    MakeReady();
    ASSERT_TRUE(mHandler->SetHostBlockSize({512, true}));
    HostRecord host(256);
    EXPECT_FALSE(mHandler->Process(host.mRecord));
    EXPECT_EQ(FakeOf(*mHandler).mBlocks, 0);
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("Standalone error: called setUpProcessing with a buffer size of 512, but called process "
                        "with a buffer size of 256.")
                  .size(),
              1u);
    host.mRecord.mNbSamples = 512;
    EXPECT_TRUE(mHandler->Process(host.mRecord));
}

TEST_F(Handler, StrictModeNeedsABlockBelow4096)
{
    MakeReady();
    EXPECT_FALSE(mHandler->SetHostBlockSize({4096, true}));
    EXPECT_FALSE(mHandler->GetRebufferizer().IsStrict());
    EXPECT_TRUE(mHandler->SetHostBlockSize({4096, false}));
    EXPECT_TRUE(mHandler->SetHostBlockSize({4095, true}));
    EXPECT_TRUE(mHandler->GetRebufferizer().IsStrict());
}

TEST_F(Handler, TheThreadsDenormalModeIsRestoredAfterEveryBlock)
{
    MakeReady();
    const unsigned original = _mm_getcsr();
    const unsigned flush = 0x8040;
    HostRecord host(96);
    for (const unsigned mode : {original & ~flush, original | flush, (original & ~flush) | 0x8000}) {
        _mm_setcsr(mode);
        ASSERT_TRUE(mHandler->Process(host.mRecord));
        const unsigned after = _mm_getcsr();
        _mm_setcsr(original);
        EXPECT_EQ(after, mode);
        EXPECT_EQ(FakeOf(*mHandler).mMxcsrInProcess & flush, flush);
    }
}

TEST_F(Handler, EngineBlockSizesFrom4096AreRefused)
{
    FakeEngine::Config config;
    config.mFixedControlBlockSize = 4096;
    Make(config);
    ASSERT_TRUE(mHandler->Initialize(false));
    EXPECT_FALSE(mHandler->SetUpProcessing(48000.0f));
    EXPECT_EQ(mLog.With("New buffer size (4096) is bigger than max allowed (4096)").size(), 1u);
    EXPECT_EQ(FakeOf(*mHandler).mInfo->mBlockSize, 4096); // written back all the same
    EXPECT_EQ(mHandler->GetRebufferizer().GetBlockSize(), 32u);

    FakeOf(*mHandler).mConfig.mFixedControlBlockSize = 4095;
    EXPECT_TRUE(mHandler->SetUpProcessing(48000.0f));
    EXPECT_EQ(mHandler->GetRebufferizer().GetBlockSize(), 4095u);
    EXPECT_EQ(mLog.With("Changed rebufferized buffer size to 4095 samples").size(), 1u);
}

TEST_F(Handler, EngineBlockSizesFollowTheRate)
{
    MakeReady();
    for (const auto& [rate, block] : {std::pair{22050.0f, 44u}, {44100.0f, 44u}, {48000.0f, 48u}, {88200.0f, 88u},
                                      {96000.0f, 96u}, {176400.0f, 176u}, {192000.0f, 192u}, {384000.0f, 192u}}) {
        ASSERT_TRUE(mHandler->SetUpProcessing(rate));
        EXPECT_EQ(mHandler->GetRebufferizer().GetBlockSize(), block) << rate;
        EXPECT_EQ(mHandler->GetInfo().mBlockSize, static_cast<int32_t>(block));
    }
}

TEST_F(Handler, NothingWorksBeforeInitialisation)
{
    Make({});
    float value = 0.0f;
    uint32_t size = 4;
    HostRecord host(48);
    EXPECT_FALSE(mHandler->SetUpProcessing(48000.0f));
    EXPECT_EQ(mLog.With("PlugInHandler : audio engine not yet initialized").size(), 1u);
    EXPECT_FALSE(mHandler->Process(host.mRecord));
    EXPECT_FALSE(mHandler->GetParameter(0, value));
    EXPECT_FALSE(mHandler->SetDataParameter(0, &value, size));
    EXPECT_FALSE(mHandler->SetParameterPacket({0, 0, 0.5f}));
    EXPECT_FALSE(mHandler->Terminate());
    EXPECT_EQ(mLog.With("ERROR : Handler is not initialized, always call initialize first").size(), 1u);
}

TEST_F(Handler, AHandlerWithoutEngineRefusesToInitialise)
{
    PlugInHandler handler("none", 27, nullptr, nullptr);
    EXPECT_FALSE(handler.Initialize(false));
    EXPECT_EQ(mLog.With("Processor has not been initialized").size(), 1u);
}

TEST_F(Handler, InitialisationFailuresLeaveTheHandlerUninitialised)
{
    FakeEngine::Config refused;
    refused.mInitResult = false;
    Make(refused);
    EXPECT_FALSE(mHandler->Initialize(false));
    EXPECT_EQ(mLog.With("Processor init failed").size(), 1u);

    FakeEngine::Config noInfo;
    noInfo.mFailParameterInfoAt = 3;
    Make(noInfo);
    EXPECT_FALSE(mHandler->Initialize(false));
    EXPECT_FALSE(mHandler->IsInitialized());
    EXPECT_EQ(mLog.With("ERROR : Processor Parameters info can not be accessed for idx 3").size(), 1u);
}

TEST_F(Handler, TwoParametersOfOneNameFailTheInitialisationAfterAllAreRead)
{
    FakeEngine::Config config;
    NameParameter(config, 0, 5, "Param0");
    Make(config);
    try {
        mHandler->Initialize(false);
        FAIL() << "no exception";
    } catch (const Volmane::CException& error) {
        EXPECT_NE(std::string(error.what()).find("[PluginHandler] Duplicate param name found in processor during "
                                                 "initialisation(Volmane::WrapperLib::PlugInHandler::Init:"),
                  std::string::npos);
    }
    EXPECT_EQ(mLog.With("Duplicate param name: Param0, idx: 5, paramId:5").size(), 1u);
    EXPECT_EQ(mHandler->LookUpParamId("Param0").mId, 0u); // the first keeps the name
    EXPECT_FALSE(mHandler->IsInitialized());
}

TEST_F(Handler, AnEngineWithoutParametersIsReportedButUsable)
{
    FakeEngine::Config config;
    config.mParameterCount = 0;
    Make(config);
    EXPECT_TRUE(mHandler->Initialize(false));
    EXPECT_EQ(mLog.With("ERROR : inProcessor.GetInfo().mParameterNumber empty !").size(), 1u);
    EXPECT_EQ(mLog.With("Condition failed  => inProcessor.GetInfo().mParameterNumber != 0").size(), 1u);
}

TEST_F(Handler, LookUpsAnswerFromTheHandlersOwnTables)
{
    FakeEngine::Config config;
    NameParameter(config, 0, 2, "Mode", 4);
    MakeReady(config);
    EXPECT_EQ(mHandler->LookUpParamId("Mode").mId, 2u);
    EXPECT_TRUE(mHandler->LookUpParamId("Mode").mFound);
    EXPECT_FALSE(mHandler->LookUpParamId("mode").mFound);
    EXPECT_EQ(mHandler->LookUpValueCount(2), 4);
    EXPECT_EQ(mHandler->LookUpValueCount(3), 0);
    EXPECT_EQ(mHandler->LookUpValueCount(99), 0);
    EXPECT_FALSE(mHandler->AreAllParamsContinuous());
}

TEST_F(Handler, ParameterCallsReachTheEngineAndTriggersAreAnswered)
{
    MakeReady();
    mHandler->AddTransitionTriggerParam(4);
    EXPECT_FALSE(mHandler->SetParameterPacket({3, 0, 0.75f}));
    EXPECT_TRUE(mHandler->SetParameterPacket({4, 0, 0.25f}));
    float value = 0.0f;
    ASSERT_TRUE(mHandler->GetParameter(3, value));
    EXPECT_FLOAT_EQ(value, 0.75f);
    const uint8_t bytes[3] = {1, 2, 3};
    uint32_t size = 3;
    ASSERT_TRUE(mHandler->SetDataParameter(1, bytes, size));
    uint8_t back[8] = {};
    size = sizeof back;
    ASSERT_TRUE(mHandler->GetDataParameter(1, back, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(back[2], 3);
}

TEST(HandlerCallbacks, EngineLogLinesKeepTheirLevel)
{
    testsupport::LogCapture warnings("LogInRelease 1\nexternal warning\n");
    PlugInHandler handler("none", 27, nullptr, nullptr);
    IProcessorHandler& callbacks = handler;
    callbacks.Log("plain notice", 0);
    callbacks.Log("a warning", 1);
    callbacks.Log("an error", 2);
    callbacks.Log("unknown type", 7);
    EXPECT_EQ(warnings.With("a warning").size(), 1u);
    EXPECT_EQ(warnings.With("an error").size(), 1u);
    EXPECT_TRUE(warnings.With("plain notice").empty());
    EXPECT_TRUE(warnings.With("unknown type").empty());
}

TEST_F(Handler, DumpsGoToAFileNamedAfterTheTime)
{
    MakeReady();
    testsupport::TempFolder folder("dump");
    {
        testsupport::ScopedWorkingFolder inFolder(folder.Path());
        mHandler->Dump("dump!", 5);
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".dumplog");
    EXPECT_EQ(files[0].filename().string().find(' '), std::string::npos);
    std::ifstream in(files[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "dump!");
    EXPECT_EQ(mLog.With("Dump data in file " + files[0].filename().string()).size(), 1u);
}

TEST_F(Handler, ADumpThatCannotBeWrittenIsReported)
{
    MakeReady();
    auto gone = std::make_unique<testsupport::TempFolder>("gone");
    testsupport::ScopedWorkingFolder inFolder(gone->Path());
    gone.reset(); // the working folder no longer exists
    mHandler->Dump("x", 1);
    EXPECT_EQ(mLog.With("File failed to open").size(), 1u);
}

class RecordingRecorder : public Volmane::Performance::IPerformanceManager {
public:
    void SetDataPoint(const std::string& inName, const std::string& inUnit, float inValue) override
    {
        mName = inName;
        mUnit = inUnit;
        mValue = inValue;
    }
    std::string mName, mUnit;
    float mValue = -1.0f;
};

TEST_F(Handler, AsynchronousLoadsAreTimedFromLevel7)
{
    RecordingRecorder recorder;
    MakeReady(ConfigWithLevel(7));
    mHandler->SetPerformanceRecorder(&recorder);
    FakeOf(*mHandler).mAsyncLoadPending = true;
    EXPECT_TRUE(mHandler->UpdateAsyncLoadState());
    FakeOf(*mHandler).mAsyncLoadPending = false;
    EXPECT_FALSE(mHandler->UpdateAsyncLoadState());
    EXPECT_TRUE(mLog.With("async load duration").empty()); // not from the processing thread
    mHandler->ReportAudioThreadEvents();
    EXPECT_EQ(mLog.With("fake: async load duration: ").size(), 1u);
    EXPECT_EQ(recorder.mName, "fake: async load duration");
    EXPECT_EQ(recorder.mUnit, "ms");
    EXPECT_GE(recorder.mValue, 0.0f);

    MakeReady(ConfigWithLevel(6));
    FakeOf(*mHandler).mAsyncLoadPending = true;
    EXPECT_FALSE(mHandler->UpdateAsyncLoadState());
}

TEST_F(Handler, TerminateReleasesTheEngineAndEmptiesTheTables)
{
    MakeReady();
    ASSERT_TRUE(mHandler->Terminate());
    EXPECT_FALSE(mHandler->IsInitialized());
    EXPECT_FALSE(mHandler->LookUpParamId("Param0").mFound);
    ASSERT_TRUE(mHandler->Initialize(false)); // and may be initialised again
    mHandler.reset();
    EXPECT_EQ(mLog.With("Dtor (call terminate) for plugins fake...").size(), 0u); // info level is not logged
    EXPECT_EQ(mEngine->mModule.Stats().mDestroyed.load(), 1);
}

} // namespace
