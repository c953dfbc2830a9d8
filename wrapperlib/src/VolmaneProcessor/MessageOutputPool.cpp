#include "wrapperlib/src/VolmaneProcessor/MessageOutputPool.h"

namespace Volmane::WrapperLib {

const char* MessageOutputPool::FaultText(Fault inFault)
{
    switch (inFault) {
    case kInvalidFree:
        return "invalid free";
    case kDoubleFree:
        return "double free";
    case kForgotToFree:
        return "forgot to free";
    default:
        return "";
    }
}

MessageOutputPool::MessageOutputPool() : mArena(std::make_unique<uint8_t[]>(kArenaSize)) {}

uint8_t* MessageOutputPool::Allocate(uint64_t inSize) noexcept
{
    if (inSize > kMaxMessageSize)
        return nullptr;
    const auto size = static_cast<uint32_t>(inSize);
    const uint32_t head = mProducer.load(std::memory_order_relaxed);
    // The consumer's offset tells how far the message thread has given blocks back.
    const uint32_t tail = mConsumer.load(std::memory_order_acquire);
    uint32_t offset = 0;
    if (head < tail) {
        if (head > kWrapOffset || head + size >= tail)
            return nullptr;
        offset = head;
    } else if (head <= kWrapOffset) {
        offset = head;
    } else if (size < tail) {
        offset = 0;
    } else {
        return nullptr;
    }
    mProducer.store(offset + size, std::memory_order_relaxed);
    return mArena.get() + offset;
}

uint32_t MessageOutputPool::ExpectedStart() const noexcept
{
    const uint32_t consumer = mConsumer.load(std::memory_order_relaxed);
    return consumer > kWrapOffset ? 0 : consumer;
}

MessageOutputPool::Fault MessageOutputPool::Check(const OutputQueueMessage& inMessage) const noexcept
{
    if (!inMessage.mPooled)
        return kNone;
    return inMessage.mData == mArena.get() + ExpectedStart() ? kNone : kForgotToFree;
}

MessageOutputPool::Fault MessageOutputPool::Release(const OutputQueueMessage& inMessage) noexcept
{
    if (!inMessage.mData)
        return kInvalidFree;
    if (!inMessage.mPooled) {
        delete[] inMessage.mData;
        return kNone;
    }
    const uint32_t start = ExpectedStart();
    if (inMessage.mData != mArena.get() + start)
        return kDoubleFree;
    mConsumer.store(start + static_cast<uint32_t>(inMessage.mSize), std::memory_order_release);
    return kNone;
}

} // namespace Volmane::WrapperLib
