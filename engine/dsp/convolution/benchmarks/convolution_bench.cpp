// The convolution engine against a plain uniformly partitioned overlap-save convolver (the
// yardstick, written here on FFTW), both with a 4-second impulse at the host rate and blocks
// of the reverb's control size (44, 48, 96 and 192 frames at 44.1, 48, 96 and 192 kHz).
//
// The engine runs paced at kSpeed times real time, so that its workers see the time they
// would have in a host; the reported time is the audio thread's CPU time inside Process
// (manual time). Counters, per second of audio: audio_cpu and worker_cpu (seconds of CPU),
// total_cpu; the yardstick reports its CPU as total_cpu (all on the audio thread).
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

using namespace Volmane::dsp;

namespace {

constexpr double kSpeed = 4.0;      // pacing of the engine: times real time
constexpr double kSeconds = 1.0;    // audio per iteration

double ThreadCpu(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

uint32_t ControlBlock(double rate)
{
    return std::max<uint32_t>(4, 4 * uint32_t(std::lround(rate * 0.0002494331)));
}

std::vector<float> Impulse(size_t n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> h(n);
    const double rate = std::log(1000.0) / double(n);
    for (size_t i = 0; i < n; ++i)
        h[i] = dist(rng) * float(std::exp(-rate * double(i)));
    return h;
}

std::vector<float> Noise(size_t n)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& s : x)
        s = dist(rng);
    return x;
}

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

// Plain uniformly partitioned overlap-save convolution: partitions of B samples, transforms
// of 2B points, one product per partition and block.
class Yardstick {
public:
    Yardstick(const std::vector<float>& h, uint32_t B) : mB(B), mN(2 * B), mBins(B + 2)
    {
        mP = (h.size() + B - 1) / B;
        mTime = fftwf_alloc_real(mN);
        mSpectrum = fftwf_alloc_complex(mBins);
        mForward = fftwf_plan_dft_r2c_1d(int(mN), mTime, mSpectrum, FFTW_MEASURE);
        mInverse = fftwf_plan_dft_c2r_1d(int(mN), mSpectrum, mTime, FFTW_MEASURE);
        mH.assign(mP * mBins * 2, 0.0f);
        mX.assign(mP * mBins * 2, 0.0f);
        mAcc.assign(mBins * 2, 0.0f);
        mWindow.assign(mN, 0.0f);
        for (size_t p = 0; p < mP; ++p) {
            std::fill(mTime, mTime + mN, 0.0f);
            for (size_t i = 0; i < B && p * B + i < h.size(); ++i)
                mTime[i] = h[p * B + i];
            fftwf_execute(mForward);
            std::memcpy(&mH[p * mBins * 2], mSpectrum, (B + 1) * 2 * sizeof(float));
        }
    }
    ~Yardstick()
    {
        fftwf_destroy_plan(mForward);
        fftwf_destroy_plan(mInverse);
        fftwf_free(mTime);
        fftwf_free(mSpectrum);
    }

    void Process(const float* in, float* out)
    {
        std::memmove(mWindow.data(), mWindow.data() + mB, mB * sizeof(float));
        std::memcpy(mWindow.data() + mB, in, mB * sizeof(float));
        std::memcpy(mTime, mWindow.data(), mN * sizeof(float));
        fftwf_execute(mForward);
        float* slot = &mX[mSlot * mBins * 2];
        std::memcpy(slot, mSpectrum, (mB + 1) * 2 * sizeof(float));
        const size_t count = mBins * 2 / 4 * 4;
        ComplexMultiply(&mH[0], slot, mAcc.data(), count);
        for (size_t p = 1; p < mP; ++p) {
            const size_t older = (mSlot + mP - p) % mP;
            ComplexMultiplyAccumulate(&mH[p * mBins * 2], &mX[older * mBins * 2], mAcc.data(), count);
        }
        mSlot = (mSlot + 1) % mP;
        std::memcpy(mSpectrum, mAcc.data(), (mB + 1) * 2 * sizeof(float));
        fftwf_execute(mInverse);
        const float scale = 1.0f / float(mN);
        for (size_t i = 0; i < mB; ++i)
            out[i] = mTime[mB + i] * scale;
    }

private:
    size_t mB, mN, mBins, mP = 0, mSlot = 0;
    float* mTime = nullptr;
    fftwf_complex* mSpectrum = nullptr;
    fftwf_plan mForward = nullptr, mInverse = nullptr;
    std::vector<float> mH, mX, mAcc, mWindow;
};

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
        state.SetIterationTime(cpu);
        audioCpu += cpu;
        workerCpu += w1 - w0;
        audioSeconds += double(frames) / rate;
    }
    state.counters["block"] = B;
    state.counters["audio_cpu"] = audioCpu / audioSeconds;
    state.counters["worker_cpu"] = workerCpu / audioSeconds;
    state.counters["total_cpu"] = (audioCpu + workerCpu) / audioSeconds;
    state.counters["lost_blocks"] = double(engine.GetLostBlockCount() - lostBefore);
}

void BM_UniformYardstick(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const uint32_t B = ControlBlock(rate);
    const size_t frames = size_t(kSeconds * rate) / B * B;
    const std::vector<float> h = Impulse(size_t(4.0 * rate));
    Yardstick yardstick(h, B);
    const std::vector<float> x = Noise(frames);
    std::vector<float> y(B);
    double audioCpu = 0.0, audioSeconds = 0.0;
    for (auto _ : state) {
        const double c0 = ThreadCpu(CLOCK_THREAD_CPUTIME_ID);
        for (size_t pos = 0; pos < frames; pos += B) {
            yardstick.Process(x.data() + pos, y.data());
            benchmark::DoNotOptimize(y.data());
        }
        const double cpu = ThreadCpu(CLOCK_THREAD_CPUTIME_ID) - c0;
        state.SetIterationTime(cpu);
        audioCpu += cpu;
        audioSeconds += double(frames) / rate;
    }
    state.counters["block"] = B;
    state.counters["audio_cpu"] = audioCpu / audioSeconds;
    state.counters["total_cpu"] = audioCpu / audioSeconds;
}

} // namespace

BENCHMARK(BM_ConvolutionEngine)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UniformYardstick)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
