#include "engine/dsp/convolution/AlignedBuffer.h"

#include <cstring>
#include <new>
#include <utility>

#include <fftw3.h>

namespace Volmane::dsp {

namespace {

float* AllocateZeroed(uint64_t count)
{
    if (count == 0)
        return nullptr;
    float* data = fftwf_alloc_real(count);
    if (!data)
        throw std::bad_alloc();
    std::memset(data, 0, count * sizeof(float));
    return data;
}

} // namespace

AlignedBuffer::AlignedBuffer(uint64_t count) : mData(AllocateZeroed(count)), mCount(count) {}

AlignedBuffer::AlignedBuffer(const AlignedBuffer& other)
    : mData(AllocateZeroed(other.mCount)), mCount(other.mCount)
{
    if (mCount)
        std::memcpy(mData, other.mData, mCount * sizeof(float));
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mCount(std::exchange(other.mCount, 0))
{
}

AlignedBuffer& AlignedBuffer::operator=(const AlignedBuffer& other)
{
    if (this != &other) {
        AlignedBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        mData = std::exchange(other.mData, nullptr);
        mCount = std::exchange(other.mCount, 0);
    }
    return *this;
}

void AlignedBuffer::Release() noexcept
{
    if (mData)
        fftwf_free(mData);
    mData = nullptr;
    mCount = 0;
}

void AlignedBuffer::Zero() noexcept
{
    if (mCount)
        std::memset(mData, 0, mCount * sizeof(float));
}

} // namespace Volmane::dsp
