// Cost of an insert slot's block when "Type" changes every block (the selected kernel is
// re-initialised each time), at 48 kHz in blocks of 192 frames (the output section's block),
// with denormals flushed as the engine runs it. Besides the mean time per block, the counter
// "worst_us" reports the slowest single block seen.
//
//   SwitchTo/k     every block selects type k afresh (a new value within its interval)
//   CycleAllTypes  every block selects the next of the eleven types
//   Steady/k       type k selected once, for comparison

#include "engine/dsp/effects/InsertFxSlot.h"
#include "engine/dsplibv1/Denormals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using Volmane::HalvernEngine::InsertFx;
using namespace Volmane::dsplibv1;

namespace {

constexpr int32_t kBlock = 192;
constexpr float kRate = 48000.0f;

struct Rig {
    Rig() : in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock)) {
        slot.SetSampleRate(kRate);
        slot.SetParameter(InsertFx::kActive, 1.0f);
        slot.SetParameter(InsertFx::kDryWet, 0.5f);
        // Mid values for every kernel parameter, so each kernel does real work.
        for (uint32_t i = InsertFx::kChorusFirst; i < InsertFx::kDryWet; ++i) {
            slot.SetParameter(i, 0.5f);
        }
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c) {
            for (float& x : in[c]) {
                x = noise(random);
            }
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
        data.mInputs = inPtr;
        data.mInputCount = 2;
        data.mOutputs = outPtr;
        data.mOutputCount = 2;
        data.mSampleCount = kBlock;
        data.mTempo = 120.0f;
    }

    InsertFx slot{1};
    std::vector<std::vector<float>> in, out;
    float* inPtr[2] = {};
    float* outPtr[2] = {};
    ModuleProcessData data;
};

// A normalised "Type" value selecting inType; inVariant moves it within the type's interval so
// that every call is a new value.
float TypeValue(int inType, int64_t inVariant) {
    return (static_cast<float>(inType) + 0.25f + 0.5f * static_cast<float>(inVariant & 1)) / 11.0f;
}

template <typename ChooseType>
void RunSwitching(benchmark::State& state, ChooseType inChoose) {
    ScopedFlushDenormals flush;
    Rig rig;
    double worst = 0.0;
    int64_t block = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.slot.SetParameter(InsertFx::kType, TypeValue(inChoose(block), block));
        rig.slot.Process(rig.data);
        const auto end = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::micro>(end - start).count());
        benchmark::DoNotOptimize(rig.out[0].data());
        ++block;
    }
    state.counters["worst_us"] = worst;
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void SwitchTo(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    RunSwitching(state, [type](int64_t) { return type; });
}

void CycleAllTypes(benchmark::State& state) {
    RunSwitching(state, [](int64_t inBlock) { return static_cast<int>(inBlock % 11); });
}

void Steady(benchmark::State& state) {
    ScopedFlushDenormals flush;
    Rig rig;
    rig.slot.SetParameter(InsertFx::kType, TypeValue(static_cast<int>(state.range(0)), 0));
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.slot.Process(rig.data);
        const auto end = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::micro>(end - start).count());
        benchmark::DoNotOptimize(rig.out[0].data());
    }
    state.counters["worst_us"] = worst;
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace

BENCHMARK(SwitchTo)->DenseRange(0, 10);
BENCHMARK(CycleAllTypes);
BENCHMARK(Steady)->DenseRange(1, 10);

BENCHMARK_MAIN();
