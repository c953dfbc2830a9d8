#pragma once
// Small helpers shared by the instrument's modules.

#include "engine/dsplibv1/ModuleProcessData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Volmane::HalvernEngine {

// A module's parameter-name table as the module framework's constructor takes it.
template <size_t N>
std::vector<std::string> ParameterNameList(const std::array<std::string_view, N>& inNames)
{
    std::vector<std::string> names;
    names.reserve(N);
    for (std::string_view name : inNames) {
        names.emplace_back(name);
    }
    return names;
}

// std::min(std::max(x, low), high): a NaN passes through (the callers rule it out first where
// it matters).
inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

// Fills every output channel of the record with zeros for the block's frames.
inline void WriteSilence(const dsplibv1::ModuleProcessData& inData) noexcept
{
    if (inData.mOutputs == nullptr || inData.mSampleCount <= 0) {
        return;
    }
    for (uint32_t channel = 0; channel < inData.mOutputCount; ++channel) {
        if (float* out = inData.mOutputs[channel]) {
            std::fill_n(out, inData.mSampleCount, 0.0f);
        }
    }
}

} // namespace Volmane::HalvernEngine
