// The four-lane formulas must give, lane by lane, bit for bit what the scalar formulas give:
// the voices' sound may not depend on whether they run side by side.

#include "engine/dsplibv1/Lanes.h"
#include "engine/dsplibv1/Residuals.h"
#include "engine/dsplibv1/WrightOmega.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Volmane::dsplibv1 {
namespace {

bool SameValue(float inA, float inB)
{
    return (std::isnan(inA) && std::isnan(inB)) || std::bit_cast<uint32_t>(inA) == std::bit_cast<uint32_t>(inB);
}

// Arguments over [inLow, inHigh], the piece boundaries of the formulas and the special values.
std::vector<float> Arguments(float inLow, float inHigh)
{
    std::vector<float> values;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(inLow, inHigh);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(uniform(random));
    }
    for (float edge : {-400.0f, -130.0f, -126.0f, -30.0f, -7.0f, -6.5f, -4.75f, -3.0f, -0.25f, 0.0f, 6.0f, 20.0f,
                       32.0f, 127.99f, 128.0f, 350.0f, 1000.0f}) {
        for (float step : {-1.0f, 0.0f, 1.0f}) {
            values.push_back(std::nextafter(edge, edge + step));
        }
    }
    for (float special : {-0.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        values.push_back(special);
    }
    while (values.size() % kLaneCount != 0) {
        values.push_back(0.5f);
    }
    return values;
}

// The lane form runs inside RunLaneKernel, so that it is compiled and run like the kernels: on
// the instruction set the loader chose (the base one when VOLMANE_INSTRUCTION_SET=base). inLanes
// must be marked VOLMANE_LANE_INLINE to be compiled with the kernel.
template <class Scalar, class Lane>
void ExpectSameInEveryLane(const std::vector<float>& inArguments, Scalar&& inScalar, Lane&& inLanes)
{
    std::vector<float> results(inArguments.size());
    auto loop = [&]() VOLMANE_LANE_INLINE {
        for (size_t i = 0; i < inArguments.size(); i += kLaneCount) {
            const Lanes x{inArguments[i], inArguments[i + 1], inArguments[i + 2], inArguments[i + 3]};
            const Lanes y = inLanes(x);
            for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
                results[i + lane] = y[lane];
            }
        }
    };
    RunLaneKernel(loop);
    for (size_t i = 0; i < inArguments.size(); ++i) {
        const float expected = inScalar(inArguments[i]);
        ASSERT_TRUE(SameValue(results[i], expected))
            << "argument " << inArguments[i] << ": " << results[i] << " vs " << expected;
    }
}

// The path the loader chose: the base one when the environment asks for it (the tests'
// "BaseInstructionSet." runs do), else AVX2 wherever the processor has it.
TEST(InstructionSet, TheEnvironmentForcesTheBasePath)
{
    const char* forced = std::getenv("VOLMANE_INSTRUCTION_SET");
    if (forced != nullptr && std::string(forced) == "base") {
        EXPECT_FALSE(UseAvx2());
        EXPECT_FALSE(UseAvx2Fma());
        return;
    }
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(UseAvx2(), avx2);
    EXPECT_EQ(UseAvx2Fma(), avx2 && __builtin_cpu_supports("fma") != 0);
}

TEST(Lanes, FastFormulasMatchTheScalarOnesBitForBit)
{
    const auto wide = Arguments(-200.0f, 200.0f);
    ExpectSameInEveryLane(wide, [](float x) { return FastExp2(x); }, [](Lanes x) VOLMANE_LANE_INLINE { return lanes::FastExp2(x); });
    ExpectSameInEveryLane(wide, [](float x) { return WrightOmega(x); }, [](Lanes x) VOLMANE_LANE_INLINE { return lanes::WrightOmega(x); });
    ExpectSameInEveryLane(wide, [](float x) { return WrightOmegaFast(x); },
                          [](Lanes x) VOLMANE_LANE_INLINE { return lanes::WrightOmegaFast(x); });
    const auto positive = Arguments(1e-30f, 1e30f);
    ExpectSameInEveryLane(positive, [](float x) { return FastLog2(x); }, [](Lanes x) VOLMANE_LANE_INLINE { return lanes::FastLog2(x); });
    ExpectSameInEveryLane(Arguments(-40.0f, 40.0f), [](float x) { return WrightOmega(x); },
                          [](Lanes x) VOLMANE_LANE_INLINE { return lanes::WrightOmega(x); });
}

// Every 4099th bit pattern of the whole float range: NaNs, infinities, subnormals, both zeros.
TEST(Lanes, FastFormulasMatchOverTheWholeFloatRange)
{
    std::vector<float> values;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) {
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    }
    while (values.size() % kLaneCount != 0) {
        values.push_back(0.0f);
    }
    ExpectSameInEveryLane(values, [](float x) { return FastExp2(x); }, [](Lanes x) VOLMANE_LANE_INLINE { return lanes::FastExp2(x); });
    ExpectSameInEveryLane(values, [](float x) { return FastLog2(x); }, [](Lanes x) VOLMANE_LANE_INLINE { return lanes::FastLog2(x); });
    ExpectSameInEveryLane(values, [](float x) { return WrightOmega(x); }, [](Lanes x) VOLMANE_LANE_INLINE { return lanes::WrightOmega(x); });
    ExpectSameInEveryLane(values, [](float x) { return std::max(x, 0.5f); },
                          [](Lanes x) VOLMANE_LANE_INLINE { return lanes::Max(x, lanes::Splat(0.5f)); });
    ExpectSameInEveryLane(values, [](float x) { return std::min(0.5f, x); },
                          [](Lanes x) VOLMANE_LANE_INLINE { return lanes::Min(lanes::Splat(0.5f), x); });
}

TEST(Lanes, ResidualsMatchTheScalarOnesBitForBit)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> phase(0.0f, 1.0f);
    std::uniform_real_distribution<float> width(0.001f, 0.5f);
    std::uniform_real_distribution<float> level(-5.0f, 5.0f);
    for (int i = 0; i < 20000; ++i) {
        Lanes phi, wS, lv, ht;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            phi[lane] = phase(random);
            wS[lane] = width(random);
            lv[lane] = level(random);
            ht[lane] = level(random);
        }
        const Lanes step = lanes::StepResidual(phi, wS, lv, ht);
        const Lanes ramp = lanes::RampResidual(phi, wS);
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            ASSERT_TRUE(SameValue(step[lane], StepResidual(phi[lane], wS[lane], lv[lane], ht[lane])));
            ASSERT_TRUE(SameValue(ramp[lane], RampResidual(phi[lane], wS[lane])));
        }
    }
}

TEST(Lanes, SelectionsKeepTheScalarNaNRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Lanes x{nan, -3.0f, 0.5f, 9.0f};
    const Lanes clamped = lanes::Clamp(x, -1.0f, 1.0f);
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        EXPECT_TRUE(SameValue(clamped[lane], std::min(std::max(x[lane], -1.0f), 1.0f)));
    }
    EXPECT_TRUE(lanes::Any(x > 8.0f));
    EXPECT_FALSE(lanes::All(x > -5.0f)); // NaN compares false
    EXPECT_TRUE(lanes::All(lanes::Abs(x) >= 0.0f || lanes::IsNaN(x)));
}

TEST(Lanes, OversamplingFilterMatchesTheScalarFilter)
{
    OversamplingFilter scalar[kLaneCount];
    LaneOversamplingFilter lanesFilter;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        scalar[lane].SetSteadyState(0.1f * static_cast<float>(lane));
    }
    lanesFilter.Load([&](uint32_t lane) -> const OversamplingFilter& { return scalar[lane]; });
    std::mt19937 random(3);
    std::uniform_real_distribution<float> input(-2.0f, 2.0f);
    for (int i = 0; i < 1000; ++i) {
        Lanes x;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            x[lane] = input(random);
        }
        const Lanes y = lanesFilter.Process(x);
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            ASSERT_TRUE(SameValue(y[lane], scalar[lane].Process(x[lane])));
        }
    }
    OversamplingFilter back[kLaneCount];
    lanesFilter.Store([&](uint32_t lane) -> OversamplingFilter& { return back[lane]; }, 3);
    EXPECT_EQ(back[2].mState[1], scalar[2].mState[1]);
    EXPECT_EQ(back[3].mState[1], 0.0f); // beyond the count: untouched
}

} // namespace
} // namespace Volmane::dsplibv1
