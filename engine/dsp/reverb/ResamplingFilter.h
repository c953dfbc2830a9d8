#pragma once
// Per-channel low-pass of the reduced-rate convolution: decimates the input by the factor
// before the convolution and interpolates the convolution's output by it afterwards. Both
// directions run the same cascade of second-order sections (transposed direct form II,
// b0 = b2 = 1), each with its own state, so they never disturb each other.
//
// The filter keeps its own copy of the coefficients. Decimate, Interpolate and Reset run on
// the audio thread: no allocation, no lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/tables/ResamplingFilterSpec.h"

namespace Volmane::dsp {

class ResamplingFilter {
public:
    // factor: 2, 4, 6 or 8 (whatever the record was designed for).
    ResamplingFilter(int32_t factor, const tables::ResamplingFilterSpec& spec);

    // Copies the record: gain, sections, zeroed state.
    void Configure(const tables::ResamplingFilterSpec& spec);

    // Reads factor x n samples, writes n: every input is scaled by the gain and filtered;
    // output i is the filtered input i x factor. output may be input.
    void Decimate(const float* input, float* output, std::size_t n) noexcept;
    // Reads n samples, writes factor x n: input i times (factor x gain) at i x factor, zeros
    // between, all filtered. output must not overlap input.
    void Interpolate(const float* input, float* output, std::size_t n) noexcept;
    // Both state sets back to zero: the filter then behaves as a newly built one.
    void Reset() noexcept;

    int32_t GetFactor() const noexcept { return mFactor; }
    uint32_t GetSectionCount() const noexcept { return mSectionCount; }

private:
    struct Section {
        float b1 = 0.0f;
        float a1 = 0.0f;
        float a2 = 0.0f;
    };
    struct State {
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    float Run(float x, State* state) noexcept;

    int32_t mFactor = 0;
    int32_t mMode = 0; // cascaded second-order sections (the only mode)
    float mGain = 0.0f;
    float mFactorGain = 0.0f; // factor x gain, formed in float
    std::vector<Section> mSections;
    std::vector<State> mInterpolationState;
    std::vector<State> mDecimationState;
    std::vector<float> mScratch; // factor floats
    uint32_t mSectionCount = 0;
};

} // namespace Volmane::dsp
