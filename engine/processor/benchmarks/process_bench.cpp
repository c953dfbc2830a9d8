// Cost of one engine block at 48 kHz (48 frames), loaded through dlopen like a host, with a
// held note so the voice modules run.

#include "tools/testhost/EngineHost.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Volmane::Processor;
using Volmane::TestHost::EngineHost;

namespace {

void ProcessAt48k(benchmark::State& state)
{
    EngineHost host;
    std::string error;
    if (!host.Load(HALVERNV_PROCESSOR_PATH, error) || !host.CreateProcessor(error) ||
        !host.SetSampleRate(48000.0f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    IProcessor_V9* processor = host.GetProcessor();
    const uint32_t frames = host.GetBlockSize();
    std::vector<float> left(frames), right(frames);
    // Let the first module order arrive, then hold a note.
    const std::vector<std::array<uint8_t, 3>> noteOn{{0x90, 60, 100}};
    const std::vector<std::array<uint8_t, 3>> none;
    for (int i = 0; i < 1000; ++i) {
        host.ProcessBlock(i == 500 ? noteOn : none, left.data(), right.data(), frames);
    }
    float* outputs[2] = {left.data(), right.data()};
    VolmaneProcessData block;
    block.mOutputs = outputs;
    block.mNbOutputs = 2;
    block.mNbSamples = static_cast<int32_t>(frames);
    block.mBlockInfoV3.mTempo = 120.0f;
    for (auto _ : state) {
        processor->BeginEvents();
        processor->EndParameters();
        benchmark::DoNotOptimize(processor->Process(&block));
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // Real time: one block lasts frames / 48000 s.
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(frames) / 48000.0 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(ProcessAt48k);

} // namespace

BENCHMARK_MAIN();
