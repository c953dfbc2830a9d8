#pragma once
// Helpers of the reverb tests: the output section's way of driving the reverb, and offline
// references (libresample conversion, the resampling filters' section arithmetic).
#include <gtest/gtest.h>

#include <libresample.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/dsp/reverb/ConvolutionReverb.h"
#include "engine/tables/EngineTables.h"
#include "engine/tables/ResamplingFilterSpec.h"

namespace reverbtest {

using Volmane::dsp::ConvolutionReverb;
using Volmane::dsp::ProcessData;
using ImpulseVector = ConvolutionReverb::ImpulseVector;

inline uint32_t ControlBlock(double rate)
{
    return std::max<uint32_t>(4, 4 * uint32_t(std::lround(rate * 0.0002494331)));
}

// The output section's callback: the built-in impulse whatever the name.
inline bool BuiltInCallback(const std::string&, ImpulseVector& left, ImpulseVector& right, float& rate,
                            std::optional<ConvolutionReverb::IrDecayData>&)
{
    const auto& table = Volmane::tables::BuiltInImpulse;
    left.assign(table.begin(), table.end());
    right.clear();
    rate = 44100.0f;
    return true;
}

// A callback delivering a given impulse.
inline ConvolutionReverb::ImpulseCallback FixedCallback(std::vector<float> left, std::vector<float> right, float rate)
{
    return [left, right, rate](const std::string&, ImpulseVector& l, ImpulseVector& r, float& outRate,
                               std::optional<ConvolutionReverb::IrDecayData>&) {
        l.assign(left.begin(), left.end());
        r.assign(right.begin(), right.end());
        outRate = rate;
        return true;
    };
}

inline std::vector<float> DecayingNoise(size_t n, unsigned seed, double decaysPerLength = 6.9)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> h(n);
    for (size_t i = 0; i < n; ++i)
        h[i] = dist(rng) * float(std::exp(-decaysPerLength * double(i) / double(n)));
    return h;
}

// Built and prepared as the output section does it: "Wet" 1, impulse "p", Prepare, Reset(true).
inline std::unique_ptr<ConvolutionReverb> MakeReverb(float rate, uint32_t block,
                                                     ConvolutionReverb::ImpulseCallback callback = BuiltInCallback)
{
    auto reverb = std::make_unique<ConvolutionReverb>("ConvolutionReverb");
    reverb->SetParameter(ConvolutionReverb::eWet, 1.0f);
    reverb->SetImpulseName("p", 1);
    reverb->SetImpulseCallback(std::move(callback));
    reverb->Prepare(rate, block);
    reverb->Reset(true);
    return reverb;
}

// Waits until the current convolver's workers have finished what they were given, so that
// a test running faster than real time still hears every partition.
inline void WaitForWorkers(ConvolutionReverb& reverb)
{
    for (int spin = 0; spin < 200000; ++spin) {
        auto current = reverb.GetCurrentConvolver().lock();
        if (!current || current->GetEngine().GetJobsInFlight() == 0)
            return;
        current.reset();
        std::this_thread::yield();
    }
}

// One block as the output section runs it.
inline void RunBlock(ConvolutionReverb& reverb, float* in0, float* in1, float* out0, float* out1, uint32_t n,
                     int32_t synchronous = 0)
{
    float* inputs[2] = {in0, in1};
    float* outputs[2] = {out0, out1};
    ProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 2;
    data.mOutputs = outputs;
    data.mOutputCount = 2;
    data.mSampleCount = int32_t(n);
    data.mSynchronous = synchronous;
    if (reverb.UpdateParameters(data) && reverb.ChannelsFit(data))
        reverb.OnProcess(data);
    reverb.SetAllChanged(false);
}

// Mono response to a signal (the output section's mode), waiting for the workers each block.
inline std::vector<float> MonoResponse(ConvolutionReverb& reverb, const std::vector<float>& input, uint32_t block)
{
    const size_t total = (input.size() + block - 1) / block * block;
    std::vector<float> x(total, 0.0f), y(total, 0.0f);
    std::copy(input.begin(), input.end(), x.begin());
    for (size_t pos = 0; pos < total; pos += block) {
        RunBlock(reverb, x.data() + pos, nullptr, y.data() + pos, nullptr, block);
        WaitForWorkers(reverb);
    }
    return y;
}

inline std::vector<float> Impulse(size_t n)
{
    std::vector<float> x(n, 0.0f);
    if (n)
        x[0] = 1.0f;
    return x;
}

// libresample, high quality, one call over the whole channel: the reverb's conversion done
// independently, with the gain 1 / q the reverb applies.
// q is a float ratio, as the reverb computes it (r / impulse rate x stretch).
inline std::vector<float> LibresampleConvert(const std::vector<float>& in, float qf, bool withGain = true)
{
    const double q = qf;
    const size_t m = size_t(q * double(in.size()));
    std::vector<float> out(m, 0.0f);
    std::vector<float> source(in);
    void* handle = resample_open(1, 1.0 / 256.0, 256.0);
    int used = 0;
    resample_process(handle, q, source.data(), int(source.size()), 1, &used, out.data(), int(m));
    resample_close(handle);
    if (withGain) {
        const float gain = 1.0f / qf;
        for (float& s : out)
            s *= gain;
    }
    return out;
}

// The resampling filters' section arithmetic, written out from the record.
struct ReferenceFilter {
    explicit ReferenceFilter(int factor) : F(factor), spec(Volmane::tables::GetResamplingFilterSpec(factor))
    {
        s.assign(spec.sectionCount, {0.0f, 0.0f});
    }
    float Section(float x)
    {
        for (uint32_t k = 0; k < spec.sectionCount; ++k) {
            const float b1 = spec.numerator[k], a1 = spec.denominator[2 * k], a2 = spec.denominator[2 * k + 1];
            const float y = x + s[k][0];
            const float s1 = b1 * x - a1 * y + s[k][1];
            s[k][1] = x - a2 * y;
            s[k][0] = s1;
            x = y;
        }
        return x;
    }
    std::vector<float> Decimate(const std::vector<float>& in)
    {
        std::vector<float> out(in.size() / size_t(F));
        for (size_t i = 0; i < in.size(); ++i) {
            const float y = Section(spec.gain * in[i]);
            if (i % size_t(F) == 0 && i / size_t(F) < out.size())
                out[i / size_t(F)] = y;
        }
        return out;
    }
    std::vector<float> Interpolate(const std::vector<float>& in)
    {
        std::vector<float> out(in.size() * size_t(F));
        const float fg = float(F) * spec.gain;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = Section(i % size_t(F) == 0 ? in[i / size_t(F)] * fg : 0.0f);
        return out;
    }

    int F;
    const Volmane::tables::ResamplingFilterSpec& spec;
    std::vector<std::array<float, 2>> s;
};

// Linear convolution in double, first n samples; x is mostly zeros (skipped).
inline std::vector<double> Convolve(const std::vector<float>& x, const std::vector<float>& h, size_t n)
{
    std::vector<double> y(n, 0.0);
    for (size_t i = 0; i < x.size() && i < n; ++i) {
        if (x[i] == 0.0f)
            continue;
        const size_t count = std::min(h.size(), n - i);
        for (size_t k = 0; k < count; ++k)
            y[i + k] += double(x[i]) * double(h[k]);
    }
    return y;
}

inline double Peak(const std::vector<float>& v)
{
    double peak = 0.0;
    for (float s : v)
        peak = std::max(peak, double(std::fabs(s)));
    return peak;
}

// Largest difference over the first n samples (missing samples count as 0).
template <class A, class B>
double MaxDifference(const A& a, const B& b, size_t n)
{
    double worst = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double x = i < a.size() ? double(a[i]) : 0.0;
        const double y = i < b.size() ? double(b[i]) : 0.0;
        worst = std::max(worst, std::fabs(x - y));
    }
    return worst;
}

} // namespace reverbtest
