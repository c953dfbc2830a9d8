#pragma once
// An owned float array from FFTW's aligned allocator: the storage of every time block and
// spectrum of the partitioned convolution. Copying allocates; moving transfers ownership.
#include <cstdint>

namespace Volmane::dsp {

class AlignedBuffer {
public:
    AlignedBuffer() noexcept = default;
    // count floats, all 0.0. Throws std::bad_alloc when the allocator refuses.
    explicit AlignedBuffer(uint64_t count);
    AlignedBuffer(const AlignedBuffer& other);
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(const AlignedBuffer& other);
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    ~AlignedBuffer() { Release(); }

    // Frees the array; the buffer is empty afterwards.
    void Release() noexcept;

    float* data() noexcept { return mData; }
    const float* data() const noexcept { return mData; }
    uint64_t size() const noexcept { return mCount; }
    bool empty() const noexcept { return mCount == 0; }
    float& operator[](uint64_t i) noexcept { return mData[i]; }
    const float& operator[](uint64_t i) const noexcept { return mData[i]; }

    // Sets every float to 0.0.
    void Zero() noexcept;

private:
    float* mData = nullptr;
    uint64_t mCount = 0;
};

} // namespace Volmane::dsp
