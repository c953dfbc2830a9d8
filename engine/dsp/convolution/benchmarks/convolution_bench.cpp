// The convolution engine against a plain uniformly partitioned overlap-save convolver (the
// yardstick of UniformYardstick.h), both with a 4-second impulse at the host rate and blocks
// of the reverb's control size (44, 48, 96 and 192 frames at 44.1, 48, 96 and 192 kHz).
//
// The engine runs paced at kSpeed times real time, so that its workers see the time they
// would have in a host. The reported time is the CPU time of the audio thread inside Process and
// of the workers together (manual time), so that it compares with the yardstick's, which does
// all its work on the calling thread. Counters, as percentages of one core per second of audio:
// audio_thread_% (what the host's audio thread spends), workers_% and total_cpu_%.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "engine/dsp/convolution/ConvolutionEngine.h"
#include "engine/dsp/convolution/RealFFT.h"
#include "engine/dsp/convolution/benchmarks/UniformYardstick.h"

using namespace Volmane::dsp;
using namespace convbench;

namespace {

constexpr double kSpeed = 4.0;      // pacing of the engine: times real time
constexpr double kSeconds = 1.0;    // audio per iteration

// The reverb's layout builder: head max(2048, 2B), then 1024 x 4 and 4096 x 8 on worker 0,
// 32768 x 8 and 65536 x 8 (and more as needed) on worker 1.
void ReverbLayout(uint64_t n, uint64_t block, uint64_t& head, std::vector<PartitionSpec>& specs)
{
    head = std::max<uint64_t>(2048, 2 * block);
    const PartitionSpec table[] = {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 8, 1}};
    uint64_t covered = head;
    for (const PartitionSpec& row : table) {
        for (uint64_t j = 0; j < row.mPartitionCount && covered < n; ++j) {
            if (j == 0)
                specs.push_back({row.mPartitionSize, 1, row.mThreadIndex});
            else
                ++specs.back().mPartitionCount;
            covered += row.mPartitionSize;
        }
    }
    while (covered < n) {
        ++specs.back().mPartitionCount;
        covered += specs.back().mPartitionSize;
    }
}

void BM_ConvolutionEngine(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const uint32_t B = ControlBlock(rate);
    const size_t frames = size_t(kSeconds * rate) / B * B;
    const std::vector<float> h = Impulse(size_t(4.0 * rate));
    uint64_t head = 0;
    std::vector<PartitionSpec> specs;
    ReverbLayout(h.size(), B, head, specs);

    clockid_t workerClocks[2] = {};
    std::atomic<int> started{0};
    // The reverb gives the engine a stereo impulse (the right channel a copy of the left).
    ConvolutionEngine engine(h, h, specs, head, [&](uint64_t index) {
        pthread_getcpuclockid(pthread_self(), &workerClocks[index]);
        started.fetch_add(1);
    });
    engine.Initialise(float(rate), B);
    while (started.load() < int(engine.GetWorkerCount()))
        std::this_thread::yield();

    const std::vector<float> x = Noise(frames);
    std::vector<float> y(B);
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {y.data(), nullptr};
    ProcessData data;
    data.mInputs = in;
    data.mInputCount = 2;
    data.mOutputs = out;
    data.mOutputCount = 2;
    data.mSampleCount = int32_t(B);

    // Warm-up, paced like the measurement: one impulse length, so every group is at full work.
    const double blockSeconds = double(B) / rate / kSpeed;
    const auto warmStart = std::chrono::steady_clock::now();
    for (size_t warm = 0, k = 0; warm < h.size(); warm += B, ++k) {
        const size_t pos = (warm % frames) + B > frames ? 0 : warm % frames;
        in[0] = const_cast<float*>(x.data()) + pos;
        engine.OnProcess(data);
        std::this_thread::sleep_until(warmStart + std::chrono::duration<double>(double(k + 1) * blockSeconds));
    }
    const uint64_t lostBefore = engine.GetLostBlockCount();

    double audioCpu = 0.0, workerCpu = 0.0, audioSeconds = 0.0;
    for (auto _ : state) {
        const double w0 = ThreadCpu(workerClocks[0]) + (engine.GetWorkerCount() > 1 ? ThreadCpu(workerClocks[1]) : 0.0);
        double cpu = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0, k = 0; pos < frames; pos += B, ++k) {
            in[0] = const_cast<float*>(x.data()) + pos;
            const double c0 = ThreadCpu(CLOCK_THREAD_CPUTIME_ID);
            engine.OnProcess(data);
            cpu += ThreadCpu(CLOCK_THREAD_CPUTIME_ID) - c0;
            benchmark::DoNotOptimize(y.data());
            std::this_thread::sleep_until(start + std::chrono::duration<double>(double(k + 1) * blockSeconds));
        }
        const double w1 = ThreadCpu(workerClocks[0]) + (engine.GetWorkerCount() > 1 ? ThreadCpu(workerClocks[1]) : 0.0);
        state.SetIterationTime(cpu + (w1 - w0));
        audioCpu += cpu;
        workerCpu += w1 - w0;
        audioSeconds += double(frames) / rate;
    }
    state.counters["block"] = B;
    state.counters["audio_thread_%"] = 100.0 * audioCpu / audioSeconds;
    state.counters["workers_%"] = 100.0 * workerCpu / audioSeconds;
    state.counters["total_cpu_%"] = 100.0 * (audioCpu + workerCpu) / audioSeconds;
    state.counters["lost_blocks"] = double(engine.GetLostBlockCount() - lostBefore);
}

void BM_UniformYardstick(benchmark::State& state)
{
    RunUniformYardstick(state, kSeconds);
}

} // namespace

BENCHMARK(BM_ConvolutionEngine)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UniformYardstick)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
