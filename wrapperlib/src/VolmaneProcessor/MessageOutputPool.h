#pragma once
// The arena that carries the bytes of engine messages from the audio thread to the message
// thread without allocating: one per slot, 40961 bytes, used strictly first-in first-out. The
// audio thread takes blocks at the producer offset (wrapping to 0 once the offset has passed
// 32768), the message thread gives them back in the same order, moving the consumer offset.
//
// Allocate runs on the audio thread only; Check and Release on the message thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Volmane::WrapperLib {

// An engine message on its way to the message thread: the global identifier of its parameter,
// whether its bytes lie in the pool, and the bytes.
struct OutputQueueMessage {
    int32_t mId = 0;
    bool mPooled = false;
    uint64_t mSize = 0;
    uint8_t* mData = nullptr;
};

class MessageOutputPool {
public:
    static constexpr uint32_t kArenaSize = 40961;
    // A block may start at or below this offset; above it the next block starts at 0.
    static constexpr uint32_t kWrapOffset = 32768;
    // The largest message the pool takes.
    static constexpr uint32_t kMaxMessageSize = 8192;

    // Why a pooled message cannot be given back: "invalid free" (no data), "double free" (it
    // does not start where the next block must), "forgot to free" (a block before it was
    // never given back).
    enum Fault { kNone, kInvalidFree, kDoubleFree, kForgotToFree };
    static const char* FaultText(Fault inFault);

    MessageOutputPool();
    MessageOutputPool(const MessageOutputPool&) = delete;
    MessageOutputPool& operator=(const MessageOutputPool&) = delete;

    // Audio thread: a block of inSize bytes (at most kMaxMessageSize), or null when there is
    // no room (or the message is too large).
    uint8_t* Allocate(uint64_t inSize) noexcept;

    // Message thread: whether a message just popped starts where the pool expects its next
    // block (kForgotToFree otherwise). Messages that are not pooled always pass.
    Fault Check(const OutputQueueMessage& inMessage) const noexcept;
    // Message thread: gives a message's bytes back: a pooled block moves the consumer offset,
    // any other message is freed to the heap (delete[]). A refused pooled block changes
    // nothing.
    Fault Release(const OutputQueueMessage& inMessage) noexcept;

    // Where the next block the consumer expects starts.
    uint32_t ExpectedStart() const noexcept;
    uint32_t GetProducerOffset() const noexcept { return mProducer.load(std::memory_order_relaxed); }
    uint32_t GetConsumerOffset() const noexcept { return mConsumer.load(std::memory_order_relaxed); }
    const uint8_t* GetArena() const noexcept { return mArena.get(); }

private:
    std::unique_ptr<uint8_t[]> mArena;
    std::atomic<uint32_t> mProducer{0};
    std::atomic<uint32_t> mConsumer{0};
};

} // namespace Volmane::WrapperLib
