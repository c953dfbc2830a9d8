#pragma once
// A bounded queue between exactly one producer thread and one consumer thread, without locks:
// a ring of N + 1 elements (one always stays empty) whose write index only the producer writes
// and whose read index only the consumer writes. The two indexes live on different cache lines
// so that the threads do not fight over one line. A full ring refuses the element.
//
// The storage is allocated once, by the constructor; pushing and popping never allocate.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace Volmane::WrapperLib {

template <class Element>
class SpscRing {
public:
    // Holds up to inCapacity elements.
    explicit SpscRing(size_t inCapacity) : mSize(inCapacity + 1), mElements(std::make_unique<Element[]>(inCapacity + 1)) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    size_t Capacity() const noexcept { return mSize - 1; }

    // Producer: false (nothing stored) when the ring is full.
    bool TryPush(const Element& inElement) noexcept
    {
        const size_t write = mWrite.load(std::memory_order_relaxed);
        const size_t next = Advance(write);
        if (next == mRead.load(std::memory_order_acquire))
            return false;
        mElements[write] = inElement;
        mWrite.store(next, std::memory_order_release);
        return true;
    }

    // Producer: room left.
    size_t FreeSpace() const noexcept { return Capacity() - Size(); }

    // Consumer: the oldest element, or null when the ring is empty. Stays valid until Pop.
    Element* Front() noexcept
    {
        const size_t read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire))
            return nullptr;
        return &mElements[read];
    }
    // Consumer: drops the oldest element (the ring must not be empty).
    void Pop() noexcept { mRead.store(Advance(mRead.load(std::memory_order_relaxed)), std::memory_order_release); }

    // Consumer: moves the oldest element out; false when the ring is empty.
    bool TryPop(Element& outElement) noexcept
    {
        Element* front = Front();
        if (!front)
            return false;
        outElement = *front;
        Pop();
        return true;
    }

    // Either side: the number of elements held (exact for the calling side's own view).
    size_t Size() const noexcept
    {
        const size_t write = mWrite.load(std::memory_order_acquire);
        const size_t read = mRead.load(std::memory_order_acquire);
        return write >= read ? write - read : write + mSize - read;
    }
    bool IsEmpty() const noexcept { return Size() == 0; }

    // Consumer (or whoever holds both sides, no other thread using the ring): forgets every
    // element by moving the read index to the write index.
    void Clear() noexcept { mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release); }

private:
    size_t Advance(size_t inIndex) const noexcept { return inIndex + 1 == mSize ? 0 : inIndex + 1; }

    static constexpr size_t kLine = 64;
    const size_t mSize;
    std::unique_ptr<Element[]> mElements;
    alignas(kLine) std::atomic<size_t> mWrite{0};
    alignas(kLine) std::atomic<size_t> mRead{0};
    char mPadding[kLine - sizeof(std::atomic<size_t>)] = {};
};

} // namespace Volmane::WrapperLib
