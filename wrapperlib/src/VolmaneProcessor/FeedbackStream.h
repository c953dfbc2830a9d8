#pragma once
// The engine's feedback streams on their way to the editor's scopes and tracers: per stream a
// ring of 32-bit samples holding a fifth of a second, written by the audio thread after each
// block and read by the editor's views.
//
// The ring is single-producer single-consumer and takes no lock. The entry's spin lock only
// serialises replacing the ring (a new sample rate) against readers; the audio thread's writes
// take no lock, so a ring is replaced only while the controller holds the slot (the engine
// bridge's data manager does that itself).
#include <atomic>
#include <cstdint>
#include <memory>

namespace Volmane::WrapperLib {

class FloatFifo {
public:
    explicit FloatFifo(uint32_t inCapacity);
    FloatFifo(const FloatFifo&) = delete;
    FloatFifo& operator=(const FloatFifo&) = delete;

    uint32_t Capacity() const noexcept { return mCapacity; }
    // Producer: copies up to the free space from the 32-bit values (bit for bit), wrapping at
    // the end; answers how many went in (the rest is lost).
    uint32_t Write(const int32_t* inValues, uint32_t inCount) noexcept;
    // Consumer: copies min(inCount, available) values from the read index on; answers the count.
    uint32_t Read(float* outValues, uint32_t inCount) noexcept;
    uint32_t Available() const noexcept;

private:
    alignas(64) std::atomic<uint64_t> mWrite{0};
    alignas(64) std::atomic<uint64_t> mRead{0};
    uint32_t mCapacity;
    std::unique_ptr<float[]> mData;
};

class FeedbackStream {
public:
    FeedbackStream() = default;
    // Reads the ring empty, then frees it.
    ~FeedbackStream();
    FeedbackStream(const FeedbackStream&) = delete;
    FeedbackStream& operator=(const FeedbackStream&) = delete;

    // A different rate replaces the ring by one of (unsigned)(rate × 0.2) + 1 values, under the
    // spin lock (spinning with a yield while a reader holds it). The same rate keeps the ring
    // and its contents.
    void SetSampleRate(float inSampleRate);
    float GetSampleRate() const noexcept { return mSampleRate; }

    // Audio thread, while it holds the slot: the block's values into the ring.
    void Write(const int32_t* inValues, uint32_t inCount) noexcept;
    // A view: reads under the spin lock; 0 without a ring.
    uint32_t Read(float* outValues, uint32_t inCount) noexcept;
    bool HasRing() const noexcept { return mRing.load(std::memory_order_acquire) != nullptr; }

private:
    void Lock() noexcept;
    void Unlock() noexcept { mLock.store(0, std::memory_order_release); }

    std::atomic<int32_t> mLock{0};
    std::atomic<FloatFifo*> mRing{nullptr};
    float mSampleRate = 0.0f;
};

} // namespace Volmane::WrapperLib
