#pragma once
// Uniformly partitioned overlap-save convolution with a frequency-domain delay line: one
// contiguous segment of an impulse (P partitions of B samples from impulse sample irOffset)
// convolved with a stream, block by block. Each completed input block costs one forward
// transform of 2B points, one spectrum product per non-empty history slot and one inverse
// transform; its B output samples are then read in place.
//
// Timing: the output block that a completed input block yields is stamped with the stream
// index of that block's first sample plus irOffset, so a convolver that has received every
// sample since Reset places its segment exactly where it lies in the impulse.
//
// Everything but construction is real-time safe: no allocation, no lock, no exception.
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/convolution/AlignedBuffer.h"
#include "engine/dsp/convolution/RealFFT.h"

namespace Volmane::dsp {

class FDLConvolver {
public:
    FDLConvolver() = default;
    // blockSize B: a power of two; partitionCount P: at least 1. The impulse is read only here.
    FDLConvolver(std::span<const float> impulse, uint64_t blockSize, uint64_t partitionCount,
                 uint64_t irOffset);
    FDLConvolver(FDLConvolver&&) noexcept = default;
    FDLConvolver& operator=(FDLConvolver&&) noexcept = default;
    FDLConvolver(const FDLConvolver&) = delete;
    FDLConvolver& operator=(const FDLConvolver&) = delete;

    // Forgets all input and output; allocates nothing.
    void Reset() noexcept;

    // Appends n <= B samples, completing at most one block. False (nothing changed) for n > B.
    bool Push(std::span<const float> samples) noexcept;
    // As Push, but gives up (false) as soon as *abort exceeds limit at one of its check points
    // (a worker's cancel count passing the running task's number); the convolver is then
    // part-way through a block until the next Reset.
    bool PushAbortable(std::span<const float> samples, const std::atomic<uint64_t>* abort, uint64_t limit) noexcept;

    // Counts a whole block of input as silence without transforming it, keeping the stream
    // in step when a block was lost upstream. Only valid on a block boundary (no partial block
    // pushed); false, and nothing changed, otherwise. The lost block's own output is not made.
    bool SkipBlock() noexcept;

    // Samples of the current output block not yet pulled.
    uint64_t Available() const noexcept { return mBlockSize - mReadPos; }
    // Output time of the next unpulled sample (stream index + irOffset).
    uint64_t GetTimestamp() const noexcept { return mTimestamp; }
    // Copies n samples of the current output block when that many remain (true); otherwise
    // nothing is copied or changed (false).
    bool Pull(uint64_t n, float* destination) noexcept;

    uint64_t GetBlockSize() const noexcept { return mBlockSize; }
    uint64_t GetPartitionCount() const noexcept { return mPartitions.size(); }
    uint64_t GetIrOffset() const noexcept { return mIrOffset; }
    uint64_t GetPushedCount() const noexcept { return mPushed; }
    // Number of spectrum products made by the last completed block (for tests).
    uint64_t GetLastProductCount() const noexcept { return mLastProducts; }

private:
    template <bool Abortable>
    bool PushImpl(std::span<const float> samples, const std::atomic<uint64_t>* abort, uint64_t limit) noexcept;

    uint64_t mBlockSize = 0;
    uint64_t mIrOffset = 0;
    uint64_t mFftSize = 0;
    RealFFT mFft;
    std::vector<AlignedBuffer> mPartitions;
    std::vector<AlignedBuffer> mHistory;
    std::vector<uint8_t> mEmpty;
    uint64_t mSlot = 0;
    AlignedBuffer mInput;
    AlignedBuffer mAccumulator;
    uint64_t mWritePos = 0;
    uint64_t mReadPos = 0;
    uint64_t mPushed = 0;
    uint64_t mTimestamp = 0;
    uint64_t mLastProducts = 0;
};

} // namespace Volmane::dsp
