#pragma once
// A fixed single-producer single-consumer ring of tasks. With capacity C at most C - 1 tasks
// wait at once; a push to a full ring is refused, never waited for. The two indices sit on
// separate cache lines so that the producer (the audio thread) and the consumer (a worker)
// do not share one. The slots are allocated once, at construction.
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace Volmane::stlutils {

template <class Task, std::size_t Capacity>
class TaskRing {
    static_assert(Capacity >= 2, "a ring needs at least one usable slot");

public:
    TaskRing() : mSlots(std::make_unique<Task[]>(Capacity)) {}
    TaskRing(const TaskRing&) = delete;
    TaskRing& operator=(const TaskRing&) = delete;

    static constexpr std::size_t kCapacity = Capacity;

    // Producer side. True when the task was queued (it is moved from); false when the ring is
    // full (the task is left with the caller).
    bool Push(Task&& task) noexcept
    {
        const std::size_t write = mWrite.load(std::memory_order_relaxed);
        const std::size_t next = write + 1 == Capacity ? 0 : write + 1;
        if (next == mRead.load(std::memory_order_acquire))
            return false;
        mSlots[write] = std::move(task);
        mWrite.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: moves the oldest task out (true), or false when the ring is empty.
    bool Pop(Task& out) noexcept
    {
        const std::size_t read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire))
            return false;
        out = std::move(mSlots[read]);
        mSlots[read] = Task();
        mRead.store(read + 1 == Capacity ? 0 : read + 1, std::memory_order_release);
        return true;
    }

    bool Empty() const noexcept
    {
        return mRead.load(std::memory_order_acquire) == mWrite.load(std::memory_order_acquire);
    }

private:
    alignas(64) std::atomic<std::size_t> mWrite{0};
    alignas(64) std::atomic<std::size_t> mRead{0};
    alignas(64) std::unique_ptr<Task[]> mSlots;
};

} // namespace Volmane::stlutils
