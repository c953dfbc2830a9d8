// Nanoseconds per stereo sample of each effect at 48 kHz, in blocks of 192 frames (the output
// section's block), with denormals flushed as the engine runs them.

#include "engine/dsp/effects/AlgoReverb.h"
#include "engine/dsp/effects/Chorus.h"
#include "engine/dsp/effects/Compressor.h"
#include "engine/dsp/effects/Degrade.h"
#include "engine/dsp/effects/Delay.h"
#include "engine/dsp/effects/DubDelay.h"
#include "engine/dsp/effects/Flanger.h"
#include "engine/dsp/effects/Overdrive.h"
#include "engine/dsp/effects/ParamEq.h"
#include "engine/dsp/effects/Phaser.h"
#include "engine/dsplibv1/Denormals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Volmane::dsplibv1;

namespace {

constexpr int32_t kBlock = 192;

template <typename Module>
void RunEffect(benchmark::State& state, uint32_t inChannels, std::vector<std::pair<uint32_t, float>> inParameters) {
    ScopedFlushDenormals flush;
    Module module;
    module.SetSampleRate(48000.0f);
    for (const auto& [index, value] : inParameters) {
        module.SetParameter(index, value);
    }
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<std::vector<float>> in(inChannels, std::vector<float>(kBlock)), out(inChannels, std::vector<float>(kBlock));
    std::vector<float*> inPtr, outPtr;
    for (uint32_t c = 0; c < inChannels; ++c) {
        for (float& x : in[c]) {
            x = noise(random);
        }
        inPtr.push_back(in[c].data());
        outPtr.push_back(out[c].data());
    }
    ModuleProcessData data;
    data.mInputs = inPtr.data();
    data.mInputCount = inChannels;
    data.mOutputs = outPtr.data();
    data.mOutputCount = inChannels;
    data.mSampleCount = kBlock;
    data.mTempo = 120.0f;
    for (auto _ : state) {
        module.Process(data);
        benchmark::DoNotOptimize(out[0].data());
    }
    // One stereo sample is one frame; the mono overdrive runs twice in a slot.
    const double framesPerIteration = inChannels == 1 ? kBlock / 2.0 : kBlock;
    // items = stereo samples; ns per stereo sample = 1e9 / items_per_second.
    state.SetItemsProcessed(static_cast<int64_t>(framesPerIteration * static_cast<double>(state.iterations())));
}

void BM_Overdrive(benchmark::State& s) { RunEffect<OverdriveModule>(s, 1, {{0, 0.6f}, {1, 0.5f}, {2, 0.7f}}); }
void BM_Degrade(benchmark::State& s) { RunEffect<DegradeModule>(s, 2, {{0, 0.5f}, {1, 0.5f}, {2, 0.7f}, {3, 0.5f}, {4, 0.3f}, {5, 0.5f}}); }
void BM_Compressor(benchmark::State& s) { RunEffect<CompressorModule>(s, 2, {{0, 0.5f}, {1, 0.5f}, {2, 0.3f}, {3, 0.5f}, {4, 0.3f}, {5, 0.6f}}); }
void BM_DubDelay(benchmark::State& s) { RunEffect<DubDelayModule>(s, 2, {{0, 0.4f}, {1, 0.3f}, {2, 0.6f}, {3, 0.5f}, {4, 0.3f}, {5, 0.5f}}); }
void BM_ParamEq(benchmark::State& s) { RunEffect<ParamEqModule>(s, 2, {{1, 0.7f}, {4, 0.3f}, {5, 0.6f}, {9, 0.4f}, {2, 0.5f}, {3, 0.6f}}); }
void BM_Flanger(benchmark::State& s) { RunEffect<FlangerModule>(s, 2, {{0, 0.5f}, {1, 0.7f}, {2, 0.5f}, {3, 0.8f}, {4, 1.0f}}); }
void BM_Chorus(benchmark::State& s) { RunEffect<ChorusModule>(s, 2, {{0, 1.0f}, {1, 0.3f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.3f}, {6, 0.5f}}); }
void BM_Phaser(benchmark::State& s) { RunEffect<PhaserModule>(s, 2, {{0, 0.4f}, {2, 0.6f}, {3, 0.7f}, {5, 0.5f}, {7, 0.6f}, {8, 0.7f}, {12, 0.5f}, {13, 0.5f}}); }
void BM_DelayEffect(benchmark::State& s) { RunEffect<DelayModule>(s, 2, {{0, 0.4f}, {2, 0.5f}, {3, 0.5f}, {5, 0.5f}, {6, 0.5f}, {11, 0.5f}}); }
void BM_Reverb(benchmark::State& s) { RunEffect<AlgoReverb>(s, 2, {{0, 0.6f}, {1, 0.2f}, {2, 1.0f}, {3, 0.5f}, {5, 0.8f}, {6, 0.5f}}); }

} // namespace

BENCHMARK(BM_Overdrive);
BENCHMARK(BM_Degrade);
BENCHMARK(BM_Compressor);
BENCHMARK(BM_DubDelay);
BENCHMARK(BM_ParamEq);
BENCHMARK(BM_Flanger);
BENCHMARK(BM_Chorus);
BENCHMARK(BM_Phaser);
BENCHMARK(BM_DelayEffect);
BENCHMARK(BM_Reverb);

BENCHMARK_MAIN();
