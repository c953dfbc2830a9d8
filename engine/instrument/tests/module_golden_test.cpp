// Every module of the instrument rendered on its own and compared with a committed render
// (tests/golden/<module>.f32; VOLMANE_REGENERATE_GOLDEN=1 rewrites them after an intended change
// of sound). The modules are the instrument's own, with its conversions, each fed the same test
// signals on every input (an audio-rate sine, a gate, a slow control voltage, a ramp), a short
// phrase of notes and the host transport (running, but stopped in the second setting, where the
// modules follow the tempo alone), with its parameters set three ways (stepped parameters walk
// their positions, continuous ones take fixed pseudo-random values) and moved to the next way
// halfway through. So a change of any constant a module's sound depends on shows here, module by
// module. Each kind of insert effect runs in the output section's first slot. The engine's golden
// renders (engine/processor/tests) cover how the instrument puts the modules together, and the
// convolution reverb.
//
// What is compared, per setting: every output sampled every 256 frames, with its mean, RMS,
// minimum and maximum over all frames and its projections on four random sign sequences; every
// parameter value (what the module writes back: LEDs, positions, a generator's output value) at
// eight evenly spaced blocks, with its mean over all of them; the notes the module sends.

#include "engine/dsp/effects/InsertFxSlot.h"
#include "engine/instrument/Halvern.h"
#include "engine/instrument/modules/Clock.h"
#include "engine/instrument/modules/OutputSection.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "testsupport/GoldenFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::kSampleRate;
using testing::MakeInstrument;
using testing::StepPosition;

constexpr int32_t kBlock = 128;
constexpr size_t kOutputStride = 256;
constexpr size_t kParameterSamples = 8;
constexpr uint32_t kProjections = 4;
constexpr uint32_t kSettings = 3;
// The tolerance covers builds with other optimisation, as the engine's golden renders do.
constexpr double kTolerance = 1e-4;

struct ModuleCase {
    ModuleId id;
    const char* file;
    // Values set over the walk's (index, normalised): a clock must tick within the render.
    std::vector<std::pair<uint32_t, float>> overrides = {};
    // The output section's first insert slot running this effect, instead of the module itself.
    int32_t insertKind = -1;
    // Scale of the test signals: the output stage takes the voice mix, a fraction of a volt.
    float inputScale = 1.0f;
    // Blocks per setting: a second; the effects two (their delays and reverb tails are long).
    size_t blocks = 375;
};

// An insert slot running effect inKind, fully active and mostly wet.
ModuleCase InsertCase(InsertFx::EffectType inKind, const char* inFile)
{
    return {ModuleId::OutputSection,
            inFile,
            {{InsertFx::kType, StepPosition(static_cast<uint32_t>(inKind), InsertFx::kTypeCount)},
             {InsertFx::kActive, StepPosition(1, InsertFx::kTypeCount)},
             {InsertFx::kDryWet, 0.8f}},
            static_cast<int32_t>(inKind),
            0.2f,
            750};
}

const ModuleCase kModules[] = {
    {ModuleId::Gate1, "low_pass_gate"},
    {ModuleId::Gate2InputSelector, "gate2_input_selector"},
    {ModuleId::ModulatorPartTwo, "modulator_part_two"},
    {ModuleId::ComplexOscillatorPartTwo, "complex_osc_part_two"},
    {ModuleId::ComplexOscillatorPartOne, "complex_osc_part_one"},
    {ModuleId::ModulatorPartOne, "modulator_part_one"},
    {ModuleId::ModulationOscillator, "modulation_oscillator"},
    {ModuleId::Pulser, "pulser"},
    {ModuleId::Inverter, "inverter"},
    {ModuleId::RandomVoltage, "random_generator"},
    {ModuleId::Envelope, "envelope_generator"},
    {ModuleId::Sequencer, "five_stage_sequencer"},
    {ModuleId::Keyboard, "keyboard"},
    {ModuleId::AuxEnvelopeDetector, "aux_envelope_detector"},
    {ModuleId::AuxPreamp, "aux_preamp"},
    {ModuleId::KeyboardPreset, "keyboard_preset"},
    // A clock that ticks often enough to show within the render.
    {ModuleId::Clock, "clock", {{Clock::kRateSynced, StepPosition(10, 11)}, {Clock::kRateUnSynced, 0.9f}}},
    {ModuleId::Noise, "noise"},
    {ModuleId::MixMute, "mix_mute"},
    {ModuleId::FunctionGenerator1, "function_generator"},
    {ModuleId::GravityGenerator, "gravity_generator"},
    {ModuleId::VoltageSequencer, "voltage_sequencer"},
    {ModuleId::NoteSequencer, "note_sequencer"},
    // The output network and master volume (the reverb, whose late part runs on worker threads,
    // is off here: the engine's golden renders hold it).
    {ModuleId::OutputSection, "output_section", {{OutputSection::kReverberationActive, 0.0f}}, -1, 0.2f},
    InsertCase(InsertFx::eFlanger, "insert_flanger"),
    InsertCase(InsertFx::ePhaser, "insert_phaser"),
    InsertCase(InsertFx::eChorus, "insert_chorus"),
    InsertCase(InsertFx::eDelay, "insert_delay"),
    InsertCase(InsertFx::eDubDelay, "insert_dub_delay"),
    InsertCase(InsertFx::eOverdrive, "insert_overdrive"),
    InsertCase(InsertFx::eDegrade, "insert_degrade"),
    InsertCase(InsertFx::eParamEq, "insert_param_eq"),
    InsertCase(InsertFx::eCompressor, "insert_compressor"),
    InsertCase(InsertFx::eReverb, "insert_algo_reverb"),
};

// The test signal of input inInput at frame inFrame (of inFrames) in setting inSetting, in volts:
// the signals move round the inputs from one setting to the next, so that each input meets most
// of them.
float InputSignal(uint32_t inInput, uint32_t inSetting, size_t inFrame, size_t inFrames)
{
    constexpr double kTwoPi = 6.283185307179586476925;
    const double t = static_cast<double>(inFrame) / kSampleRate;
    switch ((inInput + inSetting) % 4) {
    case 0:
        return static_cast<float>(5.0 * std::sin(kTwoPi * 220.0 * t));
    case 1:
        return (inFrame % 2000) < 500 ? 10.0f : 0.0f;
    case 2: // wide enough to cross every trigger threshold
        return static_cast<float>(10.0 * std::sin(kTwoPi * 3.0 * t + 0.5 * inInput));
    default:
        return -10.0f + 20.0f * static_cast<float>(inFrame) / static_cast<float>(inFrames);
    }
}

// The notes of block inBlock: three keys pressed one after another, then let go.
void PhraseEvents(size_t inBlock, dsplibv1::EventList& outEvents)
{
    outEvents.Clear();
    const struct {
        size_t block;
        uint8_t status, key, velocity;
        uint32_t offset;
    } phrase[] = {{0, 0x90, 60, 100, 5},  {8, 0x90, 64, 90, 40},  {16, 0x90, 67, 50, 0},
                  {30, 0x80, 60, 0, 17},  {40, 0x80, 64, 0, 99},  {50, 0x80, 67, 0, 3}};
    for (const auto& event : phrase) {
        if (event.block == inBlock) {
            outEvents.Push(event.status, event.key, event.velocity, event.offset);
        }
    }
}

// Setting inSetting of every parameter: a stepped parameter of P positions takes position
// (inSetting + index) mod P, a continuous one a fixed value within 0.05..0.95; then the case's own.
void SetParameters(dsplibv1::UnitModule& ioModule, const ModuleCase& inCase, uint32_t inSetting)
{
    std::mt19937 random(1000u + inSetting);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f);
    for (uint32_t i = 0; i < ioModule.GetParameterCount(); ++i) {
        const dsplibv1::ParameterRecord& record = ioModule.GetParameterRecord(i);
        const float drawn = unit(random);
        if (record.mKind == dsplibv1::eSteppedParameter) {
            const auto positions = static_cast<uint32_t>(record.mRangeEnd) + 1;
            ioModule.SetParameter(i, StepPosition((inSetting + i) % positions, positions));
        } else {
            ioModule.SetParameter(i, drawn);
        }
    }
    for (const auto& [index, value] : inCase.overrides) {
        ioModule.SetParameter(index, value);
    }
}

// The signal's projections on a few fixed random sign sequences, scaled by the root of its length:
// each sample counts in them, so a change of a few samples per period (a corner's band-limiting,
// a threshold's timing) shows there even where the sampled values miss it.
std::vector<float> Projections(const std::vector<float>& inSignal)
{
    std::vector<float> projections;
    for (uint32_t k = 0; k < kProjections; ++k) {
        uint32_t state = 0x9E3779B9u * (k + 1);
        double sum = 0.0;
        for (float x : inSignal) {
            state = state * 1664525u + 1013904223u;
            sum += (state & 0x80000000u) != 0 ? x : -x;
        }
        projections.push_back(static_cast<float>(sum / std::sqrt(static_cast<double>(inSignal.size()))));
    }
    return projections;
}

// One setting rendered and reduced to the compared values; halfway through, the parameters move
// to the next setting's values (so that smoothing and slewing show too). ioProduced tells
// whether the module produced anything: an output not all zero, a value it writes back that
// moved, a note.
void RenderSetting(dsplibv1::UnitModule& ioModule, const ModuleCase& inCase, uint32_t inSetting,
                   std::vector<testsupport::GoldenSegment>& ioSegments, bool& ioProduced)
{
    ioModule.Reset();
    SetParameters(ioModule, inCase, inSetting);
    const size_t blocks = inCase.blocks;
    const size_t frames = blocks * kBlock;
    const uint32_t inputCount = ioModule.GetInputCount();
    const uint32_t outputCount = ioModule.GetOutputCount();
    const uint32_t parameterCount = ioModule.GetParameterCount();
    std::vector<std::vector<float>> inputs(inputCount, std::vector<float>(kBlock));
    std::vector<std::vector<float>> outputs(outputCount, std::vector<float>(frames));
    std::vector<std::vector<float>> parameters(parameterCount);
    std::vector<float> sent;
    dsplibv1::EventList events;
    dsplibv1::EventList outEvents;
    double beat = 0.0;
    for (size_t b = 0; b < blocks; ++b) {
        if (b == blocks / 2) {
            SetParameters(ioModule, inCase, (inSetting + 1) % kSettings);
        }
        std::vector<float*> ins(inputCount), outs(outputCount);
        for (uint32_t c = 0; c < inputCount; ++c) {
            for (int32_t i = 0; i < kBlock; ++i) {
                inputs[c][static_cast<size_t>(i)] =
                    inCase.inputScale * InputSignal(c, inSetting, b * kBlock + static_cast<size_t>(i), frames);
            }
            ins[c] = inputs[c].data();
        }
        for (uint32_t c = 0; c < outputCount; ++c) {
            outs[c] = outputs[c].data() + b * kBlock;
        }
        PhraseEvents(b, events);
        outEvents.Clear();
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputCount > 0 ? ins.data() : nullptr;
        data.mInputCount = inputCount;
        data.mOutputs = outputCount > 0 ? outs.data() : nullptr;
        data.mOutputCount = outputCount;
        data.mEvents = &events;
        data.mOutputEvents = &outEvents;
        data.mSampleCount = kBlock;
        data.mTempo = 120.0f;
        data.mPlaying = inSetting == 1 ? 0 : 1;
        data.mSongPosition = static_cast<float>(beat);
        ASSERT_TRUE(ioModule.Process(data)) << "block " << b;
        beat += 2.0 * kBlock / kSampleRate;
        for (uint32_t i = 0; i < parameterCount; ++i) {
            parameters[i].push_back(ioModule.GetParameterValue(i));
        }
        for (uint32_t e = 0; e < outEvents.mCount; ++e) {
            const dsplibv1::MidiEvent& event = outEvents.mEvents[e];
            sent.insert(sent.end(), {static_cast<float>(b), static_cast<float>(event.mOffset),
                                     static_cast<float>(event.mData[0]), static_cast<float>(event.mData[1]),
                                     static_cast<float>(event.mData[2])});
        }
    }
    const std::string setting = "setting " + std::to_string(inSetting) + ", ";
    for (uint32_t c = 0; c < outputCount; ++c) {
        const std::vector<float>& signal = outputs[c];
        std::vector<float> values;
        double sum = 0.0, squares = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(signal[i])) << setting << "output " << c << " frame " << i;
            if (i % kOutputStride == 0) {
                values.push_back(signal[i]);
            }
            sum += signal[i];
            squares += static_cast<double>(signal[i]) * signal[i];
        }
        const auto [low, high] = std::minmax_element(signal.begin(), signal.end());
        const double count = static_cast<double>(frames);
        values.insert(values.end(), {static_cast<float>(sum / count), static_cast<float>(std::sqrt(squares / count)),
                                     *low, *high});
        ioProduced = ioProduced || *low != 0.0f || *high != 0.0f;
        ioSegments.push_back({setting + "output " + std::to_string(c), values});
        ioSegments.push_back({setting + "output " + std::to_string(c) + " projections", Projections(signal)});
    }
    for (uint32_t i = 0; i < parameterCount; ++i) {
        const std::vector<float>& track = parameters[i];
        std::vector<float> values;
        double sum = 0.0;
        const size_t stride = track.size() / kParameterSamples;
        for (size_t b = 0; b < track.size(); ++b) {
            if (b % stride == stride - 1) {
                values.push_back(track[b]);
            }
            sum += track[b];
        }
        values.push_back(static_cast<float>(sum / static_cast<double>(track.size())));
        const auto [low, high] = std::minmax_element(track.begin(), track.end());
        ioProduced = ioProduced || *low != *high;
        ioSegments.push_back({setting + "parameter " + std::to_string(i) + " (" + ioModule.GetParameterRecord(i).mName + ")",
                              values});
    }
    ioProduced = ioProduced || !sent.empty();
    ioSegments.push_back({setting + "notes sent", sent});
}

class ModuleGolden : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleGolden, RendersAsCommitted)
{
    const ModuleCase& c = GetParam();
    auto instrument = MakeInstrument();
    dsplibv1::UnitModule* module = instrument->IsPerVoice(static_cast<uint32_t>(c.id)) ? instrument->GetVoiceModule(c.id, 0)
                                                                                       : instrument->GetModule(c.id);
    ASSERT_NE(module, nullptr);
    if (c.insertKind >= 0) {
        module = &static_cast<OutputSection*>(module)->GetInsertSlot(0);
    }
    std::vector<testsupport::GoldenSegment> segments;
    bool produced = false;
    for (uint32_t setting = 0; setting < kSettings; ++setting) {
        RenderSetting(*module, c, setting, segments, produced);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_TRUE(produced) << c.file << ": the module produced nothing";
    testsupport::ExpectMatchesGolden(std::string(VOLMANE_SOURCE_DIR) + "/engine/instrument/tests/golden/" + c.file + ".f32",
                                     segments, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleGolden, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<ModuleCase>& inInfo) { return std::string(inInfo.param.file); });

} // namespace
} // namespace Volmane::HalvernEngine
