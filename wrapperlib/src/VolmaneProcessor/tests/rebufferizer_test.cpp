// The re-blocking buffer against a recording engine: piece lengths, latency, automation,
// MIDI placement, transport, the list caps and the counter wrap.
#include "wrapperlib/src/VolmaneProcessor/Rebufferizer.h"

#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Volmane::WrapperLib;
using namespace Volmane::Processor;

namespace {

struct EngineBlock {
    std::vector<ParameterChange> mChanges;
    std::vector<EngineMidiEvent> mMidi;
    float mTempo = 0.0f;
    float mPosition = 0.0f;
    int32_t mPlaying = 0;
    int32_t mRestartOffset = 0;
    float mRestartPosition = 0.0f;
};

// Copies its input to its output and keeps what every engine block received.
class RecordingEngine : public Rebufferizer::Client {
public:
    bool ProcessEngineBlock(ProcessDataWithBuffers& ioBlock) noexcept override
    {
        EngineBlock block;
        block.mChanges.assign(ioBlock.mParameterChanges.mChanges,
                              ioBlock.mParameterChanges.mChanges + ioBlock.mParameterChanges.mCount);
        block.mMidi.assign(ioBlock.mMidiInput.mEvents, ioBlock.mMidiInput.mEvents + ioBlock.mMidiInput.mCount);
        block.mTempo = ioBlock.mBlockInfoV3.mTempo;
        block.mPosition = ioBlock.mSongPosition;
        block.mPlaying = ioBlock.mBlockInfoV3.mPlaying;
        block.mRestartOffset = ioBlock.mRestartOffset;
        block.mRestartPosition = ioBlock.mRestartPosition;
        mBlocks.push_back(std::move(block));
        for (int32_t i = 0; i < ioBlock.mNbSamples; ++i)
            ioBlock.mOutputs[0][i] = ioBlock.mNbInputs > 0 ? ioBlock.mInputs[0][i] : 0.0f;
        for (int32_t i = 0; i < mPacketsPerBlock && ioBlock.mOutputParameters.mCount < 4096; ++i)
            ioBlock.mOutputParameters.mChanges[ioBlock.mOutputParameters.mCount++] = {7, 0, 0.25f};
        return true;
    }
    float GetEngineValue(uint32_t inId) noexcept override
    {
        const auto found = mValues.find(inId);
        return found == mValues.end() ? 0.5f : found->second;
    }

    std::vector<EngineBlock> mBlocks;
    std::map<uint32_t, float> mValues;
    int32_t mPacketsPerBlock = 0;
};

Info_V6 MakeInfo(int32_t inBlockSize, int32_t inInputs = 1, int32_t inFeedbacks = 0)
{
    Info_V6 info;
    info.mParameterNumber = 16;
    info.mNbOutputs = 1;
    info.mNbInputs = inInputs;
    info.mNbFeedbacks = inFeedbacks;
    info.mBlockSize = inBlockSize;
    info.mInterfaceLevel = 9;
    return info;
}

// A host feeding one input channel and reading one output channel, call after call.
class Host {
public:
    explicit Host(uint32_t inMaxBlock) : mIn(inMaxBlock), mOut(inMaxBlock)
    {
        mInPtr = mIn.data();
        mOutPtr = mOut.data();
        mRecord.mInputs = &mInPtr;
        mRecord.mOutputs = &mOutPtr;
        mRecord.mNbInputs = 1;
        mRecord.mNbOutputs = 1;
        mRecord.mBlockInfoV3.mSampleRate = 48000.0f;
    }

    ProcessDataWithBuffers mRecord;
    std::vector<float> mIn, mOut;
    float* mInPtr;
    float* mOutPtr;
};

float Automation(int64_t inSample)
{
    return static_cast<float>(inSample) / 100000.0f;
}

struct Case {
    uint32_t mEngineBlock;
    uint32_t mHostBlock;
    bool mStrict;
    uint32_t mLatency;
};

class RebufferizerTable : public testing::TestWithParam<Case> {};

// Every case runs a continuous stream: an input ramp, one automated parameter following a
// straight line (points at the first and last sample of every call) and a note every 37
// samples. The output is the input delayed by the latency; every engine block starts with the
// automation's value at its first sample and gets the notes of its samples at their offsets.
TEST_P(RebufferizerTable, PiecesLatencyAutomationAndMidi)
{
    const Case c = GetParam();
    Rebufferizer rebufferizer;
    rebufferizer.Configure(MakeInfo(static_cast<int32_t>(c.mEngineBlock)), 0);
    rebufferizer.SetHostBlockSize(c.mHostBlock, c.mStrict);
    RecordingEngine engine;
    Host host(c.mHostBlock);

    const uint32_t calls = std::max<uint32_t>(12, 8 * c.mEngineBlock / c.mHostBlock + 4);
    std::vector<float> output;
    int64_t start = 0;
    for (uint32_t call = 0; call < calls; ++call) {
        ProcessDataWithBuffers& r = host.mRecord;
        r.mNbSamples = static_cast<int32_t>(c.mHostBlock);
        for (uint32_t i = 0; i < c.mHostBlock; ++i)
            host.mIn[i] = static_cast<float>(start + i + 1);
        r.mParameterChanges.mCount = 0;
        r.mParameterChanges.mChanges[r.mParameterChanges.mCount++] = {3, 0, Automation(start)};
        if (c.mHostBlock > 1) {
            r.mParameterChanges.mChanges[r.mParameterChanges.mCount++] = {
                3, static_cast<int32_t>(c.mHostBlock - 1), Automation(start + c.mHostBlock - 1)};
        }
        r.mMidiInput.mCount = 0;
        for (uint32_t i = 0; i < c.mHostBlock; ++i) {
            if ((start + i) % 37 == 0)
                r.mMidiInput.mEvents[r.mMidiInput.mCount++] = {{0x90, 60, 100, 0}, static_cast<int32_t>(i), 3};
        }
        ASSERT_TRUE(rebufferizer.Process(r, engine));
        const uint32_t expectedBlocks = static_cast<uint32_t>((start + c.mHostBlock) / c.mEngineBlock -
                                                              start / c.mEngineBlock);
        EXPECT_EQ(rebufferizer.GetBlocksThisCall(), expectedBlocks) << "call " << call;
        EXPECT_EQ(rebufferizer.GetFill(), (start + c.mHostBlock) % c.mEngineBlock);
        output.insert(output.end(), host.mOut.begin(), host.mOut.begin() + c.mHostBlock);
        start += c.mHostBlock;
    }

    for (size_t g = 0; g < output.size(); ++g) {
        const float expected = g < c.mLatency ? 0.0f : static_cast<float>(g - c.mLatency + 1);
        ASSERT_EQ(output[g], expected) << "sample " << g;
    }
    ASSERT_EQ(engine.mBlocks.size(), static_cast<size_t>(start / c.mEngineBlock));
    for (size_t k = 0; k < engine.mBlocks.size(); ++k) {
        const EngineBlock& block = engine.mBlocks[k];
        const int64_t first = static_cast<int64_t>(k) * c.mEngineBlock;
        ASSERT_FALSE(block.mChanges.empty()) << "block " << k;
        EXPECT_EQ(block.mChanges.front().mId, 3u);
        EXPECT_NEAR(block.mChanges.front().mValue, Automation(first), 1e-6) << "block " << k;
        std::vector<int32_t> expectedNotes;
        for (int64_t g = first; g < first + c.mEngineBlock; ++g) {
            if (g % 37 == 0)
                expectedNotes.push_back(static_cast<int32_t>(g - first));
        }
        std::vector<int32_t> notes;
        for (const EngineMidiEvent& event : block.mMidi)
            notes.push_back(event.mOffset);
        EXPECT_EQ(notes, expectedNotes) << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EngineAndHostBlocks, RebufferizerTable,
    testing::Values(Case{32, 512, false, 32}, Case{32, 512, true, 0}, Case{32, 100, false, 32},
                    Case{32, 100, true, 32}, Case{64, 16, false, 64}, Case{44, 128, false, 44},
                    Case{44, 128, true, 44}, Case{48, 128, true, 48}, Case{48, 96, true, 0},
                    Case{96, 4096, true, 96}, Case{48, 4080, true, 0}, Case{96, 32, false, 96},
                    Case{44, 4096, false, 44}, Case{192, 512, false, 192}),
    [](const testing::TestParamInfo<Case>& inInfo) {
        std::ostringstream name;
        name << "N" << inInfo.param.mEngineBlock << "_H" << inInfo.param.mHostBlock
             << (inInfo.param.mStrict ? "_strict" : "_general");
        return name.str();
    });

ProcessDataWithBuffers& Prepare(Host& ioHost, uint32_t inSamples)
{
    ProcessDataWithBuffers& r = ioHost.mRecord;
    r.mNbSamples = static_cast<int32_t>(inSamples);
    r.mParameterChanges.mCount = 0;
    r.mMidiInput.mCount = 0;
    return r;
}

// A re-blocking buffer of one input and one output channel with its recording engine and host.
struct Rig {
    Rig(int32_t inBlockSize, uint32_t inHostBlock, int32_t inInputs = 1, int32_t inFeedbacks = 0) : mHost(inHostBlock)
    {
        mRebufferizer.Configure(MakeInfo(inBlockSize, inInputs, inFeedbacks), 0);
    }
    ProcessDataWithBuffers& Next(uint32_t inSamples) { return Prepare(mHost, inSamples); }
    bool Process(ProcessDataWithBuffers& ioRecord) { return mRebufferizer.Process(ioRecord, mEngine); }

    Rebufferizer mRebufferizer;
    RecordingEngine mEngine;
    Host mHost;
};


TEST(Rebufferizer, HundredSampleCallsCutIntoPiecesAndCompleteTheOpenBlockFirst)
{
    Rig rig(32, 100);
    ASSERT_TRUE(rig.Process(rig.Next(100)));
    EXPECT_EQ(rig.mRebufferizer.GetBlocksThisCall(), 3u); // 32, 32, 32 and a piece of 4
    EXPECT_EQ(rig.mRebufferizer.GetFill(), 4u);
    ASSERT_TRUE(rig.Process(rig.Next(100)));
    EXPECT_EQ(rig.mRebufferizer.GetBlocksThisCall(), 3u); // 28 completes the block, then 32, 32, and 8
    EXPECT_EQ(rig.mRebufferizer.GetFill(), 8u);
}

TEST(Rebufferizer, RampPointsAreInterpolatedAtEachEngineBlockStart)
{
    Rig rig(32, 512);
    ProcessDataWithBuffers& r = rig.Next(512);
    r.mParameterChanges.mChanges[0] = {5, 0, 0.0f};
    r.mParameterChanges.mChanges[1] = {5, 511, 1.0f};
    r.mParameterChanges.mCount = 2;
    ASSERT_TRUE(rig.Process(r));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 16u);
    ASSERT_EQ(rig.mEngine.mBlocks[2].mChanges.size(), 1u);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mValue, 64.0f / 511.0f);
    EXPECT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mSampleOffset, 0);
}

TEST(Rebufferizer, SeveralChangesAtTheStartAreAllSentInOrder)
{
    Rig rig(32, 64);
    ProcessDataWithBuffers& r = rig.Next(64);
    r.mParameterChanges.mChanges[0] = {5, 0, 0.1f};
    r.mParameterChanges.mChanges[1] = {5, 0, 0.2f};
    r.mParameterChanges.mChanges[2] = {5, 0, 0.3f};
    r.mParameterChanges.mCount = 3;
    ASSERT_TRUE(rig.Process(r));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 2u);
    ASSERT_EQ(rig.mEngine.mBlocks[0].mChanges.size(), 3u);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[0].mChanges[0].mValue, 0.1f);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[0].mChanges[1].mValue, 0.2f);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[0].mChanges[2].mValue, 0.3f);
}

TEST(Rebufferizer, AParameterAutomatedBeforeKeepsItsLastValueInLaterBlocks)
{
    Rig rig(32, 64);
    ProcessDataWithBuffers& r = rig.Next(64);
    r.mParameterChanges.mChanges[0] = {9, 0, 0.0f};
    r.mParameterChanges.mChanges[1] = {9, 63, 0.63f};
    r.mParameterChanges.mCount = 2;
    ASSERT_TRUE(rig.Process(r));
    ASSERT_TRUE(rig.Process(rig.Next(64)));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 4u);
    // The block after the last point gets the value the point left, not the engine's own.
    ASSERT_FALSE(rig.mEngine.mBlocks[2].mChanges.empty());
    EXPECT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mId, 9u);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mValue, 0.63f);
}

TEST(Rebufferizer, PointsOfOneParameterInSeveralRunsShareItsRememberedValue)
{
    Rig rig(32, 64);
    ProcessDataWithBuffers& r = rig.Next(64);
    r.mParameterChanges.mChanges[0] = {3, 0, 0.0f};
    r.mParameterChanges.mChanges[1] = {4, 10, 0.4f};
    r.mParameterChanges.mChanges[2] = {3, 40, 0.8f};
    r.mParameterChanges.mCount = 3;
    ASSERT_TRUE(rig.Process(r));
    // One entry for parameter 3, whose last point fell into the last piece; parameter 4's
    // engine already holds the value of its point.
    EXPECT_EQ(rig.mRebufferizer.GetLastValueCount(), 1u);
    ASSERT_TRUE(rig.Process(rig.Next(64)));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 4u);
    ASSERT_EQ(rig.mEngine.mBlocks[1].mChanges.size(), 2u);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[1].mChanges[0].mValue, 0.4f); // 4's point at 10
    ASSERT_EQ(rig.mEngine.mBlocks[2].mChanges.size(), 1u);
    EXPECT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mId, 3u);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mValue, 0.8f);
}

TEST(Rebufferizer, LateMidiLandsOnTheLastSampleOfTheBlockThatEndsTheCall)
{
    Rig rig(32, 512);
    ProcessDataWithBuffers& r = rig.Next(512);
    r.mMidiInput.mEvents[0] = {{0x90, 64, 90, 0}, 600, 3};
    r.mMidiInput.mCount = 1;
    ASSERT_TRUE(rig.Process(r));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 16u);
    for (size_t k = 0; k < 15; ++k)
        EXPECT_TRUE(rig.mEngine.mBlocks[k].mMidi.empty());
    ASSERT_EQ(rig.mEngine.mBlocks[15].mMidi.size(), 1u);
    EXPECT_EQ(rig.mEngine.mBlocks[15].mMidi[0].mOffset, 31);
    EXPECT_EQ(rig.mEngine.mBlocks[15].mMidi[0].mData[1], 64);
}

TEST(Rebufferizer, AnEngineBlockTakesAtMost1024MidiEvents)
{
    Rig rig(64, 32);
    ProcessDataWithBuffers& r = rig.Next(32);
    // The host record itself holds 1024; two calls of a small host fill one engine block.
    for (int32_t i = 0; i < 1024; ++i)
        r.mMidiInput.mEvents[i] = {{0x90, 1, 1, 0}, 0, 3};
    r.mMidiInput.mCount = 1024;
    ASSERT_TRUE(rig.Process(r)); // 1024 into the open block
    ASSERT_TRUE(rig.Process(r)); // 1024 more offered, the block completes
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 1u);
    EXPECT_EQ(rig.mEngine.mBlocks[0].mMidi.size(), 1024u);
}

TEST(Rebufferizer, ParameterChangesAndOutputPacketsStopAtTheirCaps)
{
    Rig rig(32, 64);
    rig.mEngine.mPacketsPerBlock = 3000;
    ProcessDataWithBuffers& r = rig.Next(64);
    // 16384 parameters with one point each at offset 0: all fit into the first engine block.
    for (uint32_t i = 0; i < 16384; ++i)
        r.mParameterChanges.mChanges[i] = {i, 0, 0.5f};
    r.mParameterChanges.mCount = 16384;
    ASSERT_TRUE(rig.Process(r));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 2u);
    EXPECT_EQ(rig.mEngine.mBlocks[0].mChanges.size(), 16384u);
    // Two blocks of 3000 packets, delivered one block late: the host list stops at 4096.
    ASSERT_TRUE(rig.Process(rig.Next(64)));
    EXPECT_EQ(rig.mHost.mRecord.mOutputParameters.mCount, 4096);
}

TEST(Rebufferizer, TransportIsLatchedPerEngineBlockAndAJumpIsMarked)
{
    Rig rig(32, 48);
    const float step = 0.016666668f / 48000.0f * 120.0f;
    ProcessDataWithBuffers& r = rig.Next(48);
    r.mBlockInfoV3.mTempo = 120.0f;
    r.mBlockInfoV3.mPlaying = 1;
    r.mSongPosition = 0.0f;
    ASSERT_TRUE(rig.Process(r)); // block 0 complete, 16 samples into block 1
    r.mSongPosition = 48 * step;                   // the transport goes on
    ASSERT_TRUE(rig.Process(r));  // completes blocks 1 and 2
    r.mSongPosition = 8.0f;                        // the host jumps
    ASSERT_TRUE(rig.Process(r));  // block 3 starts and ends in this call
    ASSERT_TRUE(rig.Process(r));  // and jumps back again: completes blocks 4, 5
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 6u);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[1].mPosition, 32 * step);
    EXPECT_EQ(rig.mEngine.mBlocks[1].mRestartOffset, 0);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[2].mPosition, 64 * step);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[3].mPosition, 8.0f);
    EXPECT_EQ(rig.mEngine.mBlocks[3].mRestartOffset, 0);
    // Block 4 began 16 samples before the last call, at 8.0 + 32 steps; the host says 8.0.
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[4].mPosition, 8.0f + 32 * step);
    EXPECT_EQ(rig.mEngine.mBlocks[4].mRestartOffset, 16);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[4].mRestartPosition, 8.0f);
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[4].mTempo, 120.0f);
    EXPECT_EQ(rig.mEngine.mBlocks[4].mPlaying, 1);
}

TEST(Rebufferizer, CountersWrapBeforeTheirTopBitAndKeepTheQueue)
{
    Rig rig(32, 64);
    ProcessDataWithBuffers& r = rig.Next(64);
    r.mParameterChanges.mChanges[0] = {9, 0, 0.0f};
    r.mParameterChanges.mChanges[1] = {9, 63, 0.63f};
    r.mParameterChanges.mCount = 2;
    rig.mRebufferizer.SetBlockCounters(0x80000010u, 0x80000000u);
    ASSERT_TRUE(rig.Process(r));
    EXPECT_EQ(rig.mRebufferizer.GetOldestKept(), 0u);
    EXPECT_LT(rig.mRebufferizer.GetBlockCounter(), 16u);
    EXPECT_EQ(rig.mRebufferizer.GetLastValueCount(), 1u);
    ASSERT_TRUE(rig.Process(rig.Next(64)));
    ASSERT_EQ(rig.mEngine.mBlocks.size(), 4u);
    ASSERT_FALSE(rig.mEngine.mBlocks[2].mChanges.empty());
    EXPECT_FLOAT_EQ(rig.mEngine.mBlocks[2].mChanges[0].mValue, 0.63f);
}

TEST(Rebufferizer, RecordsThatDoNotFitAreRefusedAndReportedOncePerKind)
{
    testsupport::LogCapture log;
    Rig rig(32, 64, 2,  1);
    std::vector<int32_t> stream(64);
    int32_t* streams[2] = {stream.data(), stream.data()};
    float* inputs[3] = {rig.mHost.mIn.data(), rig.mHost.mIn.data(), rig.mHost.mIn.data()};
    ProcessDataWithBuffers& r = rig.Next(64);
    r.mInputs = inputs;
    r.mFeedbackStreams = streams;
    r.mNbFeedbackStreams = 1;
    r.mNbInputs = 3;
    EXPECT_FALSE(rig.Process(r));
    EXPECT_FALSE(rig.Process(r));
    r.mNbInputs = 2;
    r.mNbFeedbackStreams = 0;
    EXPECT_FALSE(rig.Process(r));
    r.mNbFeedbackStreams = 2;
    EXPECT_FALSE(rig.Process(r));
    EXPECT_TRUE(rig.mEngine.mBlocks.empty());
    EXPECT_TRUE(log.Lines().empty()); // nothing is written on the audio thread
    rig.mRebufferizer.ReportFaults();
    rig.mRebufferizer.ReportFaults();
    EXPECT_EQ(log.With("Data input (3) bigger than rebufferizer init (2)").size(), 1u);
    EXPECT_EQ(log.With("Data feedback (0) not equal to rebufferizer init (1)").size(), 1u);
    EXPECT_EQ(log.With("not equal to rebufferizer init").size(), 1u);
    r.mNbFeedbackStreams = 1;
    EXPECT_TRUE(rig.Process(r));
}

} // namespace
