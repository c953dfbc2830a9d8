// Real-time cost of the engine, loaded through dlopen like a host loads it and set up with the
// test host's patches: one control block per iteration with the notes held.
//
// The blocks run paced at kSpeed times real time, so that the engine's own threads (the
// convolution reverb's workers, the scheduler) see the time they would have in a host. The
// reported time is the CPU time of the calling (audio) thread per block (manual time).
// Counters: "audio_thread_%", the share of one core the host's audio thread spends on the engine
// in real time (a block of N frames at rate R is due within N / R seconds); "total_cpu_%", the
// same for the engine's whole work, its own threads (the reverb's workers, the scheduler)
// included; "realtime_x", how many times faster than real time the audio thread runs. Run a
// Release build (build/release) for meaningful figures.

#include "tools/testhost/EngineHost.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Volmane::Processor;
using Volmane::TestHost::EngineHost;
using Volmane::TestHost::PatchValue;

namespace {

constexpr double kSpeed = 4.0; // pacing: times real time
constexpr uint32_t kPolyphony = 635;
constexpr uint32_t kReverbActive = 50;
constexpr uint32_t kFirstGenerator = 52;
constexpr uint32_t kGeneratorStride = 96;
constexpr uint32_t kFx1 = 716;
constexpr uint32_t kFx2 = 796;

double CpuSeconds(clockid_t inClock)
{
    timespec ts{};
    clock_gettime(inClock, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

bool LoadPatch(const std::string& inName, std::vector<PatchValue>& ioValues, std::string& outError)
{
    return Volmane::TestHost::ReadPatchFile(std::string(HALVERNV_SOURCE_DIR) + "/tools/testhost/patches/" + inName,
                                            ioValues, outError);
}

// Every function generator running a 16-point shape into a destination of its own.
void AddAllGenerators(std::vector<PatchValue>& ioValues)
{
    ioValues.push_back({884, 1.0f});
    static constexpr std::array<float, 5> kDestinations = {23.5f, 27.5f, 30.5f, 17.5f, 36.5f};
    for (uint32_t g = 0; g < 5; ++g) {
        const uint32_t base = kFirstGenerator + kGeneratorStride * g;
        for (auto [local, value] : std::initializer_list<std::pair<uint32_t, float>>{
                 {0, 1.0f}, {1, 0.9f}, {3, 0.3f + 0.1f * static_cast<float>(g)}, {88, 1.0f}, {90, 0.3f},
                 {91, kDestinations[g] / 85.0f}, {92, 0.7f}, {93, 1.0f}}) {
            ioValues.push_back({base + local, value});
        }
        for (uint32_t p = 0; p < 16; ++p) {
            ioValues.push_back({base + 8 + p, static_cast<float>(p) / 15.0f});
            ioValues.push_back({base + 24 + p, static_cast<float>((p * 7 + g) % 16) / 15.0f});
        }
    }
}

struct Setup {
    float rate = 48000.0f;
    int voices = 4;
    bool reverb = true;
    bool complete = false; // every module running, both insert slots on
};

void RunEngine(benchmark::State& state, const Setup& inSetup)
{
    std::vector<PatchValue> patch;
    std::string error;
    if (!LoadPatch("basic.patch", patch, error) || (inSetup.complete && !LoadPatch("modulation.patch", patch, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    patch.push_back({kPolyphony, (static_cast<float>(inSetup.voices) - 0.5f) / 4.0f});
    patch.push_back({kReverbActive, inSetup.reverb ? 1.0f : 0.0f});
    if (inSetup.complete) {
        AddAllGenerators(patch);
        // Chorus in the first slot, the algorithmic reverb in the second, half wet.
        for (auto [slot, type] : {std::pair<uint32_t, float>{kFx1, 3.5f}, {kFx2, 10.5f}}) {
            patch.push_back({slot + 0, type / 11.0f});
            patch.push_back({slot + 1, 1.0f});
            patch.push_back({slot + 79, 0.5f});
        }
    }
    EngineHost host;
    if (!host.Load(HALVERNV_PROCESSOR_PATH, error) || !host.CreateProcessor(error) ||
        !host.SetSampleRate(inSetup.rate, error) || !host.ApplyPatch(patch, error) ||
        !host.SettleModuleOrder(10.0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    IProcessor_V9* processor = host.GetProcessor();
    const uint32_t frames = host.GetBlockSize();
    std::vector<float> left(frames), right(frames);
    // Hold the notes and let the gates open and the reverb fill for half a second.
    static constexpr std::array<uint8_t, 4> kKeys = {48, 55, 60, 64};
    std::vector<std::array<uint8_t, 3>> notes;
    for (int v = 0; v < inSetup.voices; ++v) {
        notes.push_back({0x90, kKeys[static_cast<size_t>(v)], 100});
    }
    const std::vector<std::array<uint8_t, 3>> none;
    const auto warmUp = static_cast<uint32_t>(0.5f * inSetup.rate / static_cast<float>(frames));
    for (uint32_t i = 0; i < warmUp; ++i) {
        host.ProcessBlock(i == 0 ? notes : none, left.data(), right.data(), frames);
    }

    float* outputs[2] = {left.data(), right.data()};
    VolmaneProcessData block;
    block.mOutputs = outputs;
    block.mNbOutputs = 2;
    block.mNbSamples = static_cast<int32_t>(frames);
    block.mBlockInfo.mSampleRate = inSetup.rate;
    block.mBlockInfo.mTempo = 120.0f;
    block.mBlockInfoV3 = block.mBlockInfo;
    const double budget = static_cast<double>(frames) / inSetup.rate; // seconds per block
    const double paced = budget / kSpeed;
    double audioCpu = 0.0;
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    uint64_t k = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        processor->BeginEvents();
        processor->EndParameters();
        benchmark::DoNotOptimize(processor->Process(&block));
        benchmark::ClobberMemory();
        const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
        state.SetIterationTime(cpu);
        audioCpu += cpu;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(static_cast<double>(++k) * paced));
    }
    // The other threads of the process are the engine's own; of this thread, only its time
    // inside the engine counts (not the pacing).
    const double otherThreads =
        (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0);
    const double totalCpu = audioCpu + otherThreads;
    const double audioSeconds = static_cast<double>(state.iterations()) * budget;
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["frames"] = frames;
    state.counters["audio_thread_%"] = 100.0 * audioCpu / audioSeconds;
    state.counters["total_cpu_%"] = 100.0 * totalCpu / audioSeconds;
    state.counters["realtime_x"] = audioCpu > 0.0 ? audioSeconds / audioCpu : 0.0;
}

void Engine(benchmark::State& state)
{
    Setup setup;
    setup.rate = static_cast<float>(state.range(0));
    setup.voices = static_cast<int>(state.range(1));
    setup.reverb = state.range(2) != 0;
    RunEngine(state, setup);
}
// Arguments: rate, voices, reverb on.
BENCHMARK(Engine)
    ->ArgNames({"rate", "voices", "reverb"})
    ->ArgsProduct({{44100, 48000, 96000, 192000}, {1, 4}, {0, 1}})
    ->UseManualTime()
    ->MinTime(0.05);

void CompleteEngine(benchmark::State& state)
{
    Setup setup;
    setup.complete = true;
    RunEngine(state, setup);
}
// Four voices, the sequencer, the gravity generator and all five function generators running,
// the convolution reverb and both insert slots on, at 48 kHz.
BENCHMARK(CompleteEngine)->UseManualTime()->MinTime(0.05);

} // namespace

BENCHMARK_MAIN();
