// The gravity generator: its run modes, loop restarts in time with the host, the impact gate,
// the obstacle layout records, and its place in the instrument (gate to the keyboard,
// modulation of a chosen destination).

#include "engine/instrument/modules/GravityGenerator.h"

#include "engine/instrument/Halvern.h"
#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;

using GG = GravityGenerator;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kBorderLow = 0.015f;

// What the generator publishes after a block.
struct Outputs {
    float x = 0.0f;
    float y = 0.0f;
    float gate = 0.0f;
    float running = 0.0f;
    float wormHole = 0.0f;
    bool SamePosition(const Outputs& inOther) const { return x == inOther.x && y == inOther.y; }
};

class Gravity : public ::testing::Test {
protected:
    // A new generator, set up the way the instrument does it (also between the cases of a table).
    void SetUp() override
    {
        mOwned = std::make_unique<GravityGenerator>();
        ApplyConversions(*mOwned, ModuleId::GravityGenerator);
        mOwned->SetSampleRate(kRate);
    }

    void SetNormalised(uint32_t inIndex, float inNormalised) { G().SetParameter(inIndex, inNormalised); }
    // A stepped parameter at one of its positions.
    void SetStep(uint32_t inIndex, uint32_t inPosition)
    {
        const float positions = G().GetParameterRecord(inIndex).mRangeEnd + 1.0f;
        SetNormalised(inIndex, (static_cast<float>(inPosition) + 0.5f) / positions);
    }
    // A mapped parameter at (close to) a value of its range.
    void SetValue(uint32_t inIndex, float inValue)
    {
        SetNormalised(inIndex, G().GetParameterRecord(inIndex).mMapping.ValueToNormalized(inValue));
    }
    float Value(uint32_t inIndex) const { return G().GetParameterValue(inIndex); }

    // Switched on in a run mode, starting at a place and direction without random deviation.
    void Configure(int32_t inMode, float inX, float inY, float inAngle, float inSpeed)
    {
        SetNormalised(GG::kOnOff, 1.0f);
        SetStep(GG::kTrigMode, static_cast<uint32_t>(inMode));
        SetValue(GG::kProjStartX, inX);
        SetValue(GG::kProjStartY, inY);
        SetValue(GG::kProjStartAngle, inAngle);
        SetValue(GG::kProjStartSpeed, inSpeed);
        SetNormalised(GG::kProjRandomDirectionAmount, 0.0f);
    }

    Outputs Run(int32_t inSamples = kBlock, float inTempo = 120.0f, bool inPlaying = true)
    {
        dsplibv1::ModuleProcessData data;
        data.mSampleCount = inSamples;
        data.mTempo = inTempo;
        data.mPlaying = inPlaying ? 1 : 0;
        EXPECT_TRUE(G().Process(data));
        return Read();
    }
    std::vector<Outputs> RunBlocks(int32_t inBlocks, float inTempo = 120.0f)
    {
        std::vector<Outputs> result;
        for (int32_t i = 0; i < inBlocks; ++i) {
            result.push_back(Run(kBlock, inTempo));
        }
        return result;
    }
    Outputs Read() const
    {
        return {Value(GG::kProjectileX), Value(GG::kProjectileY), Value(GG::kImpactGateTrigOut), Value(GG::kIsRunning),
                Value(GG::kWormHoleActivated)};
    }
    std::vector<float> Layout() const
    {
        float layout[GG::kLayoutFloatCount];
        G().GetLayout(layout);
        return std::vector<float>(layout, layout + GG::kLayoutFloatCount);
    }

    GravityGenerator& G() { return *mOwned; }
    const GravityGenerator& G() const { return *mOwned; }

    std::unique_ptr<GravityGenerator> mOwned;
};

// ---------------------------------------------------------------------------------------------
// Layout records
// ---------------------------------------------------------------------------------------------

TEST_F(Gravity, StartsWithNoObstaclesAndTheGateOff)
{
    EXPECT_EQ(G().GetName(), "GravityGenerator");
    EXPECT_EQ(G().GetInputCount(), 0u);
    EXPECT_EQ(G().GetOutputCount(), 0u);
    EXPECT_EQ(G().GetParameterCount(), 31u);
    EXPECT_EQ(G().GetParameterRecord(GG::kGuiCommand).mName, "GUICommand");
    EXPECT_EQ(G().GetParameterRecord(GG::kGravityStateData).mName, "GravityStateData");
    EXPECT_EQ(G().GetParameterRecord(GG::kTriggerStatus).mName, "TriggerStatus");
    EXPECT_EQ(Value(GG::kImpactGateTrigOut), 0.0f);
    for (float f : Layout()) {
        EXPECT_EQ(f, -1.0f);
    }
}

TEST_F(Gravity, PointsLandInTheirObstaclesPlaceOfTheLayoutRecord)
{
    struct Case {
        uint32_t obstacle;
        uint32_t mouth;
        int32_t offset; // of A.x, or -1 when nothing may change
    };
    const Case cases[] = {
        {0, 0, 0},   {3, 0, 12},  {4, 0, 16},  {4, 1, 20},  {5, 1, 28},  {7, 1, 44}, {8, 0, 48},
        {11, 0, 60}, {12, 0, 64}, {15, 0, 76}, {0, 1, -1},  {9, 1, -1},  {16, 0, -1}, {4, 2, -1},
    };
    for (const Case& c : cases) {
        GravityGenerator generator;
        generator.SetPointA(c.obstacle, c.mouth, 0.5f, 0.25f);
        generator.SetPointB(c.obstacle, c.mouth, 1.5f, 0.75f);
        float layout[GG::kLayoutFloatCount];
        generator.GetLayout(layout);
        for (int32_t i = 0; i < static_cast<int32_t>(GG::kLayoutFloatCount); ++i) {
            float expected = -1.0f;
            if (c.offset >= 0 && i >= c.offset && i < c.offset + 4) {
                expected = std::array<float, 4>{0.5f, 0.25f, 1.5f, 0.75f}[static_cast<size_t>(i - c.offset)];
            }
            EXPECT_EQ(layout[i], expected) << "obstacle " << c.obstacle << " mouth " << c.mouth << " float " << i;
        }
    }
}

TEST_F(Gravity, LayoutRecordRoundTripsAndRefusesNonFiniteCoordinates)
{
    float stored[GG::kLayoutFloatCount];
    for (uint32_t i = 0; i < GG::kLayoutFloatCount; ++i) {
        stored[i] = 0.0123f * static_cast<float>(i + 1);
    }
    G().SetLayout(stored);
    std::vector<float> layout = Layout();
    EXPECT_EQ(std::memcmp(layout.data(), stored, sizeof(stored)), 0);

    // A stored layout with holes: the bad coordinates become "absent".
    stored[3] = kNaN;
    stored[30] = kInf;
    G().SetLayout(stored);
    layout = Layout();
    EXPECT_EQ(layout[3], -1.0f);
    EXPECT_EQ(layout[30], -1.0f);
    EXPECT_EQ(layout[2], stored[2]);
    EXPECT_EQ(layout[31], stored[31]);
}

TEST_F(Gravity, EditorCommandsMoveOnlyTheObstacleOfTheirGroup)
{
    struct Case {
        const char* what;
        float command[7];
        bool applied;
        int32_t offset; // of the four floats written, -1 for none
    };
    const Case cases[] = {
        {"wall 0", {0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, true, 0},
        {"wall 3, fraction truncated", {3.9f, 0.2f, 0, 0.1f, 0.2f, 0.3f, 0.4f}, true, 12},
        {"wormhole 5 mouth 0", {5, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f}, true, 24},
        {"wormhole 5 mouth 1", {5, 1, 1, 0.1f, 0.2f, 0.3f, 0.4f}, true, 28},
        {"planet 8", {8, 2, 0, 0.1f, 0.2f, 0.3f, 0.4f}, true, 48},
        {"repeller 15", {15, 3, 0, 0.1f, 0.2f, 0.3f, 0.4f}, true, 76},
        {"index 9 named a wormhole", {9, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f}, false, -1},
        {"index 4 named a wall", {4, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, false, -1},
        {"index 16", {16, 4, 0, 0.1f, 0.2f, 0.3f, 0.4f}, false, -1},
        {"negative index", {-1, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, false, -1},
        {"index not a number", {kNaN, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f}, false, -1},
        {"kind not a number", {0, kNaN, 0, 0.1f, 0.2f, 0.3f, 0.4f}, false, -1},
        {"wall mouth 1", {1, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f}, true, -1},
        {"wormhole mouth 2", {6, 1, 2, 0.1f, 0.2f, 0.3f, 0.4f}, true, -1},
    };
    for (const Case& c : cases) {
        GravityGenerator generator;
        EXPECT_EQ(generator.ApplyCommand(c.command), c.applied) << c.what;
        float layout[GG::kLayoutFloatCount];
        generator.GetLayout(layout);
        // x comes in half field units and is stored doubled.
        const float written[4] = {0.2f, 0.2f, 0.6f, 0.4f};
        for (int32_t i = 0; i < static_cast<int32_t>(GG::kLayoutFloatCount); ++i) {
            const bool inside = c.offset >= 0 && i >= c.offset && i < c.offset + 4;
            EXPECT_EQ(layout[i], inside ? written[i - c.offset] : -1.0f) << c.what << " float " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Motion, gate and loop
// ---------------------------------------------------------------------------------------------

TEST_F(Gravity, SwitchedOffHoldsTheStartWithTheGateOffAndRaisesLowStarts)
{
    struct Case {
        float startX, startY;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.015f, 0.015f},
        {0.5f, 0.25f, 0.5f, 0.25f},
        {2.0f, 1.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Configure(GG::kModeFree, c.startX, c.startY, 0.3f, 2.0f);
        SetNormalised(GG::kOnOff, 0.0f);
        for (int i = 0; i < 20; ++i) {
            const Outputs out = Run();
            EXPECT_NEAR(out.x, c.expectedX, 1e-6f) << c.startX;
            EXPECT_NEAR(out.y, c.expectedY, 1e-6f) << c.startY;
            EXPECT_EQ(out.running, 0.0f);
            EXPECT_EQ(out.gate, 0.0f);
        }
    }
    // Switched on, it leaves the start.
    SetNormalised(GG::kOnOff, 1.0f);
    Run();
    const Outputs moved = Run();
    EXPECT_EQ(moved.running, 1.0f);
    EXPECT_LT(moved.x, 1.99f);
}

// Bounce blocks seen from the outside, in a run along y = 0.5 between the left border and a
// vertical wall at x = 1: a border bounce leaves x at the border, a wall bounce is the first
// block that moves back left.
struct Bounces {
    std::vector<size_t> border;
    std::vector<size_t> wall;
};

Bounces FindBounces(const std::vector<Outputs>& inRun)
{
    Bounces bounces;
    for (size_t k = 2; k < inRun.size(); ++k) {
        if (std::fabs(inRun[k].x - kBorderLow) < 1e-5f) {
            bounces.border.push_back(k);
        }
        const float before = inRun[k - 1].x - inRun[k - 2].x;
        const float now = inRun[k].x - inRun[k - 1].x;
        if (before > 0.0f && now < 0.0f && inRun[k].x > 0.9f) {
            bounces.wall.push_back(k);
        }
    }
    return bounces;
}

TEST_F(Gravity, ImpactGateStrikesHoldsAndEndsAfterItsLength)
{
    struct Case {
        bool horizon;
        bool wall;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        SetUp();
        // A vertical wall at x 1 from y 0.2 to 0.8; the projectile runs along y 0.5.
        G().SetPointA(0, 0, 1.0f, 0.5f);
        G().SetPointB(0, 0, 1.0f, 0.8f);
        Configure(GG::kModeFree, 0.5f, 0.5f, 0.0f, 2.0f);
        SetStep(GG::kImpactGateHorizon, c.horizon ? 1 : 0);
        SetStep(GG::kImpactGateWall, c.wall ? 1 : 0);
        SetValue(GG::kImpactGateLength, 0.05f);
        Run(0); // applies the settings
        const float remaining = Value(GG::kImpactGateLength) * kRate;
        const size_t held = static_cast<size_t>(std::ceil(remaining / static_cast<float>(kBlock)));
        ASSERT_GT(held, 2u);

        const std::vector<Outputs> run = RunBlocks(static_cast<int32_t>(3.0f * kRate / kBlock));
        const Bounces bounces = FindBounces(run);
        ASSERT_GE(bounces.border.size(), 2u);
        ASSERT_GE(bounces.wall.size(), 2u);

        std::vector<size_t> struck;
        if (c.horizon) {
            struck.insert(struck.end(), bounces.border.begin(), bounces.border.end());
        }
        if (c.wall) {
            struck.insert(struck.end(), bounces.wall.begin(), bounces.wall.end());
        }
        // Every gate block belongs to the window of one strike: 1 in the strike's block, 2 until
        // the length has run out, then 0.
        std::vector<float> expected(run.size(), 0.0f);
        for (size_t k : struck) {
            for (size_t j = 0; j < held && k + j < run.size(); ++j) {
                expected[k + j] = j == 0 ? 1.0f : 2.0f;
            }
        }
        for (size_t k = 2; k < run.size(); ++k) {
            ASSERT_EQ(run[k].gate, expected[k]) << "horizon " << c.horizon << " wall " << c.wall << " block " << k;
        }
    }
}

TEST_F(Gravity, ForceCoefficientScalesThePullOfBodies)
{
    struct Case {
        uint32_t obstacle; // planet 8 or repeller 12, centred below the path
        uint32_t coefficient;
        int direction; // -1 pulled down, 0 straight, +1 pushed up
    };
    const Case cases[] = {{8, 0, 0}, {8, 1, -1}, {12, 0, 0}, {12, 2, +1}};
    for (const Case& c : cases) {
        SetUp();
        G().SetPointA(c.obstacle, 0, 1.0f, 0.3f);
        G().SetPointB(c.obstacle, 0, 1.0f, 0.05f); // reach 0.25: the path at y 0.5 passes inside
        Configure(GG::kModeFree, 0.3f, 0.5f, 0.0f, 1.0f);
        SetStep(GG::kForceCoefficient, c.coefficient);
        float lowest = 1.0f;
        float highest = 0.0f;
        for (const Outputs& out : RunBlocks(static_cast<int32_t>(1.2f * kRate / kBlock))) {
            lowest = std::min(lowest, out.y);
            highest = std::max(highest, out.y);
        }
        if (c.direction == 0) {
            EXPECT_NEAR(lowest, 0.5f, 1e-4f) << c.obstacle;
            EXPECT_NEAR(highest, 0.5f, 1e-4f) << c.obstacle;
        } else if (c.direction < 0) {
            EXPECT_LT(lowest, 0.49f) << c.obstacle;
        } else {
            EXPECT_GT(highest, 0.51f) << c.obstacle;
        }
    }
}

struct LoopCase {
    const char* what;
    bool synced;
    uint32_t barsIndex;          // synced: index into the bar table
    float unsyncedNormalised;    // not synced: the rate's position
    std::function<float(int32_t)> tempo; // per block
    int32_t blocks;
    std::vector<int32_t> restartBlocks; // the blocks in which the projectile restarts
};

TEST_F(Gravity, LoopRestartsInTimeWithTheHost)
{
    const auto steady = [](float inTempo) { return [inTempo](int32_t) { return inTempo; }; };
    // At 48 kHz and 64-sample blocks a second is 750 blocks; block 0 is the first of the loop,
    // so a loop of L seconds restarts in block 750 L - 1, 2 (750 L) - 1, ...
    const LoopCase cases[] = {
        {"one bar at 120 BPM: 2 s", true, 7, 0.0f, steady(120.0f), 4600, {1499, 2999, 4499}},
        {"one bar at 60 BPM: 4 s", true, 7, 0.0f, steady(60.0f), 6100, {2999, 5999}},
        {"two bars at 120 BPM: 4 s", true, 6, 0.0f, steady(120.0f), 6100, {2999, 5999}},
        {"eight bars at 240 BPM: 8 s", true, 0, 0.0f, steady(240.0f), 6100, {5999}},
        // 0.5 s in (a quarter of the loop), the tempo halves: the remaining 1.5 s become 3 s.
        {"120 then 60 BPM", true, 7, 0.0f, [](int32_t k) { return k < 375 ? 120.0f : 60.0f; }, 5700, {2624, 5624}},
        // Tempos the module must never divide by are ignored: the loop keeps 120 BPM.
        {"unusable tempos in between",
         true,
         7,
         0.0f,
         [](int32_t k) {
             const float bad[] = {0.0f, -60.0f, kNaN, kInf, -kInf, 1e-40f};
             return k % 2 == 0 ? 120.0f : bad[(k / 2) % 6];
         },
         3100,
         {1499, 2999}},
        // Not synced, the rate at its top (0.5 Hz) loops every 2 s whatever the tempo.
        {"unsynced 0.5 Hz", false, 0, 1.0f, steady(90.0f), 3100, {1499, 2999}},
    };
    for (const LoopCase& c : cases) {
        SetUp();
        Configure(GG::kModeLooping, 0.3f, 0.4f, 0.5f, 1.0f);
        SetStep(GG::kLoopMidiSync, c.synced ? 1 : 0);
        SetStep(GG::kLoopRateSynced, c.barsIndex);
        SetNormalised(GG::kLoopRateUnsynced, c.unsyncedNormalised);
        if (!c.synced) {
            ASSERT_FLOAT_EQ(Value(GG::kLoopRateUnsynced), 0.5f);
        }
        std::vector<Outputs> run;
        for (int32_t k = 0; k < c.blocks; ++k) {
            run.push_back(Run(kBlock, c.tempo(k)));
        }
        // Each restart puts the projectile back where the first block left it.
        std::vector<int32_t> restarts;
        for (int32_t k = 1; k < c.blocks; ++k) {
            if (run[static_cast<size_t>(k)].SamePosition(run[0])) {
                restarts.push_back(k);
            }
        }
        EXPECT_EQ(restarts, c.restartBlocks) << c.what;
        EXPECT_EQ(run.back().running, 1.0f) << c.what;
    }
}

TEST_F(Gravity, TransportStartRestartsTheLoopingModeOnly)
{
    for (int32_t mode : {GG::kModeLooping, GG::kModeFree}) {
        SetUp();
        Configure(mode, 0.3f, 0.4f, 0.5f, 1.0f);
        SetStep(GG::kLoopMidiSync, 1);
        SetStep(GG::kLoopRateSynced, 0); // eight bars: no loop restart in this run
        const Outputs first = Run(kBlock, 120.0f, false);
        std::vector<int32_t> restarts;
        for (int32_t k = 1; k < 600; ++k) {
            const bool playing = (k >= 100 && k < 300) || k >= 400;
            if (Run(kBlock, 120.0f, playing).SamePosition(first)) {
                restarts.push_back(k);
            }
        }
        if (mode == GG::kModeLooping) {
            EXPECT_EQ(restarts, (std::vector<int32_t>{100, 400}));
        } else {
            EXPECT_TRUE(restarts.empty());
        }
    }
}

TEST_F(Gravity, TriggerEventsStartStopAndRestartTheTriggeredMode)
{
    Configure(GG::kModeTriggered, 0.3f, 0.4f, 0.5f, 1.0f);
    // Selecting the mode stops the projectile at its start.
    Outputs held = Run();
    EXPECT_EQ(held.running, 0.0f);
    for (int i = 0; i < 10; ++i) {
        const Outputs out = Run();
        EXPECT_TRUE(out.SamePosition(held));
        EXPECT_EQ(out.running, 0.0f);
    }

    enum class Expect { Restart, Continue, Start };
    struct Case {
        float status;
        float running;
        Expect position; // in the block after the event
    };
    const Case cases[] = {
        {2.0f, 1.0f, Expect::Restart},  {1.0f, 1.0f, Expect::Continue}, {3.0f, 1.0f, Expect::Restart},
        {7.0f, 1.0f, Expect::Continue}, {0.0f, 0.0f, Expect::Start},     {1.0f, 1.0f, Expect::Restart},
    };
    // The first moving block after a restart.
    G().SetParameterValue(GG::kTriggerStatus, 2.0f);
    const Outputs firstMove = Run();
    EXPECT_FALSE(firstMove.SamePosition(held));
    G().SetParameterValue(GG::kTriggerStatus, 0.0f);
    Run();
    for (const Case& c : cases) {
        RunBlocks(40);
        const Outputs before = Read();
        G().SetParameterValue(GG::kTriggerStatus, c.status);
        const Outputs after = Run();
        EXPECT_EQ(after.running, c.running) << c.status;
        switch (c.position) {
        case Expect::Restart:
            EXPECT_TRUE(after.SamePosition(firstMove)) << c.status;
            break;
        case Expect::Continue:
            EXPECT_FALSE(after.SamePosition(firstMove)) << c.status;
            EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y), 0.01f) << c.status;
            break;
        case Expect::Start:
            EXPECT_TRUE(after.SamePosition(held)) << c.status;
            EXPECT_TRUE(Run().SamePosition(held)) << c.status; // and stays there
            break;
        }
    }
}

TEST_F(Gravity, WormHoleActivatedKeepsTheLastWormHolePassed)
{
    // Wormhole 6: mouth 0 faces a projectile coming from the left at x 1, mouth 1 lies at x 1.6
    // facing the same way; the projectile bounces between border, mouths and back sides.
    G().SetPointA(6, 0, 1.0f, 0.5f);
    G().SetPointB(6, 0, 1.0f, 0.7f);
    G().SetPointA(6, 1, 1.6f, 0.5f);
    G().SetPointB(6, 1, 1.6f, 0.7f);
    Configure(GG::kModeFree, 0.3f, 0.5f, 0.0f, 2.0f);
    const std::vector<Outputs> run = RunBlocks(static_cast<int32_t>(4.0f * kRate / kBlock));
    size_t firstPass = run.size();
    for (size_t k = 0; k < run.size(); ++k) {
        if (run[k].wormHole != 0.0f) {
            firstPass = k;
            break;
        }
    }
    ASSERT_LT(firstPass, run.size()) << "the projectile never went through";
    // Before: the initial 0; from then on: 6, also while far away from both mouths.
    size_t farAway = 0;
    for (size_t k = firstPass; k < run.size(); ++k) {
        EXPECT_EQ(run[k].wormHole, 6.0f) << k;
        if (run[k].x < 0.5f) {
            ++farAway;
        }
    }
    EXPECT_GT(farAway, 0u);
    // The generator's normalised position of it is that of position 6 of 16.
    EXPECT_FLOAT_EQ(G().GetParameter(GG::kWormHoleActivated), 6.0f / 15.0f);
}

TEST_F(Gravity, RandomSettingsCommandsAndHostChangesKeepTheOutputsBounded)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-3.0f, 3.0f);
    const float oddValues[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f};
    const float tempos[] = {0.0f, -120.0f, kNaN, kInf, 1e-40f, 1e30f, 1e-30f};
    Configure(GG::kModeFree, 0.3f, 0.4f, 0.5f, 1.0f);
    int64_t samples = 0;
    while (samples < static_cast<int64_t>(6 * kRate)) {
        const int changes = static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            SetNormalised(static_cast<uint32_t>(random() % GG::kParameterCount), unit(random));
        }
        if (random() % 8 == 0) {
            G().SetParameterValue(GG::kTriggerStatus, static_cast<float>(random() % 6));
        }
        if (random() % 4 == 0) {
            float command[7];
            for (float& f : command) {
                f = wide(random);
            }
            command[0] = static_cast<float>(random() % 18) - 1.0f;
            command[1] = static_cast<float>(random() % 5);
            if (random() % 10 == 0) {
                command[3 + random() % 4] = oddValues[random() % 6];
            }
            G().ApplyCommand(command);
        }
        const int32_t n = static_cast<int32_t>(random() % 193);
        const float tempo = random() % 5 == 0 ? tempos[random() % 7] : 20.0f + 280.0f * unit(random);
        const Outputs out = Run(n, tempo, random() % 3 != 0);
        samples += n;

        ASSERT_TRUE(std::isfinite(out.x) && out.x >= 0.0f && out.x <= 2.0f) << out.x;
        ASSERT_TRUE(std::isfinite(out.y) && out.y >= 0.0f && out.y <= 1.0f) << out.y;
        for (uint32_t i : {GG::kProjectileX, GG::kProjectileY, GG::kIsRunning, GG::kWormHoleActivated}) {
            const float normalised = G().GetParameter(i);
            ASSERT_TRUE(normalised >= 0.0f && normalised <= 1.0f) << i << " " << normalised;
        }
        ASSERT_TRUE(out.gate == 0.0f || out.gate == 1.0f || out.gate == 2.0f) << out.gate;
        ASSERT_TRUE(out.wormHole >= 0.0f && out.wormHole <= 15.0f && out.wormHole == std::floor(out.wormHole));
    }
    for (float f : Layout()) {
        EXPECT_TRUE(std::isfinite(f));
    }
}

// ---------------------------------------------------------------------------------------------
// In the instrument
// ---------------------------------------------------------------------------------------------

TEST(GravityInInstrument, ImpactGateReachesTheKeyboardAndTheOutputModulatesItsDestination)
{
    std::unique_ptr<Halvern> instrument = testing::MakeInstrument();
    Halvern& h = *instrument;
    ASSERT_TRUE(testing::WaitForFirstOrder(h));
    auto* gravity = static_cast<GravityGenerator*>(h.GetModule(ModuleId::GravityGenerator));
    dsplibv1::UnitModule* keyboard = h.GetModule(ModuleId::Keyboard);
    dsplibv1::UnitModule* generator1 = h.GetModule(ModuleId::FunctionGenerator1);
    using testing::StepPosition;

    constexpr uint32_t first = kFirstGravityNumber;
    ASSERT_TRUE(h.SetParameter(first + GG::kTrigMode, StepPosition(2, 3)));
    ASSERT_TRUE(h.SetParameter(first + GG::kImpactGateHorizon, StepPosition(1, 2)));
    ASSERT_TRUE(h.SetParameter(first + GG::kImpactGateLength, 0.2f));
    ASSERT_TRUE(h.SetParameter(first + GG::kProjStartSpeed, 1.0f)); // 4 field units per second
    ASSERT_TRUE(h.SetParameter(first + GG::kProjStartAngle, 0.1f));
    ASSERT_TRUE(h.SetParameter(first + GG::kProjRandomDirectionAmount, 0.0f));
    // "ProjectileX" drives the first function generator's "Amount" (position 47, number 144),
    // whose own value is the bottom of its range: the routed position is x's position.
    ASSERT_TRUE(h.SetParameter(144, 0.0f));
    ASSERT_TRUE(h.SetParameter(first + GG::kDestXFirst, StepPosition(47, 85)));
    ASSERT_TRUE(h.SetParameter(first + GG::kAmountXFirst, 1.0f));
    ASSERT_TRUE(h.SetParameter(first + GG::kOnOff, 1.0f));

    testing::BlockChannels channels(kBlock);
    bool sawStruck = false;
    bool sawHeld = false;
    float lowestX = 1.0f;
    float highestX = 0.0f;
    for (int i = 0; i < static_cast<int>(2.0f * kRate / kBlock); ++i) {
        ASSERT_TRUE(testing::ProcessBlock(h, kBlock, i % 3 == 0 ? kNaN : 120.0f, nullptr, &channels));
        const float gate = gravity->GetParameterValue(GG::kImpactGateTrigOut);
        ASSERT_EQ(keyboard->GetParameterValue(index::keyboard::kGateOff), gate) << i;
        sawStruck |= gate == 1.0f;
        sawHeld |= gate == 2.0f;
        const float x = gravity->GetParameter(GG::kProjectileX);
        ASSERT_FLOAT_EQ(generator1->GetParameter(index::fg::kAmount), x) << i;
        ASSERT_FLOAT_EQ(h.GetParameter(first + GG::kProjectileX), x);
        lowestX = std::min(lowestX, x);
        highestX = std::max(highestX, x);
    }
    EXPECT_TRUE(sawStruck);
    EXPECT_TRUE(sawHeld);
    EXPECT_LT(lowestX, 0.1f);
    EXPECT_GT(highestX, 0.9f);
    EXPECT_EQ(h.GetParameter(first + GG::kIsRunning), 1.0f);
}

} // namespace
} // namespace Volmane::HalvernEngine
