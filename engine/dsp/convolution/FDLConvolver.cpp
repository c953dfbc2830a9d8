#include "engine/dsp/convolution/FDLConvolver.h"

#include <algorithm>
#include <cstring>

namespace Volmane::dsp {

namespace {

inline bool Aborted(const std::atomic<uint64_t>* abort, uint64_t limit) noexcept
{
    return abort->load(std::memory_order_acquire) > limit;
}

} // namespace

FDLConvolver::FDLConvolver(std::span<const float> impulse, uint64_t blockSize, uint64_t partitionCount,
                           uint64_t irOffset)
    : mBlockSize(blockSize), mIrOffset(irOffset), mFftSize(2 * blockSize)
{
    mFft.SetSize(mFftSize);
    mInput = AlignedBuffer(mFftSize);
    mAccumulator = AlignedBuffer(mFftSize + 4);
    const AlignedBuffer zero(mFftSize + 4);
    mHistory.assign(partitionCount, zero);
    mEmpty.assign(partitionCount, 1);
    mPartitions.assign(partitionCount, zero);
    Reset();
    for (uint64_t i = 0; i < partitionCount; ++i) {
        AlignedBuffer& partition = mPartitions[i];
        partition.Zero();
        const uint64_t start = i * blockSize + irOffset;
        if (start < impulse.size()) {
            const uint64_t n = std::min<uint64_t>(blockSize, impulse.size() - start);
            std::memcpy(partition.data(), impulse.data() + start, n * sizeof(float));
        }
        mFft.ForwardInPlace(partition.data());
    }
}

void FDLConvolver::Reset() noexcept
{
    std::fill(mEmpty.begin(), mEmpty.end(), uint8_t(1));
    mSlot = mPartitions.empty() ? 0 : mPartitions.size() - 1;
    mWritePos = mBlockSize;
    mReadPos = mBlockSize;
    if (!mInput.empty())
        std::memset(mInput.data(), 0, mBlockSize * sizeof(float));
    mPushed = 0;
}

bool FDLConvolver::Push(std::span<const float> samples) noexcept
{
    return PushImpl<false>(samples, nullptr, 0);
}

bool FDLConvolver::PushAbortable(std::span<const float> samples, const std::atomic<uint64_t>* abort,
                                 uint64_t limit) noexcept
{
    return PushImpl<true>(samples, abort, limit);
}

template <bool Abortable>
bool FDLConvolver::PushImpl(std::span<const float> samples, const std::atomic<uint64_t>* abort, uint64_t limit) noexcept
{
    const uint64_t n = samples.size();
    const uint64_t B = mBlockSize;
    if (n > B)
        return false;
    if constexpr (Abortable) {
        if (Aborted(abort, limit))
            return false;
    }
    if (mWritePos + n < 2 * B) {
        if (n)
            std::memcpy(mInput.data() + mWritePos, samples.data(), n * sizeof(float));
        mWritePos += n;
        mPushed += n;
        return true;
    }

    const uint64_t first = 2 * B - mWritePos;
    std::memcpy(mInput.data() + mWritePos, samples.data(), first * sizeof(float));
    if constexpr (Abortable) {
        if (Aborted(abort, limit))
            return false;
    }

    const uint64_t P = mPartitions.size();
    const uint64_t count = mFftSize + 4;
    mFft.Forward(mInput.data(), mHistory[mSlot].data());
    mEmpty[mSlot] = 0;
    if constexpr (Abortable) {
        if (Aborted(abort, limit))
            return false;
    }

    ComplexMultiply(mPartitions[0].data(), mHistory[mSlot].data(), mAccumulator.data(), count);
    uint64_t products = 1;
    for (uint64_t i = 1; i < P; ++i) {
        uint64_t pos = mSlot + i;
        if (pos >= P)
            pos -= P;
        if (mEmpty[pos] == 0) {
            ComplexMultiplyAccumulate(mPartitions[i].data(), mHistory[pos].data(), mAccumulator.data(), count);
            ++products;
        }
        if constexpr (Abortable) {
            if (Aborted(abort, limit))
                return false;
        }
    }
    mLastProducts = products;

    mSlot = (mSlot == 0 ? P : mSlot) - 1;
    mFft.InverseInPlace(mAccumulator.data());
    // The two floats past the last bin must read 0.0 again for the next product.
    mAccumulator[mFftSize] = 0.0f;
    mAccumulator[mFftSize + 1] = 0.0f;
    mAccumulator[mFftSize + 2] = 0.0f;
    mAccumulator[mFftSize + 3] = 0.0f;

    mTimestamp = mPushed + mIrOffset + B - mWritePos;
    mReadPos = 0;
    if constexpr (Abortable) {
        if (Aborted(abort, limit))
            return false;
    }

    std::memcpy(mInput.data(), mInput.data() + B, B * sizeof(float));
    mWritePos = B;
    const uint64_t rest = n - first;
    if (rest)
        std::memcpy(mInput.data() + B, samples.data() + first, rest * sizeof(float));
    mWritePos += rest;
    mPushed += n;
    return true;
}

bool FDLConvolver::SkipBlock() noexcept
{
    if (mWritePos != mBlockSize || mPartitions.empty())
        return false;
    const uint64_t P = mPartitions.size();
    // The skipped block is silence: its history slot holds no spectrum, and it is the
    // "previous block" half of the next window.
    mEmpty[mSlot] = 1;
    mSlot = (mSlot == 0 ? P : mSlot) - 1;
    std::memset(mInput.data(), 0, mBlockSize * sizeof(float));
    mReadPos = mBlockSize;
    mPushed += mBlockSize;
    return true;
}

bool FDLConvolver::Pull(uint64_t n, float* destination) noexcept
{
    if (Available() < n)
        return false;
    if (n)
        std::memcpy(destination, mAccumulator.data() + mBlockSize + mReadPos, n * sizeof(float));
    mReadPos += n;
    mTimestamp += n;
    return true;
}

} // namespace Volmane::dsp
