// The whole engine as a player hears it: the library loaded like the plug-in loads it, set up
// with the committed patches of the test host, played with notes, and judged on the sound.
//
// Golden renders: VOLMANE_REGENERATE_GOLDEN=1 rewrites the files in tests/golden/ instead of
// comparing with them.

#include "tools/testhost/EngineHost.h"
#include "testsupport/GoldenFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace Volmane::Processor;
using Volmane::TestHost::EngineHost;
using Volmane::TestHost::NoteEvent;
using Volmane::TestHost::PatchValue;

namespace {

// Parameters the tests change on top of the committed patches.
constexpr uint32_t kReverbAmount = 47;
constexpr uint32_t kReverbActive = 50;
constexpr uint32_t kFirstGenerator = 52;
constexpr uint32_t kGeneratorStride = 96;
constexpr uint32_t kFirstGravity = 532;
constexpr uint32_t kFirstPatchDestination = 653;

// The engine leaves its output unclipped (the plug-in clips). Its circuits clamp their
// voltages at about +-13 V and the output network and master volume scale a voice down to a
// fraction of a unit, so even four voices at the extremes of every modulation stay far below
// this.
constexpr float kOutputBound = 8.0f;

std::string PatchFile(const std::string& inName)
{
    return std::string(HALVERNV_SOURCE_DIR) + "/tools/testhost/patches/" + inName;
}

std::string GoldenFile(const std::string& inName)
{
    return std::string(HALVERNV_SOURCE_DIR) + "/engine/processor/tests/golden/" + inName;
}

bool LoadPatches(const std::vector<std::string>& inNames, std::vector<PatchValue>& outValues, std::string& outError)
{
    for (const std::string& name : inNames) {
        if (!Volmane::TestHost::ReadPatchFile(PatchFile(name), outValues, outError)) {
            outError = name + ": " + outError;
            return false;
        }
    }
    return true;
}

// A processor at a rate, patched, with its module order in place.
struct Engine {
    EngineHost host;

    bool Start(float inRate, const std::vector<std::string>& inPatches, const std::vector<PatchValue>& inOverrides,
               std::string& outError)
    {
        std::vector<PatchValue> values;
        if (!LoadPatches(inPatches, values, outError)) {
            return false;
        }
        values.insert(values.end(), inOverrides.begin(), inOverrides.end());
        return host.Load(HALVERNV_PROCESSOR_PATH, outError) && host.CreateProcessor(outError) &&
               host.SetSampleRate(inRate, outError) && host.ApplyPatch(values, outError) &&
               host.SettleModuleOrder(10.0, outError);
    }
    bool Render(const std::vector<NoteEvent>& inNotes, double inSeconds, std::vector<float>& outLeft,
                std::string& outError)
    {
        std::vector<float> right;
        if (!host.Render(inNotes, inSeconds, outLeft, right, outError)) {
            return false;
        }
        for (size_t i = 0; i < outLeft.size(); ++i) {
            if (!std::isfinite(outLeft[i]) || !std::isfinite(right[i]) || std::fabs(outLeft[i]) > kOutputBound ||
                std::fabs(right[i]) > kOutputBound) {
                outError = "sample " + std::to_string(i) + " is " + std::to_string(outLeft[i]) + ", " +
                           std::to_string(right[i]);
                return false;
            }
        }
        return true;
    }
};

size_t At(double inSeconds, double inRate)
{
    return static_cast<size_t>(inSeconds * inRate);
}

double Rms(const std::vector<float>& inSignal, size_t inStart, size_t inLength)
{
    double sum = 0.0;
    for (size_t i = inStart; i < inStart + inLength && i < inSignal.size(); ++i) {
        sum += static_cast<double>(inSignal[i]) * inSignal[i];
    }
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(inLength, 1)));
}

double MaxJump(const std::vector<float>& inSignal, size_t inStart, size_t inLength)
{
    double jump = 0.0;
    for (size_t i = std::max<size_t>(inStart, 1); i < inStart + inLength && i < inSignal.size(); ++i) {
        jump = std::max(jump, std::fabs(static_cast<double>(inSignal[i]) - inSignal[i - 1]));
    }
    return jump;
}

// Fundamental of a steady stretch by autocorrelation (periods of 1500 Hz down to 60 Hz), with
// the first lag reaching 90 % of the best peak so a multiple of the period is not taken.
double EstimatePitch(const std::vector<float>& inSignal, size_t inStart, size_t inLength, double inRate)
{
    if (inStart + inLength > inSignal.size()) {
        return 0.0;
    }
    const float* x = inSignal.data() + inStart;
    const auto minLag = static_cast<size_t>(inRate / 1500.0);
    const auto maxLag = static_cast<size_t>(inRate / 60.0);
    if (inLength < 2 * maxLag) {
        return 0.0;
    }
    const size_t window = inLength - maxLag - 2;
    std::vector<double> r(maxLag + 2, 0.0);
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i < window; ++i) {
            sum += static_cast<double>(x[i]) * x[i + lag];
        }
        r[lag] = sum;
    }
    double best = 0.0;
    for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        best = std::max(best, r[lag]);
    }
    if (best <= 0.0) {
        return 0.0;
    }
    size_t bestLag = 0;
    for (size_t lag = minLag + 1; lag <= maxLag && bestLag == 0; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            bestLag = lag;
        }
    }
    if (bestLag == 0) {
        return 0.0;
    }
    const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return inRate / (static_cast<double>(bestLag) + shift);
}

// Power of one frequency over a Hann-windowed stretch (Goertzel).
double PowerAt(const std::vector<float>& inSignal, size_t inStart, size_t inLength, double inFrequency,
               double inRate)
{
    const double w = 2.0 * M_PI * inFrequency / inRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < inLength; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(inLength));
        const double s0 = hann * inSignal[inStart + i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double NoteFrequency(int inNote)
{
    return 440.0 * std::pow(2.0, (inNote - 69) / 12.0);
}

// A note's fundamental stands out when it is far above the spectrum a semitone on either side.
bool Sounds(const std::vector<float>& inSignal, size_t inStart, size_t inLength, int inNote, double inRate)
{
    const double f = NoteFrequency(inNote);
    const double at = PowerAt(inSignal, inStart, inLength, f, inRate);
    const double below = PowerAt(inSignal, inStart, inLength, f / 1.059463, inRate);
    const double above = PowerAt(inSignal, inStart, inLength, f * 1.059463, inRate);
    return at > 30.0 * std::max(below, above);
}

// ---------------------------------------------------------------------------------------------
// The basic patch.
// ---------------------------------------------------------------------------------------------

TEST(BasicPatch, NotesAnOctaveApartHaveStableFundamentalsInARatioOfTwo)
{
    constexpr double kRate = 48000.0;
    std::array<double, 2> pitch{};
    for (size_t n = 0; n < 2; ++n) {
        const int note = n == 0 ? 60 : 72;
        Engine engine;
        std::string error;
        // Without the reverb: its late partitions come from worker threads, and one lost under
        // load would move the measured pitch by a hair; the voice alone is what is measured.
        ASSERT_TRUE(engine.Start(static_cast<float>(kRate), {"basic.patch"}, {{kReverbActive, 0.0f}}, error)) << error;
        std::vector<float> left;
        ASSERT_TRUE(engine.Render({{0.0, note, 100, 1000.0}}, 1.0, left, error)) << error;
        const double early = EstimatePitch(left, At(0.3, kRate), At(0.15, kRate), kRate);
        const double late = EstimatePitch(left, At(0.8, kRate), At(0.15, kRate), kRate);
        ASSERT_GT(early, 0.0) << "note " << note << " is silent";
        EXPECT_NEAR(late / early, 1.0, 0.002) << "note " << note << ": " << early << " Hz then " << late << " Hz";
        EXPECT_NEAR(early / NoteFrequency(note), 1.0, 0.01) << "note " << note << " at " << early << " Hz";
        pitch[n] = late;
    }
    EXPECT_NEAR(pitch[1] / pitch[0], 2.0, 0.02) << pitch[0] << " Hz and " << pitch[1] << " Hz";
}

TEST(BasicPatch, FourHeldNotesSoundAsFourVoicesAndAFifthStealsTheOldest)
{
    constexpr double kRate = 48000.0;
    Engine engine;
    std::string error;
    // Without reverb the stolen note's fundamental leaves at once instead of ringing on.
    ASSERT_TRUE(engine.Start(static_cast<float>(kRate), {"basic.patch"}, {{kReverbActive, 0.0f}}, error)) << error;
    // Keys at least three semitones apart whose fundamentals lie at least 1.6 semitones from
    // any of the first twelve harmonics of the others (and so do their semitone neighbours'
    // comparisons).
    const std::array<int, 4> held = {48, 52, 55, 62};
    constexpr int kFifth = 69;
    std::vector<NoteEvent> notes;
    for (size_t i = 0; i < held.size(); ++i) {
        notes.push_back({50.0 * static_cast<double>(i), held[i], 100, 2400.0 - 50.0 * static_cast<double>(i)});
    }
    notes.push_back({900.0, kFifth, 100, 700.0});
    std::vector<float> left;
    ASSERT_TRUE(engine.Render(notes, 2.4, left, error)) << error;

    const size_t length = At(0.4, kRate);
    const size_t four = At(0.4, kRate);   // the four held notes
    const size_t stolen = At(1.15, kRate); // the fifth took the oldest note's voice
    const size_t back = At(1.9, kRate);    // the fifth released: the oldest note plays again
    for (int note : held) {
        EXPECT_TRUE(Sounds(left, four, length, note, kRate)) << "note " << note << " with four held";
        EXPECT_TRUE(Sounds(left, back, length, note, kRate)) << "note " << note << " after the fifth ended";
    }
    EXPECT_FALSE(Sounds(left, four, length, kFifth, kRate));
    EXPECT_TRUE(Sounds(left, stolen, length, kFifth, kRate));
    EXPECT_FALSE(Sounds(left, stolen, length, held[0], kRate)) << "the oldest voice was not stolen";
    for (size_t i = 1; i < held.size(); ++i) {
        EXPECT_TRUE(Sounds(left, stolen, length, held[i], kRate)) << "note " << held[i] << " lost its voice";
    }
    EXPECT_FALSE(Sounds(left, back, length, kFifth, kRate));
}

TEST(BasicPatch, NoteStartsWithoutAClick)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        Engine engine;
        std::string error;
        ASSERT_TRUE(engine.Start(rate, {"basic.patch"}, {{kReverbActive, 0.0f}}, error)) << error;
        std::vector<float> left;
        ASSERT_TRUE(engine.Render({{100.0, 60, 127, 400.0}}, 0.5, left, error)) << error;
        // The note starts with the block that holds 100 ms: everything before is silent.
        const size_t onset = At(0.1, rate) / engine.host.GetBlockSize() * engine.host.GetBlockSize();
        EXPECT_EQ(Rms(left, 0, onset), 0.0) << rate;
        const double start = MaxJump(left, onset, At(0.001, rate) + engine.host.GetBlockSize());
        const double steady = MaxJump(left, At(0.3, rate), At(0.05, rate));
        ASSERT_GT(steady, 0.0) << rate;
        // A click is a step larger than the steady tone ever makes.
        EXPECT_LT(start, 0.5 * steady) << rate << " Hz: first millisecond " << start << ", steady " << steady;
    }
}

TEST(BasicPatch, ReverbTailDecaysAfterNoteOff)
{
    constexpr double kRate = 48000.0;
    std::array<std::vector<float>, 2> renders;
    for (size_t withReverb = 0; withReverb < 2; ++withReverb) {
        Engine engine;
        std::string error;
        ASSERT_TRUE(engine.Start(static_cast<float>(kRate), {"basic.patch"},
                                 {{kReverbActive, withReverb != 0 ? 1.0f : 0.0f}}, error))
            << error;
        ASSERT_TRUE(engine.Render({{0.0, 60, 110, 400.0}}, 3.5, renders[withReverb], error)) << error;
    }
    const std::vector<float>& wet = renders[1];
    const std::vector<float>& dry = renders[0];
    const size_t window = At(0.1, kRate);
    const double note = Rms(wet, At(0.2, kRate), window);
    ASSERT_GT(note, 0.01);
    const double soon = Rms(wet, At(0.6, kRate), window);
    const double later = Rms(wet, At(1.5, kRate), window);
    const double end = Rms(wet, At(3.3, kRate), window);
    // The reverb carries the sound past the gate's own release ...
    EXPECT_GT(soon, 3.0 * Rms(dry, At(0.6, kRate), window));
    EXPECT_GT(soon, 0.003 * note);
    // ... and dies away.
    EXPECT_LT(later, 0.5 * soon);
    EXPECT_LT(end, 0.25 * later);
    EXPECT_LT(end, 0.01 * note);
}

// ---------------------------------------------------------------------------------------------
// Golden renders. The reverb computes its late partitions on worker threads and may drop one
// under heavy load, so the golden patches render with the reverb off: what remains is the same
// arithmetic on every run. The reverb's own golden render stops before its late partitions. The tolerance covers builds with other optimisation (the ASan build
// against Release): 1e-4 of the render's peak, sample by sample.
// ---------------------------------------------------------------------------------------------

constexpr double kGoldenTolerance = 1e-4;

void CompareWithGolden(const std::string& inName, const std::vector<float>& inRender)
{
    if (!testsupport::RegeneratingGolden()) {
        const float peak = inRender.empty() ? 0.0f : *std::max_element(inRender.begin(), inRender.end(), [](float x, float y) {
            return std::fabs(x) < std::fabs(y);
        });
        ASSERT_GT(std::fabs(peak), 1e-3) << inName << " renders silence";
    }
    testsupport::ExpectMatchesGolden(GoldenFile(inName), {{inName, inRender}}, kGoldenTolerance);
}

TEST(GoldenRender, BasicPatchNote)
{
    constexpr double kRate = 48000.0;
    Engine engine;
    std::string error;
    ASSERT_TRUE(engine.Start(static_cast<float>(kRate), {"basic.patch"}, {{kReverbActive, 0.0f}}, error)) << error;
    std::vector<float> left;
    ASSERT_TRUE(engine.Render({{0.0, 57, 100, 500.0}}, 0.3, left, error)) << error;
    // 512 samples once the note has settled (after the gate's attack and the volume glide).
    const size_t start = At(0.25, kRate);
    CompareWithGolden("basic_note_48k.f32", std::vector<float>(left.begin() + static_cast<std::ptrdiff_t>(start),
                                                                left.begin() + static_cast<std::ptrdiff_t>(start + 512)));
}

TEST(GoldenRender, ModulationPatchPhrase)
{
    constexpr double kRate = 48000.0;
    Engine engine;
    std::string error;
    ASSERT_TRUE(engine.Start(static_cast<float>(kRate), {"basic.patch", "modulation.patch"}, {{kReverbActive, 0.0f}},
                             error))
        << error;
    std::vector<float> left;
    ASSERT_TRUE(engine.Render({{0.0, 48, 100, 700.0}, {500.0, 55, 100, 600.0}, {1000.0, 60, 100, 400.0}}, 1.5, left,
                              error))
        << error;
    // The sequencer steps eight times a second and the projectile drifts: every eighth sample
    // of the phrase keeps both visible in a small file.
    std::vector<float> decimated;
    for (size_t i = 0; i < left.size(); i += 8) {
        decimated.push_back(left[i]);
    }
    CompareWithGolden("modulation_phrase_48k.f32", decimated);
}

// The convolution reverb, fully wet, from the note's first sample: its head (the impulse's first
// 2048 samples at this rate) is convolved on the audio thread, and its later partitions reach the
// output no sooner than 2048 samples after their input, so this stretch is the same on every run.
TEST(GoldenRender, ConvolutionReverbOnset)
{
    constexpr double kRate = 48000.0;
    Engine engine;
    std::string error;
    ASSERT_TRUE(engine.Start(static_cast<float>(kRate), {"basic.patch"}, {{kReverbActive, 1.0f}, {kReverbAmount, 1.0f}},
                             error))
        << error;
    std::vector<float> left;
    ASSERT_TRUE(engine.Render({{0.0, 57, 100, 500.0}}, 0.05, left, error)) << error;
    CompareWithGolden("reverb_onset_48k.f32", std::vector<float>(left.begin(), left.begin() + 2048));
}

// ---------------------------------------------------------------------------------------------
// Modulation stress: every modulation source routed to every destination it can reach, at the
// extremes of its amount, while notes, tempo and transport change at random. Ten seconds per
// rate, split into segments so no single test runs long under the sanitizers.
// ---------------------------------------------------------------------------------------------

struct StressCase {
    float rate;
    double seconds;
    uint32_t segment;
};

void PrintTo(const StressCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.rate << " Hz, " << inCase.seconds << " s, part " << inCase.segment;
}

class ModulationStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(ModulationStress, OutputStaysFiniteAndBounded)
{
    const StressCase stress = GetParam();
    Engine engine;
    std::string error;
    ASSERT_TRUE(engine.Start(stress.rate, {"basic.patch", "modulation.patch"}, {}, error)) << error;
    EngineHost& host = engine.host;
    IProcessor_V9* processor = host.GetProcessor();
    std::mt19937 random(1234u + stress.segment);
    auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };

    // Every generator runs, with a fast rate, random points and an audible shape.
    for (uint32_t g = 0; g < 5; ++g) {
        const uint32_t base = kFirstGenerator + kGeneratorStride * g;
        for (auto [local, value] : std::initializer_list<std::pair<uint32_t, float>>{
                 {0, 1.0f}, {1, 0.9f}, {2, g % 2 == 0 ? 0.0f : 1.0f}, {3, 0.2f * static_cast<float>(g + 1)},
                 {4, 0.1f * static_cast<float>(g)}, {88, 1.0f}, {89, 0.5f}, {90, 0.3f}}) {
            host.SetParameter(base + local, value);
        }
        for (uint32_t p = 0; p < 16; ++p) {
            host.SetParameter(base + 8 + p, static_cast<float>(p) / 15.0f);
            host.SetParameter(base + 24 + p, std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        }
    }
    // The projectile flies fast and gates the keyboard on every bounce.
    for (auto [number, value] : std::initializer_list<std::pair<uint32_t, float>>{
             {kFirstGravity + 9, 1.0f}, {kFirstGravity + 13, 1.0f}, {kFirstGravity + 18, 1.0f},
             {kFirstGravity + 27, 1.0f}, {kFirstGravity + 28, 1.0f}}) {
        host.SetParameter(number, value);
    }

    const uint32_t frames = host.GetBlockSize();
    const auto blocks = static_cast<uint64_t>(stress.seconds * stress.rate / frames);
    constexpr uint64_t kBlocksPerRouting = 25;
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    VolmaneProcessData block;
    block.mOutputs = outputs;
    block.mNbOutputs = 2;
    block.mNbSamples = static_cast<int32_t>(frames);
    block.mBlockInfo.mSampleRate = stress.rate;
    float tempo = 120.0f;
    bool playing = false;
    double beat = 0.0;
    std::array<bool, 128> down{};
    uint64_t step = 1000u * stress.segment;
    float peak = 0.0f;

    for (uint64_t b = 0; b < blocks; ++b) {
        processor->BeginEvents();
        if (b % kBlocksPerRouting == 0) {
            // Patch destination d takes source (step + d) mod 17, so each destination meets
            // every source within 17 routings; each generator and gravity selector walks all 84
            // destinations (steps coprime to 84) at amount -1 or +1.
            for (uint32_t d = 0; d < 10; ++d) {
                processor->SetParameter(kFirstPatchDestination + d,
                                        (static_cast<float>((step + d) % 17) + 0.5f) / 17.0f);
            }
            for (uint32_t g = 0; g < 5; ++g) {
                const uint32_t base = kFirstGenerator + kGeneratorStride * g;
                const auto position = static_cast<float>(1 + (step * 5 + g * 17) % 84);
                processor->SetParameter(base + 91, (position + 0.5f) / 85.0f);
                processor->SetParameter(base + 92, (step + g) % 2 == 0 ? 0.0f : 1.0f);
                processor->SetParameter(base + 93, (step / 2 + g) % 2 == 0 ? 0.0f : 1.0f);
            }
            for (uint32_t s = 0; s < 4; ++s) {
                const auto position = static_cast<float>(1 + (step * 11 + s * 21) % 84);
                processor->SetParameter(kFirstGravity + 19 + s, (position + 0.5f) / 85.0f);
                processor->SetParameter(kFirstGravity + 23 + s, (step + s) % 2 == 0 ? 0.0f : 1.0f);
            }
            ++step;
        }
        if (chance(0.01)) {
            static constexpr std::array<float, 8> kTempi = {0.0f, 1.0f, 20.0f, 60.0f, 120.0f, 174.0f, 300.0f, 999.0f};
            tempo = kTempi[std::uniform_int_distribution<size_t>(0, kTempi.size() - 1)(random)];
        }
        if (chance(0.01)) {
            playing = !playing;
        }
        if (chance(0.01)) {
            beat = std::uniform_real_distribution<double>(-4.0, 2000.0)(random); // jumps back and forth
        }
        processor->EndParameters();
        if (chance(0.06)) {
            const auto key = static_cast<uint8_t>(std::uniform_int_distribution<int>(24, 108)(random));
            const uint8_t on[3] = {0x90, key, static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 127)(random))};
            const uint8_t off[3] = {0x80, key, 0};
            processor->PushMidiEvent(down[key] ? off : on);
            down[key] = !down[key];
        }
        if (processor->IsAsyncLoadPending()) {
            processor->FinishAsyncLoad();
        }
        block.mBlockInfo.mTempo = tempo;
        block.mBlockInfo.mPlaying = playing ? 1 : 0;
        block.mBlockInfoV3 = block.mBlockInfo;
        block.mSongPosition = static_cast<float>(beat);
        ASSERT_TRUE(processor->Process(&block)) << "block " << b;
        for (uint32_t i = 0; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]))
                << "block " << b << " sample " << i << " tempo " << tempo;
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        ASSERT_LE(peak, kOutputBound) << "block " << b;
        if (playing) {
            beat += static_cast<double>(tempo) / 60.0 * frames / stress.rate;
        }
    }
    RecordProperty("peak", std::to_string(peak));
    EXPECT_GT(peak, 0.0f) << "the stress never made a sound";
}

std::string StressName(const ::testing::TestParamInfo<StressCase>& inInfo)
{
    return std::to_string(static_cast<int>(inInfo.param.rate)) + "Hz_part" + std::to_string(inInfo.param.segment);
}

// 48 kHz: two parts of 5 s; 192 kHz (four times the work per second): four parts of 2.5 s.
INSTANTIATE_TEST_SUITE_P(TenSecondsPerRate, ModulationStress,
                         ::testing::Values(StressCase{48000.0f, 5.0, 0}, StressCase{48000.0f, 5.0, 1},
                                           StressCase{192000.0f, 2.5, 0}, StressCase{192000.0f, 2.5, 1},
                                           StressCase{192000.0f, 2.5, 2}, StressCase{192000.0f, 2.5, 3}),
                         StressName);

} // namespace
