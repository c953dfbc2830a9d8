#include "wrapperlib/src/VolmaneProcessor/FeedbackStream.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace Volmane::WrapperLib {

FloatFifo::FloatFifo(uint32_t inCapacity)
    : mCapacity(std::max<uint32_t>(inCapacity, 1)), mData(std::make_unique<float[]>(mCapacity))
{
}

uint32_t FloatFifo::Available() const noexcept
{
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    return static_cast<uint32_t>(write >= read ? write - read : write + mCapacity - read);
}

uint32_t FloatFifo::Write(const int32_t* inValues, uint32_t inCount) noexcept
{
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    // One place always stays empty.
    const uint64_t used = write >= read ? write - read : write + mCapacity - read;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(inCount, mCapacity - 1 - used));
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(count, mCapacity - write));
    std::memcpy(mData.get() + write, inValues, first * sizeof(float));
    std::memcpy(mData.get(), inValues + first, (count - first) * sizeof(float));
    uint64_t next = write + count;
    if (next >= mCapacity)
        next -= mCapacity;
    mWrite.store(next, std::memory_order_release);
    return count;
}

uint32_t FloatFifo::Read(float* outValues, uint32_t inCount) noexcept
{
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    const uint32_t count = std::min(inCount, Available());
    const auto first = static_cast<uint32_t>(std::min<uint64_t>(count, mCapacity - read));
    if (outValues) {
        std::memcpy(outValues, mData.get() + read, first * sizeof(float));
        std::memcpy(outValues + first, mData.get(), (count - first) * sizeof(float));
    }
    uint64_t next = read + count;
    if (next >= mCapacity)
        next -= mCapacity;
    mRead.store(next, std::memory_order_release);
    return count;
}

FeedbackStream::~FeedbackStream()
{
    std::unique_ptr<FloatFifo> ring(mRing.exchange(nullptr));
    if (ring)
        ring->Read(nullptr, ring->Available());
}

void FeedbackStream::Lock() noexcept
{
    int32_t expected = 0;
    while (!mLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        std::this_thread::yield();
    }
}

void FeedbackStream::SetSampleRate(float inSampleRate)
{
    if (inSampleRate == mSampleRate)
        return;
    mSampleRate = inSampleRate;
    auto ring = std::make_unique<FloatFifo>(static_cast<uint32_t>(inSampleRate * 0.2f) + 1);
    Lock();
    std::unique_ptr<FloatFifo> old(mRing.exchange(ring.release(), std::memory_order_acq_rel));
    Unlock();
    if (old)
        old->Read(nullptr, old->Available());
}

void FeedbackStream::Write(const int32_t* inValues, uint32_t inCount) noexcept
{
    if (FloatFifo* ring = mRing.load(std::memory_order_acquire); ring && inValues)
        ring->Write(inValues, inCount);
}

uint32_t FeedbackStream::Read(float* outValues, uint32_t inCount) noexcept
{
    Lock();
    FloatFifo* ring = mRing.load(std::memory_order_acquire);
    const uint32_t count = ring ? ring->Read(outValues, inCount) : 0;
    Unlock();
    return count;
}

} // namespace Volmane::WrapperLib
