#pragma once
// The data a step sequencer receives as whole records: its note matrix (tracks x 32 steps,
// each cell a note length in steps) and the per-track gate lengths, random gate offsets and
// track lengths. A record is taken only when its size is exactly the expected one.
// Memory is set aside at construction; the setters copy without allocating.

#include <cstdint>
#include <vector>

namespace Volmane::HalvernEngine {

class StepSequencerData {
public:
    static constexpr uint32_t kMaxSteps = 32;

    explicit StepSequencerData(uint32_t inTrackCount);

    uint32_t GetTrackCount() const noexcept { return mTrackCount; }
    uint32_t GetTrackDataSize() const noexcept { return mTrackCount * static_cast<uint32_t>(sizeof(float)); }
    uint32_t GetMatrixDataSize() const noexcept { return GetTrackDataSize() * kMaxSteps; }

    // False, changing nothing, unless inBytes is the matrix (or the track) data size.
    bool SetMatrix(const void* inData, uint32_t inBytes) noexcept;
    bool SetGateLengths(const void* inData, uint32_t inBytes) noexcept;
    bool SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept;
    bool SetTrackLengths(const void* inData, uint32_t inBytes) noexcept;

    const std::vector<float>& GetMatrix() const noexcept { return mMatrix; }
    const std::vector<float>& GetGateLengths() const noexcept { return mGateLengths; }
    const std::vector<float>& GetGateRandomOffsets() const noexcept { return mGateRandomOffsets; }
    const std::vector<float>& GetTrackLengths() const noexcept { return mTrackLengths; }

private:
    static bool Copy(std::vector<float>& outTarget, const void* inData, uint32_t inBytes) noexcept;

    uint32_t mTrackCount;
    std::vector<float> mMatrix;            // row per track, 32 cells each, 0 at construction
    std::vector<float> mGateLengths;       // 1.0 at construction
    std::vector<float> mGateRandomOffsets; // 0 at construction
    std::vector<float> mTrackLengths;      // 32 at construction
};

} // namespace Volmane::HalvernEngine
