#include "engine/instrument/modules/StepSequencerData.h"

#include <cstring>

namespace Volmane::HalvernEngine {

StepSequencerData::StepSequencerData(uint32_t inTrackCount)
    : mTrackCount(inTrackCount),
      mMatrix(static_cast<size_t>(inTrackCount) * kMaxSteps, 0.0f),
      mGateLengths(inTrackCount, 1.0f),
      mGateRandomOffsets(inTrackCount, 0.0f),
      mTrackLengths(inTrackCount, static_cast<float>(kMaxSteps))
{
}

bool StepSequencerData::Copy(std::vector<float>& outTarget, const void* inData, uint32_t inBytes) noexcept
{
    if (inData == nullptr || inBytes != outTarget.size() * sizeof(float)) {
        return false;
    }
    std::memcpy(outTarget.data(), inData, inBytes);
    return true;
}

bool StepSequencerData::SetMatrix(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mMatrix, inData, inBytes);
}

bool StepSequencerData::SetGateLengths(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mGateLengths, inData, inBytes);
}

bool StepSequencerData::SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mGateRandomOffsets, inData, inBytes);
}

bool StepSequencerData::SetTrackLengths(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mTrackLengths, inData, inBytes);
}

} // namespace Volmane::HalvernEngine
