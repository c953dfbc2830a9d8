#include "engine/instrument/modules/ModulatorPartOne.h"
#include "engine/instrument/modules/ModulatorPartTwo.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::ApplyConversions;
using testing::IsSubnormal;
using testing::StepPosition;

constexpr int32_t kBlock = 64;

using InputFn = std::function<float(uint32_t channel, size_t frame)>;

// Renders inFrames through a module in blocks of 64, with inputs from a function; answers the
// output channels.
std::vector<std::vector<float>> Render(dsplibv1::UnitModule& ioModule, size_t inFrames, const InputFn& inInput,
                                       size_t inStart = 0)
{
    const uint32_t ins = ioModule.GetInputCount();
    const uint32_t outs = ioModule.GetOutputCount();
    std::vector<std::vector<float>> inBlock(ins, std::vector<float>(kBlock));
    std::vector<std::vector<float>> outBlock(outs, std::vector<float>(kBlock));
    std::vector<std::vector<float>> result(outs);
    std::vector<float*> inPtr(ins), outPtr(outs);
    size_t done = 0;
    while (done < inFrames) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, inFrames - done));
        for (uint32_t c = 0; c < ins; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                inBlock[c][i] = inInput(c, inStart + done + static_cast<size_t>(i));
            }
            inPtr[c] = inBlock[c].data();
        }
        for (uint32_t c = 0; c < outs; ++c) {
            outPtr[c] = outBlock[c].data();
        }
        dsplibv1::ModuleProcessData d;
        d.mInputs = inPtr.data();
        d.mInputCount = ins;
        d.mOutputs = outPtr.data();
        d.mOutputCount = outs;
        d.mSampleCount = n;
        EXPECT_TRUE(ioModule.Process(d));
        for (uint32_t c = 0; c < outs; ++c) {
            result[c].insert(result[c].end(), outBlock[c].begin(), outBlock[c].begin() + n);
        }
        done += static_cast<size_t>(n);
    }
    return result;
}

// ----------------------------------------------------------------------------------------------
// Modulator part one
// ----------------------------------------------------------------------------------------------

using One = ModulatorPartOne;

void SetupOne(One& ioModule, float inRate, uint32_t inMode, float inAmount, float inOffset)
{
    ApplyConversions(ioModule, ModuleId::ModulatorPartOne);
    ioModule.SetSampleRate(inRate);
    ioModule.SetParameter(One::kMode, StepPosition(inMode, 3));
    ioModule.SetParameter(One::kModulationAmount, inAmount);
    ioModule.SetParameter(One::kModulationOffset, inOffset);
    ioModule.SetParameter(One::kModulationAmountModulation, 0.5f); // value 0
    ioModule.SetParameter(One::kModulationOffsetModulation, 0.5f);
}

// The cell law in double precision: target resistance for an LED current.
double CellResistance(double inCurrent)
{
    const double current = std::max(inCurrent, 3.222393e-05);
    return std::exp2(49.285347 / (std::log10(current) + 6.216224));
}

// LED currents for the input stage's output o.
std::array<double, 2> LedCurrents(double o)
{
    if (o > 0.0083) {
        if (o >= 0.1154) {
            return {0.0024275654 - 1.3565454e-5 * o, 0.0};
        }
        return {0.022651728 * o - 0.00018800933, 0.0028039769 - 0.024297893 * o};
    }
    if (o > -0.084) {
        return {0.0, 0.0028039769 - 0.024297893 * o};
    }
    return {0.0, 0.004843808 - 1.419214e-5 * o};
}

TEST(ModulatorPartOneTest, CellConductancesFollowTheControlVoltage)
{
    // Input stage for amount 1, offset 0: three straight pieces meeting at o = -0.08359608 and
    // o = 0.1149719.
    auto stageFullAmount = [](double v) {
        double o = 0.0081967208 * v;
        if (o < -0.08359608) {
            o = 0.21505376 * v + 2.1096773;
        }
        if (o > 0.1149719) {
            o = 0.21834061 * v - 2.9475982;
        }
        return o;
    };
    struct Case {
        float amount;
        float offset;
        std::function<double(double)> stage;
    };
    const Case cases[] = {
        {1.0f, 0.0f, stageFullAmount},
        {0.0f, 0.0f, [](double) { return 0.0; }},
        {0.0f, 1.0f, [](double) { return 0.11065574; }},
    };
    for (const Case& c : cases) {
        for (float v : {-15.0f, -12.0f, -10.5f, -5.0f, 0.0f, 2.0f, 5.0f, 10.0f, 14.0f, 14.5f, 15.0f}) {
            One m;
            SetupOne(m, 48000.0f, 0, c.amount, c.offset);
            const auto out = Render(m, 24000, [&](uint32_t ch, size_t) { return ch == 1 ? v : 0.0f; });
            const auto currents = LedCurrents(c.stage(v));
            for (int cell = 0; cell < 2; ++cell) {
                const double expected = 1.0 / CellResistance(currents[cell]);
                EXPECT_NEAR(out[1 + cell].back() / expected, 1.0, 0.01)
                    << "amount " << c.amount << " offset " << c.offset << " v " << v << " cell " << cell + 1;
            }
        }
    }
}

// A falling resistance follows a first-order conductance filter of 2.849 ms; a rising one
// climbs by at most 1e7 ohms per second.
TEST(ModulatorPartOneTest, CellsFallFastAndRiseSlowly)
{
    for (float rate : {44100.0f, 96000.0f}) {
        One m;
        SetupOne(m, rate, 0, 1.0f, 0.0f);
        const double lit = 1.0 / CellResistance(LedCurrents(0.21834061 * 14.5 - 2.9475982)[0]);
        const size_t tau = static_cast<size_t>(std::lround(0.002849 * rate));
        const auto on = Render(m, static_cast<size_t>(rate * 0.2), [](uint32_t ch, size_t) { return ch == 1 ? 14.5f : 0.0f; });
        const double start = 2.5e-9;
        EXPECT_NEAR((on[1][tau - 1] - start) / (lit - start), 1.0 - std::exp(-1.0), 0.02) << rate;
        EXPECT_NEAR(on[1].back() / lit, 1.0, 0.01) << rate;

        const double litResistance = 1.0 / on[1].back();
        const auto off = Render(m, static_cast<size_t>(rate * 0.1), [](uint32_t, size_t) { return 0.0f; });
        const double climbed = 1.0 / off[1].back() - litResistance;
        EXPECT_NEAR(climbed / 1e6, 1.0, 0.005) << rate;
    }
}

// Output 0 is the audio through the first cell's divider; any other mode silences it while the
// conductances keep running.
TEST(ModulatorPartOneTest, AudioThroughTheFirstCellAndMode)
{
    auto input = [](uint32_t ch, size_t i) {
        return ch == 0 ? 5.0f * std::sin(0.05f * static_cast<float>(i)) : 14.5f * std::sin(0.0005f * static_cast<float>(i));
    };
    One pass;
    SetupOne(pass, 48000.0f, 0, 1.0f, 0.0f);
    const auto p = Render(pass, 48000, input);
    double worst = 0.0;
    for (size_t i = 0; i < p[0].size(); ++i) {
        const double x = input(0, i);
        const double expected = 6648.889 / (1.0 / p[1][i] + 16622.223) * x;
        worst = std::max(worst, std::fabs(p[0][i] - expected));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(*std::max_element(p[0].begin(), p[0].end()), 0.5f); // the lit cell lets audio through

    // Dark cell: the divider leaves about 1.66e-5 of the audio.
    One dark;
    SetupOne(dark, 48000.0f, 0, 0.0f, 0.0f);
    const auto d = Render(dark, 4800, [](uint32_t ch, size_t) { return ch == 0 ? 1.0f : 0.0f; });
    EXPECT_NEAR(d[0].back(), 1.66e-5, 0.01e-5);

    for (uint32_t mode : {1u, 2u}) {
        One muted;
        SetupOne(muted, 48000.0f, mode, 1.0f, 0.0f);
        const auto q = Render(muted, 48000, input);
        EXPECT_TRUE(std::all_of(q[0].begin(), q[0].end(), [](float v) { return v == 0.0f; })) << mode;
        EXPECT_EQ(q[1], p[1]) << mode;
        EXPECT_EQ(q[2], p[2]) << mode;
    }
}

TEST(ModulatorPartOneTest, RandomSweepStaysFinite)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 192000.0f}) {
        One m;
        SetupOne(m, rate, 0, 0.5f, 0.5f);
        size_t bad = 0;
        for (size_t block = 0; block < static_cast<size_t>(rate * 3.0f) / kBlock; ++block) {
            if (block % 4 == 0) {
                m.SetParameter(static_cast<uint32_t>(rng() % m.GetParameterCount()), unit(rng));
            }
            const int kind = static_cast<int>(block / 40 % 3);
            const float held = volts(rng);
            const auto out = Render(m, kBlock, [&](uint32_t, size_t) {
                return kind == 0 ? held : (kind == 1 ? volts(rng) : (block % 2 ? 15.0f : -15.0f));
            });
            for (const auto& channel : out) {
                for (float v : channel) {
                    bad += (!std::isfinite(v) || IsSubnormal(v) || std::fabs(v) > 15.0f) ? 1 : 0;
                }
            }
            for (int cell = 1; cell <= 2; ++cell) {
                bad += std::all_of(out[cell].begin(), out[cell].end(), [](float g) { return g > 0.0f; }) ? 0 : 1;
            }
        }
        EXPECT_EQ(bad, 0u) << rate;
    }
}

// ----------------------------------------------------------------------------------------------
// Modulator part two
// ----------------------------------------------------------------------------------------------

using Two = ModulatorPartTwo;

void SetupTwo(Two& ioModule, float inRate, uint32_t inMode, bool inFilter)
{
    ApplyConversions(ioModule, ModuleId::ModulatorPartTwo);
    ioModule.SetSampleRate(inRate);
    ioModule.SetParameter(Two::kMode, StepPosition(inMode, 3));
    ioModule.SetParameter(Two::kVcaGate1, StepPosition(inFilter ? 1 : 0, 2));
}

TEST(ModulatorPartTwoTest, OversamplingFactorByRate)
{
    struct Case {
        float rate;
        int32_t factor;
    };
    for (const Case c : {Case{22050.0f, 4}, Case{44100.0f, 4}, Case{48000.0f, 4}, Case{88199.0f, 4},
                         Case{88200.0f, 2}, Case{96000.0f, 2}, Case{176399.0f, 2}, Case{176400.0f, 1},
                         Case{192000.0f, 1}, Case{384000.0f, 1}}) {
        Two m;
        SetupTwo(m, c.rate, 1, false);
        EXPECT_EQ(m.GetOversampling(), c.factor) << c.rate;
    }
}

// Least-squares gain of y against x delayed by the lag (0..24 samples) that fits best.
double FittedGain(const std::vector<float>& inY, const std::function<float(size_t)>& inX, size_t inFrom)
{
    double bestGain = 0.0, bestResidual = 1e300;
    for (size_t lag = 0; lag <= 24; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = inFrom; i < inY.size(); ++i) {
            const double x = inX(i - lag);
            xy += x * inY[i];
            xx += x * x;
            yy += static_cast<double>(inY[i]) * inY[i];
        }
        const double gain = xy / xx;
        const double residual = yy - gain * xy;
        if (residual < bestResidual) {
            bestResidual = residual;
            bestGain = gain;
        }
    }
    return bestGain;
}

// Mode 0 passes input 2 to output 0 (times -0.9705882 without the filter) and input 1 to
// output 1; mode 1 puts the core, fed by input 2, on output 0; mode 2 puts the core, fed by
// input 1, on output 1. With the weights A = 0 and B = 1 the core is a gain of -2.2 behind the
// routed signal's high-pass (passband gain -0.99999 from input 2, -0.679985 from input 1).
TEST(ModulatorPartTwoTest, ModesRouteTheSignals)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        auto sine = [rate](double inHz, size_t i) {
            return static_cast<float>(std::sin(2.0 * M_PI * inHz * static_cast<double>(i) / rate));
        };
        auto input = [&](uint32_t ch, size_t i) -> float {
            switch (ch) {
            case 1: return 0.8f * sine(300.0, i);
            case 2: return 0.5f * sine(200.0, i);
            case 4: return 1.0f;
            default: return 0.0f;
            }
        };
        const size_t frames = static_cast<size_t>(rate * 0.5);
        const size_t settle = static_cast<size_t>(rate * 0.2);

        Two plain;
        SetupTwo(plain, rate, 0, false);
        const auto p = Render(plain, frames, input);
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(p[0][i], -0.9705882f * input(2, i)) << i;
            ASSERT_EQ(p[1][i], input(1, i)) << i;
        }

        Two one;
        SetupTwo(one, rate, 1, false);
        const auto o1 = Render(one, frames, input);
        EXPECT_NEAR(FittedGain(o1[0], [&](size_t i) { return input(2, i); }, settle), -0.9705882 * 2.2 * 0.99999, 0.02)
            << rate;
        EXPECT_EQ(o1[1], p[1]);

        Two two;
        SetupTwo(two, rate, 2, false);
        const auto o2 = Render(two, frames, input);
        EXPECT_EQ(o2[0], p[0]);
        EXPECT_NEAR(FittedGain(o2[1], [&](size_t i) { return input(1, i); }, settle), 2.2 * 0.679985, 0.02) << rate;
    }
}

// With "VCAGate1" on, output 0 passes a low-pass with a DC gain of -1.8602941.
TEST(ModulatorPartTwoTest, OutputFilterSwitch)
{
    for (float rate : {44100.0f, 96000.0f}) {
        Two m;
        SetupTwo(m, rate, 0, true);
        const auto dc = Render(m, 4800, [](uint32_t ch, size_t) { return ch == 2 ? 2.0f : 0.0f; });
        EXPECT_NEAR(dc[0].back(), -1.8602941f * 2.0f, 1e-4) << rate;

        Two hf;
        SetupTwo(hf, rate, 0, true);
        const auto h = Render(hf, static_cast<size_t>(rate * 0.1), [](uint32_t ch, size_t i) {
            return ch == 2 ? ((i & 1) ? 1.0f : -1.0f) : 0.0f;
        });
        EXPECT_LT(std::fabs(h[0].back()), 0.5f) << rate; // the Nyquist tone is strongly damped
    }
}

// The control voltage balances the two vactrols through the integrator: a positive voltage
// lights the second, a negative one the first, and the core's gain changes sign with it.
TEST(ModulatorPartTwoTest, ControlVoltageSteersTheVactrols)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        double gains[2];
        int k = 0;
        for (float control : {10.0f, -10.0f}) {
            Two m;
            SetupTwo(m, rate, 1, false);
            auto input = [&](uint32_t ch, size_t i) -> float {
                switch (ch) {
                case 0: return control;
                case 2: return 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 200.0 * static_cast<double>(i) / rate));
                case 3: return 1.0f;
                default: return 0.0f;
                }
            };
            const auto out = Render(m, static_cast<size_t>(rate * 0.5), input);
            gains[k++] = FittedGain(out[0], [&](size_t i) { return input(2, i); }, static_cast<size_t>(rate * 0.3));
            const float peak = *std::max_element(out[0].begin() + static_cast<std::ptrdiff_t>(rate * 0.3), out[0].end());
            EXPECT_LT(peak, 12.0f) << rate << " " << control; // not clipped at the rails
        }
        EXPECT_LT(gains[0], -1.0) << rate;
        EXPECT_GT(gains[1], 1.0) << rate;
    }
}

TEST(ModulatorPartTwoTest, RandomSweepStaysFiniteAndDecaysCleanly)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> volts(-15.0f, 15.0f);
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        Two m;
        SetupTwo(m, rate, 1, true);
        size_t bad = 0;
        const size_t blocks = static_cast<size_t>(rate * 2.0f) / kBlock;
        for (size_t block = 0; block < blocks; ++block) {
            if (block % 4 == 0) {
                m.SetParameter(static_cast<uint32_t>(rng() % m.GetParameterCount()), unit(rng));
            }
            const int kind = static_cast<int>(block / 40 % 3);
            std::array<float, 5> held;
            for (float& h : held) {
                h = volts(rng);
            }
            const auto out = Render(m, kBlock, [&](uint32_t ch, size_t) {
                return kind == 0 ? held[ch] : (kind == 1 ? volts(rng) : (ch % 2 ? 15.0f : -15.0f));
            });
            for (const auto& channel : out) {
                for (float v : channel) {
                    // The core is held within +-13; the down-sampler's ringing may overshoot that.
                    bad += (!std::isfinite(v) || IsSubnormal(v) || std::fabs(v) > 40.0f) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(bad, 0u) << rate;

        // Silence afterwards: the filters ring down without passing through subnormals.
        for (uint32_t mode = 0; mode < 3; ++mode) {
            m.SetParameter(Two::kMode, StepPosition(mode, 3));
            const auto quiet = Render(m, static_cast<size_t>(rate * 2.0f), [](uint32_t, size_t) { return 0.0f; });
            for (const auto& channel : quiet) {
                EXPECT_TRUE(std::none_of(channel.begin(), channel.end(), IsSubnormal)) << rate << " mode " << mode;
            }
        }
    }
}

} // namespace
} // namespace Volmane::HalvernEngine
