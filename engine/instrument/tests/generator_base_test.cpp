// The generator base: run state from keys, transport and switches, synced lengths, tempo
// handling, and the observer pair.

#include "engine/dsplibv1/Generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Volmane::dsplibv1 {
namespace {

// A generator that only counts what the base asks of it.
class CountingGenerator : public IGenerator {
public:
    CountingGenerator() : IGenerator("Counting", 3, 1, {"Own"}) {}

    void Generate(ModuleProcessData&) override { ++generated; }
    void Restart() override { ++restarts; }

    int generated = 0;
    int restarts = 0;
};

constexpr float kRate = 48000.0f;

// The normalised value that selects position inPosition of a stepped parameter.
float Step(uint32_t inPosition, uint32_t inPositions)
{
    return (static_cast<float>(inPosition) + 0.5f) / static_cast<float>(inPositions);
}

class GeneratorBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instrument's kinds for the base parameters; "Mode" gets a fourth position here so
        // that the transport-following state can be reached.
        gen.SetParameterStepCount(IGenerator::kOnOff, 2);
        gen.SetParameterStepCount(IGenerator::kMode, 4);
        gen.SetParameterStepCount(IGenerator::kMidiSync, 2);
        gen.SetParameterRange(IGenerator::kRateUnSynced, eLinearMappedParameter, 0.0f, 100.0f, 0.0f);
        gen.SetParameterStepCount(IGenerator::kRateSynced, IGenerator::kSyncedLengthCount);
        gen.SetParameterStepCount(IGenerator::kIsRunning, 2);
        gen.SetSampleRate(kRate);
        gen.SetParameter(IGenerator::kOnOff, 1.0f);
    }

    // One block with the given events, tempo and transport.
    bool Block(std::vector<std::array<uint8_t, 3>> inEvents = {}, float inTempo = 120.0f, uint8_t inPlaying = 0,
               float inSongPosition = 0.0f)
    {
        events.Clear();
        for (const auto& e : inEvents) {
            events.Push(e[0], e[1], e[2]);
        }
        ModuleProcessData data;
        data.mEvents = &events;
        data.mSampleCount = 32;
        data.mTempo = inTempo;
        data.mPlaying = inPlaying;
        data.mSongPosition = inSongPosition;
        return gen.Process(data);
    }

    void SetMode(uint32_t inMode, uint8_t inPlaying = 0)
    {
        gen.SetParameter(IGenerator::kMode, Step(inMode, 4));
        Block({}, 120.0f, inPlaying);
    }

    float Running() const { return gen.GetParameterValue(IGenerator::kIsRunning); }

    CountingGenerator gen;
    EventList events;
};

TEST_F(GeneratorBase, BaseParametersComeFirst)
{
    const char* names[] = {"OnOff", "Mode", "MidiSync", "RateUnSynced", "RateSynced", "IsRunning", "Own"};
    ASSERT_EQ(gen.GetParameterCount(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(gen.GetParameterRecord(i).mName, names[i]);
    }
    EXPECT_EQ(gen.GetInputCount(), 0u); // the inputs argument is not used
    EXPECT_EQ(gen.GetOutputCount(), 1u);
}

TEST_F(GeneratorBase, HeldKeysRestartOnceAndStopWithTheLastKey)
{
    SetMode(0);
    const int before = gen.restarts;
    EXPECT_EQ(Running(), 0.0f);

    ASSERT_TRUE(Block({{0x90, 60, 100}}));
    EXPECT_EQ(gen.restarts, before + 1);
    EXPECT_EQ(Running(), 1.0f);
    ASSERT_TRUE(Block({{0x91, 64, 100}})); // channel bits are ignored
    EXPECT_EQ(gen.restarts, before + 1);
    EXPECT_EQ(gen.GetHeldKeyCount(), 2u);

    ASSERT_TRUE(Block({{0x80, 60, 0}}));
    EXPECT_EQ(Running(), 1.0f);
    ASSERT_TRUE(Block({{0x90, 64, 0}})); // note on with velocity 0 releases
    EXPECT_EQ(Running(), 0.0f);
    EXPECT_EQ(gen.GetHeldKeyCount(), 0u);
    EXPECT_EQ(gen.restarts, before + 1);
}

TEST_F(GeneratorBase, SameKeyTwiceCountsOnceAndReleasingAnUnheldKeyChangesNothing)
{
    SetMode(0);
    ASSERT_TRUE(Block({{0x90, 60, 100}, {0x90, 60, 90}, {0x80, 61, 0}}));
    EXPECT_EQ(gen.GetHeldKeyCount(), 1u);
    EXPECT_TRUE(gen.IsKeyHeld(60));
    ASSERT_TRUE(Block({{0x80, 60, 0}}));
    EXPECT_EQ(gen.GetHeldKeyCount(), 0u);
}

TEST_F(GeneratorBase, KeyStartsModeOneUntilTheTransportStops)
{
    SetMode(1, 1); // transport running
    EXPECT_EQ(Running(), 0.0f);
    ASSERT_TRUE(Block({{0x90, 60, 100}}, 120.0f, 1));
    EXPECT_EQ(Running(), 1.0f);
    ASSERT_TRUE(Block({{0x80, 60, 0}}, 120.0f, 1));
    EXPECT_EQ(Running(), 1.0f); // keeps running after the key
    ASSERT_TRUE(Block({}, 120.0f, 0));
    EXPECT_EQ(Running(), 0.0f);
}

TEST_F(GeneratorBase, TransportModeStartsAndStopsWithTheHost)
{
    SetMode(3);
    EXPECT_EQ(Running(), 0.0f);
    int before = gen.restarts;
    ASSERT_TRUE(Block({}, 120.0f, 1));
    EXPECT_EQ(gen.restarts, before + 1);
    EXPECT_EQ(Running(), 1.0f);
    before = gen.restarts;
    ASSERT_TRUE(Block({}, 120.0f, 0));
    EXPECT_EQ(gen.restarts, before + 1);
    EXPECT_EQ(Running(), 0.0f);
    // Keys do nothing in this state.
    ASSERT_TRUE(Block({{0x90, 60, 100}}));
    EXPECT_EQ(gen.GetHeldKeyCount(), 0u);
}

TEST_F(GeneratorBase, AlwaysModeRunsAndForgetsHeldKeys)
{
    SetMode(0);
    ASSERT_TRUE(Block({{0x90, 60, 100}}));
    ASSERT_EQ(gen.GetHeldKeyCount(), 1u);
    SetMode(2);
    EXPECT_EQ(gen.GetHeldKeyCount(), 0u);
    EXPECT_FALSE(gen.IsKeyHeld(60));
    EXPECT_EQ(Running(), 1.0f);
}

TEST_F(GeneratorBase, OnOffSwitch)
{
    SetMode(2);
    ASSERT_EQ(Running(), 1.0f);
    const int before = gen.restarts;
    gen.SetParameter(IGenerator::kOnOff, 0.0f);
    ASSERT_TRUE(Block());
    EXPECT_EQ(Running(), 0.0f);
    EXPECT_EQ(gen.restarts, before + 1);
    gen.SetParameter(IGenerator::kOnOff, 1.0f);
    ASSERT_TRUE(Block());
    EXPECT_EQ(Running(), 1.0f);
}

TEST_F(GeneratorBase, ModeChangeThatCannotRunRestartsAtTheNextBlock)
{
    SetMode(2);
    const int before = gen.restarts;
    gen.SetParameter(IGenerator::kMode, Step(0, 4)); // no key held: cannot run
    ASSERT_TRUE(Block());
    EXPECT_FALSE(gen.IsRestartPending());
    EXPECT_EQ(gen.restarts, before + 1);
    EXPECT_EQ(Running(), 0.0f);
}

TEST_F(GeneratorBase, EventsOtherThanMidiAndKeysOutsideMidiMoveNoKey)
{
    SetMode(0);
    events.Clear();
    events.Push(0x90, 60, 100);
    events.mEvents[0].mType = 0;
    events.Push(0x90, 200, 100); // a data byte above 127 is no key
    ModuleProcessData data;
    data.mEvents = &events;
    data.mSampleCount = 32;
    data.mTempo = 120.0f;
    ASSERT_TRUE(gen.Process(data));
    EXPECT_EQ(gen.GetHeldKeyCount(), 0u);
    EXPECT_EQ(Running(), 0.0f);
}

struct SyncedCase {
    uint32_t index;
    float rate;
    float tempo;
    float samples;
};

class SyncedLengths : public GeneratorBase, public ::testing::WithParamInterface<SyncedCase> {};

TEST_P(SyncedLengths, PeriodInSamples)
{
    const SyncedCase c = GetParam();
    gen.SetSampleRate(c.rate);
    gen.SetParameter(IGenerator::kMidiSync, 1.0f);
    gen.SetParameter(IGenerator::kRateSynced, Step(c.index, IGenerator::kSyncedLengthCount));
    ASSERT_TRUE(Block({}, c.tempo));
    EXPECT_NEAR(gen.GetPeriod(), c.samples, c.samples * 1e-6f) << "index " << c.index;
}

// 240 / tempo x whole notes x sample rate.
INSTANTIATE_TEST_SUITE_P(Table, SyncedLengths,
                         ::testing::Values(SyncedCase{0, 48000.0f, 120.0f, 768000.0f},
                                           SyncedCase{1, 48000.0f, 120.0f, 672000.0f},
                                           SyncedCase{4, 48000.0f, 120.0f, 384000.0f},
                                           SyncedCase{7, 48000.0f, 120.0f, 96000.0f},
                                           SyncedCase{8, 48000.0f, 120.0f, 48000.0f},
                                           SyncedCase{9, 48000.0f, 120.0f, 32000.0f},
                                           SyncedCase{10, 48000.0f, 120.0f, 24000.0f},
                                           SyncedCase{11, 48000.0f, 120.0f, 16000.0f},
                                           SyncedCase{12, 48000.0f, 120.0f, 12000.0f},
                                           SyncedCase{13, 48000.0f, 120.0f, 8000.0f},
                                           SyncedCase{14, 48000.0f, 120.0f, 6000.0f},
                                           SyncedCase{15, 48000.0f, 120.0f, 4000.0f},
                                           SyncedCase{16, 48000.0f, 120.0f, 3000.0f},
                                           SyncedCase{8, 44100.0f, 120.0f, 44100.0f},
                                           SyncedCase{7, 44100.0f, 90.0f, 117600.0f}));

TEST_F(GeneratorBase, TempoChangeScalesTheSyncedPeriod)
{
    gen.SetSampleRate(44100.0f);
    gen.SetParameter(IGenerator::kMidiSync, 1.0f);
    gen.SetParameter(IGenerator::kRateSynced, Step(8, IGenerator::kSyncedLengthCount));
    ASSERT_TRUE(Block({}, 120.0f));
    ASSERT_FLOAT_EQ(gen.GetPeriod(), 44100.0f);
    ASSERT_TRUE(Block({}, 60.0f));
    EXPECT_FLOAT_EQ(gen.GetPeriod(), 88200.0f);
    EXPECT_FLOAT_EQ(gen.GetTempo(), 60.0f);
    EXPECT_DOUBLE_EQ(gen.GetBeatsPerSample(), 60.0 / 60.0 / 44100.0);
}

TEST_F(GeneratorBase, TempoThatIsNotPositiveAndFiniteIsIgnored)
{
    gen.SetParameter(IGenerator::kMidiSync, 1.0f);
    gen.SetParameter(IGenerator::kRateSynced, Step(7, IGenerator::kSyncedLengthCount));
    ASSERT_TRUE(Block({}, 120.0f));
    const float period = gen.GetPeriod();
    const float bad[] = {0.0f, -0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float tempo : bad) {
        ASSERT_TRUE(Block({}, tempo));
        EXPECT_EQ(gen.GetTempo(), 120.0f) << tempo;
        EXPECT_EQ(gen.GetPeriod(), period) << tempo;
        // A rate change while the bad tempo is offered still uses the last valid tempo.
        gen.SetParameter(IGenerator::kRateSynced, Step(7, IGenerator::kSyncedLengthCount) + 0.001f);
        ASSERT_TRUE(Block({}, tempo));
        EXPECT_EQ(gen.GetPeriod(), period) << tempo;
        EXPECT_TRUE(std::isfinite(gen.GetBeatsPerSample()));
    }
    ASSERT_TRUE(Block({}, 240.0f));
    EXPECT_FLOAT_EQ(gen.GetPeriod(), period / 2.0f);
}

TEST_F(GeneratorBase, UnsyncedPeriodIsRateOverCycles)
{
    gen.SetParameter(IGenerator::kRateUnSynced, 0.02f); // 2 cycles per second
    ASSERT_TRUE(Block());
    EXPECT_FLOAT_EQ(gen.GetPeriod(), 24000.0f);
    gen.SetParameter(IGenerator::kRateUnSynced, 0.0f); // no rate: the period stays
    ASSERT_TRUE(Block());
    EXPECT_FLOAT_EQ(gen.GetPeriod(), 24000.0f);
}

TEST_F(GeneratorBase, ProcessHandsOverAndRefusesExtraChannels)
{
    const int before = gen.generated;
    ASSERT_TRUE(Block());
    EXPECT_EQ(gen.generated, before + 1);
    float channel[32] = {};
    float* channels[1] = {channel};
    ModuleProcessData data;
    data.mInputs = channels;
    data.mInputCount = 1; // a generator has no inputs
    data.mSampleCount = 32;
    data.mTempo = 120.0f;
    EXPECT_FALSE(gen.Process(data));
    EXPECT_EQ(gen.generated, before + 1);
}

// ---- Observer pair ----

class Recorder : public IModuleObserver {
public:
    void OnParameterChanged(uint32_t inIndex, float inNormalised) override { heard.push_back({inIndex, inNormalised}); }
    std::vector<std::pair<uint32_t, float>> heard;
};

class Subject : public Observable<IGenerator> {
public:
    using Observable<IGenerator>::NotifyObservers;
};

TEST(ObserverPair, NotifiesEveryAttachedObserverAndDetachesOnEitherSide)
{
    Recorder first;
    auto second = std::make_unique<Recorder>();
    {
        Subject subject;
        subject.AttachObserver(first);
        subject.AttachObserver(*second);
        subject.NotifyObservers(3, 0.25f);
        ASSERT_EQ(first.heard.size(), 1u);
        ASSERT_EQ(second->heard.size(), 1u);
        EXPECT_EQ(first.heard[0].first, 3u);
        EXPECT_EQ(first.heard[0].second, 0.25f);

        second.reset(); // a destroyed observer leaves the list
        subject.NotifyObservers(4, 0.5f);
        EXPECT_EQ(first.heard.size(), 2u);
        EXPECT_TRUE(first.IsAttached());
    }
    // The subject is gone: its observers are detached, not left pointing at it.
    EXPECT_FALSE(first.IsAttached());
    first.Detach();
}

} // namespace
} // namespace Volmane::dsplibv1
