#pragma once
// Replaces the global allocation functions of a test executable so a test can count the
// allocations made on its own thread inside a scope, and can make one of them fail. Include it
// in exactly one source file of the test executable. Allocations of shared libraries loaded
// into the process go through these functions too, as long as they use the shared C++ runtime.
//
//     testsupport::ScopedAllocationCounter counter;
//     engine.Process(block);
//     EXPECT_EQ(counter.Count(), 0);
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {

inline thread_local bool tCountAllocations = false;
inline thread_local long tAllocationCount = 0;
// While counting, the allocation whose number (from 0, as counted) equals this one fails: the
// throwing forms throw std::bad_alloc, the nothrow forms return null. -1: none fails.
inline thread_local long tFailingAllocation = -1;

// Counts the allocations made on the calling thread while it lives (from zero); with a
// failure number, the allocation of that number fails.
class ScopedAllocationCounter {
public:
    explicit ScopedAllocationCounter(long failingAllocation = -1)
        : mPreviousCounting(tCountAllocations), mPreviousCount(tAllocationCount), mPreviousFailing(tFailingAllocation)
    {
        tAllocationCount = 0;
        tFailingAllocation = failingAllocation;
        tCountAllocations = true;
    }
    // An enclosing counter that was counting gets this one's allocations added to its own.
    ~ScopedAllocationCounter()
    {
        tAllocationCount = mPreviousCount + (mPreviousCounting ? tAllocationCount : 0);
        tCountAllocations = mPreviousCounting;
        tFailingAllocation = mPreviousFailing;
    }
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    long Count() const { return tAllocationCount; }

    // Leaves out what the test itself allocates between the two calls; the count is kept.
    void Pause() { tCountAllocations = false; }
    void Resume() { tCountAllocations = true; }

private:
    bool mPreviousCounting;
    long mPreviousCount;
    long mPreviousFailing;
};

inline void* CountedAllocation(std::size_t size, std::size_t alignment) noexcept
{
    if (tCountAllocations && tAllocationCount++ == tFailingAllocation)
        return nullptr;
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

inline void* CountedAllocationOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* p = CountedAllocation(size, alignment))
        return p;
    throw std::bad_alloc();
}

// Out of line, so the compiler does not pair a free() it can see with an operator new.
[[gnu::noinline]] inline void ReleaseAllocation(void* p) noexcept
{
    std::free(p);
}

} // namespace testsupport

void* operator new(std::size_t size) { return testsupport::CountedAllocationOrThrow(size, 0); }
void* operator new[](std::size_t size) { return testsupport::CountedAllocationOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return testsupport::CountedAllocation(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return testsupport::CountedAllocation(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al)
{
    return testsupport::CountedAllocationOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al)
{
    return testsupport::CountedAllocationOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return testsupport::CountedAllocation(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return testsupport::CountedAllocation(size, static_cast<std::size_t>(al));
}
void operator delete(void* p) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete[](void* p) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete(void* p, std::size_t) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete[](void* p, std::size_t) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete(void* p, std::align_val_t) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete[](void* p, std::align_val_t) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { testsupport::ReleaseAllocation(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    testsupport::ReleaseAllocation(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    testsupport::ReleaseAllocation(p);
}
