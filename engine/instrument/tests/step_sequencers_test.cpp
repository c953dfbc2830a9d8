// The voltage and note sequencers rendered on their own (step lengths, positional stepping,
// notes and their gates, transposition, pass-through, pads, polyrhythm, data records, the
// step-limit and tempo guards, a random sweep) and through the instrument (the note
// sequencer's keys reach the keyboard; the voltage sequencer's pads reach the keyboard preset).

#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/modules/NoteSequencer.h"
#include "engine/instrument/modules/VoltageSequencer.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

constexpr float kRate = 48000.0f;
using Seq = dsplibv1::Sequencer;

struct Event {
    int64_t sample;
    uint8_t status;
    uint8_t key;
    uint8_t velocity;
};

template <class T>
class Rig {
public:
    explicit Rig(ModuleId inId)
    {
        ApplyConversions(module, inId);
        module.SetSampleRate(kRate);
        output.assign(65536, 0.0f);
        outputPointer = output.data();
    }

    // On, always running, free or synced.
    void Start(bool inSynced = false, uint32_t inMode = 2)
    {
        module.SetParameter(Seq::kOnOff, 1.0f);
        module.SetParameter(Seq::kMode, StepPosition(inMode, 3));
        module.SetParameter(Seq::kMidiSync, inSynced ? 1.0f : 0.0f);
    }
    void SetFreeRate(float inStepsPerMinute) { module.SetParameterValue(Seq::kRateUnSynced, inStepsPerMinute); }
    void SetSyncedRate(uint32_t inIndex) { module.SetParameter(Seq::kRateSynced, StepPosition(inIndex, 7)); }

    // One block; the events it writes are collected with their block's start sample.
    void Run(int32_t inFrames, std::vector<std::array<uint8_t, 3>> inEvents = {}, float inTempo = 120.0f,
             bool inPlaying = false, float inSongPosition = 0.0f)
    {
        events.Clear();
        for (const auto& e : inEvents) {
            events.Push(e[0], e[1], e[2]);
        }
        out.Clear();
        dsplibv1::ModuleProcessData data;
        data.mOutputs = &outputPointer;
        data.mOutputCount = T::kOutputCount;
        data.mEvents = &events;
        data.mOutputEvents = &out;
        data.mSampleCount = inFrames;
        data.mTempo = inTempo;
        data.mPlaying = inPlaying ? 1 : 0;
        data.mSongPosition = inSongPosition;
        ASSERT_TRUE(module.Process(data));
        for (uint32_t i = 0; i < out.mCount; ++i) {
            const auto& e = out.mEvents[i];
            written.push_back({sample, e.mData[0], e.mData[1], e.mData[2]});
        }
        sample += inFrames;
    }

    // Sample-by-sample; the samples at which "CurrentStep" changed.
    std::vector<int64_t> StepChanges(int64_t inSamples, float inTempo = 120.0f)
    {
        std::vector<int64_t> changes;
        float last = module.GetParameterValue(Seq::kCurrentStep);
        for (int64_t i = 0; i < inSamples; ++i) {
            Run(1, {}, inTempo);
            const float now = module.GetParameterValue(Seq::kCurrentStep);
            if (now != last) {
                changes.push_back(sample - 1);
            }
            last = now;
        }
        return changes;
    }

    T module;
    dsplibv1::EventList events;
    dsplibv1::EventList out;
    std::vector<float> output;
    float* outputPointer = nullptr;
    std::vector<Event> written;
    int64_t sample = 0;
};

std::vector<float> Matrix(uint32_t inTracks)
{
    return std::vector<float>(static_cast<size_t>(inTracks) * 32, 0.0f);
}

bool SetMatrix(Seq& ioModule, const std::vector<float>& inMatrix)
{
    return ioModule.SetMatrix(inMatrix.data(), static_cast<uint32_t>(inMatrix.size() * sizeof(float)));
}

bool SetLengths(Seq& ioModule, const std::vector<float>& inLengths)
{
    return ioModule.SetTrackLengths(inLengths.data(), static_cast<uint32_t>(inLengths.size() * sizeof(float)));
}

// ---- Step lengths ---------------------------------------------------------------------------

TEST(StepSequencer, StepLengthInSamples)
{
    const struct Case {
        bool synced;
        float rate; // steps per minute (free) or "RateSynced" index (synced)
        float tempo;
        int64_t samples;
    } cases[] = {
        {false, 120.0f, 120.0f, 6000}, // 15 / 120 x 48000
        {false, 40.0f, 120.0f, 18000},
        {false, 300.0f, 120.0f, 2400},
        {true, 4.0f, 120.0f, 6000},  // a sixteenth at 120 beats per minute
        {true, 0.0f, 120.0f, 24000}, // a quarter
        {true, 6.0f, 120.0f, 3000},  // a thirty-second
        {true, 4.0f, 90.0f, 8000},   // the tempo stretches synced steps
        {true, 2.0f, 120.0f, 12000}, // an eighth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "synced " << c.synced << " rate " << c.rate << " tempo " << c.tempo);
        Rig<VoltageSequencer> rig(ModuleId::VoltageSequencer);
        rig.Start(c.synced);
        if (c.synced) {
            rig.SetSyncedRate(static_cast<uint32_t>(c.rate));
        } else {
            rig.SetFreeRate(c.rate);
        }
        // The first step may be shorter: the counter started with the period set before the
        // rate was chosen. From then on every step has the same length.
        const std::vector<int64_t> changes = rig.StepChanges(4 * c.samples + 10, c.tempo);
        ASSERT_GE(changes.size(), 3u);
        EXPECT_LE(changes[0], c.samples);
        for (size_t i = 1; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i] - changes[i - 1], c.samples) << i;
        }
    }
}

TEST(StepSequencer, PositionalSteppingFollowsTheSongPosition)
{
    const struct Case {
        float position;
        float step;
        float inStep;
    } cases[] = {
        {1.0f, 4.0f, 0.0f},    // one quarter note: four sixteenths
        {1.125f, 4.0f, 0.5f},  // half a sixteenth further
        {0.0f, 0.0f, 0.0f},
        {8.25f, 1.0f, 0.0f},   // 33 sixteenths wrap on the 32 steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Rig<NoteSequencer> rig(ModuleId::NoteSequencer);
        rig.Start(true, 2);
        rig.SetSyncedRate(4);
        rig.Run(1, {}, 120.0f, true, c.position);
        EXPECT_FLOAT_EQ(rig.module.GetParameterValue(Seq::kCurrentStep), c.step);
        EXPECT_NEAR(rig.module.GetParameterValue(Seq::kPositionInStep), c.inStep, 1e-6);
    }
}

// ---- Notes ----------------------------------------------------------------------------------

class NoteRig : public Rig<NoteSequencer> {
public:
    NoteRig() : Rig(ModuleId::NoteSequencer)
    {
        Start();
        SetFreeRate(120.0f); // 6000 samples per step
    }
    std::vector<Event> Of(uint8_t inStatus) const
    {
        std::vector<Event> result;
        for (const Event& e : written) {
            if (e.status == inStatus) {
                result.push_back(e);
            }
        }
        return result;
    }
};

TEST(StepSequencer, CellOfTwoPlaysKey83ThroughItsGate)
{
    NoteRig rig;
    auto matrix = Matrix(24);
    matrix[0] = 2.0f; // row 0, step 0: a note of two steps
    ASSERT_TRUE(SetMatrix(rig.module, matrix));
    rig.Run(0, {{0x90, 60, 90}}); // the player's key: input seen, base note 60
    EXPECT_EQ(rig.module.GetBaseNote(), 60);
    rig.written.clear();
    for (int i = 0; i < 13000; ++i) {
        rig.Run(1);
    }
    const auto ons = rig.Of(0x90);
    ASSERT_GE(ons.size(), 1u);
    EXPECT_EQ(ons[0].sample, 0);
    EXPECT_EQ(ons[0].key, 83); // 60 + 24 - 0 - 1
    EXPECT_EQ(ons[0].velocity, 100);
    EXPECT_EQ(ons.size(), 1u);
    // The note sounds through step 1 and ends at its gate (0.99 of the step).
    std::vector<Event> offs;
    for (const Event& e : rig.Of(0x80)) {
        if (e.sample > 0) {
            offs.push_back(e);
        }
    }
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].key, 83);
    EXPECT_EQ(offs[0].sample, 6000 + 5940);
}

TEST(StepSequencer, NoNoteOnBeforeAnyInputWasSeen)
{
    NoteRig rig;
    auto matrix = Matrix(24);
    matrix[0] = 2.0f;
    ASSERT_TRUE(SetMatrix(rig.module, matrix));
    for (int i = 0; i < 4; ++i) {
        rig.Run(4096);
    }
    EXPECT_TRUE(rig.Of(0x90).empty());
    EXPECT_FALSE(rig.module.HasSeenInput());
}

TEST(StepSequencer, AKeyTransposesTheSoundingNotes)
{
    NoteRig rig;
    auto matrix = Matrix(24);
    matrix[0] = 4.0f;          // row 0: key base + 23
    matrix[2 * 32 + 0] = 4.0f; // row 2: key base + 21
    ASSERT_TRUE(SetMatrix(rig.module, matrix));
    rig.Run(0, {{0x90, 60, 100}});
    rig.Run(1000);
    rig.written.clear();
    rig.Run(64, {{0x90, 62, 100}});
    // Not passed on (the matrix plays); note-offs of the old keys, then note-ons of the new.
    ASSERT_EQ(rig.written.size(), 4u);
    const uint8_t expected[4][2] = {{0x80, 83}, {0x80, 81}, {0x90, 85}, {0x90, 83}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.written[i].status, expected[i][0]) << i;
        EXPECT_EQ(rig.written[i].key, expected[i][1]) << i;
    }
    EXPECT_EQ(rig.module.GetBaseNote(), 62);
    // The same key again, or a key of another channel, transposes nothing.
    rig.written.clear();
    rig.Run(64, {{0x90, 62, 100}, {0x91, 70, 100}});
    EXPECT_TRUE(rig.written.empty());
}

TEST(StepSequencer, PlayerKeysPassOnlyWhileTheMatrixIsSilent)
{
    const struct Case {
        bool notes;
        bool on;
        bool passed;
    } cases[] = {{false, true, true}, {true, true, false}, {true, false, true}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "notes " << c.notes << " on " << c.on);
        NoteRig rig;
        rig.module.SetParameter(Seq::kOnOff, c.on ? 1.0f : 0.0f);
        auto matrix = Matrix(24);
        if (c.notes) {
            matrix[5 * 32 + 3] = 1.0f;
        }
        ASSERT_TRUE(SetMatrix(rig.module, matrix));
        EXPECT_EQ(rig.module.GetActiveCells(), c.notes ? 1 : 0);
        rig.Run(16, {{0x90, 48, 77}, {0xB0, 1, 64}, {0x80, 48, 0}});
        std::vector<Event> passed;
        for (const Event& e : rig.written) {
            if (e.key == 48 || e.status == 0xB0) {
                passed.push_back(e);
            }
        }
        if (c.passed) {
            ASSERT_EQ(passed.size(), 3u);
            EXPECT_EQ(passed[0].status, 0x90);
            EXPECT_EQ(passed[0].velocity, 77);
            EXPECT_EQ(passed[1].status, 0xB0);
            EXPECT_EQ(passed[2].status, 0x80);
        } else {
            EXPECT_TRUE(passed.empty());
        }
    }
}

TEST(StepSequencer, SwitchingOffEndsTheNotes)
{
    NoteRig rig;
    auto matrix = Matrix(24);
    matrix[0] = 8.0f;
    ASSERT_TRUE(SetMatrix(rig.module, matrix));
    rig.Run(0, {{0x90, 60, 100}});
    rig.Run(1000);
    ASSERT_EQ(rig.Of(0x90).size(), 1u);
    rig.written.clear();
    rig.module.SetParameter(Seq::kOnOff, 0.0f);
    rig.Run(64);
    // Every track's key is released, the sounding 83 among them.
    EXPECT_EQ(rig.Of(0x80).size(), 24u);
    bool released = false;
    for (const Event& e : rig.Of(0x80)) {
        released = released || e.key == 83;
    }
    EXPECT_TRUE(released);
    EXPECT_TRUE(rig.Of(0x90).empty());
    EXPECT_EQ(rig.module.GetParameterValue(Seq::kIsRunning), 0.0f);
}

TEST(StepSequencer, KeysAboveTheMidiRangeAreDropped)
{
    NoteRig rig;
    auto matrix = Matrix(24);
    matrix[0] = 1.0f; // row 0: base + 23
    ASSERT_TRUE(SetMatrix(rig.module, matrix));
    rig.Run(0, {{0x90, 120, 100}}); // 120 + 23 = 143
    rig.Run(12000);
    EXPECT_TRUE(rig.written.empty());
}

// ---- Voltage sequencer ------------------------------------------------------------------------

TEST(StepSequencer, StepPadsSelectThePads)
{
    const struct Case {
        float stepPad;
        float pad;
    } cases[] = {{0.25f, 0.0f}, {0.5f, 1.0f},  {0.75f, 2.0f}, {1.0f, 3.0f},
                 {0.0f, 4.0f},  {0.3f, 0.0f},  {0.125f, 0.0f}, // halves round away from zero
                 {2.0f, 3.0f},  {-1.0f, 4.0f}, {std::nanf(""), 4.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(VoltageSequencer::PadFor(c.stepPad), c.pad) << c.stepPad;
    }

    Rig<VoltageSequencer> rig(ModuleId::VoltageSequencer);
    rig.module.SetParameterStepCount(VoltageSequencer::kVoltagePad, 5);
    std::array<float, 32> ones;
    ones.fill(1.0f);
    ASSERT_TRUE(rig.module.SetMatrix(ones.data(), sizeof(ones)));
    std::array<float, 32> pads{};
    const float sequence[] = {0.5f, 0.0f, 0.25f, 1.0f, 0.75f};
    for (size_t i = 0; i < 5; ++i) {
        pads[i] = sequence[i];
    }
    ASSERT_TRUE(rig.module.SetStepPads(pads.data(), sizeof(pads)));
    EXPECT_FALSE(rig.module.SetStepPads(pads.data(), 124));
    rig.Start();
    rig.SetFreeRate(120.0f);
    const float expected[] = {1.0f, 4.0f, 0.0f, 3.0f, 2.0f};
    for (size_t step = 0; step < 5; ++step) {
        rig.Run(3000); // middle of the step
        EXPECT_EQ(rig.module.GetParameterValue(VoltageSequencer::kVoltagePad), expected[step]) << step;
        rig.Run(2990); // past the gate at the end of the step
        EXPECT_EQ(rig.module.GetParameterValue(VoltageSequencer::kVoltagePad), VoltageSequencer::kNoPad) << step;
        rig.Run(10);
    }
    // The channel carries nothing; switching off selects no pad.
    std::fill(rig.output.begin(), rig.output.end(), 7.0f);
    rig.Run(3000);
    for (int32_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(rig.output[static_cast<size_t>(i)], 0.0f);
    }
    rig.module.SetParameter(Seq::kOnOff, 0.0f);
    rig.Run(64);
    EXPECT_EQ(rig.module.GetParameterValue(VoltageSequencer::kVoltagePad), VoltageSequencer::kNoPad);
}

// ---- Polyrhythm, data, guards -------------------------------------------------------------------

TEST(StepSequencer, SwitchingPolyrhythmOffAlignsTheTracks)
{
    NoteRig rig;
    std::vector<float> lengths(24, 8.0f);
    lengths[0] = 4.0f;
    ASSERT_TRUE(SetLengths(rig.module, lengths));
    rig.module.SetParameter(Seq::kPolyrhythm, 1.0f);
    rig.module.SetParameter(Seq::kNbStepsBeforeReset, 1.0f); // 32 steps before the restart
    rig.Run(6 * 6000 - 100); // steps 0..5
    EXPECT_EQ(rig.module.GetStepLimit(), 32);
    EXPECT_EQ(rig.module.GetCurrentStep(0), 1.0f); // 5 mod 4
    EXPECT_EQ(rig.module.GetCurrentStep(1), 5.0f);
    rig.module.SetParameter(Seq::kPolyrhythm, 0.0f);
    rig.Run(1);
    for (uint32_t t = 0; t < 24; ++t) {
        EXPECT_EQ(rig.module.GetCurrentStep(t), 5.0f) << t;
        EXPECT_EQ(rig.module.GetData().GetTrackLengths()[t], 8.0f) << t;
    }
    EXPECT_EQ(rig.module.GetStepLimit(), 8);
    EXPECT_FALSE(rig.module.IsPolyrhythm());
}

TEST(StepSequencer, DataRecordsOfTheWrongSizeAreRefused)
{
    NoteSequencer notes;
    auto matrix = Matrix(24);
    matrix[0] = 3.0f;
    const std::vector<float> tracks(24, 0.5f);
    const struct Case {
        const char* name;
        bool (Seq::*set)(const void*, uint32_t) noexcept;
        const void* data;
        uint32_t good;
    } cases[] = {
        {"matrix", &Seq::SetMatrix, matrix.data(), 24 * 32 * 4},
        {"gate lengths", &Seq::SetGateLengths, tracks.data(), 96},
        {"gate offsets", &Seq::SetGateRandomOffsets, tracks.data(), 96},
        {"track lengths", &Seq::SetTrackLengths, tracks.data(), 96},
        {"swings", &Seq::SetTrackSwings, tracks.data(), 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> before = notes.GetData().GetMatrix();
        EXPECT_FALSE((notes.*c.set)(c.data, c.good - 4));
        EXPECT_FALSE((notes.*c.set)(c.data, c.good + 4));
        EXPECT_FALSE((notes.*c.set)(nullptr, c.good));
        EXPECT_EQ(notes.GetData().GetMatrix(), before);
        EXPECT_TRUE((notes.*c.set)(c.data, c.good));
    }
    EXPECT_EQ(notes.GetData().GetMatrix()[0], 3.0f);
}

TEST(StepSequencer, ActiveCellsCountOnlyWithinTheTrackLength)
{
    NoteSequencer notes;
    auto matrix = Matrix(24);
    matrix[0 * 32 + 0] = 1.0f;
    matrix[0 * 32 + 20] = 1.0f;
    matrix[3 * 32 + 31] = -1.0f; // not a note
    ASSERT_TRUE(SetMatrix(notes, matrix));
    EXPECT_EQ(notes.GetActiveCells(), 2);
    ASSERT_TRUE(SetLengths(notes, std::vector<float>(24, 16.0f)));
    EXPECT_EQ(notes.GetStepLimit(), 16);
    ASSERT_TRUE(SetMatrix(notes, matrix));
    EXPECT_EQ(notes.GetActiveCells(), 1);
}

TEST(StepSequencer, StepLimitNeverFallsBelowOne)
{
    const struct Case {
        bool polyrhythm;
        float steps; // "NbStepsBeforeReset" (normalised)
        float length;
        int32_t limit;
    } cases[] = {
        {true, 0.0f, 32.0f, 1},  {true, 1.0f, 32.0f, 32}, {true, 0.5f, 32.0f, 16},
        {false, 0.0f, 0.0f, 1},  {false, 0.0f, -3.0f, 1}, {false, 0.0f, std::nanf(""), 1},
        {false, 0.0f, 12.0f, 12}, {false, 0.0f, 100.0f, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.polyrhythm << " " << c.steps << " " << c.length);
        Rig<NoteSequencer> rig(ModuleId::NoteSequencer);
        rig.Start(true, 2);
        rig.SetSyncedRate(4);
        auto matrix = Matrix(24);
        for (float& cell : matrix) {
            cell = 1.0f;
        }
        ASSERT_TRUE(SetMatrix(rig.module, matrix));
        ASSERT_TRUE(SetLengths(rig.module, std::vector<float>(24, c.length)));
        rig.module.SetParameter(Seq::kPolyrhythm, c.polyrhythm ? 1.0f : 0.0f);
        rig.module.SetParameter(Seq::kNbStepsBeforeReset, c.steps);
        rig.Run(0, {{0x90, 60, 100}});
        // Positional stepping divides by the limit; free stepping restarts on it.
        for (float position : {0.0f, 1.0f, 3.3f, 1000.0f}) {
            rig.Run(256, {}, 120.0f, true, position);
        }
        rig.Run(20000, {}, 120.0f, false);
        EXPECT_EQ(rig.module.GetStepLimit(), c.limit);
        const float step = rig.module.GetParameterValue(Seq::kCurrentStep);
        EXPECT_TRUE(step >= 0.0f && step < 32.0f) << step;
    }
}

TEST(StepSequencer, UnusableTemposNeverReachTheTiming)
{
    Rig<VoltageSequencer> rig(ModuleId::VoltageSequencer);
    rig.Start(true);
    rig.SetSyncedRate(4);
    rig.Run(64);
    ASSERT_FLOAT_EQ(rig.module.GetPeriod(), 6000.0f);
    for (float tempo : {0.0f, -120.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(tempo);
        rig.Run(64, {}, tempo);
        rig.Run(64, {}, tempo, true, 2.0f);
        EXPECT_FLOAT_EQ(rig.module.GetPeriod(), 6000.0f);
        EXPECT_TRUE(std::isfinite(rig.module.GetParameterValue(Seq::kPositionInStep)));
    }
    // A rate that the free clock cannot use keeps the last period.
    rig.module.SetParameter(Seq::kMidiSync, 0.0f);
    rig.SetFreeRate(0.0f);
    rig.Run(64);
    EXPECT_TRUE(std::isfinite(rig.module.GetPeriod()));
    EXPECT_GT(rig.module.GetPeriod(), 0.0f);
}

TEST(StepSequencer, RunStateZeroFollowsTheHeldKeys)
{
    NoteRig rig;
    rig.module.SetParameter(Seq::kMode, StepPosition(0, 3));
    auto matrix = Matrix(24);
    for (uint32_t s = 0; s < 32; ++s) {
        matrix[s] = 1.0f;
    }
    ASSERT_TRUE(SetMatrix(rig.module, matrix));
    rig.Run(12000);
    EXPECT_TRUE(rig.written.empty()); // no key held: the sequencer waits
    rig.Run(12000, {{0x90, 60, 100}});
    EXPECT_FALSE(rig.Of(0x90).empty());
    rig.written.clear();
    rig.Run(64, {{0x80, 60, 0}});
    rig.Run(64);
    // Released: every note ends and nothing new starts.
    EXPECT_FALSE(rig.Of(0x80).empty());
    rig.written.clear();
    rig.Run(24000);
    EXPECT_TRUE(rig.Of(0x90).empty());
}

TEST(StepSequencer, RandomSweepStaysInRange)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3; ++round) {
        Rig<NoteSequencer> rig(ModuleId::NoteSequencer);
        auto matrix = Matrix(24);
        for (float& cell : matrix) {
            const float r = unit(random);
            cell = r < 0.7f ? 0.0f : (r < 0.98f ? std::floor(r * 40.0f - 28.0f) : std::nanf(""));
        }
        matrix[5] = std::numeric_limits<float>::infinity();
        ASSERT_TRUE(SetMatrix(rig.module, matrix));
        const int64_t total = static_cast<int64_t>(kRate) * 4;
        while (rig.sample < total) {
            if (unit(random) < 0.05f) {
                const uint32_t index = static_cast<uint32_t>(unit(random) * 18.0f) % 18;
                rig.module.SetParameter(index, unit(random));
            }
            if (unit(random) < 0.02f) {
                std::vector<float> lengths(24);
                for (float& l : lengths) {
                    l = unit(random) * 40.0f - 4.0f;
                }
                SetLengths(rig.module, lengths);
                SetLengths(rig.module, lengths);
                rig.module.SetGateLengths(lengths.data(), 96);
                rig.module.SetGateRandomOffsets(lengths.data(), 96);
            }
            std::vector<std::array<uint8_t, 3>> events;
            if (unit(random) < 0.2f) {
                events.push_back({static_cast<uint8_t>(unit(random) < 0.5f ? 0x90 : 0x80),
                                  static_cast<uint8_t>(byte(random) & 0x7F), static_cast<uint8_t>(byte(random))});
            }
            const float tempos[] = {120.0f, 0.0f, -3.0f, std::nanf(""), 300.0f, 1.0f};
            const float tempo = tempos[static_cast<size_t>(unit(random) * 5.99f)];
            const float position = unit(random) < 0.1f ? std::nanf("") : unit(random) * 2000.0f - 10.0f;
            const int32_t frames = 1 + static_cast<int32_t>(unit(random) * 1023.0f);
            rig.Run(frames, events, tempo, unit(random) < 0.5f, position);
            ASSERT_LE(rig.out.mCount, 254u);
            for (uint32_t i = 0; i < rig.out.mCount; ++i) {
                ASSERT_LE(rig.out.mEvents[i].mData[1], 127);
            }
            const float step = rig.module.GetParameterValue(Seq::kCurrentStep);
            ASSERT_TRUE(step >= 0.0f && step < 32.0f) << step;
            ASSERT_TRUE(std::isfinite(rig.module.GetParameterValue(Seq::kPositionInStep)));
        }
    }
}

// ---- Through the instrument -----------------------------------------------------------------

using testing::MakeInstrument;
using testing::ProcessBlock;
using testing::StepPosition;

// The key the sounding voice plays, from its pitch (1.2 V per octave) relative to a reference
// voltage; -1 when no gate is high.
struct Sounding {
    int voice = -1;
    float pitch = 0.0f;
};

Sounding FindSounding(Halvern& ioInstrument)
{
    for (uint32_t v = 0; v < 4; ++v) {
        const float gate = ioInstrument.GetVoiceBuffer(v, Halvern::eB14)[255];
        if (gate > 2.0f) {
            return {static_cast<int>(v), ioInstrument.GetVoiceBuffer(v, Halvern::eB12)[255]};
        }
    }
    return {};
}

constexpr uint32_t kNoteSequencerFirst = 582;
constexpr uint32_t kMatrixStateNumber = 590;

void RunSettled(Halvern& ioInstrument, const dsplibv1::EventList* inEvents = nullptr)
{
    ASSERT_TRUE(ProcessBlock(ioInstrument, 256, 120.0f, inEvents));
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(ProcessBlock(ioInstrument, 256));
    }
}

TEST(StepSequencerInInstrument, NoteSequencerKeysReachTheKeyboard)
{
    // Reference: key 83 and key 85 played by hand.
    float handPitch83 = 0.0f;
    float handPitch85 = 0.0f;
    {
        auto instrument = MakeInstrument();
        dsplibv1::EventList keys;
        keys.Push(0x90, 83, 100);
        RunSettled(*instrument, &keys);
        const Sounding s = FindSounding(*instrument);
        ASSERT_GE(s.voice, 0);
        handPitch83 = s.pitch;
        keys.Clear();
        keys.Push(0x80, 83, 0);
        keys.Push(0x90, 85, 100);
        RunSettled(*instrument, &keys);
        handPitch85 = FindSounding(*instrument).pitch;
        EXPECT_NEAR(handPitch85 - handPitch83, 0.2f, 1e-3f); // two semitones at 0.1 V each
    }

    auto instrument = MakeInstrument();
    Halvern& h = *instrument;
    ASSERT_TRUE(h.SetParameter(877, 1.0f));                // 32 steps
    ASSERT_TRUE(h.SetParameter(881, 0.0f));                // free rate
    ASSERT_TRUE(h.SetParameter(883, StepPosition(2, 3)));  // always running
    ASSERT_TRUE(h.SetParameter(882, 1.0f));                // on
    std::vector<float> matrix(24 * 32, 0.0f);
    for (uint32_t s = 0; s < 32; ++s) {
        matrix[s] = 1.0f; // row 0 on every step
    }
    uint32_t size = static_cast<uint32_t>(matrix.size() * sizeof(float));
    ASSERT_TRUE(h.SetDataParameter(kMatrixStateNumber, matrix.data(), &size));
    uint32_t wrong = size - 4;
    EXPECT_FALSE(h.SetDataParameter(kMatrixStateNumber, matrix.data(), &wrong));

    // The player's key 60 only transposes: the keyboard plays 60 + 23.
    dsplibv1::EventList keys;
    keys.Push(0x90, 60, 100);
    RunSettled(h, &keys);
    Sounding s = FindSounding(h);
    ASSERT_GE(s.voice, 0);
    EXPECT_NEAR(s.pitch, handPitch83, 1e-3f);

    keys.Clear();
    keys.Push(0x90, 62, 100);
    RunSettled(h, &keys);
    s = FindSounding(h);
    ASSERT_GE(s.voice, 0);
    EXPECT_NEAR(s.pitch, handPitch85, 1e-3f);
    EXPECT_FLOAT_EQ(h.GetModule(ModuleId::NoteSequencer)->GetParameterValue(Seq::kIsRunning), 1.0f);

    // Switched off, the notes end and the player's keys play directly again.
    ASSERT_TRUE(h.SetParameter(882, 0.0f));
    RunSettled(h);
    EXPECT_LT(FindSounding(h).voice, 0);
    keys.Clear();
    keys.Push(0x90, 83, 100);
    RunSettled(h, &keys);
    s = FindSounding(h);
    ASSERT_GE(s.voice, 0);
    EXPECT_NEAR(s.pitch, handPitch83, 1e-3f);
}

TEST(StepSequencerInInstrument, VoltageSequencerPadsReachTheKeyboardPreset)
{
    auto instrument = MakeInstrument();
    Halvern& h = *instrument;
    float pads[32] = {};
    pads[0] = 0.75f; // pad 2
    pads[1] = 0.25f; // pad 0
    uint32_t size = sizeof(pads);
    ASSERT_TRUE(h.SetDataParameter(581, pads, &size));
    ASSERT_TRUE(h.SetParameter(877, 1.0f));
    ASSERT_TRUE(h.SetParameter(881, 0.0f));
    ASSERT_TRUE(h.SetParameter(883, StepPosition(2, 3)));
    ASSERT_TRUE(h.SetParameter(882, 1.0f));
    auto* voltages = static_cast<VoltageSequencer*>(h.GetModule(ModuleId::VoltageSequencer));
    const float rate = voltages->GetParameterValue(Seq::kRateUnSynced);
    ASSERT_GT(rate, 0.0f);
    ASSERT_TRUE(ProcessBlock(h, 64));
    const auto* preset = h.GetModule(ModuleId::KeyboardPreset);
    EXPECT_EQ(voltages->GetParameterValue(VoltageSequencer::kVoltagePad), 2.0f);
    EXPECT_EQ(preset->GetParameterValue(index::preset::kPad), 2.0f);
    // One step (15 / rate seconds) later: the second pad.
    const int32_t stepSamples = static_cast<int32_t>(std::ceil(15.0f / rate * testing::kSampleRate));
    int32_t done = 64;
    while (done < stepSamples + 64) {
        ASSERT_TRUE(ProcessBlock(h, 64));
        done += 64;
    }
    EXPECT_EQ(voltages->GetParameterValue(VoltageSequencer::kVoltagePad), 0.0f);
    EXPECT_EQ(preset->GetParameterValue(index::preset::kPad), 0.0f);
}

TEST(StepSequencerInInstrument, UnusableHostTemposNeverReachTheSequencers)
{
    auto instrument = MakeInstrument();
    Halvern& h = *instrument;
    ASSERT_TRUE(h.SetParameter(881, 1.0f));               // synced
    ASSERT_TRUE(h.SetParameter(879, StepPosition(4, 7))); // sixteenths
    ASSERT_TRUE(h.SetParameter(883, StepPosition(2, 3)));
    ASSERT_TRUE(h.SetParameter(882, 1.0f));
    ASSERT_TRUE(ProcessBlock(h, 64, 90.0f));
    for (float tempo : {0.0f, -60.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(tempo);
        ASSERT_TRUE(ProcessBlock(h, 64, tempo));
        for (ModuleId id : {ModuleId::VoltageSequencer, ModuleId::NoteSequencer}) {
            const auto* sequencer = static_cast<const Seq*>(h.GetModule(id));
            EXPECT_FLOAT_EQ(sequencer->GetTempo(), 90.0f);
            EXPECT_FLOAT_EQ(sequencer->GetPeriod(), 8000.0f); // a sixteenth at 90 beats per minute
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
