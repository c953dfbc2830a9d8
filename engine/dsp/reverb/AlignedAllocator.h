#pragma once
// Standard allocator with a fixed minimum alignment (impulse vectors are 16-byte aligned so
// that their samples can be read with aligned vector loads).
#include <cstddef>
#include <new>

namespace Volmane::simd {

template <class T, std::size_t Alignment>
class aligned_allocator {
    static_assert(Alignment >= alignof(T) && (Alignment & (Alignment - 1)) == 0, "bad alignment");

public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = aligned_allocator<U, Alignment>;
    };

    aligned_allocator() noexcept = default;
    template <class U>
    aligned_allocator(const aligned_allocator<U, Alignment>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(Alignment)));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(Alignment)); }

    template <class U>
    bool operator==(const aligned_allocator<U, Alignment>&) const noexcept
    {
        return true;
    }
};

} // namespace Volmane::simd
