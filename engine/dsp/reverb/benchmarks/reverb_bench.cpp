// The convolution reverb as the output section runs it (mono, the built-in impulse, "Wet" 1,
// control blocks of 44, 48, 96 and 192 frames at 44.1, 48, 96 and 192 kHz) beside the
// yardstick: a plain uniformly partitioned overlap-save convolver of a 4-second impulse at the
// host rate, all on the calling thread.
//
// The reverb runs paced at kSpeed times real time, so that its workers see the time they would
// have in a host. The reported time is the CPU time of the audio thread inside UpdateParameters
// and Process and of the convolution workers together (manual time), so that it compares with
// the yardstick's, which does all its work on the calling thread. Counters, as percentages of
// one core per second of audio: audio_thread_% (what the host's audio thread spends), workers_%
// and total_cpu_%; downsampling is the factor the convolution runs below the host rate by (0:
// full rate).
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/dsp/convolution/benchmarks/UniformYardstick.h"
#include "engine/dsp/reverb/ConvolutionReverb.h"
#include "engine/tables/EngineTables.h"

using namespace Volmane::dsp;
using namespace convbench;

namespace {

constexpr double kSpeed = 4.0;   // pacing: times real time
constexpr double kSeconds = 1.0; // audio per iteration

bool BuiltIn(const std::string&, ConvolutionReverb::ImpulseVector& left, ConvolutionReverb::ImpulseVector& right,
             float& rate, std::optional<ConvolutionReverb::IrDecayData>&)
{
    left.assign(Volmane::tables::BuiltInImpulse.begin(), Volmane::tables::BuiltInImpulse.end());
    right.clear();
    rate = 44100.0f;
    return true;
}

void BM_ConvolutionReverb(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const uint32_t B = ControlBlock(rate);
    const size_t frames = size_t(kSeconds * rate) / B * B;

    // Every convolution worker reports its CPU clock when it starts.
    std::mutex mutex;
    std::vector<clockid_t> workerClocks;
    ConvolutionReverb reverb("ConvolutionReverb");
    reverb.SetParameter(ConvolutionReverb::eWet, 1.0f);
    reverb.SetImpulseName("p", 1);
    reverb.SetImpulseCallback(BuiltIn);
    reverb.SetThreadInit([&](uint64_t) {
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        std::lock_guard<std::mutex> lock(mutex);
        workerClocks.push_back(clock);
    });
    reverb.Prepare(float(rate), B);
    reverb.Reset(true);
    const size_t workers = reverb.GetCurrentConvolver().lock()->GetEngine().GetWorkerCount();
    for (;;) {
        std::lock_guard<std::mutex> lock(mutex);
        if (workerClocks.size() >= workers)
            break;
    }
    auto workerCpu = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        double sum = 0.0;
        for (clockid_t clock : workerClocks)
            sum += ThreadCpu(clock);
        return sum;
    };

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
    auto block = [&](size_t pos) {
        in[0] = const_cast<float*>(x.data()) + pos;
        if (reverb.UpdateParameters(data))
            reverb.OnProcess(data);
        reverb.SetAllChanged(false);
    };

    // Warm-up over one impulse length, paced like the measurement, so every group works.
    const double blockSeconds = double(B) / rate / kSpeed;
    const auto warmStart = std::chrono::steady_clock::now();
    for (size_t warm = 0, k = 0; warm < size_t(4.0 * rate); warm += B, ++k) {
        block(warm % frames);
        std::this_thread::sleep_until(warmStart + std::chrono::duration<double>(double(k + 1) * blockSeconds));
    }

    double audioCpu = 0.0, workersCpu = 0.0, audioSeconds = 0.0;
    for (auto _ : state) {
        const double w0 = workerCpu();
        double cpu = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0, k = 0; pos < frames; pos += B, ++k) {
            const double c0 = ThreadCpu(CLOCK_THREAD_CPUTIME_ID);
            block(pos);
            cpu += ThreadCpu(CLOCK_THREAD_CPUTIME_ID) - c0;
            benchmark::DoNotOptimize(y.data());
            std::this_thread::sleep_until(start + std::chrono::duration<double>(double(k + 1) * blockSeconds));
        }
        const double workers = workerCpu() - w0;
        state.SetIterationTime(cpu + workers);
        audioCpu += cpu;
        workersCpu += workers;
        audioSeconds += double(frames) / rate;
    }
    const auto current = reverb.GetCurrentConvolver().lock();
    state.counters["block"] = B;
    state.counters["downsampling"] = current ? current->GetFactor() : -1;
    state.counters["audio_thread_%"] = 100.0 * audioCpu / audioSeconds;
    state.counters["workers_%"] = 100.0 * workersCpu / audioSeconds;
    state.counters["total_cpu_%"] = 100.0 * (audioCpu + workersCpu) / audioSeconds;
    state.counters["lost_blocks"] = current ? double(current->GetEngine().GetLostBlockCount()) : -1.0;
}

void BM_UniformYardstick(benchmark::State& state)
{
    RunUniformYardstick(state, kSeconds);
}

} // namespace

BENCHMARK(BM_ConvolutionReverb)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UniformYardstick)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
