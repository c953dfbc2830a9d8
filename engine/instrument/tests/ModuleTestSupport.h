#pragma once
// Shared helpers of the tests that run one module on its own, outside the instrument: the
// instrument's set-up conversions of a module's records, stepped positions, whole-signal
// rendering and the usual measurements of what came out.

#include "engine/dsplibv1/UnitModule.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Volmane::HalvernEngine::testing {

// The conversions the instrument gives the records of the module inOwner at set-up.
inline void ApplyConversions(dsplibv1::UnitModule& ioModule, ModuleId inOwner)
{
    for (const EngineParameter& parameter : kEngineParameters) {
        if (parameter.owner != inOwner) {
            continue;
        }
        const ParameterConversion& c = parameter.conversion;
        if (c.kind == ConversionKind::Stepped) {
            ioModule.SetParameterStepCount(parameter.index, c.positions);
        } else if (c.kind != ConversionKind::None) {
            ioModule.SetParameterRange(parameter.index, UnitRecordKind(c.kind), c.start, c.end, c.shape);
        }
    }
}

// The normalised value that selects position inPosition of a stepped parameter of inPositions.
inline float StepPosition(uint32_t inPosition, uint32_t inPositions)
{
    return (static_cast<float>(inPosition) + 0.5f) / static_cast<float>(inPositions);
}

using Signals = std::vector<std::vector<float>>;

// Runs a module over whole signals in blocks (512 frames at most, as in the instrument) with the
// module's full channel counts; inputs not given read silence. The host transport is playing or
// not for the whole run.
inline Signals RenderSignals(dsplibv1::UnitModule& ioModule, const Signals& inInputs, size_t inFrames,
                             bool inPlaying = true, size_t inBlock = 512)
{
    const uint32_t inputCount = ioModule.GetInputCount();
    const uint32_t outputCount = ioModule.GetOutputCount();
    Signals outputs(outputCount, std::vector<float>(inFrames, 0.0f));
    std::vector<float> silence(inFrames, 0.0f);
    for (size_t pos = 0; pos < inFrames; pos += inBlock) {
        const size_t n = std::min(inBlock, inFrames - pos);
        std::vector<float*> ins(inputCount), outs(outputCount);
        for (uint32_t c = 0; c < inputCount; ++c) {
            const std::vector<float>& source = c < inInputs.size() ? inInputs[c] : silence;
            ins[c] = const_cast<float*>(source.data()) + pos;
        }
        for (uint32_t c = 0; c < outputCount; ++c) {
            outs[c] = outputs[c].data() + pos;
        }
        dsplibv1::ModuleProcessData data;
        data.mInputs = inputCount > 0 ? ins.data() : nullptr;
        data.mInputCount = inputCount;
        data.mOutputs = outs.data();
        data.mOutputCount = outputCount;
        data.mSampleCount = static_cast<int32_t>(n);
        data.mPlaying = inPlaying ? 1 : 0;
        EXPECT_TRUE(ioModule.Process(data));
    }
    return outputs;
}

inline bool IsSubnormal(float inX) { return std::fpclassify(inX) == FP_SUBNORMAL; }

inline bool AllFinite(const std::vector<float>& inSignal)
{
    return std::all_of(inSignal.begin(), inSignal.end(), [](float v) { return std::isfinite(v); });
}

inline bool NoSubnormal(const std::vector<float>& inSignal)
{
    return std::none_of(inSignal.begin(), inSignal.end(), IsSubnormal);
}

// Frequency from upward crossings of the signal's mean, interpolated between samples; the first
// half of the signal is skipped (settling).
inline double MeasureFrequency(const std::vector<float>& inSignal, double inRate)
{
    const size_t start = inSignal.size() / 2;
    double mean = 0.0;
    for (size_t i = start; i < inSignal.size(); ++i) {
        mean += inSignal[i];
    }
    mean /= static_cast<double>(inSignal.size() - start);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = start + 1; i < inSignal.size(); ++i) {
        const double a = inSignal[i - 1] - mean;
        const double b = inSignal[i] - mean;
        if (a < 0.0 && b >= 0.0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    return crossings >= 2 ? (crossings - 1) * inRate / (last - first) : 0.0;
}

// Test signals and measures shared by the module tests.
inline std::vector<float> Constant(size_t inFrames, float inValue) { return std::vector<float>(inFrames, inValue); }

inline std::vector<float> Sine(size_t inFrames, double inHz, double inRate, float inAmplitude)
{
    constexpr double kTwoPi = 6.283185307179586476925;
    std::vector<float> s(inFrames);
    for (size_t i = 0; i < inFrames; ++i) {
        s[i] = inAmplitude * static_cast<float>(std::sin(kTwoPi * inHz * static_cast<double>(i) / inRate));
    }
    return s;
}

// Amplitude of the component at inHz over [inBegin, inEnd) (projection onto sine and cosine over
// a whole number of periods).
inline double Amplitude(const std::vector<float>& inSignal, size_t inBegin, size_t inEnd, double inHz, double inRate)
{
    constexpr double kTwoPi = 6.283185307179586476925;
    double c = 0.0, s = 0.0;
    for (size_t i = inBegin; i < inEnd; ++i) {
        const double phase = kTwoPi * inHz * static_cast<double>(i) / inRate;
        c += inSignal[i] * std::cos(phase);
        s += inSignal[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(inEnd - inBegin);
}

// Largest magnitude over [inBegin, inEnd), cut to the signal's length.
inline float Peak(const std::vector<float>& inSignal, size_t inBegin = 0, size_t inEnd = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = inBegin; i < std::min(inEnd, inSignal.size()); ++i) {
        peak = std::max(peak, std::fabs(inSignal[i]));
    }
    return peak;
}

} // namespace Volmane::HalvernEngine::testing
