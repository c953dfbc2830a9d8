// The keyboard module rendered on its own: voice allocation, stealing and the return of
// displaced keys, pitch voltages, gates, portamento, the arpeggiator's order and rate, the
// pressure and wheel voltages, the tuning client without a library, and a random sweep.

#include "engine/instrument/MtsClient.h"
#include "engine/instrument/modules/Keyboard.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef VOLMANE_FAKE_MTS_PATH
#include <dlfcn.h>
#endif

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::StepPosition;

constexpr float kRate = 48000.0f;
constexpr int32_t kMaxFrames = 4096;
constexpr uint32_t kPolyphonyPositions = 4;

using K = Keyboard;

struct Note {
    bool on;
    uint8_t key;
    uint8_t velocity = 100;
    uint8_t channel = 0;
};

class KeyboardRig {
public:
    explicit KeyboardRig(MtsClient* inClient = nullptr) : keyboard(inClient)
    {
        ApplyConversions(keyboard, ModuleId::Keyboard);
        keyboard.SetSampleRate(kRate);
        for (uint32_t c = 0; c < K::kOutputCount; ++c) {
            outputs[c].assign(kMaxFrames, 0.0f);
            outputPointers[c] = outputs[c].data();
        }
        for (uint32_t c = 0; c < K::kInputCount; ++c) {
            inputs[c].assign(kMaxFrames, 0.0f);
            inputPointers[c] = inputs[c].data();
        }
        SetPolyphony(4);
        keyboard.SetParameter(K::kMasterTune, 0.5f); // ratio 1
        keyboard.SetParameter(K::kAddv, 0.5f);       // 0 V
    }

    void SetPolyphony(uint32_t inVoices)
    {
        keyboard.SetParameter(K::kPolyphony, StepPosition(inVoices - 1, kPolyphonyPositions));
    }

    // One block with the given notes at its start.
    void Run(const std::vector<Note>& inNotes = {}, int32_t inFrames = 256, float inTempo = 120.0f,
             bool inPlaying = false, float inSongPosition = 0.0f)
    {
        events.Clear();
        for (const Note& note : inNotes) {
            events.Push(static_cast<uint8_t>((note.on ? 0x90 : 0x80) | note.channel), note.key,
                        note.on ? note.velocity : 0);
        }
        RunEvents(inFrames, inTempo, inPlaying, inSongPosition);
    }

    void RunEvents(int32_t inFrames, float inTempo = 120.0f, bool inPlaying = false, float inSongPosition = 0.0f)
    {
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputPointers;
        data.mInputCount = K::kInputCount;
        data.mOutputs = outputPointers;
        data.mOutputCount = K::kOutputCount;
        data.mEvents = &events;
        data.mSampleCount = inFrames;
        data.mTempo = inTempo;
        data.mPlaying = inPlaying ? 1 : 0;
        data.mSongPosition = inSongPosition;
        frames = inFrames;
        ASSERT_TRUE(keyboard.Process(data));
    }

    // Lets the gates, pitches and slews settle.
    void Settle() { Run({}, 4096); }

    float Last(uint32_t inChannel) const { return outputs[inChannel][static_cast<size_t>(frames - 1)]; }

    // The key each voice sounds (from its pitch voltage), or -1 where its gate is low.
    std::array<int, 4> Sounding() const
    {
        std::array<int, 4> result{};
        for (uint32_t v = 0; v < 4; ++v) {
            const bool high = Last(K::GateOutput(v)) > 2.0f;
            result[v] = high ? static_cast<int>(std::lround(Last(K::PitchOutput(v)) * 10.0f + 24.0f)) : -1;
        }
        return result;
    }

    float NoteTriggered() const { return keyboard.GetParameterValue(K::kNoteTriggered); }

    Keyboard keyboard;
    dsplibv1::EventList events;
    std::array<std::vector<float>, K::kOutputCount> outputs;
    std::array<std::vector<float>, K::kInputCount> inputs;
    float* outputPointers[K::kOutputCount];
    float* inputPointers[K::kInputCount];
    int32_t frames = 0;
};

// ---- Voice allocation ----------------------------------------------------------------------

struct AllocationStep {
    std::vector<Note> notes;
    std::array<int, 4> sounding; // per voice; -1: gate low
};

struct AllocationCase {
    const char* name;
    uint32_t voices;
    std::vector<AllocationStep> steps;
};

TEST(Keyboard, VoiceAllocationStealingAndReturnOfWaitingKeys)
{
    const std::vector<AllocationCase> cases = {
        {"four held notes take the four voices in order, a fifth steals the oldest",
         4,
         {
             {{{true, 60}}, {60, -1, -1, -1}},
             {{{true, 62}}, {60, 62, -1, -1}},
             {{{true, 64}}, {60, 62, 64, -1}},
             {{{true, 65}}, {60, 62, 64, 65}},
             {{{true, 67}}, {67, 62, 64, 65}},
             // 60 lost its voice while held: the first voice to come free brings it back.
             {{{false, 62}}, {67, 60, 64, 65}},
             {{{false, 67}}, {-1, 60, 64, 65}},
             // The freed voice is the one a new note takes.
             {{{true, 70}}, {70, 60, 64, 65}},
         }},
        {"four notes in one block, then a fifth",
         4,
         {
             {{{true, 48}, {true, 50}, {true, 52}, {true, 53}}, {48, 50, 52, 53}},
             {{{true, 55}}, {55, 50, 52, 53}},
             {{{true, 57}}, {55, 57, 52, 53}},
             // The most recently displaced key (50) comes back first.
             {{{false, 55}}, {50, 57, 52, 53}},
             {{{false, 57}}, {50, 48, 52, 53}},
         }},
        {"one voice: the last key sounds, released keys hand back in reverse order",
         1,
         {
             {{{true, 60}}, {60, -1, -1, -1}},
             {{{true, 64}}, {64, -1, -1, -1}},
             {{{true, 67}}, {67, -1, -1, -1}},
             {{{false, 67}}, {64, -1, -1, -1}},
             {{{false, 64}}, {60, -1, -1, -1}},
             {{{false, 60}}, {-1, -1, -1, -1}},
         }},
        {"one voice: a waiting key that is let go does not come back",
         1,
         {
             {{{true, 60}}, {60, -1, -1, -1}},
             {{{true, 64}}, {64, -1, -1, -1}},
             {{{false, 60}}, {64, -1, -1, -1}},
             {{{false, 64}}, {-1, -1, -1, -1}},
         }},
        {"a note-on for a sounding key retriggers its own voice",
         4,
         {
             {{{true, 60}}, {60, -1, -1, -1}},
             {{{true, 60}}, {60, -1, -1, -1}},
             {{{true, 62}}, {60, 62, -1, -1}},
             {{{false, 60}}, {-1, 62, -1, -1}},
         }},
        {"two voices: note-off of a key that never sounded changes nothing",
         2,
         {
             {{{true, 60}, {true, 61}}, {60, 61, -1, -1}},
             {{{false, 90}}, {60, 61, -1, -1}},
             {{{true, 62}}, {62, 61, -1, -1}},
             {{{false, 61}}, {62, 60, -1, -1}},
         }},
    };

    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig rig;
        rig.SetPolyphony(c.voices);
        rig.Settle();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            rig.Run(c.steps[i].notes);
            rig.Settle();
            EXPECT_EQ(rig.Sounding(), c.steps[i].sounding);
        }
    }
}

TEST(Keyboard, RetriggerRestartsTheGatePeak)
{
    KeyboardRig rig;
    rig.Run({{true, 60}});
    rig.Settle();
    ASSERT_NEAR(rig.Last(K::GateOutput(0)), 5.5f, 1e-3f);
    rig.Run({{true, 60}}, 64);
    // The peak is back on the same voice, and no second voice started.
    EXPECT_GT(rig.Last(K::GateOutput(0)), 10.0f);
    EXPECT_EQ(rig.Last(K::GateOutput(1)), 0.0f);
}

TEST(Keyboard, NoteTriggeredTellsTheBlockOfTheFirstNoteFromLaterOnes)
{
    KeyboardRig rig;
    rig.Run();
    EXPECT_EQ(rig.NoteTriggered(), 0.0f);
    rig.Run({{true, 60}});
    EXPECT_EQ(rig.NoteTriggered(), 3.0f); // no voice was active before
    rig.Run();
    EXPECT_EQ(rig.NoteTriggered(), 1.0f);
    rig.Run({{true, 64}});
    EXPECT_EQ(rig.NoteTriggered(), 2.0f);
    rig.Run({{false, 60}});
    EXPECT_EQ(rig.NoteTriggered(), 1.0f);
    rig.Run({{false, 64}});
    EXPECT_EQ(rig.NoteTriggered(), 0.0f);
    EXPECT_EQ(rig.keyboard.GetParameterValue(K::kMasterVoice), 0.0f);
}

TEST(Keyboard, MasterVoiceIsTheVoiceThatStartedFromSilence)
{
    KeyboardRig rig;
    rig.Run({{true, 60}, {true, 62}}); // voices 0 and 1
    rig.Run({{false, 60}});
    rig.Run({{false, 62}});
    // From silence the oldest free voice is taken: voice 2, never used so far.
    rig.Run({{true, 70}});
    EXPECT_EQ(rig.keyboard.GetParameterValue(K::kMasterVoice), 2.0f);
    rig.Settle();
    EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{-1, -1, 70, -1}));
    // A second note does not move the master voice.
    rig.Run({{true, 72}});
    EXPECT_EQ(rig.keyboard.GetParameterValue(K::kMasterVoice), 2.0f);
}

TEST(Keyboard, NotesAboveKey127AndForeignStatusesAreIgnored)
{
    KeyboardRig rig;
    rig.events.Clear();
    rig.events.Push(0xB0, 1, 100);  // controller
    rig.events.Push(0xE0, 0, 64);   // pitch bend
    rig.events.Push(0x90, 60, 100);
    rig.events.Push(0x90, 200, 100); // not a key: skipped
    rig.events.Push(0x90, 64, 100);
    rig.RunEvents(256);
    rig.Settle();
    EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{60, 64, -1, -1}));
}

TEST(Keyboard, TransportStopLetsGoOfEveryKey)
{
    KeyboardRig rig;
    rig.Run({{true, 60}, {true, 64}}, 256, 120.0f, true, 0.0f);
    rig.Run({}, 4096, 120.0f, true, 0.1f);
    EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{60, 64, -1, -1}));
    rig.Run({}, 4096, 120.0f, false);
    EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{-1, -1, -1, -1}));
}

// ---- Pitch, gate, velocity ------------------------------------------------------------------

TEST(Keyboard, PitchFollowsTwelveTenthsOfAVoltPerOctaveFromKey24)
{
    struct PitchCase {
        uint8_t key;
        float addv;       // volts
        float masterTune; // normalised
        float volts;
    };
    const PitchCase cases[] = {
        {24, 0.0f, 0.5f, 0.0f},
        {36, 0.0f, 0.5f, 1.2f},
        {60, 0.0f, 0.5f, 3.6f},
        {61, 0.0f, 0.5f, 3.7f},
        {0, 0.0f, 0.5f, -2.4f},
        {127, 0.0f, 0.5f, 10.3f},
        {60, 1.5f, 0.5f, 5.1f},
        {60, -15.0f, 0.5f, -11.4f},
        // MasterTune at its ends: 10/11 and 12/11 of the frequency.
        {60, 0.0f, 0.0f, 3.6f + 1.2f * std::log2(10.0f / 11.0f)},
        {60, 0.0f, 1.0f, 3.6f + 1.2f * std::log2(12.0f / 11.0f)},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " addv " + std::to_string(c.addv));
        KeyboardRig rig;
        rig.keyboard.SetParameter(K::kAddv, (c.addv + 15.0f) / 30.0f);
        rig.keyboard.SetParameter(K::kMasterTune, c.masterTune);
        rig.Run({{true, c.key}});
        rig.Settle();
        EXPECT_NEAR(rig.Last(K::PitchOutput(0)), c.volts, 2e-4f);
    }
}

TEST(Keyboard, GateStartsWithAPeakThenHoldsAndFallsOnRelease)
{
    KeyboardRig rig;
    const int32_t peak = static_cast<int32_t>(std::floor(kRate * 0.00444f)); // 213 samples
    rig.Run({{true, 60, 127}}, 1024);
    const std::vector<float>& gate = rig.outputs[K::GateOutput(0)];
    EXPECT_NEAR(gate[static_cast<size_t>(peak / 2)], 11.2f, 0.01f);
    EXPECT_NEAR(gate[static_cast<size_t>(peak - 2)], 11.2f, 0.01f);
    EXPECT_LT(gate[static_cast<size_t>(peak + 5)], 11.0f);
    EXPECT_NEAR(gate[1000], 5.5f, 1e-3f);
    // The first sample is already most of the way up (pole exp(-10141.988 / fs)).
    EXPECT_NEAR(gate[0], 11.2f * (1.0f - std::exp(-10141.988f / kRate)), 1e-3f);

    rig.Run({{false, 60}}, 1024);
    EXPECT_EQ(rig.outputs[K::GateOutput(0)][1023], 0.0f); // decays to a clean 0, no denormal
    for (int32_t i = 0; i < 1024; ++i) {
        const float x = rig.outputs[K::GateOutput(0)][static_cast<size_t>(i)];
        EXPECT_TRUE(x == 0.0f || std::fabs(x) >= 1e-30f);
    }
}

TEST(Keyboard, ShortNoteGetsItsPeakAndThenSilence)
{
    KeyboardRig rig;
    rig.Run({{true, 60}, {false, 60}}, 1024);
    const std::vector<float>& gate = rig.outputs[K::GateOutput(0)];
    EXPECT_NEAR(gate[100], 11.2f, 0.01f);
    EXPECT_LT(gate[1000], 1e-3f);
}

TEST(Keyboard, GateOffForcesEveryGate)
{
    KeyboardRig rig;
    rig.keyboard.SetParameter(K::kGateOff, StepPosition(2, 3));
    rig.Run();
    for (uint32_t v = 0; v < 4; ++v) {
        for (int32_t i = 0; i < rig.frames; ++i) {
            ASSERT_EQ(rig.outputs[K::GateOutput(v)][static_cast<size_t>(i)], 11.2f);
        }
    }
    rig.keyboard.SetParameter(K::kGateOff, StepPosition(1, 3));
    rig.Run({{true, 60}});
    rig.Settle();
    EXPECT_EQ(rig.Last(K::GateOutput(0)), 0.0f);
    EXPECT_NEAR(rig.Last(K::PitchOutput(0)), 3.6f, 1e-4f); // the note itself still plays
}

TEST(Keyboard, VelocityVoltageSlewsToTheNotesVelocity)
{
    const std::pair<uint8_t, float> cases[] = {{127, 10.1f}, {64, 64 * 0.07952756f}, {1, 0.07952756f}};
    for (const auto& [velocity, volts] : cases) {
        KeyboardRig rig;
        rig.Run({{true, 60, velocity}}, 64);
        // 10.1 V take 1/20 s at most: the first sample moves by 20 / fs * 10.1 at most.
        EXPECT_LE(rig.outputs[K::VelocityOutput(0)][0], 20.0f / kRate * 10.1f + 1e-6f);
        rig.Settle();
        EXPECT_NEAR(rig.Last(K::VelocityOutput(0)), volts, 1e-5f);
    }
}

TEST(Keyboard, VoicesAbovePolyphonyStaySilent)
{
    KeyboardRig rig;
    rig.SetPolyphony(2);
    rig.Run({{true, 60}, {true, 62}, {true, 64}});
    rig.Settle();
    EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{64, 62, -1, -1}));
    for (uint32_t v = 2; v < 4; ++v) {
        EXPECT_EQ(rig.Last(K::PitchOutput(v)), 0.0f);
        EXPECT_EQ(rig.Last(K::VelocityOutput(v)), 0.0f);
    }
}

// ---- Portamento ----------------------------------------------------------------------------

// Samples until a pitch step of one octave has covered 1 - 1/e of its way.
int64_t GlideSamples(float inPortamento, float inPortaInput)
{
    KeyboardRig rig;
    rig.SetPolyphony(1);
    rig.keyboard.SetParameter(K::kPortamento, inPortamento);
    rig.keyboard.SetParameter(K::kPortamentoModulation, 0.5f); // 0
    std::fill(rig.inputs[K::PortamentoInput(0)].begin(), rig.inputs[K::PortamentoInput(0)].end(), inPortaInput);
    rig.Run({{true, 24}}, 16); // key 24 sits at 0 V, where the glide starts from
    EXPECT_NEAR(rig.Last(K::PitchOutput(0)), 0.0f, 1e-5f);
    rig.events.Clear();
    rig.events.Push(0x90, 36, 100);
    const float threshold = 1.2f * (1.0f - std::exp(-1.0f));
    constexpr int32_t kBlock = 256;
    float previous = -1.0f;
    for (int64_t start = 0; start < 20 * static_cast<int64_t>(kRate); start += kBlock) {
        rig.RunEvents(kBlock);
        rig.events.Clear();
        const std::vector<float>& pitch = rig.outputs[K::PitchOutput(0)];
        for (int32_t i = 0; i < kBlock; ++i) {
            const float y = pitch[static_cast<size_t>(i)];
            EXPECT_GE(y, previous); // a glide, never a jump back
            previous = y;
            if (y >= threshold) {
                return start + i;
            }
        }
    }
    return -1;
}

TEST(Keyboard, PortamentoTimeFollowsTheKnobAndItsInput)
{
    struct GlideCase {
        float portamento; // normalised = value (0..1)
        float input;      // volts at the master voice's portamento input
        double seconds;
    };
    const GlideCase cases[] = {
        {0.0f, 0.0f, 0.7 * 0.054733507 - 0.037346456},  // clamped to 0.1: about 1 ms
        {0.15f, 0.0f, 1.05 * 0.054733507 - 0.037346456}, // 20 ms
        {0.5f, 0.0f, std::exp(3.5 - 4.7)},               // 0.30 s
        {1.0f, 0.0f, std::exp(0.9 * 7.0 - 4.7)},         // clamped to 0.9: 4.95 s
        {0.5f, 1.0f, std::exp(0.58 + 3.5 - 4.7)},        // the input adds 0.58 per volt
        {0.5f, -5.0f, std::exp(3.5 - 4.7)},              // negative input counts as 0
        {0.5f, 5.0f, 5.0},                               // capped at 5 s
    };
    for (const GlideCase& c : cases) {
        SCOPED_TRACE("portamento " + std::to_string(c.portamento) + " input " + std::to_string(c.input));
        const double expected = c.seconds * kRate;
        const int64_t measured = GlideSamples(c.portamento, c.input);
        EXPECT_NEAR(static_cast<double>(measured), expected, expected * 0.01 + 2.0);
    }
}

// ---- Arpeggiator ---------------------------------------------------------------------------

struct ArpStep {
    int64_t sample; // start of the block in which the step happened
    int key;
};

// Runs blocks of inBlock samples at the tempo (transport stopped: the beat runs from the tempo),
// recording every block that reports a step and the key then sounding on voice 0.
std::vector<ArpStep> RunArpeggio(KeyboardRig& ioRig, int32_t inBlock, int64_t inSamples, float inTempo = 120.0f)
{
    std::vector<ArpStep> steps;
    for (int64_t at = 0; at < inSamples; at += inBlock) {
        ioRig.Run({}, inBlock, inTempo);
        if (ioRig.NoteTriggered() == 3.0f) {
            const float pitch = ioRig.outputs[K::PitchOutput(0)][static_cast<size_t>(inBlock - 1)];
            steps.push_back({at, static_cast<int>(std::lround(pitch * 10.0f + 24.0f))});
        }
    }
    return steps;
}

void SetUpArpeggio(KeyboardRig& ioRig, uint32_t inPattern, uint32_t inSync)
{
    ioRig.SetPolyphony(1);
    ioRig.keyboard.SetParameter(K::kArpPattern, StepPosition(inPattern, 3));
    ioRig.keyboard.SetParameter(K::kArpSync, StepPosition(inSync, 3));
    ioRig.keyboard.SetParameter(K::kArpRateSyncedModulation, 0.5f); // 0
    ioRig.keyboard.SetParameter(K::kArpRateModulation, 0.5f);        // 0
}

TEST(Keyboard, UpwardArpeggioStartsAtTheTreeRootAndWraps)
{
    KeyboardRig rig;
    SetUpArpeggio(rig, 2, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(4, 11)); // one step per beat
    rig.Run({{true, 60}, {true, 64}, {true, 67}}, 32);
    // Give the portamento (1 ms) time to reach the key before it is read.
    const auto steps = RunArpeggio(rig, 480, 48000 * 4);
    ASSERT_GE(steps.size(), 7u);
    const int expected[] = {64, 67, 60, 64, 67, 60, 64};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(steps[i].key, expected[i]) << "step " << i;
    }
}

TEST(Keyboard, UpwardArpeggioGoesOnAboveAKeyThatWasLetGo)
{
    KeyboardRig rig;
    SetUpArpeggio(rig, 2, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(10, 11)); // 8 steps per beat
    rig.Run({{true, 60}, {true, 64}, {true, 67}, {true, 72}}, 32);
    auto steps = RunArpeggio(rig, 480, 3000 * 3);
    ASSERT_FALSE(steps.empty());
    int current = steps.back().key;
    // Let go of the current key: the next step takes the lowest held key above it.
    rig.Run({{false, static_cast<uint8_t>(current)}}, 32);
    steps = RunArpeggio(rig, 480, 3000 * 2);
    ASSERT_FALSE(steps.empty());
    const int next = current == 72 ? 60 : (current == 67 ? 72 : (current == 64 ? 67 : 64));
    EXPECT_EQ(steps.front().key, next);
}

TEST(Keyboard, UpwardArpeggioWalksTheHeldKeysInOrderAfterManyChanges)
{
    // Many presses and releases reshape the held-key tree; the walk must still be ascending.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> key(20, 100);
    std::vector<bool> held(128, false);
    KeyboardRig rig;
    SetUpArpeggio(rig, 2, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(10, 11));
    for (int round = 0; round < 40; ++round) {
        std::vector<Note> notes;
        for (int i = 0; i < 6; ++i) {
            const int k = key(random);
            notes.push_back({!held[static_cast<size_t>(k)], static_cast<uint8_t>(k)});
            held[static_cast<size_t>(k)] = !held[static_cast<size_t>(k)];
        }
        rig.Run(notes, 32);
    }
    std::vector<int> expected;
    for (int k = 0; k < 128; ++k) {
        if (held[static_cast<size_t>(k)]) {
            expected.push_back(k);
        }
    }
    ASSERT_GE(expected.size(), 5u);
    const auto steps = RunArpeggio(rig, 480, static_cast<int64_t>(3000 * (expected.size() * 2 + 3)));
    ASSERT_GE(steps.size(), expected.size() * 2);
    for (size_t i = 1; i < steps.size(); ++i) {
        const auto at = std::find(expected.begin(), expected.end(), steps[i - 1].key);
        ASSERT_NE(at, expected.end()) << steps[i - 1].key;
        const int next = (at + 1 == expected.end()) ? expected.front() : *(at + 1);
        EXPECT_EQ(steps[i].key, next) << "step " << i;
    }
}

// The synced arpeggio steps a note value of the tempo, but never more than 40 nor fewer than
// 0.13657902 times a second: the rate steps down (or up) the table until it fits, and stops at
// its ends.
TEST(Keyboard, SyncedArpeggioRatesFollowTheTempoWithinTheirLimits)
{
    struct RateCase {
        float tempo;
        uint32_t position; // "ArpRateSynced"
        double stepsPerBeat;
    };
    const RateCase cases[] = {
        // At 2 beats per second: 1/16 per beat would be 0.125 Hz, below the slowest rate, so the
        // first position steps up to 1/8 per beat.
        {120.0f, 0, 0.125}, {120.0f, 1, 0.125}, {120.0f, 2, 0.25}, {120.0f, 4, 1.0},
        {120.0f, 5, 1.5},   {120.0f, 7, 3.0},   {120.0f, 10, 8.0},
        {240.0f, 10, 8.0},       // 8 x 4.0000002 = 32 steps a second: the last entry stays
        {1000.0f, 10, 2.0},      // 8 per beat would be 133 steps a second: 2 per beat, 33.3 a second
        {100000.0f, 10, 0.0625}, // even the slowest entry is too fast: it stays there, 104 a second
        {20.0f, 0, 0.5},         // 1/16 per beat would be 0.021 a second: 1/2 per beat, 0.167 a second
        {1.0f, 0, 8.0},          // even the fastest entry is too slow: it stays there
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE("ArpRateSynced " + std::to_string(c.position) + " at " + std::to_string(c.tempo) + " BPM");
        KeyboardRig rig;
        SetUpArpeggio(rig, 2, 0);
        rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(c.position, 11));
        const double samplesPerStep = kRate * 60.0 / (c.tempo * c.stepsPerBeat);
        const int32_t block = samplesPerStep < 1000.0 ? 16 : 100;
        rig.Run({{true, 60}, {true, 64}}, block);
        const auto steps = RunArpeggio(rig, block, static_cast<int64_t>(samplesPerStep * 3.5), c.tempo);
        ASSERT_GE(steps.size(), 3u);
        for (size_t i = 1; i < steps.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(steps[i].sample - steps[i - 1].sample), samplesPerStep, block);
        }
    }
}

TEST(Keyboard, SyncedArpeggioFollowsTheHostBeatWhilePlaying)
{
    KeyboardRig rig;
    SetUpArpeggio(rig, 2, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(4, 11));
    rig.Run({{true, 60}, {true, 64}}, 100, 120.0f, true, 0.5f);
    int stepsSeen = 0;
    for (float beat : {0.6f, 0.9f, 1.05f, 1.5f, 1.99f, 2.01f, 2.2f}) {
        rig.Run({}, 100, 120.0f, true, beat);
        if (rig.NoteTriggered() == 3.0f) {
            ++stepsSeen;
            EXPECT_TRUE(beat == 1.05f || beat == 2.01f) << beat;
        }
    }
    EXPECT_EQ(stepsSeen, 2);
}

double FreePeriodSamples(double g)
{
    return (((((g * 18.752441 - 49.71118) * g + 45.838524) * g - 14.537192) * g - 1.6182488) * g + 1.3641418) *
           48000.0;
}

TEST(Keyboard, FreeArpeggioRates)
{
    struct FreeCase {
        float rate;  // "ArpRate"
        float input; // volts at the master voice's arpeggio input
        double samplesPerStep;
    };
    const FreeCase cases[] = {
        {0.0f, 0.0f, FreePeriodSamples(0.1)}, // clamped to 0.1: 1.1 s
        {0.5f, 0.0f, FreePeriodSamples(0.5)},
        {0.8f, 0.0f, FreePeriodSamples(0.8)},
        {1.0f, 0.0f, FreePeriodSamples(0.885354)}, // fastest: 5 ms
        {0.5f, 2.5f, FreePeriodSamples(0.7)},      // 0.08 per volt
        // A strongly negative input stops at the slowest rate instead of stepping every block.
        {0.1f, -15.0f, FreePeriodSamples(0.0)},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE("ArpRate " + std::to_string(c.rate) + " input " + std::to_string(c.input));
        KeyboardRig rig;
        SetUpArpeggio(rig, 2, 1);
        rig.keyboard.SetParameter(K::kArpRate, c.rate);
        std::fill(rig.inputs[K::ArpeggioInput(0)].begin(), rig.inputs[K::ArpeggioInput(0)].end(), c.input);
        rig.Run({{true, 60}, {true, 64}}, 32);
        const auto steps = RunArpeggio(rig, 32, static_cast<int64_t>(c.samplesPerStep * 6.5));
        ASSERT_GE(steps.size(), 5u);
        const double average =
            static_cast<double>(steps.back().sample - steps.front().sample) / static_cast<double>(steps.size() - 1);
        EXPECT_NEAR(average, c.samplesPerStep, 33.0);
    }
}

TEST(Keyboard, RandomArpeggioPicksOnlyHeldKeys)
{
    {
        KeyboardRig rig;
        SetUpArpeggio(rig, 1, 0);
        rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(10, 11));
        rig.Run({{true, 67}}, 32);
        const auto steps = RunArpeggio(rig, 480, 48000);
        ASSERT_GE(steps.size(), 10u);
        for (const ArpStep& s : steps) {
            EXPECT_EQ(s.key, 67);
        }
    }
    KeyboardRig rig;
    SetUpArpeggio(rig, 1, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(10, 11));
    rig.Run({{true, 60}, {true, 64}, {true, 67}}, 32);
    const auto steps = RunArpeggio(rig, 480, 48000 * 2);
    ASSERT_GE(steps.size(), 20u);
    std::array<int, 3> counts{};
    for (const ArpStep& s : steps) {
        ASSERT_TRUE(s.key == 60 || s.key == 64 || s.key == 67) << s.key;
        ++counts[s.key == 60 ? 0 : (s.key == 64 ? 1 : 2)];
    }
    for (int count : counts) {
        EXPECT_GT(count, 0);
    }
}

TEST(Keyboard, ArpeggioStopsWhenEveryKeyIsLetGo)
{
    KeyboardRig rig;
    SetUpArpeggio(rig, 2, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(10, 11));
    rig.Run({{true, 60}, {true, 64}}, 32);
    RunArpeggio(rig, 480, 6000);
    EXPECT_GT(rig.Last(K::GateOutput(0)), 2.0f);
    rig.Run({{false, 60}, {false, 64}}, 32);
    EXPECT_EQ(rig.NoteTriggered(), 0.0f);
    rig.Settle();
    EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{-1, -1, -1, -1}));
}

// ---- Pressure and wheel --------------------------------------------------------------------

TEST(Keyboard, PressureAndWheelVoltages)
{
    KeyboardRig rig;
    rig.keyboard.SetParameter(K::kModWheel, 0.5f);
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::kWheelOutput), 5.131f, 1e-4f);
    EXPECT_EQ(rig.Last(K::kPressureOutput), 0.0f);

    rig.keyboard.SetParameter(K::kAfterTouch, 1.0f);
    rig.Run({}, 16);
    // Slewed: at most 20 / fs * 10.262 per sample.
    EXPECT_NEAR(rig.Last(K::kPressureOutput), 16 * 20.0f / kRate * 10.262f, 1e-4f);
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::kPressureOutput), 10.262f, 1e-3f);

    // A key-pressure event sets the pressure byte; the pressure offset adds to it.
    rig.events.Clear();
    rig.events.Push(0xA0, 60, 64);
    rig.RunEvents(4096);
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::kPressureOutput), 64 * 0.08080315f, 1e-4f);
    rig.keyboard.SetParameter(K::kPressureMod, 0.5f); // + 63, and the aftertouch's 127 again
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::kPressureOutput), 127 * 0.08080315f, 1e-4f);
    rig.keyboard.SetParameter(K::kAfterTouch, 0.0f);
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::kPressureOutput), 63 * 0.08080315f, 1e-4f);
}

// ---- Tuning client -------------------------------------------------------------------------

TEST(Keyboard, TuningClientWithoutLibraryRetunesAndFiltersNothing)
{
    MtsClient client("/nonexistent/libMTS.so");
    ASSERT_FALSE(client.IsLibraryLoaded());
    for (MtsClient* tuning : {&client, static_cast<MtsClient*>(nullptr)}) {
        KeyboardRig rig(tuning);
        rig.keyboard.SetParameter(K::kContinuousTuning, 1.0f);
        rig.Run({{true, 69, 100, 3}, {true, 70, 100, 9}});
        rig.Settle();
        EXPECT_EQ(rig.Sounding(), (std::array<int, 4>{69, 70, -1, -1}));
        EXPECT_NEAR(rig.Last(K::PitchOutput(0)), 4.5f, 1e-4f);
        EXPECT_NEAR(rig.Last(K::PitchOutput(1)), 4.6f, 1e-4f);
    }
}

#ifdef VOLMANE_FAKE_MTS_PATH
// With a tuning library that has a master: retuned keys and filtered notes.
class KeyboardWithTuningMaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHandle = dlopen(VOLMANE_FAKE_MTS_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mHandle, nullptr) << dlerror();
        mSetMaster = reinterpret_cast<void (*)(bool)>(dlsym(mHandle, "FakeMts_SetMaster"));
        mSetFrequency = reinterpret_cast<void (*)(int, double)>(dlsym(mHandle, "FakeMts_SetFrequency"));
        mSetFiltered = reinterpret_cast<void (*)(int, bool)>(dlsym(mHandle, "FakeMts_SetFiltered"));
        ASSERT_TRUE(mSetMaster && mSetFrequency && mSetFiltered);
        mSetMaster(true);
    }
    void TearDown() override
    {
        if (mHandle != nullptr) {
            mSetMaster(false);
            mSetFiltered(61, false);
            mSetFrequency(69, 440.0);
            dlclose(mHandle);
        }
    }
    void* mHandle = nullptr;
    void (*mSetMaster)(bool) = nullptr;
    void (*mSetFrequency)(int, double) = nullptr;
    void (*mSetFiltered)(int, bool) = nullptr;
};

TEST_F(KeyboardWithTuningMaster, RetunedKeyAndFilteredNote)
{
    MtsClient client(VOLMANE_FAKE_MTS_PATH);
    ASSERT_TRUE(client.HasMaster());
    mSetFrequency(69, 440.0 * std::exp2(0.5 / 12.0)); // a quarter tone up
    mSetFiltered(61, true);
    KeyboardRig rig(&client);
    rig.Run({{true, 69}, {true, 61}});
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::PitchOutput(0)), 4.55f, 1e-4f);
    EXPECT_EQ(rig.Last(K::GateOutput(1)), 0.0f); // 61 took no voice
    EXPECT_EQ(rig.NoteTriggered(), 1.0f);

    // Without continuous tuning a sounding voice keeps its pitch; with it, it follows.
    mSetFrequency(69, 440.0);
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::PitchOutput(0)), 4.55f, 1e-4f);
    rig.keyboard.SetParameter(K::kContinuousTuning, 1.0f);
    rig.Settle();
    EXPECT_NEAR(rig.Last(K::PitchOutput(0)), 4.5f, 1e-4f);
}

TEST_F(KeyboardWithTuningMaster, FilteredNoteNeverEntersTheArpeggio)
{
    MtsClient client(VOLMANE_FAKE_MTS_PATH);
    mSetFiltered(61, true);
    KeyboardRig rig(&client);
    SetUpArpeggio(rig, 2, 0);
    rig.keyboard.SetParameter(K::kArpRateSynced, StepPosition(10, 11));
    rig.Run({{true, 61}, {true, 64}}, 32);
    const auto steps = RunArpeggio(rig, 480, 12000);
    ASSERT_FALSE(steps.empty());
    for (const ArpStep& s : steps) {
        EXPECT_EQ(s.key, 64);
    }
}
#endif

// ---- Robustness ----------------------------------------------------------------------------

TEST(Keyboard, RandomSweepStaysFiniteWithoutDenormals)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    std::uniform_int_distribution<int> key(0, 127);
    std::uniform_int_distribution<int> status(0, 3);
    std::uniform_int_distribution<int> frames(0, 1024);

    KeyboardRig rig;
    const float nan = std::nanf("");
    int64_t rendered = 0;
    int32_t block = 0;
    while (rendered < 5 * static_cast<int64_t>(kRate)) {
        for (uint32_t p = 0; p < rig.keyboard.GetParameterCount(); ++p) {
            if (unit(random) < 0.1f) {
                rig.keyboard.SetParameter(p, unit(random));
            }
        }
        for (auto& input : rig.inputs) {
            std::fill(input.begin(), input.end(), block % 97 == 0 ? nan : volts(random));
        }
        rig.events.Clear();
        const int count = static_cast<int>(unit(random) * 8.0f);
        for (int e = 0; e < count; ++e) {
            static const uint8_t kStatuses[] = {0x90, 0x80, 0xA0, 0x93};
            rig.events.Push(kStatuses[status(random)], static_cast<uint8_t>(key(random)),
                            static_cast<uint8_t>(key(random)));
        }
        const int32_t n = frames(random);
        const bool playing = (block / 50) % 2 == 0;
        const float tempo = block % 31 == 0 ? nan : 20.0f + 280.0f * unit(random);
        rig.RunEvents(n, tempo, playing, block % 53 == 0 ? nan : static_cast<float>(block) * 0.1f);
        for (uint32_t c = 0; c < K::kOutputCount; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                const float x = rig.outputs[c][static_cast<size_t>(i)];
                ASSERT_TRUE(std::isfinite(x)) << "channel " << c << " block " << block;
                ASSERT_TRUE(x == 0.0f || std::fabs(x) >= 1e-30f) << "channel " << c << " block " << block;
                ASSERT_LE(std::fabs(x), 40.0f) << "channel " << c << " block " << block;
            }
        }
        const float master = rig.keyboard.GetParameterValue(K::kMasterVoice);
        ASSERT_TRUE(master >= 0.0f && master <= 3.0f);
        rendered += n;
        ++block;
        if (block % 200 == 0) {
            rig.keyboard.Reset();
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
