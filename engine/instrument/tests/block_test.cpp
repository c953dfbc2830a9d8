// Block processing of the instrument: the fixed frame before the first module order, the
// scheduled order, voices, the pad follow, the gravity trigger, the patch wiring, block
// lengths and the host tempo.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/MtsClient.h"
#include "engine/instrument/modules/VoltageSequencer.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::BlockChannels;
using testing::MakeInstrument;
using testing::ProcessBlock;
using testing::RunUntil;
using testing::StepPosition;
using testing::WaitForFirstOrder;

class Block : public ::testing::Test {
protected:
    void SetUp() override { mInstrument = MakeInstrument(); }
    Halvern& H() { return *mInstrument; }
    // A module ran in the last block when its change flags were cleared by its processing
    // (the sample-rate set-up and every reset mark all of them).
    bool Ran(dsplibv1::UnitModule* inModule) { return !inModule->IsAnyParameterChanged(); }
    bool VoiceRan(ModuleId id, uint32_t v) { return Ran(H().GetVoiceModule(id, v)); }
    bool SingleRan(ModuleId id) { return Ran(H().GetModule(id)); }

    std::unique_ptr<Halvern> mInstrument;
};

const std::vector<int32_t> kOrderWithoutPatch = {18, 15, 19, 14, 10, 13, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 2};

TEST_F(Block, BeforeTheFirstOrderOnlyTheFixedFrameRuns)
{
    ASSERT_TRUE(H().GetModuleOrder().empty());
    ASSERT_TRUE(ProcessBlock(H(), 64));
    ASSERT_TRUE(H().GetModuleOrder().empty());
    for (ModuleId id : {ModuleId::VoltageSequencer, ModuleId::NoteSequencer, ModuleId::KeyboardPreset,
                        ModuleId::Keyboard, ModuleId::FunctionGenerator1, ModuleId::FunctionGenerator5,
                        ModuleId::OutputSection}) {
        EXPECT_TRUE(SingleRan(id)) << static_cast<int>(id);
    }
    EXPECT_TRUE(VoiceRan(ModuleId::MixMute, 0));
    for (ModuleId id : {ModuleId::Pulser, ModuleId::Sequencer, ModuleId::Gate1, ModuleId::ModulationOscillator}) {
        EXPECT_FALSE(VoiceRan(id, 0)) << static_cast<int>(id);
    }
    for (ModuleId id : {ModuleId::GravityGenerator, ModuleId::Clock, ModuleId::Noise, ModuleId::AuxPreamp}) {
        EXPECT_FALSE(SingleRan(id)) << static_cast<int>(id);
    }
    EXPECT_FALSE(H().HasRun(26));
}

TEST_F(Block, TheAdoptedOrderRunsWithTheGravityGenerator)
{
    ASSERT_TRUE(WaitForFirstOrder(H()));
    EXPECT_EQ(H().GetModuleOrder(), kOrderWithoutPatch);
    EXPECT_GE(H().GetModuleOrder().capacity(), 33u);
    H().Reset();
    ASSERT_TRUE(ProcessBlock(H(), 64));
    for (ModuleId id : {ModuleId::Pulser, ModuleId::Sequencer, ModuleId::Gate1, ModuleId::Gate2}) {
        EXPECT_TRUE(VoiceRan(id, 0)) << static_cast<int>(id);
    }
    EXPECT_TRUE(SingleRan(ModuleId::GravityGenerator));
    EXPECT_TRUE(H().HasRun(26));
    EXPECT_TRUE(H().HasRun(10));
    // Not in the order without a patch: the inverter and the envelope follower.
    EXPECT_FALSE(VoiceRan(ModuleId::Inverter, 0));
    EXPECT_FALSE(SingleRan(ModuleId::AuxEnvelopeDetector));
}

TEST_F(Block, PolyphonyDecidesWhichVoicesRun)
{
    ASSERT_TRUE(WaitForFirstOrder(H()));
    const struct {
        float x;
        uint32_t voices;
    } cases[] = {{0.0f, 1}, {1.0f, 4}, {StepPosition(1, 4), 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(H().SetParameter(635, c.x)); // resets every module first
        ASSERT_TRUE(ProcessBlock(H(), 64));
        for (uint32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(VoiceRan(ModuleId::MixMute, v), v < c.voices) << c.voices << " voice " << v;
            EXPECT_EQ(VoiceRan(ModuleId::Pulser, v), v < c.voices) << c.voices << " voice " << v;
        }
    }
}

// The voltage sequencer plays one pad value per step (its "OctaveState" record), always running
// at its free rate over 32 steps, as a musician sets it up.
void PlayStepPads(Halvern& ioInstrument, const std::array<float, 32>& inPads)
{
    uint32_t size = static_cast<uint32_t>(sizeof(inPads));
    ASSERT_TRUE(ioInstrument.SetDataParameter(581, inPads.data(), &size));
    ASSERT_TRUE(ioInstrument.SetParameter(877, 1.0f));                // 32 steps
    ASSERT_TRUE(ioInstrument.SetParameter(881, 0.0f));                // free rate
    ASSERT_TRUE(ioInstrument.SetParameter(880, 1.0f));                // at its fastest
    ASSERT_TRUE(ioInstrument.SetParameter(883, StepPosition(2, 3)));  // always running
    ASSERT_TRUE(ioInstrument.SetParameter(882, 1.0f));                // on
}

// Samples of one sequencer step at the free rate (a step is a sixteenth: 15 / rate seconds).
int32_t StepSamples(Halvern& inInstrument)
{
    const float rate =
        inInstrument.GetModule(ModuleId::VoltageSequencer)->GetParameterValue(dsplibv1::Sequencer::kRateUnSynced);
    EXPECT_GT(rate, 0.0f);
    return static_cast<int32_t>(std::ceil(15.0f / rate * testing::kSampleRate));
}

TEST_F(Block, VoltagePadFollow)
{
    auto& packets = H().GetOutputPackets();
    dsplibv1::UnitModule* preset = H().GetModule(ModuleId::KeyboardPreset);

    // Switched off, the sequencer names no pad: nothing changes, nothing is queued.
    ASSERT_TRUE(ProcessBlock(H(), 32));
    EXPECT_EQ(packets.GetCount(), 0u);
    EXPECT_EQ(preset->GetParameterValue(index::preset::kPad), 0.0f);

    // Running over steps without a pad names no pad either.
    std::array<float, 32> pads{};
    PlayStepPads(H(), pads);
    const int32_t twoSteps = 2 * StepSamples(H()) + 32;
    for (int32_t done = 0; done < twoSteps; done += 32) {
        ASSERT_TRUE(ProcessBlock(H(), 32));
    }
    EXPECT_EQ(packets.GetCount(), 0u);
    EXPECT_EQ(preset->GetParameterValue(index::preset::kPad), 0.0f);

    // Every step on pad 2: the first step changes the preset's pad and queues its packet; the
    // following steps name the same pad and queue nothing more.
    pads.fill(0.75f);
    PlayStepPads(H(), pads);
    for (int32_t done = 0; done < twoSteps; done += 32) {
        ASSERT_TRUE(ProcessBlock(H(), 32));
    }
    ASSERT_EQ(packets.GetCount(), 1u);
    EXPECT_EQ(packets.GetPackets()[0].mIndex, 626u);
    EXPECT_FLOAT_EQ(packets.GetPackets()[0].mValue, StepPosition(2, 5));
    EXPECT_EQ(preset->GetParameterValue(index::preset::kPad), 2.0f);
    // The pad's reported value is the live one, recomputed from the written value.
    EXPECT_FLOAT_EQ(H().GetParameter(626), 2.0f / 3.0f);
}

TEST_F(Block, SeventeenPadChangesKeepSixteenPackets)
{
    // Steps alternate between pads 1 and 0 (the preset starts on pad 0): every step is a change.
    std::array<float, 32> pads{};
    for (size_t s = 0; s < pads.size(); ++s) {
        pads[s] = s % 2 == 0 ? 0.5f : 0.25f;
    }
    PlayStepPads(H(), pads);
    const dsplibv1::UnitModule* preset = H().GetModule(ModuleId::KeyboardPreset);
    const int32_t stepSamples = StepSamples(H());
    // Runs until the preset's pad has changed the given number of times.
    auto runChanges = [&](int inChanges) {
        int changes = 0;
        float last = preset->GetParameterValue(index::preset::kPad);
        for (int32_t done = 0; changes < inChanges && done <= (inChanges + 1) * stepSamples; done += 16) {
            if (!ProcessBlock(H(), 16)) {
                return false;
            }
            const float pad = preset->GetParameterValue(index::preset::kPad);
            changes += pad != last ? 1 : 0;
            last = pad;
        }
        return changes == inChanges;
    };

    ASSERT_TRUE(runChanges(17));
    EXPECT_EQ(H().GetOutputPackets().GetCount(), 16u);
    EXPECT_EQ(H().GetDroppedPacketCount(), 1u);
    // Once collected, packets flow again.
    Processor::OutputParameter* list = nullptr;
    int32_t count = 0;
    H().GetOutputPackets().Take(&list, &count);
    EXPECT_EQ(count, 16);
    ASSERT_TRUE(runChanges(1));
    EXPECT_EQ(H().GetOutputPackets().GetCount(), 1u);
    EXPECT_EQ(H().GetDroppedPacketCount(), 1u);
}

TEST_F(Block, GravityTriggerFollowsTheChosenSource)
{
    auto* gravity = H().GetModule(ModuleId::GravityGenerator);
    auto* keyboard = H().GetModule(ModuleId::Keyboard);
    auto pulser = [&](uint32_t v) { return H().GetVoiceModule(ModuleId::Pulser, v); };
    auto status = [&] { return gravity->GetParameterValue(index::gravity::kTriggerStatus); };
    dsplibv1::EventList events;
    auto play = [&](uint8_t inStatus, uint8_t inKey, int32_t inFrames) {
        events.Clear();
        events.Push(inStatus, inKey, inStatus == 0x90 ? 100 : 0);
        return ProcessBlock(H(), inFrames, 120.0f, &events);
    };

    ASSERT_TRUE(H().SetParameter(kPolyphonyNumber, 1.0f)); // four voices
    ASSERT_TRUE(WaitForFirstOrder(H()));
    // Each pulser starts a short pulse from its own voice's keyboard gate: mode 1, "Trigger" 2
    // (input 0), offset 1.
    ASSERT_TRUE(H().SetParameter(674, 1.0f));
    ASSERT_TRUE(H().SetParameter(676, StepPosition(2, 3)));
    ASSERT_TRUE(H().SetParameter(677, StepPosition(1, 3)));

    // Voices 0 and 1 take a note each and free it again: the next note, alone, goes to voice 2,
    // which becomes the master voice.
    for (uint8_t key : {60, 62}) {
        ASSERT_TRUE(play(0x90, key, 64));
        ASSERT_TRUE(play(0x80, key, 64));
        ASSERT_TRUE(ProcessBlock(H(), 4800));
    }
    for (uint32_t v = 0; v < 4; ++v) {
        ASSERT_EQ(pulser(v)->GetParameterValue(index::pulser::kOutTrigger), 0.0f) << v;
    }

    // Keyboard: "NoteTriggered" of the same block, 3 for the first note.
    ASSERT_TRUE(H().SetParameter(536, StepPosition(0, 3)));
    ASSERT_TRUE(play(0x90, 64, 64));
    ASSERT_EQ(keyboard->GetParameterValue(index::keyboard::kMasterVoice), 2.0f);
    EXPECT_EQ(status(), 3.0f);
    // Only the master voice's pulser is high.
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(pulser(v)->GetParameterValue(index::pulser::kOutTrigger), v == 2 ? 1.0f : 0.0f) << v;
    }

    // Pulser: the master voice's "OutTrigger" as the block before left it (the gravity trigger is
    // taken before the pulsers run). A second note (voice 3) makes the keyboard report 2.
    ASSERT_TRUE(H().SetParameter(536, StepPosition(1, 3)));
    ASSERT_TRUE(play(0x90, 66, 64));
    EXPECT_EQ(keyboard->GetParameterValue(index::keyboard::kNoteTriggered), 2.0f);
    EXPECT_EQ(keyboard->GetParameterValue(index::keyboard::kMasterVoice), 2.0f);
    EXPECT_EQ(status(), 1.0f);

    // Sequencer: the master voice's "OutTrigger", likewise read before the sequencers run.
    ASSERT_TRUE(H().SetParameter(536, StepPosition(2, 3)));
    for (uint32_t v = 0; v < 4; ++v) {
        H().GetVoiceModule(ModuleId::Sequencer, v)->SetParameterValue(index::sequencer::kOutTrigger, v == 2 ? 2.0f : 0.0f);
    }
    ASSERT_TRUE(ProcessBlock(H(), 64));
    EXPECT_EQ(status(), 2.0f);

    // Back to the keyboard: a held note without a new one reports 1.
    ASSERT_TRUE(H().SetParameter(536, StepPosition(0, 3)));
    ASSERT_TRUE(ProcessBlock(H(), 64));
    EXPECT_EQ(status(), 1.0f);
}

TEST_F(Block, PatchSourcesAreWiredPerVoiceOrOnce)
{
    ASSERT_TRUE(H().SetParameter(653, StepPosition(8, 17))); // Pressure -> PulserPeriodIn
    ASSERT_TRUE(RunUntil(H(), [&] { return H().GetAdoptedPatch()[0] == 8; }));
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(H().GetVoiceInputs(ModuleId::Pulser, v)[3], H().GetInstrumentBuffer(6));
    }
    ASSERT_TRUE(H().SetParameter(653, StepPosition(2, 17))); // EnvelopeOut -> PulserPeriodIn
    ASSERT_TRUE(RunUntil(H(), [&] { return H().GetAdoptedPatch()[0] == 2; }));
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(H().GetVoiceInputs(ModuleId::Pulser, v)[3], H().GetVoiceBuffer(v, Halvern::eA4));
    }
    EXPECT_EQ(H().GetModuleOrder(),
              (std::vector<int32_t>{18, 15, 19, 14, 13, 10, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 2}));

    // Keyboard sources other than pressure and wheel are per voice; the keyboard's own patch
    // inputs are the arpeggio/portamento pairs.
    ASSERT_TRUE(H().SetParameter(661, StepPosition(9, 17)));  // Velocity -> PortamentoIn
    ASSERT_TRUE(H().SetParameter(662, StepPosition(10, 17))); // Wheel -> ArpeggioIn
    ASSERT_TRUE(RunUntil(H(), [&] { return H().GetAdoptedPatch()[8] == 9 && H().GetAdoptedPatch()[9] == 10; }));
    const auto& keyboardInputs = H().GetInputs(ModuleId::Keyboard);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(keyboardInputs[2 * v], H().GetInstrumentBuffer(7));
        EXPECT_EQ(keyboardInputs[2 * v + 1], H().GetVoiceBuffer(v, Halvern::eB13));
    }
    // Back to none: the silent buffer.
    ASSERT_TRUE(H().SetParameter(653, 0.0f));
    ASSERT_TRUE(RunUntil(H(), [&] { return H().GetAdoptedPatch()[0] == 0; }));
    EXPECT_EQ(H().GetVoiceInputs(ModuleId::Pulser, 1)[3], H().GetInstrumentBuffer(0));
    // The voice oscillators read the keyboard's key follow of their own voice.
    ASSERT_TRUE(ProcessBlock(H(), 16));
    EXPECT_EQ(H().GetVoiceInputs(ModuleId::ComplexOscillatorPartOne, 3)[0], H().GetVoiceBuffer(3, Halvern::eB12));
}

TEST_F(Block, BlockLengthsAreHandledWithoutOverrun)
{
    ASSERT_TRUE(WaitForFirstOrder(H()));
    ASSERT_TRUE(H().SetParameter(635, 1.0f));
    dsplibv1::EventList events;
    for (int32_t offset : {0, 300, 511, 512, 600, 1500, 4095, 9000}) {
        events.Push(0x90, 60, 100, static_cast<uint32_t>(offset));
    }
    for (int32_t frames : {0, 1, 511, 512, 513, 1024, 4096}) {
        BlockChannels channels(frames); // outputs start as NaN: every frame must be written
        ASSERT_TRUE(ProcessBlock(H(), frames, 120.0f, &events, &channels)) << frames;
        for (int32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(channels.left[static_cast<size_t>(i)], 0.0f) << frames << " frame " << i;
            ASSERT_EQ(channels.right[static_cast<size_t>(i)], 0.0f) << frames << " frame " << i;
        }
    }
    // Without input channels the external input buffer reads silence.
    BlockChannels channels(64);
    dsplibv1::ModuleProcessData data;
    data.mOutputs = channels.outputs;
    data.mOutputCount = 2;
    data.mSampleCount = 64;
    data.mTempo = 120.0f;
    ASSERT_TRUE(H().Process(data));
    EXPECT_EQ(H().GetInstrumentBuffer(1)[10], 0.0f);
    // A negative frame count is refused; more than two channels too.
    data.mSampleCount = -1;
    EXPECT_FALSE(H().Process(data));
    data.mSampleCount = 64;
    data.mOutputCount = 3;
    EXPECT_FALSE(H().Process(data));
}

TEST_F(Block, ExternalInputReachesItsBuffer)
{
    BlockChannels channels(64);
    channels.inLeft.assign(64, 0.5f);
    ASSERT_TRUE(ProcessBlock(H(), 64, 120.0f, nullptr, &channels));
    EXPECT_EQ(H().GetInstrumentBuffer(1)[0], 0.5f);
    EXPECT_EQ(H().GetInstrumentBuffer(1)[63], 0.5f);
}

TEST_F(Block, TempoKeepsTheLastUsableValue)
{
    EXPECT_EQ(H().GetModuleTempo(), 120.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float host;
        float modules;
    } cases[] = {{0.0f, 120.0f}, {140.0f, 140.0f}, {0.0f, 140.0f}, {-60.0f, 140.0f},
                 {nan, 140.0f},  {inf, 140.0f},    {90.5f, 90.5f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ProcessBlock(H(), 32, c.host));
        EXPECT_EQ(H().GetModuleTempo(), c.modules) << c.host;
    }
}

TEST_F(Block, NoTuningLibraryMeansNoMaster)
{
    H().GetNormalisedValues()[887] = 1.0f;
    ASSERT_TRUE(ProcessBlock(H(), 16));
    if (H().GetTuningClient() == nullptr || !H().GetTuningClient()->HasMaster()) {
        EXPECT_EQ(H().GetParameter(887), 0.0f);
    }
}

TEST_F(Block, PresetLoadingRequestsTheOrderAtOnce)
{
    ASSERT_TRUE(WaitForFirstOrder(H()));
    ASSERT_TRUE(RunUntil(H(), [&] { return !H().GetScheduler().IsOrderPending(); }));
    ASSERT_TRUE(H().SetParameter(885, 1.0f));
    EXPECT_TRUE(H().IsPresetLoading());
    ASSERT_TRUE(H().SetParameter(654, StepPosition(3, 17)));
    EXPECT_FALSE(H().GetScheduler().IsOrderPending());
    ASSERT_TRUE(H().SetParameter(885, 0.0f)); // loading done: the scheduler takes the patch now
    EXPECT_FALSE(H().IsPresetLoading());
    EXPECT_TRUE(H().GetScheduler().IsOrderPending());
}

} // namespace
} // namespace Volmane::HalvernEngine
