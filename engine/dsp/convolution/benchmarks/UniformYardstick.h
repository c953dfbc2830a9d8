#pragma once
// The yardstick of the convolution benchmarks: a plain uniformly partitioned overlap-save
// convolver on FFTW (partitions of the block size, transforms of twice that, one spectrum
// product per partition and block, everything on the calling thread), with the helpers the
// benchmarks share.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "engine/dsp/convolution/RealFFT.h"

namespace convbench {

using Volmane::dsp::ComplexMultiply;
using Volmane::dsp::ComplexMultiplyAccumulate;

inline double ThreadCpu(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The output section's control block: 44, 48, 96 and 192 frames at 44.1, 48, 96 and 192 kHz.
inline uint32_t ControlBlock(double rate)
{
    return std::max<uint32_t>(4, 4 * uint32_t(std::lround(rate * 0.0002494331)));
}

// Decaying noise (60 dB over its length).
inline std::vector<float> Impulse(size_t n)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> h(n);
    const double rate = std::log(1000.0) / double(n);
    for (size_t i = 0; i < n; ++i)
        h[i] = dist(rng) * float(std::exp(-rate * double(i)));
    return h;
}

inline std::vector<float> Noise(size_t n)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& s : x)
        s = dist(rng);
    return x;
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
    Yardstick(const Yardstick&) = delete;
    Yardstick& operator=(const Yardstick&) = delete;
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

// The yardstick's benchmark body, shared by the convolution and reverb benchmarks: a 4-second
// impulse at the host rate (state.range(0)), control-size blocks, `seconds` of audio per
// iteration; the reported time is its CPU time, all of it on the calling thread (manual time).
// Counters as percentages of one core per second of audio: audio_thread_% and total_cpu_%
// (the same here).
inline void RunUniformYardstick(benchmark::State& state, double seconds)
{
    const double rate = double(state.range(0));
    const uint32_t B = ControlBlock(rate);
    const size_t frames = size_t(seconds * rate) / B * B;
    Yardstick yardstick(Impulse(size_t(4.0 * rate)), B);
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
    state.counters["audio_thread_%"] = 100.0 * audioCpu / audioSeconds;
    state.counters["total_cpu_%"] = 100.0 * audioCpu / audioSeconds;
}

} // namespace convbench
