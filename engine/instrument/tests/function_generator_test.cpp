// The function generator: its cycle (free, on the tempo, on the host position, driven by a
// control value), the shapes of its segments, key, transport and switch triggering, random
// offsets, output slew, mirroring, and what the instrument routes from it.

#include "engine/instrument/modules/FunctionGenerator.h"

#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace Volmane::dsplibv1 {
namespace {

using FG = FunctionGenerator;
using HalvernEngine::ConversionKind;
using HalvernEngine::EngineParameter;
using HalvernEngine::kEngineParameters;
using HalvernEngine::ModuleId;

constexpr float kRate = 48000.0f;

float Step(uint32_t inPosition, uint32_t inPositions)
{
    return (static_cast<float>(inPosition) + 0.5f) / static_cast<float>(inPositions);
}

// The conversions the instrument gives its function generators.
void ApplyInstrumentConversions(UnitModule& ioModule)
{
    for (const EngineParameter& p : kEngineParameters) {
        if (p.owner != ModuleId::FunctionGenerator1) {
            continue;
        }
        const auto& c = p.conversion;
        if (c.kind == ConversionKind::Stepped) {
            ioModule.SetParameterStepCount(p.index, c.positions);
        } else if (c.kind != ConversionKind::None) {
            ioModule.SetParameterRange(p.index, HalvernEngine::UnitRecordKind(c.kind), c.start, c.end, c.shape);
        }
    }
}

// "RateUnSynced" is polynomial over 0.1..20 with exponent 5.
float RateNormalised(float inHz) { return std::pow((inHz - 0.1f) / 19.9f, 0.2f); }
float TensionNormalised(float inTension) { return (inTension + 1000.0f) / 2000.0f; }

struct Point {
    float x, y;
};

class FunctionGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override { Make(true); }

    void Make(bool inWithRandom)
    {
        gen = std::make_unique<FG>(inWithRandom ? &random : nullptr);
        ApplyInstrumentConversions(*gen);
        gen->SetSampleRate(kRate);
        gen->SetParameter(FG::kOnOff, 1.0f);
    }

    // Points 1.. with straight segments; the last point index follows the count.
    void SetPoints(const std::vector<Point>& inPoints, float inTension = 0.0f)
    {
        for (uint32_t i = 0; i < inPoints.size(); ++i) {
            gen->SetParameter(FG::kPointX1 + i, inPoints[i].x);
            gen->SetParameter(FG::kPointY1 + i, inPoints[i].y);
            if (i + 1 < inPoints.size()) {
                gen->SetParameter(FG::kTension1 + i, TensionNormalised(inTension));
            }
        }
        gen->SetParameter(FG::kLastActivePointIndex, Step(static_cast<uint32_t>(inPoints.size() - 1), 16));
    }
    void SetMode(uint32_t inMode) { gen->SetParameter(FG::kMode, Step(inMode, 3)); }
    void SetFree(float inHz)
    {
        gen->SetParameter(FG::kMidiSync, 0.0f);
        gen->SetParameter(FG::kRateUnSynced, RateNormalised(inHz));
    }
    void SetSynced(uint32_t inIndex)
    {
        gen->SetParameter(FG::kMidiSync, 1.0f);
        gen->SetParameter(FG::kRateSynced, Step(inIndex, 17));
    }

    bool Block(int32_t inFrames = 48, std::vector<std::array<uint8_t, 3>> inEvents = {}, float inTempo = 120.0f,
               uint8_t inPlaying = 0, float inSongPosition = 0.0f)
    {
        return BlockOf(*gen, inFrames, inEvents, inTempo, inPlaying, inSongPosition);
    }
    bool BlockOf(FG& ioGenerator, int32_t inFrames, const std::vector<std::array<uint8_t, 3>>& inEvents,
                 float inTempo, uint8_t inPlaying, float inSongPosition)
    {
        events.Clear();
        for (const auto& e : inEvents) {
            events.Push(e[0], e[1], e[2]);
        }
        ModuleProcessData data;
        data.mEvents = &events;
        data.mSampleCount = inFrames;
        data.mTempo = inTempo;
        data.mPlaying = inPlaying;
        data.mSongPosition = inSongPosition;
        return ioGenerator.Process(data);
    }

    float Out() const { return gen->GetParameterValue(FG::kOutputValue); }
    float Running() const { return gen->GetParameterValue(FG::kIsRunning); }

    std::mt19937 random; // default seed, as the instrument's
    std::unique_ptr<FG> gen;
    EventList events;
};

const std::vector<Point> kTriangle = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};

TEST_F(FunctionGeneratorTest, NameChannelsAndParameters)
{
    EXPECT_EQ(gen->GetName(), "FunctionGenerator");
    EXPECT_EQ(gen->GetInputCount(), 0u);
    EXPECT_EQ(gen->GetOutputCount(), 0u);
    ASSERT_EQ(gen->GetParameterCount(), 96u);
    for (uint32_t i = 0; i < 96; ++i) {
        EXPECT_EQ(gen->GetParameterRecord(i).mName, HalvernEngine::kFunctionGeneratorParameterNames[i]);
    }
    FG fresh;
    EXPECT_EQ(fresh.GetParameterValue(FG::kTension1), -1000.0f);
    EXPECT_EQ(fresh.GetParameterValue(FG::kRandomAmount), 1.0f);
    EXPECT_FLOAT_EQ(fresh.GetParameterValue(FG::kSmooth), 0.00001f);
    EXPECT_EQ(fresh.GetParameterValue(FG::kAmount), -1.0f);
    fresh.SetParameter(FG::kLastActivePointIndex, 1.0f);
    EXPECT_EQ(fresh.GetParameterValue(FG::kLastActivePointIndex), 15.0f);
}

// Free-running 1 Hz triangle: rises linearly to 1 at half a second and falls back to 0.
TEST_F(FunctionGeneratorTest, OneHertzRampPeaksAtHalfASecond)
{
    SetPoints(kTriangle);
    SetMode(2);
    SetFree(1.0f);
    std::vector<float> out;
    for (int b = 0; b <= 1000; ++b) { // 48-sample blocks: block b starts at b milliseconds
        ASSERT_TRUE(Block());
        out.push_back(Out());
        ASSERT_EQ(Running(), 1.0f);
    }
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_NEAR(static_cast<double>(peak), 500.0, 1.0);
    EXPECT_NEAR(out[static_cast<size_t>(peak)], 1.0f, 2e-3f);
    struct Case {
        int block;
        float expected;
    };
    for (const Case c : {Case{0, 0.0f}, Case{100, 0.2f}, Case{250, 0.5f}, Case{400, 0.8f}, Case{600, 0.8f},
                         Case{750, 0.5f}, Case{900, 0.2f}, Case{1000, 0.0f}}) {
        EXPECT_NEAR(out[static_cast<size_t>(c.block)], c.expected, 1e-4f) << "at " << c.block << " ms";
    }
    // The next cycle starts again from the first point.
    ASSERT_TRUE(Block());
    ASSERT_TRUE(Block());
    EXPECT_NEAR(Out(), 0.0f, 1e-6f);
    EXPECT_EQ(Running(), 1.0f);
}

struct TensionCase {
    float tension;
    float y0, y1;
    float expected; // at the middle of the segment
};

class Tension : public FunctionGeneratorTest, public ::testing::WithParamInterface<TensionCase> {};

TEST_P(Tension, CurveShapes)
{
    const TensionCase c = GetParam();
    SetPoints({{0.0f, c.y0}, {1.0f, c.y1}}, c.tension);
    SetMode(2);
    SetFree(1.0f);
    for (int b = 0; b <= 500; ++b) {
        ASSERT_TRUE(Block());
    }
    EXPECT_NEAR(Out(), c.expected, 1e-3f) << "tension " << c.tension;
    EXPECT_EQ(gen->GetParameterValue(FG::kFeedbackNextPoint), 1.0f);
    EXPECT_NEAR(gen->GetParameterValue(FG::kFeedbackPositionInSegment), 0.5f, 1e-4f);
}

// Negative tensions leave the first point quickly, positive ones slowly; +-1000 is a step that
// holds the second point (negative) or the first (positive).
INSTANTIATE_TEST_SUITE_P(Table, Tension,
                         ::testing::Values(TensionCase{0.0f, 0.0f, 1.0f, 0.5f},
                                           TensionCase{0.00005f, 0.0f, 1.0f, 0.5f},
                                           TensionCase{-1.0f, 0.0f, 1.0f, 0.622459f},
                                           TensionCase{1.0f, 0.0f, 1.0f, 0.377541f},
                                           TensionCase{-5.0f, 0.0f, 1.0f, 0.924142f},
                                           TensionCase{5.0f, 0.0f, 1.0f, 0.075858f},
                                           TensionCase{-5.0f, 1.0f, 0.0f, 0.075858f},
                                           TensionCase{-1000.0f, 0.2f, 0.8f, 0.8f},
                                           TensionCase{1000.0f, 0.2f, 0.8f, 0.2f}));

struct SyncedCase {
    uint32_t index;
    double samples; // cycle length at 120 beats per minute and 48000 Hz
};

class SyncedCycle : public FunctionGeneratorTest, public ::testing::WithParamInterface<SyncedCase> {};

// Synced to the tempo (transport stopped): one cycle lasts the table's length in bars.
TEST_P(SyncedCycle, LengthInSamplesAt120)
{
    const SyncedCase c = GetParam();
    SetPoints(kTriangle);
    SetMode(2);
    SetSynced(c.index);
    constexpr int32_t kFrames = 24;
    float previous = -1.0f;
    double wrapAt = -1.0;
    float peak = 0.0f;
    for (int b = 0; b < 20000 && wrapAt < 0.0; ++b) {
        ASSERT_TRUE(Block(kFrames));
        const float phase = gen->GetPhase();
        peak = std::max(peak, Out());
        if (phase < previous) {
            wrapAt = static_cast<double>(b) * kFrames;
        }
        previous = phase;
    }
    // The position advances before it is read: the block that starts a new cycle ends at
    // (b + 1) x frames samples.
    EXPECT_NEAR(wrapAt + kFrames, c.samples, kFrames) << "index " << c.index;
    EXPECT_NEAR(peak, 1.0f, 2.0 * kFrames / c.samples + 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, SyncedCycle,
                         ::testing::Values(SyncedCase{4, 384000.0}, SyncedCase{6, 192000.0}, SyncedCase{7, 96000.0},
                                           SyncedCase{8, 48000.0}, SyncedCase{9, 32000.0}, SyncedCase{10, 24000.0},
                                           SyncedCase{12, 12000.0}, SyncedCase{14, 6000.0},
                                           SyncedCase{16, 3000.0}));

struct HostCase {
    uint32_t index;
    float songPosition; // beats
    float expected;     // triangle value at the host's place in the cycle
};

class HostPosition : public FunctionGeneratorTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostPosition, FollowsTheTransport)
{
    const HostCase c = GetParam();
    SetPoints(kTriangle);
    SetMode(2);
    SetSynced(c.index);
    ASSERT_TRUE(Block(48, {}, 120.0f, 1, c.songPosition));
    EXPECT_NEAR(Out(), c.expected, 1e-5f) << c.songPosition;
    EXPECT_EQ(Running(), 1.0f);
}

// A bar is four beats; a count-in before the song's start wraps into the cycle.
INSTANTIATE_TEST_SUITE_P(Table, HostPosition,
                         ::testing::Values(HostCase{7, 0.0f, 0.0f}, HostCase{7, 1.0f, 0.5f}, HostCase{7, 2.0f, 1.0f},
                                           HostCase{7, 3.0f, 0.5f}, HostCase{7, 6.0f, 1.0f},
                                           HostCase{8, 1.0f, 1.0f}, HostCase{6, 4.0f, 1.0f},
                                           HostCase{7, -2.0f, 1.0f}, HostCase{7, -1.0f, 0.5f}));

TEST_F(FunctionGeneratorTest, KeyPlaysOneCycleThatFinishesAfterRelease)
{
    SetPoints({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.3f}});
    SetMode(0);
    SetFree(1.0f);
    for (int b = 0; b < 10; ++b) {
        ASSERT_TRUE(Block());
        ASSERT_EQ(Running(), 0.0f);
        ASSERT_EQ(Out(), 0.0f);
    }
    ASSERT_TRUE(Block(48, {{0x90, 60, 100}}));
    EXPECT_EQ(Running(), 1.0f);
    for (int b = 1; b < 300; ++b) {
        ASSERT_TRUE(Block());
    }
    EXPECT_NEAR(Out(), 0.598f, 1e-3f); // block 299 of the cycle
    ASSERT_TRUE(Block(48, {{0x80, 60, 0}}));
    EXPECT_EQ(Running(), 1.0f); // the started cycle runs on
    int stoppedAt = -1;
    for (int b = 301; b < 1100 && stoppedAt < 0; ++b) {
        ASSERT_TRUE(Block());
        if (Running() == 0.0f) {
            stoppedAt = b;
        }
    }
    EXPECT_NEAR(stoppedAt, 1001, 1); // one cycle: 1000 blocks of a millisecond
    for (int b = 0; b < 20; ++b) {
        ASSERT_TRUE(Block());
        EXPECT_EQ(Running(), 0.0f);
    }
}

TEST_F(FunctionGeneratorTest, HeldKeyHoldsTheLastPointUntilReleased)
{
    SetPoints({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.3f}});
    SetMode(0);
    SetFree(1.0f);
    ASSERT_TRUE(Block(48, {{0x90, 60, 100}}));
    for (int b = 1; b < 1100; ++b) {
        ASSERT_TRUE(Block());
    }
    EXPECT_NEAR(Out(), 0.3f, 1e-5f);
    EXPECT_EQ(Running(), 1.0f);
    EXPECT_EQ(gen->GetParameterValue(FG::kFeedbackNextPoint), 2.0f);
    EXPECT_EQ(gen->GetParameterValue(FG::kFeedbackPositionInSegment), 1.0f);
    ASSERT_TRUE(Block(48, {{0x80, 60, 0}}));
    EXPECT_EQ(Running(), 0.0f);
    // A new key starts again from the first point.
    ASSERT_TRUE(Block(48, {{0x90, 62, 100}}));
    EXPECT_EQ(Running(), 1.0f);
    EXPECT_NEAR(Out(), 0.0f, 1e-6f);
}

TEST_F(FunctionGeneratorTest, SyncedKeyCycleHoldsAfterOneCycle)
{
    SetPoints({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.3f}});
    SetMode(0);
    SetSynced(8); // half a bar: 48000 samples at 120
    ASSERT_TRUE(Block(48, {{0x90, 60, 100}}));
    for (int b = 1; b < 1200; ++b) {
        ASSERT_TRUE(Block());
    }
    EXPECT_NEAR(Out(), 0.3f, 1e-5f);
    EXPECT_EQ(Running(), 1.0f);
}

TEST_F(FunctionGeneratorTest, OnOffSwitchStopsAndRestarts)
{
    SetPoints(kTriangle);
    SetMode(2);
    SetFree(1.0f);
    for (int b = 0; b < 200; ++b) {
        ASSERT_TRUE(Block());
    }
    ASSERT_NEAR(Out(), 0.398f, 1e-3f);
    gen->SetParameter(FG::kOnOff, 0.0f);
    ASSERT_TRUE(Block());
    EXPECT_EQ(Running(), 0.0f);
    EXPECT_EQ(Out(), 0.0f); // restarted at the first point
    for (int b = 0; b < 10; ++b) {
        ASSERT_TRUE(Block());
        EXPECT_EQ(Out(), 0.0f);
    }
    gen->SetParameter(FG::kOnOff, 1.0f);
    ASSERT_TRUE(Block());
    EXPECT_EQ(Running(), 1.0f);
    ASSERT_TRUE(Block());
    EXPECT_NEAR(Out(), 0.002f, 1e-4f);
}

TEST_F(FunctionGeneratorTest, TransportStartRestartsTheCycle)
{
    SetPoints(kTriangle);
    SetMode(2);
    SetFree(1.0f);
    for (int b = 0; b < 200; ++b) {
        ASSERT_TRUE(Block());
    }
    ASSERT_GT(Out(), 0.3f);
    ASSERT_TRUE(Block(48, {}, 120.0f, 1));
    EXPECT_NEAR(Out(), 0.0f, 1e-6f);
}

TEST_F(FunctionGeneratorTest, ControlWithoutAnInputReadsZero)
{
    SetPoints({{0.0f, 0.4f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    SetMode(0); // no key: the control input runs it all the same
    gen->SetParameter(FG::kCntrl, 1.0f);
    gen->SetParameter(FG::kCntrlSrc, 1.0f);
    for (int b = 0; b < 5; ++b) {
        ASSERT_TRUE(Block());
        EXPECT_EQ(Running(), 1.0f);
        EXPECT_NEAR(Out(), 0.4f, 1e-6f);
        EXPECT_EQ(gen->GetPhase(), 0.0f);
    }
}

TEST_F(FunctionGeneratorTest, ControlValueSetsThePosition)
{
    SetPoints(kTriangle);
    gen->SetParameter(FG::kCntrl, 1.0f);
    ASSERT_TRUE(Block());
    std::vector<float> values(8, 0.25f);
    values[1] = 0.75f;
    float* channels[1] = {values.data()};
    ModuleProcessData data;
    data.mInputs = channels;
    data.mInputCount = 1;
    data.mSampleCount = 8;
    data.mTempo = 120.0f;
    EXPECT_FLOAT_EQ(gen->CurrentPhase(data), 0.25f);
    gen->SetParameterValue(FG::kCntrlSrc, 1.0f);
    EXPECT_FLOAT_EQ(gen->CurrentPhase(data), 0.75f);
    gen->SetParameterValue(FG::kCntrlSrc, 8.0f); // past the block's values
    EXPECT_EQ(gen->CurrentPhase(data), 0.0f);
    gen->SetParameterValue(FG::kCntrlSrc, 1.0f);
    gen->Generate(data);
    EXPECT_NEAR(Out(), 0.5f, 1e-6f);
}

struct EndCase {
    uint32_t points;
};

class PhaseAtTheEnd : public FunctionGeneratorTest, public ::testing::WithParamInterface<EndCase> {};

// A position exactly at the end of the cycle is the last point in use, not a point past it.
TEST_P(PhaseAtTheEnd, GivesTheLastPoint)
{
    const uint32_t count = GetParam().points;
    std::vector<Point> points;
    for (uint32_t i = 0; i < count; ++i) {
        points.push_back({static_cast<float>(i) / static_cast<float>(count - 1), 0.1f + 0.05f * static_cast<float>(i)});
    }
    Make(false);
    SetPoints(points);
    for (uint32_t i = count; i < 16; ++i) { // stale points beyond the last one in use
        gen->SetParameter(FG::kPointX1 + i, 0.9f);
        gen->SetParameter(FG::kPointY1 + i, 0.9f);
    }
    gen->SetParameter(FG::kCntrl, 1.0f);
    ASSERT_TRUE(Block());
    float value = 1.0f;
    float* channels[1] = {&value};
    ModuleProcessData data;
    data.mInputs = channels;
    data.mInputCount = 1;
    data.mSampleCount = 1;
    data.mTempo = 120.0f;
    gen->Generate(data);
    EXPECT_EQ(gen->GetParameterValue(FG::kFeedbackNextPoint), static_cast<float>(count - 1));
    EXPECT_NEAR(Out(), points.back().y, 1e-5f);
    EXPECT_EQ(gen->GetParameterValue(FG::kFeedbackPositionInSegment), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, PhaseAtTheEnd, ::testing::Values(EndCase{2}, EndCase{3}, EndCase{9}, EndCase{16}));

TEST_F(FunctionGeneratorTest, RandomOffsetsStayInsideTheirRangesAndVanishWithAmountZero)
{
    const std::vector<Point> points = {{0.0f, 0.2f}, {0.3f, 0.9f}, {0.6f, 0.1f}, {1.0f, 0.5f}};
    SetPoints(points);
    for (uint32_t i = 0; i < 4; ++i) {
        gen->SetParameter(FG::kRandomX1 + i, 1.0f);
        gen->SetParameter(FG::kRandomY1 + i, 1.0f);
    }
    SetMode(2);
    SetFree(20.0f);
    bool anyX = false, anyY = false;
    for (int b = 0; b < 2000; ++b) { // many cycles, each with new offsets
        ASSERT_TRUE(Block());
        for (uint32_t i = 0; i < 3; ++i) {
            const float y = points[i].y + gen->GetRandomOffsetY(i);
            ASSERT_GE(y, -1e-6f);
            ASSERT_LE(y, 1.0f + 1e-6f);
            anyY = anyY || gen->GetRandomOffsetY(i) != 0.0f;
        }
        // The last point takes the first one's offset so that a loop closes; the output stays
        // within 0..1 even where that carries the last point past an end.
        ASSERT_EQ(gen->GetRandomOffsetY(3), gen->GetRandomOffsetY(0));
        for (uint32_t j = 1; j < 3; ++j) {
            const float x = points[j].x + gen->GetRandomOffsetX(j);
            ASSERT_GE(x, points[j - 1].x + gen->GetRandomOffsetX(j - 1) - 1e-6f);
            ASSERT_LE(x, points[j + 1].x + 1e-6f);
            anyX = anyX || gen->GetRandomOffsetX(j) != 0.0f;
        }
        ASSERT_GE(Out(), 0.0f);
        ASSERT_LE(Out(), 1.0f);
    }
    EXPECT_TRUE(anyX);
    EXPECT_TRUE(anyY);

    gen->SetParameter(FG::kRandomAmount, 0.0f);
    gen->SetParameter(FG::kOnOff, 0.0f); // the restart draws again
    ASSERT_TRUE(Block());
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(gen->GetRandomOffsetX(i), 0.0f);
        EXPECT_EQ(gen->GetRandomOffsetY(i), 0.0f);
    }
}

TEST_F(FunctionGeneratorTest, WithoutARandomGeneratorThereAreNoOffsets)
{
    Make(false);
    SetPoints(kTriangle);
    for (uint32_t i = 0; i < 3; ++i) {
        gen->SetParameter(FG::kRandomX1 + i, 1.0f);
        gen->SetParameter(FG::kRandomY1 + i, 1.0f);
    }
    SetMode(2);
    SetFree(20.0f);
    for (int b = 0; b < 300; ++b) {
        ASSERT_TRUE(Block());
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(gen->GetRandomOffsetX(i), 0.0f);
            ASSERT_EQ(gen->GetRandomOffsetY(i), 0.0f);
        }
    }
}

TEST_F(FunctionGeneratorTest, SmoothOneLimitsEachBlocksChange)
{
    // A step to 1 at the start of the cycle.
    SetPoints({{0.0f, 0.0f}, {1.0f, 1.0f}}, -1000.0f);
    SetMode(2);
    SetFree(0.1f);
    gen->SetParameter(FG::kSmooth, 1.0f);
    constexpr int32_t kFrames = 32;
    const float limit = static_cast<float>(kFrames) / (0.3f * kRate);
    float previous = 0.0f;
    int blocks = 0;
    while (Out() < 1.0f && blocks < 1000) {
        ASSERT_TRUE(Block(kFrames));
        ++blocks;
        EXPECT_LE(Out() - previous, limit * 1.0001f);
        EXPECT_GE(Out() - previous, limit * 0.999f * (Out() < 1.0f ? 1.0f : 0.0f));
        previous = Out();
    }
    EXPECT_NEAR(blocks, static_cast<int>(std::ceil(1.0f / limit)), 1);
}

TEST_F(FunctionGeneratorTest, MirrorsAnotherGeneratorExceptItsSwitch)
{
    auto other = std::make_unique<FG>(&random);
    gen->AttachObserver(other->GetObserver());
    other->SetParameter(FG::kOnOff, 0.0f);
    gen->SetParameter(FG::kPointY1 + 1, 0.7f);
    gen->SetParameter(FG::kOnOff, 1.0f);
    EXPECT_FLOAT_EQ(other->GetParameterValue(FG::kPointY1 + 1), 0.7f);
    EXPECT_EQ(other->GetParameterValue(FG::kOnOff), 0.0f);

    // Two generators mirroring each other pass a change on once.
    other->AttachObserver(gen->GetObserver());
    other->SetParameter(FG::kPointY1 + 2, 0.3f);
    EXPECT_FLOAT_EQ(gen->GetParameterValue(FG::kPointY1 + 2), 0.3f);
    gen->SetParameter(FG::kPointY1 + 3, 0.6f);
    EXPECT_FLOAT_EQ(other->GetParameterValue(FG::kPointY1 + 3), 0.6f);

    gen.reset(); // its observers are let go, and it leaves the list it was in
    EXPECT_FALSE(other->GetObserver().IsAttached());
    EXPECT_FALSE(other->HasObservers());
    other->SetParameter(FG::kPointY1, 0.1f);
}

// Random parameter values, tempi (also unusable ones), transport changes, song positions and
// keys for a few seconds: every result stays finite and in range.
TEST_F(FunctionGeneratorTest, RandomSweepStaysFinite)
{
    std::mt19937 driver(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto second = std::make_unique<FG>(&random);
    ApplyInstrumentConversions(*second);
    second->SetSampleRate(44100.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tempi[] = {120.0f, 0.0f, -60.0f, nan, 37.5f, 300.0f, std::numeric_limits<float>::infinity()};
    float songPosition = -4.0f;
    int moving = 0; // blocks whose output differs from the block before
    float last = -1.0f;
    for (int b = 0; b < 4000; ++b) { // about 5 seconds in 64-sample blocks
        for (int k = 0; k < 6; ++k) {
            const auto index = static_cast<uint32_t>(driver() % 96);
            const float x = (driver() % 10 == 0) ? static_cast<float>(driver() % 2) : unit(driver);
            gen->SetParameter(index, x);
            second->SetParameter(index, x);
        }
        std::vector<std::array<uint8_t, 3>> keys;
        if (driver() % 7 == 0) {
            keys.push_back({static_cast<uint8_t>(driver() % 2 ? 0x90 : 0x80), static_cast<uint8_t>(driver() % 128),
                            static_cast<uint8_t>(driver() % 128)});
        }
        const float tempo = tempi[driver() % 7];
        const uint8_t playing = (b / 300) % 2;
        songPosition += 0.0533f;
        for (FG* g : {gen.get(), second.get()}) {
            const int32_t frames = static_cast<int32_t>(driver() % 4 == 0 ? driver() % 512 : 64);
            ASSERT_TRUE(BlockOf(*g, frames, keys, tempo, playing, songPosition));
            const float out = g->GetParameterValue(FG::kOutputValue);
            ASSERT_TRUE(std::isfinite(out)) << "block " << b;
            ASSERT_GE(out, 0.0f) << "block " << b;
            ASSERT_LE(out, 1.0f) << "block " << b;
            ASSERT_TRUE(std::isfinite(g->GetParameterValue(FG::kFeedbackPositionInSegment))) << "block " << b;
            const float next = g->GetParameterValue(FG::kFeedbackNextPoint);
            ASSERT_GE(next, 0.0f);
            ASSERT_LE(next, 15.0f);
            ASSERT_TRUE(std::isfinite(g->GetParameter(FG::kOutputValue)));
            ASSERT_TRUE(std::isfinite(g->GetPhase()));
            if (g == gen.get()) {
                moving += out != last ? 1 : 0;
                last = out;
            }
        }
    }
    EXPECT_GT(moving, 100); // the sweep did run the generator
}

// ---- In the instrument ----

using HalvernEngine::Halvern;
namespace index = HalvernEngine::index;

TEST(FunctionGeneratorInInstrument, OutputDrivesTheChosenDestination)
{
    auto instrument = HalvernEngine::testing::MakeInstrument();
    Halvern& h = *instrument;
    ASSERT_TRUE(HalvernEngine::testing::WaitForFirstOrder(h));
    auto number = [](uint32_t local) { return 52u + local; }; // generator 1
    ASSERT_TRUE(h.SetParameter(884, 1.0f));
    ASSERT_TRUE(h.SetParameter(number(FG::kOnOff), 1.0f));
    ASSERT_TRUE(h.SetParameter(number(FG::kMode), Step(2, 3)));
    ASSERT_TRUE(h.SetParameter(number(FG::kRateUnSynced), RateNormalised(1.0f)));
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(h.SetParameter(number(FG::kPointX1 + i), kTriangle[i].x));
        ASSERT_TRUE(h.SetParameter(number(FG::kPointY1 + i), kTriangle[i].y));
    }
    ASSERT_TRUE(h.SetParameter(number(FG::kTension1), 0.5f));
    ASSERT_TRUE(h.SetParameter(number(FG::kTension1 + 1), 0.5f));
    ASSERT_TRUE(h.SetParameter(number(FG::kLastActivePointIndex), Step(2, 16)));
    ASSERT_TRUE(h.SetParameter(number(FG::kAmount), 1.0f));
    ASSERT_TRUE(h.SetParameter(number(FG::kDestination), HalvernEngine::testing::StepPosition(1, 85)));
    const UnitModule* generator = h.GetModule(ModuleId::FunctionGenerator1);
    float highest = 0.0f;
    for (int b = 0; b < 300; ++b) {
        ASSERT_TRUE(HalvernEngine::testing::ProcessBlock(h, 48));
        ASSERT_EQ(generator->GetParameterValue(index::fg::kIsRunning), 1.0f);
        const float out = generator->GetParameterValue(index::fg::kOutputValue);
        EXPECT_FLOAT_EQ(h.GetModulationSource(0).total, out);
        highest = std::max(highest, out);
    }
    EXPECT_NEAR(highest, 0.6f, 0.01f); // 300 ms into the 1 Hz triangle
    // The editor reads the next point and the position inside the segment.
    EXPECT_FLOAT_EQ(h.GetParameter(number(FG::kFeedbackNextPoint)), 1.0f / 15.0f);
    EXPECT_GT(h.GetParameter(number(FG::kFeedbackPositionInSegment)), 0.5f);
}

} // namespace
} // namespace Volmane::dsplibv1
