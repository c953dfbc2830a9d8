#pragma once
// Replaces the global allocation functions of a test executable so a test can count the
// allocations made on its own thread inside a scope, and can make one of them fail. Include it
// in exactly one source file of the test executable. Allocations of shared libraries loaded
// into the process go through these functions too, as long as they use the shared C++ runtime.
//
// Each replacement counts, then hands the call to the same function of the next library that
// defines it (the sanitizer's runtime in a sanitizer build, else the C++ runtime): every block
// is still allocated and released by the function of its own kind, so AddressSanitizer keeps
// checking that new pairs with delete, new[] with delete[] and malloc with free.
//
//     testsupport::ScopedAllocationCounter counter;
//     engine.Process(block);
//     EXPECT_EQ(counter.Count(), 0);
#include <dlfcn.h>

#include <atomic>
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

namespace detail {

// The next definition of an allocation function, looked up once (dlsym allocates with malloc,
// never with these functions).
template <class Function> Function Next(std::atomic<Function>& ioSlot, const char* inSymbol) noexcept
{
    Function function = ioSlot.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, inSymbol));
        if (function == nullptr)
            std::abort();
        ioSlot.store(function, std::memory_order_release);
    }
    return function;
}

// True when the allocation being made is the one to fail.
inline bool CountAndFail() noexcept
{
    return tCountAllocations && tAllocationCount++ == tFailingAllocation;
}

} // namespace detail

} // namespace testsupport

// The next definitions, by their mangled names.
#define VOLMANE_NEXT(type, symbol)                                                                \
    [] {                                                                                          \
        static std::atomic<type> slot{nullptr};                                                   \
        return testsupport::detail::Next(slot, symbol);                                           \
    }()

using VolmaneNew = void* (*)(std::size_t);
using VolmaneNewNothrow = void* (*)(std::size_t, const std::nothrow_t&);
using VolmaneNewAligned = void* (*)(std::size_t, std::align_val_t);
using VolmaneNewAlignedNothrow = void* (*)(std::size_t, std::align_val_t, const std::nothrow_t&);
using VolmaneDelete = void (*)(void*);
using VolmaneDeleteSized = void (*)(void*, std::size_t);
using VolmaneDeleteNothrow = void (*)(void*, const std::nothrow_t&);
using VolmaneDeleteAligned = void (*)(void*, std::align_val_t);
using VolmaneDeleteSizedAligned = void (*)(void*, std::size_t, std::align_val_t);
using VolmaneDeleteAlignedNothrow = void (*)(void*, std::align_val_t, const std::nothrow_t&);

void* operator new(std::size_t size)
{
    if (testsupport::detail::CountAndFail())
        throw std::bad_alloc();
    return VOLMANE_NEXT(VolmaneNew, "_Znwm")(size);
}
void* operator new[](std::size_t size)
{
    if (testsupport::detail::CountAndFail())
        throw std::bad_alloc();
    return VOLMANE_NEXT(VolmaneNew, "_Znam")(size);
}
void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept
{
    if (testsupport::detail::CountAndFail())
        return nullptr;
    return VOLMANE_NEXT(VolmaneNewNothrow, "_ZnwmRKSt9nothrow_t")(size, tag);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    if (testsupport::detail::CountAndFail())
        return nullptr;
    return VOLMANE_NEXT(VolmaneNewNothrow, "_ZnamRKSt9nothrow_t")(size, tag);
}
void* operator new(std::size_t size, std::align_val_t al)
{
    if (testsupport::detail::CountAndFail())
        throw std::bad_alloc();
    return VOLMANE_NEXT(VolmaneNewAligned, "_ZnwmSt11align_val_t")(size, al);
}
void* operator new[](std::size_t size, std::align_val_t al)
{
    if (testsupport::detail::CountAndFail())
        throw std::bad_alloc();
    return VOLMANE_NEXT(VolmaneNewAligned, "_ZnamSt11align_val_t")(size, al);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t& tag) noexcept
{
    if (testsupport::detail::CountAndFail())
        return nullptr;
    return VOLMANE_NEXT(VolmaneNewAlignedNothrow, "_ZnwmSt11align_val_tRKSt9nothrow_t")(size, al, tag);
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t& tag) noexcept
{
    if (testsupport::detail::CountAndFail())
        return nullptr;
    return VOLMANE_NEXT(VolmaneNewAlignedNothrow, "_ZnamSt11align_val_tRKSt9nothrow_t")(size, al, tag);
}
void operator delete(void* p) noexcept { VOLMANE_NEXT(VolmaneDelete, "_ZdlPv")(p); }
void operator delete[](void* p) noexcept { VOLMANE_NEXT(VolmaneDelete, "_ZdaPv")(p); }
void operator delete(void* p, std::size_t size) noexcept { VOLMANE_NEXT(VolmaneDeleteSized, "_ZdlPvm")(p, size); }
void operator delete[](void* p, std::size_t size) noexcept { VOLMANE_NEXT(VolmaneDeleteSized, "_ZdaPvm")(p, size); }
void operator delete(void* p, const std::nothrow_t& tag) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteNothrow, "_ZdlPvRKSt9nothrow_t")(p, tag);
}
void operator delete[](void* p, const std::nothrow_t& tag) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteNothrow, "_ZdaPvRKSt9nothrow_t")(p, tag);
}
void operator delete(void* p, std::align_val_t al) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteAligned, "_ZdlPvSt11align_val_t")(p, al);
}
void operator delete[](void* p, std::align_val_t al) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteAligned, "_ZdaPvSt11align_val_t")(p, al);
}
void operator delete(void* p, std::size_t size, std::align_val_t al) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteSizedAligned, "_ZdlPvmSt11align_val_t")(p, size, al);
}
void operator delete[](void* p, std::size_t size, std::align_val_t al) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteSizedAligned, "_ZdaPvmSt11align_val_t")(p, size, al);
}
void operator delete(void* p, std::align_val_t al, const std::nothrow_t& tag) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteAlignedNothrow, "_ZdlPvSt11align_val_tRKSt9nothrow_t")(p, al, tag);
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t& tag) noexcept
{
    VOLMANE_NEXT(VolmaneDeleteAlignedNothrow, "_ZdaPvSt11align_val_tRKSt9nothrow_t")(p, al, tag);
}

#undef VOLMANE_NEXT
