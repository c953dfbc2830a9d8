#pragma once
// Replaces the global allocation functions of a test executable so a test can count the
// allocations made on its own thread inside a scope. Include it in exactly one source file
// of the test executable. Allocations of shared libraries loaded into the process go through
// these functions too, as long as they use the shared C++ runtime.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace testsupport {

inline thread_local bool tCountAllocations = false;
inline thread_local long tAllocationCount = 0;

// Counts the allocations made on the calling thread while it lives.
class ScopedAllocationCounter {
public:
    ScopedAllocationCounter() : mPrevious(tCountAllocations)
    {
        tAllocationCount = 0;
        tCountAllocations = true;
    }
    ~ScopedAllocationCounter() { tCountAllocations = mPrevious; }
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    long Count() const { return tAllocationCount; }

private:
    bool mPrevious;
};

inline void* CountedAllocation(std::size_t size, std::size_t alignment) noexcept
{
    if (tCountAllocations)
        ++tAllocationCount;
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
