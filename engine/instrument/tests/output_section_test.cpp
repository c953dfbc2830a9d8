// The output section rendered as sound: the output network's gains and tone, the master volume
// and its glide, the reverb send with its modulation, the reverb tail, the two insert slots in
// series between the network and the master volume, long blocks, the reverb's impulse source
// and block length, robustness against random settings and +-15 V inputs, and no allocation
// while processing.

#include "engine/instrument/modules/OutputSection.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.0f;

// "Type" / "Active" positions of an insert slot (11 positions each).
float SlotStep(int inPosition) { return (static_cast<float>(inPosition) + 0.5f) / 11.0f; }

struct Rendered {
    std::vector<float> left, right, mono;
};

// A section set up as the instrument sets it up: the instrument's conversions, the modulation
// input at its centre (value 0), then the sample rate.
class SectionRig {
public:
    explicit SectionRig(float inRate = kRate, int32_t inBlock = 48) : rate(inRate), block(inBlock)
    {
        for (const EngineParameter& parameter : kEngineParameters) {
            if (parameter.owner != ModuleId::OutputSection) {
                continue;
            }
            const ParameterConversion& conversion = parameter.conversion;
            if (conversion.kind == ConversionKind::Stepped) {
                section.SetParameterStepCount(parameter.index, conversion.positions);
            } else if (conversion.kind != ConversionKind::None) {
                section.SetParameterRange(parameter.index, UnitRecordKind(conversion.kind), conversion.start,
                                          conversion.end, conversion.shape);
            }
        }
        section.SetParameter(OutputSection::kReverberationModulation, 0.5f);
        section.SetSampleRate(inRate);
    }

    // Master volume, reverb amount, modulation (as its value, -1 to 1) and reverb switch.
    void Configure(float inVolume, float inAmount = 0.0f, float inModulation = 0.0f, bool inReverbOn = false)
    {
        section.SetParameter(OutputSection::kMasterVolume, inVolume);
        section.SetParameter(OutputSection::kReverberation, inAmount);
        section.SetParameter(OutputSection::kReverberationModulation, 0.5f * (inModulation + 1.0f));
        section.SetParameter(OutputSection::kReverberationActive, inReverbOn ? 1.0f : 0.0f);
    }

    // Runs silent blocks until the reverb has its impulse and no reload or fade is pending (the
    // resource worker may be slow to get a core on a loaded machine).
    void SettleReverb()
    {
        dsp::ConvolutionReverb& reverb = section.GetReverb();
        const std::vector<float> silence(static_cast<size_t>(block), 0.0f);
        std::vector<float> out(static_cast<size_t>(block));
        for (int b = 0, quiet = 0; b < 40000 && quiet < 100; ++b) {
            RunBlock(silence.data(), out.data(), out.data(), out.data(), block);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const bool settled = reverb.IsReloadQueueEmpty() && !reverb.HasNextConvolver() && !reverb.IsFading();
            quiet = settled ? quiet + 1 : 0;
        }
    }

    // Runs the voice mix through in blocks of the rig's length. Paced, each block leaves the
    // reverb's convolution workers a little wall time, as a real-time host does.
    Rendered Run(const std::vector<float>& inMix, bool inPaced = false)
    {
        Rendered out;
        out.left.resize(inMix.size());
        out.right.resize(inMix.size());
        out.mono.resize(inMix.size());
        for (size_t start = 0; start < inMix.size(); start += static_cast<size_t>(block)) {
            const size_t n = std::min<size_t>(static_cast<size_t>(block), inMix.size() - start);
            RunBlock(inMix.data() + start, out.left.data() + start, out.right.data() + start,
                     out.mono.data() + start, static_cast<int32_t>(n));
            if (inPaced) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        return out;
    }

    // One block through the module's processing; the channels are exactly n frames long.
    void RunBlock(const float* inMix, float* outLeft, float* outRight, float* outMono, int32_t inFrames)
    {
        mix.assign(inMix, inMix + inFrames);
        channels[0].assign(static_cast<size_t>(inFrames), std::nanf(""));
        channels[1].assign(static_cast<size_t>(inFrames), std::nanf(""));
        channels[2].assign(static_cast<size_t>(inFrames), std::nanf(""));
        Process(inFrames);
        std::copy_n(channels[0].data(), inFrames, outLeft);
        std::copy_n(channels[1].data(), inFrames, outRight);
        std::copy_n(channels[2].data(), inFrames, outMono);
    }

    // Processes `mix` into `channels` (already sized; no allocation here).
    void Process(int32_t inFrames)
    {
        float* inputs[1] = {mix.data()};
        float* outputs[3] = {channels[0].data(), channels[1].data(), channels[2].data()};
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputs;
        data.mInputCount = 1;
        data.mOutputs = outputs;
        data.mOutputCount = 3;
        data.mSampleCount = inFrames;
        data.mTempo = 120.0f;
        data.mPlaying = 1;
        ASSERT_TRUE(section.Process(data));
    }

    size_t Samples(double inSeconds) const { return static_cast<size_t>(std::lround(inSeconds * rate)); }

    std::vector<float> Sine(double inFrequency, double inSeconds) const
    {
        std::vector<float> signal(Samples(inSeconds));
        for (size_t i = 0; i < signal.size(); ++i) {
            signal[i] = static_cast<float>(std::sin(2.0 * kPi * inFrequency * static_cast<double>(i) / rate));
        }
        return signal;
    }

    float rate;
    int32_t block;
    OutputSection section;
    std::vector<float> mix;
    std::vector<float> channels[3];
};

// Signed mean for 0 Hz, else the amplitude of the component at inFrequency over [start, end).
double Level(const std::vector<float>& inSignal, size_t inStart, size_t inEnd, double inFrequency, double inRate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = inStart; i < inEnd; ++i) {
        const double phase = 2.0 * kPi * inFrequency * static_cast<double>(i) / inRate;
        sum += static_cast<double>(inSignal[i]) * std::complex<double>(std::cos(phase), -std::sin(phase));
    }
    const double count = static_cast<double>(inEnd - inStart);
    return inFrequency == 0.0 ? sum.real() / count : 2.0 * std::abs(sum) / count;
}

double Rms(const std::vector<float>& inSignal, size_t inStart, size_t inEnd)
{
    double sum = 0.0;
    for (size_t i = inStart; i < inEnd; ++i) {
        sum += static_cast<double>(inSignal[i]) * inSignal[i];
    }
    return std::sqrt(sum / static_cast<double>(inEnd - inStart));
}

bool AllFinite(const Rendered& inOut)
{
    for (const std::vector<float>* channel : {&inOut.left, &inOut.right, &inOut.mono}) {
        for (float v : *channel) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    return true;
}

// At 48 kHz with the reverb off and both insert slots off: the network's level (signed at
// 0 Hz: the network inverts), and the stereo pair equal to the mono output times the volume.
TEST(OutputSection, NetworkGainsAtDcFiftyHertzAndFifteenKilohertz)
{
    struct Case {
        float volume;
        double frequency; // 0: a constant input of 1
        double expected;  // level of output 2
        double tolerance;
    };
    const Case cases[] = {
        {1.0f, 0.0, -0.786, 0.003}, {0.1f, 0.0, -0.757, 0.003}, {0.0f, 0.0, 0.0, 0.0},
        {1.0f, 50.0, 0.785, 0.005}, {1.0f, 15000.0, 0.33, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << ", " << c.frequency << " Hz");
        SectionRig rig;
        rig.Configure(c.volume);
        rig.section.Reset();
        const std::vector<float> input =
            c.frequency == 0.0 ? std::vector<float>(rig.Samples(0.5), 1.0f) : rig.Sine(c.frequency, 0.5);
        const Rendered out = rig.Run(input);
        // 0.3 s to settle (the volume glides with a 10 ms time constant), then 0.2 s: ten
        // periods of 50 Hz, 3000 of 15 kHz.
        const size_t start = rig.Samples(0.3);
        const size_t end = input.size();
        EXPECT_NEAR(Level(out.mono, start, end, c.frequency, rig.rate), c.expected, c.tolerance);
        for (size_t i = start; i < end; ++i) {
            ASSERT_FLOAT_EQ(out.left[i], c.volume * out.mono[i]) << i;
            ASSERT_EQ(out.right[i], out.left[i]) << i;
        }
        if (c.volume == 0.0f) {
            for (size_t i = 0; i < end; ++i) {
                ASSERT_EQ(out.mono[i], 0.0f) << i;
                ASSERT_EQ(out.left[i], 0.0f) << i;
            }
        }
    }
}

// The knob shapes the tone, not the level: at a low volume the network loses less of the
// highs than at full volume.
TEST(OutputSection, VolumeKnobShapesTheTone)
{
    const auto brightness = [](float inVolume) {
        SectionRig rig;
        rig.Configure(inVolume);
        rig.section.Reset();
        const Rendered high = rig.Run(rig.Sine(15000.0, 0.4));
        SectionRig low;
        low.Configure(inVolume);
        low.section.Reset();
        const Rendered bass = low.Run(low.Sine(50.0, 0.4));
        const size_t start = rig.Samples(0.2);
        return Level(high.mono, start, high.mono.size(), 15000.0, rig.rate) /
               Level(bass.mono, start, bass.mono.size(), 50.0, rig.rate);
    };
    EXPECT_GT(brightness(0.1f), brightness(1.0f) + 0.05);
}

// After a reset the gain glides from 0 with a 10 ms time constant; a later change glides too
// and lands exactly on the new volume.
TEST(OutputSection, MasterVolumeGlides)
{
    SectionRig rig;
    rig.Configure(1.0f);
    rig.section.Reset();
    const std::vector<float> ones(rig.Samples(0.3), 1.0f);
    Rendered out = rig.Run(ones);
    const double settled = out.mono.back();
    EXPECT_LT(std::fabs(out.left[0]), 0.005 * std::fabs(settled));
    EXPECT_NEAR(out.left[0] / out.mono[0], 1.0 - std::exp(-100.0 / 48000.0), 1e-4);
    EXPECT_NEAR(out.left[479] / out.mono[479], 1.0 - std::exp(-1.0), 0.005);
    EXPECT_EQ(out.left.back(), out.mono.back());

    rig.Configure(0.25f);
    out = rig.Run(ones);
    EXPECT_NEAR(out.left[479] / out.mono[479], 0.25 + 0.75 * std::exp(-1.0), 0.005);
    EXPECT_EQ(out.left.back(), 0.25f * out.mono.back());
}

// The dry share of the network at one moment: the response to a unit impulse after 0.3 s of
// silence, relative to the same response with the reverb off (dry share 1). At that first
// frame the reverb's wet signal is still close to nothing, so only the dry path shows.
double DryShare(float inAmount, float inModulation, bool inReverbOn)
{
    const auto firstFrame = [](float inA, float inM, bool inOn) {
        SectionRig rig;
        rig.Configure(1.0f, inA, inM, inOn);
        rig.section.Reset();
        std::vector<float> input(rig.Samples(0.3) + 48, 0.0f);
        const size_t impulse = rig.Samples(0.3);
        input[impulse] = 1.0f;
        const Rendered out = rig.Run(input);
        return static_cast<double>(out.mono[impulse]);
    };
    return firstFrame(inAmount, inModulation, inReverbOn) / firstFrame(0.0f, 0.0f, false);
}

TEST(OutputSection, ReverbSendFollowsAmountAndModulation)
{
    struct Case {
        float amount;
        float modulation; // value, -1 to 1
        bool reverbOn;
        double dryShare;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true, 1.0},     // no send
        {1.0f, 0.0f, true, 0.0},     // fully wet: the dry mix no longer reaches the outputs
        {0.7f, 0.6f, true, 0.0},     // the sum is clamped to 1
        {0.5f, -1.0f, true, 1.0},    // the sum is clamped to 0
        {0.5f, 0.0f, true, 0.3536},  // half way; the network's own feedback takes part
        {0.3f, 0.2f, true, 0.3536},  // the modulation adds to the amount
        {0.8f, -0.3f, true, 0.3536},
        {1.0f, 0.0f, false, 1.0},    // reverb off: back to dry whatever the amount
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DryShare(c.amount, c.modulation, c.reverbOn), c.dryShare, 0.005)
            << c.amount << " " << c.modulation << " " << c.reverbOn;
    }
}

// With no send the reverb adds nothing: the output is the one with the reverb switched off.
TEST(OutputSection, ReverbOnWithoutSendIsTheDrySignal)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(24000);
    for (float& v : input) {
        v = noise(random);
    }
    SectionRig on;
    on.Configure(0.8f, 0.0f, 0.0f, true);
    SectionRig off;
    off.Configure(0.8f, 0.0f, 0.0f, false);
    const Rendered a = on.Run(input);
    const Rendered b = off.Run(input);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.mono, b.mono);
}

// A burst through the fully wet reverb leaves a tail that decays over the built-in impulse's
// four seconds; without the send the output stops with the input.
TEST(OutputSection, ReverbTailDecaysAfterTheInputStops)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    SectionRig wet;
    wet.Configure(1.0f, 1.0f, 0.0f, true);
    SectionRig dry;
    dry.Configure(1.0f, 0.0f, 0.0f, true);
    std::vector<float> input(wet.Samples(5.0), 0.0f);
    const size_t stop = wet.Samples(0.2);
    for (size_t i = 0; i < stop; ++i) {
        input[i] = noise(random);
    }
    wet.SettleReverb();
    const Rendered tail = wet.Run(input, true);
    const Rendered none = dry.Run(input);
    ASSERT_TRUE(AllFinite(tail));

    const auto window = [&](const Rendered& inOut, double inFrom, double inTo) {
        return Rms(inOut.left, wet.Samples(inFrom), wet.Samples(inTo));
    };
    // Wide windows: the level falls steadily (about 60 dB over the impulse's four seconds)
    // and nothing is left once the impulse has passed.
    const double early = window(tail, 0.25, 0.75);
    const double middle = window(tail, 1.5, 2.5);
    const double late = window(tail, 3.0, 3.5);
    EXPECT_GT(early, 0.01); // the wet signal enters the network at 0.023 of its level
    EXPECT_LT(early, 0.1);
    EXPECT_LT(middle, 0.5 * early);
    EXPECT_LT(late, 0.5 * middle);
    EXPECT_GT(late, 1e-5);
    EXPECT_LT(window(tail, 4.5, 5.0), 1e-4 * early);
    // The dry path alone has died out 50 ms after the burst.
    EXPECT_LT(window(none, 0.25, 0.45), 1e-6);
}

// Slot 1 takes the network's output on both channels, slot 2 takes slot 1's pair and writes
// the outputs, and the master volume comes last: the outputs equal twin slots fed the mono
// output, in that order, times the volume.
TEST(OutputSection, InsertSlotsRunInSeriesBeforeTheMasterVolume)
{
    constexpr float kVolume = 0.5f;
    const auto setUp = [](InsertFx& ioFirst, InsertFx& ioSecond) {
        ioFirst.SetParameter(InsertFx::kType, SlotStep(InsertFx::eOverdrive));
        ioFirst.SetParameter(InsertFx::kActive, 1.0f);
        ioFirst.SetParameter(InsertFx::kDryWet, 1.0f);
        ioFirst.SetParameter(InsertFx::kOverdriveFirst + 0, 0.8f);
        ioFirst.SetParameter(InsertFx::kOverdriveFirst + 2, 0.7f);
        ioSecond.SetParameter(InsertFx::kType, SlotStep(InsertFx::eFlanger));
        ioSecond.SetParameter(InsertFx::kActive, 1.0f);
        ioSecond.SetParameter(InsertFx::kDryWet, 1.0f);
        for (uint32_t k = 0; k < 5; ++k) { // delay, feedback, rate, depth, wet
            ioSecond.SetParameter(InsertFx::kFlangerFirst + k, 0.6f);
        }
    };
    SectionRig rig;
    rig.Configure(kVolume);
    setUp(rig.section.GetInsertSlot(0), rig.section.GetInsertSlot(1));

    // Twins prepared as the section prepares its slots: the rate, then a reset.
    InsertFx first(1);
    InsertFx second(2);
    // The same two effects in the other order, to show that the order is seen.
    InsertFx flangerFirst(1);
    InsertFx overdriveSecond(2);
    for (InsertFx* slot : {&first, &second, &flangerFirst, &overdriveSecond}) {
        slot->SetSampleRate(kRate);
        slot->Reset();
    }
    setUp(first, second);
    setUp(overdriveSecond, flangerFirst);

    const auto runSlot = [](InsertFx& ioSlot, float* inLeft, float* inRight, float* outLeft, float* outRight) {
        float* inputs[2] = {inLeft, inRight};
        float* outputs[2] = {outLeft, outRight};
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputs;
        data.mInputCount = 2;
        data.mOutputs = outputs;
        data.mOutputCount = 2;
        data.mSampleCount = 48;
        data.mTempo = 120.0f;
        data.mPlaying = 1;
        ASSERT_TRUE(ioSlot.Process(data));
    };

    const std::vector<float> input = rig.Sine(220.0, 0.5);
    const size_t settled = rig.Samples(0.3);
    std::vector<float> mono(48), midL(48), midR(48), twinL(48), twinR(48), swapL(48), swapR(48);
    Rendered out{std::vector<float>(48), std::vector<float>(48), std::vector<float>(48)};
    bool slotsChangeTheSignal = false;
    bool orderMatters = false;
    bool leftDiffersFromRight = false;
    for (size_t start = 0; start < input.size(); start += 48) {
        rig.RunBlock(input.data() + start, out.left.data(), out.right.data(), out.mono.data(), 48);
        mono = out.mono;
        runSlot(first, mono.data(), mono.data(), midL.data(), midR.data());
        runSlot(second, midL.data(), midR.data(), twinL.data(), twinR.data());
        runSlot(flangerFirst, mono.data(), mono.data(), midL.data(), midR.data());
        runSlot(overdriveSecond, midL.data(), midR.data(), swapL.data(), swapR.data());
        if (start < settled) {
            continue;
        }
        for (size_t i = 0; i < 48; ++i) {
            ASSERT_EQ(out.left[i], kVolume * twinL[i]) << start + i;
            ASSERT_EQ(out.right[i], kVolume * twinR[i]) << start + i;
            slotsChangeTheSignal = slotsChangeTheSignal || std::fabs(twinL[i] - mono[i]) > 0.01f;
            orderMatters = orderMatters || std::fabs(twinL[i] - swapL[i]) > 0.01f;
            leftDiffersFromRight = leftDiffersFromRight || std::fabs(out.left[i] - out.right[i]) > 0.01f;
        }
    }
    EXPECT_TRUE(slotsChangeTheSignal);
    EXPECT_TRUE(orderMatters);
    EXPECT_TRUE(leftDiffersFromRight); // slot 2 makes the stereo pair
}

// The instrument hands over pieces of up to 512 frames: longer than the slots' scratch
// channels and than the reverb's block; the signal is the one of control-size blocks.
TEST(OutputSection, LongBlocksGiveTheSameSignal)
{
    std::mt19937 random(13);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(24000);
    for (float& v : input) {
        v = noise(random);
    }
    SectionRig small(kRate, 48);
    SectionRig large(kRate, 500);
    for (SectionRig* rig : {&small, &large}) {
        rig->Configure(0.7f);
        rig->section.Reset();
    }
    const Rendered a = small.Run(input);
    const Rendered b = large.Run(input);
    // Once the volume has landed the recursion is the same sample for sample. (The reverb's
    // output is not compared: its worker threads may deliver a late partition differently.)
    const size_t start = small.Samples(0.2);
    for (size_t i = start; i < input.size(); ++i) {
        ASSERT_EQ(a.mono[i], b.mono[i]) << i;
        ASSERT_EQ(a.left[i], b.left[i]) << i;
        ASSERT_EQ(a.right[i], b.right[i]) << i;
    }
}

TEST(OutputSection, ReverbGetsTheBuiltInImpulseWhateverTheName)
{
    for (const char* name : {"", "p", "Large Hall.wav"}) {
        dsp::ConvolutionReverb::ImpulseVector left(10, 3.0f);
        dsp::ConvolutionReverb::ImpulseVector right(10, 3.0f);
        float rate = 0.0f;
        std::optional<dsp::ConvolutionReverb::IrDecayData> decay = dsp::ConvolutionReverb::IrDecayData{-7.0f, 0.5f};
        ASSERT_TRUE(OutputSection::ProvideBuiltInImpulse(name, left, right, rate, decay)) << name;
        ASSERT_EQ(left.size(), 176400u);
        EXPECT_TRUE(std::equal(left.begin(), left.end(), tables::BuiltInImpulse.begin()));
        EXPECT_TRUE(right.empty());
        EXPECT_EQ(rate, 44100.0f);
        ASSERT_TRUE(decay.has_value());
        EXPECT_EQ(decay->decayDbPerSecond, -7.0f);
        EXPECT_EQ(decay->onsetSeconds, 0.5f);
    }
}

TEST(OutputSection, ReverbBlockLengthFollowsTheRate)
{
    struct Case {
        float rate;
        uint32_t frames;
    };
    const Case cases[] = {{44100.0f, 44}, {48000.0f, 48}, {88200.0f, 88}, {96000.0f, 96},
                          {192000.0f, 192}, {8000.0f, 8}, {1000.0f, 4}, {0.0f, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(OutputSection::ReverbBlockSize(c.rate), c.frames) << c.rate;
    }
}

// Random settings every block (the section's own, the reverb switch, the slots' types), random
// block lengths and a voice mix anywhere in +-15 V: every output stays a number.
TEST(OutputSection, RandomSweepStaysFinite)
{
    std::mt19937 random(14);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    std::uniform_int_distribution<int32_t> length(1, 512);
    SectionRig rig;
    std::vector<float> left(512), right(512), mono(512), input(512);
    size_t rendered = 0;
    float level = 0.0f;
    while (rendered < rig.Samples(3.0)) {
        for (uint32_t p = 0; p < 5; ++p) {
            if (unit(random) < 0.3f) {
                rig.section.SetParameter(p, unit(random));
            }
        }
        if (unit(random) < 0.05f) {
            InsertFx& slot = rig.section.GetInsertSlot(unit(random) < 0.5f ? 0 : 1);
            slot.SetParameter(InsertFx::kType, unit(random));
            slot.SetParameter(InsertFx::kActive, unit(random));
            slot.SetParameter(2 + static_cast<uint32_t>(unit(random) * 77.0f), unit(random));
        }
        if (unit(random) < 0.01f) {
            rig.section.Reset();
        }
        const int32_t n = length(random);
        for (int32_t i = 0; i < n; ++i) {
            // Steps, held levels and noise.
            if (unit(random) < 0.01f) {
                level = volts(random);
            }
            input[static_cast<size_t>(i)] = unit(random) < 0.5f ? level : volts(random);
        }
        rig.RunBlock(input.data(), left.data(), right.data(), mono.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(std::isfinite(left[static_cast<size_t>(i)]) && std::isfinite(right[static_cast<size_t>(i)]) &&
                        std::isfinite(mono[static_cast<size_t>(i)]))
                << rendered + static_cast<size_t>(i);
        }
        rendered += static_cast<size_t>(n);
    }
}

// Blocks with every kind of change (volume, send, modulation, the reverb switched on and off,
// slot types, resets) allocate nothing on the audio thread.
TEST(OutputSection, ProcessingAllocatesNothing)
{
    SectionRig rig;
    rig.Configure(1.0f, 0.5f, 0.0f, true);
    rig.section.GetInsertSlot(0).SetParameter(InsertFx::kActive, 1.0f);
    rig.section.GetInsertSlot(1).SetParameter(InsertFx::kActive, 1.0f);
    std::mt19937 random(15);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    rig.mix.resize(500);
    for (std::vector<float>& channel : rig.channels) {
        channel.resize(500);
    }
    for (float& v : rig.mix) {
        v = unit(random);
    }
    rig.Process(48);

    testsupport::ScopedAllocationCounter counter;
    for (int block = 0; block < 400; ++block) {
        rig.section.SetParameter(OutputSection::kMasterVolume, 0.5f + 0.4f * unit(random));
        rig.section.SetParameter(OutputSection::kReverberation, 0.5f + 0.5f * unit(random));
        rig.section.SetParameter(OutputSection::kReverberationModulation, 0.5f + 0.5f * unit(random));
        if (block % 50 == 25) {
            rig.section.SetParameter(OutputSection::kReverberationActive, 0.0f);
        } else if (block % 50 == 40) {
            rig.section.SetParameter(OutputSection::kReverberationActive, 1.0f);
        }
        if (block % 20 == 5) {
            rig.section.GetInsertSlot(block % 40 == 5 ? 0 : 1).SetParameter(InsertFx::kType, SlotStep(block % 11));
        }
        if (block % 100 == 99) {
            rig.section.Reset();
        }
        rig.Process(block % 7 == 3 ? 500 : 48);
    }
    EXPECT_EQ(counter.Count(), 0);
}

} // namespace
} // namespace Volmane::HalvernEngine
