#pragma once
// Faults met on the audio thread are never logged there (the log allocates, locks and writes):
// the thread only raises a flag with the numbers of the first occurrence, and a thread that may
// log (the message thread, or whoever terminates the engine) reports every kind once.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Volmane::WrapperLib {

template <size_t KindCount>
class AudioFaultFlags {
public:
    // Audio thread: wait-free; the numbers of the first fault of a kind are kept.
    void Raise(size_t inKind, int64_t inFirst = 0, int64_t inSecond = 0) noexcept
    {
        Entry& entry = mEntries[inKind];
        entry.mCount.fetch_add(1, std::memory_order_relaxed);
        bool expected = false;
        if (!entry.mClaimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            return;
        entry.mFirst.store(inFirst, std::memory_order_relaxed);
        entry.mSecond.store(inSecond, std::memory_order_relaxed);
        entry.mRaised.store(true, std::memory_order_release);
    }

    bool IsRaised(size_t inKind) const noexcept { return mEntries[inKind].mRaised.load(std::memory_order_acquire); }
    // How many times the kind was raised.
    uint64_t GetCount(size_t inKind) const noexcept { return mEntries[inKind].mCount.load(std::memory_order_relaxed); }

    // Calls inReport(kind, first, second) once per kind raised and not reported before.
    template <class Report>
    void ReportNew(Report&& inReport)
    {
        for (size_t kind = 0; kind < KindCount; ++kind) {
            Entry& entry = mEntries[kind];
            if (!entry.mRaised.load(std::memory_order_acquire) || entry.mReported.exchange(true))
                continue;
            inReport(kind, entry.mFirst.load(std::memory_order_relaxed), entry.mSecond.load(std::memory_order_relaxed));
        }
    }

private:
    struct Entry {
        std::atomic<bool> mClaimed{false};
        std::atomic<bool> mRaised{false};
        std::atomic<bool> mReported{false};
        std::atomic<int64_t> mFirst{0};
        std::atomic<int64_t> mSecond{0};
        std::atomic<uint64_t> mCount{0};
    };
    std::array<Entry, KindCount> mEntries;
};

} // namespace Volmane::WrapperLib
