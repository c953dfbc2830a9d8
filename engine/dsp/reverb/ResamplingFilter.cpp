#include "engine/dsp/reverb/ResamplingFilter.h"

#include <algorithm>

namespace Volmane::dsp {

ResamplingFilter::ResamplingFilter(int32_t factor, const tables::ResamplingFilterSpec& spec) : mFactor(factor)
{
    Configure(spec);
}

void ResamplingFilter::Configure(const tables::ResamplingFilterSpec& spec)
{
    mScratch.assign(static_cast<std::size_t>(std::max(mFactor, 1)), 0.0f);
    mSectionCount = spec.sectionCount;
    mGain = spec.gain;
    mFactorGain = static_cast<float>(mFactor) * spec.gain;
    mSections.clear();
    mInterpolationState.clear();
    mDecimationState.clear();
    for (uint32_t k = 0; k < mSectionCount; ++k) {
        mSections.push_back({spec.numerator[k], spec.denominator[2 * k], spec.denominator[2 * k + 1]});
        mInterpolationState.push_back({});
        mDecimationState.push_back({});
    }
}

inline float ResamplingFilter::Run(float x, State* state) noexcept
{
    const Section* section = mSections.data();
    for (uint32_t k = 0; k < mSectionCount; ++k) {
        State& s = state[k];
        const float y = x + s.s1;
        s.s1 = section[k].b1 * x - section[k].a1 * y + s.s2;
        s.s2 = x - section[k].a2 * y;
        x = y;
    }
    return x;
}

void ResamplingFilter::Decimate(const float* input, float* output, std::size_t n) noexcept
{
    State* state = mDecimationState.data();
    const std::size_t factor = static_cast<std::size_t>(mFactor);
    for (std::size_t i = 0; i < n; ++i) {
        // Read the whole group before the write: output may be the input.
        const float* group = input + i * factor;
        for (std::size_t j = 0; j < factor; ++j)
            mScratch[j] = group[j];
        output[i] = Run(mGain * mScratch[0], state);
        for (std::size_t j = 1; j < factor; ++j)
            Run(mGain * mScratch[j], state);
    }
}

void ResamplingFilter::Interpolate(const float* input, float* output, std::size_t n) noexcept
{
    State* state = mInterpolationState.data();
    const std::size_t factor = static_cast<std::size_t>(mFactor);
    for (std::size_t i = 0; i < n; ++i) {
        float* group = output + i * factor;
        group[0] = Run(input[i] * mFactorGain, state);
        for (std::size_t j = 1; j < factor; ++j)
            group[j] = Run(0.0f, state);
    }
}

void ResamplingFilter::Reset() noexcept
{
    std::fill(mInterpolationState.begin(), mInterpolationState.end(), State{});
    std::fill(mDecimationState.begin(), mDecimationState.end(), State{});
}

} // namespace Volmane::dsp
