// The bounded queues between threads and the arena that carries engine messages: capacity,
// order, wrap, and two threads over a million elements.
#include "wrapperlib/src/VolmaneProcessor/MessageOutputPool.h"
#include "wrapperlib/src/VolmaneProcessor/SpscRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace Volmane::WrapperLib;

namespace {

TEST(SpscRing, HoldsExactlyItsCapacityAndKeepsOrderAcrossTheWrap)
{
    SpscRing<int32_t> ring(5);
    EXPECT_EQ(ring.Capacity(), 5u);
    int32_t next = 0;
    int32_t expected = 0;
    // Three rounds: each fills the ring, refuses one more, then drains part of it, so that
    // the indexes wrap several times.
    for (int round = 0; round < 3; ++round) {
        while (ring.TryPush(next))
            ++next;
        EXPECT_EQ(ring.Size(), 5u);
        EXPECT_FALSE(ring.TryPush(-1)) << "the element after the capacity is refused";
        for (int i = 0; i < 3; ++i) {
            int32_t value = -1;
            ASSERT_TRUE(ring.TryPop(value));
            EXPECT_EQ(value, expected++);
        }
    }
    int32_t value = -1;
    while (ring.TryPop(value))
        EXPECT_EQ(value, expected++);
    EXPECT_EQ(expected, next);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.Front(), nullptr);
}

TEST(SpscRing, ClearForgetsEverythingAndTheRingTakesItsCapacityAgain)
{
    SpscRing<int32_t> ring(3);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(ring.TryPush(i));
    ring.Clear();
    EXPECT_TRUE(ring.IsEmpty());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(ring.TryPush(10 + i));
    EXPECT_FALSE(ring.TryPush(99));
    int32_t value = 0;
    ASSERT_TRUE(ring.TryPop(value));
    EXPECT_EQ(value, 10);
}

TEST(SpscRing, TwoThreadsOverAMillionElementsLoseAndReorderNothing)
{
    constexpr uint64_t kCount = 1000000;
    struct Element {
        uint64_t mSequence = 0;
        uint64_t mCheck = 0;
    };
    SpscRing<Element> ring(1023);
    std::thread producer([&] {
        for (uint64_t i = 0; i < kCount;) {
            if (ring.TryPush({i, ~i}))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    uint64_t expected = 0;
    uint64_t broken = 0;
    while (expected < kCount) {
        Element element;
        if (!ring.TryPop(element)) {
            std::this_thread::yield();
            continue;
        }
        if (element.mSequence != expected || element.mCheck != ~expected)
            ++broken;
        expected = element.mSequence + 1;
    }
    producer.join();
    EXPECT_EQ(broken, 0u);
    EXPECT_TRUE(ring.IsEmpty());
}

// ---------------------------------------------------------------------------------------------

OutputQueueMessage Pooled(MessageOutputPool& ioPool, uint64_t inSize)
{
    uint8_t* data = ioPool.Allocate(inSize);
    return {1, data != nullptr, inSize, data};
}

TEST(MessageOutputPool, BlocksFollowEachOtherAndWrapAfterTheLastStartOffset)
{
    MessageOutputPool pool;
    const uint8_t* arena = pool.GetArena();
    // Four 8192-byte blocks end at 32768; a fifth may still start there and ends at 40960.
    std::vector<OutputQueueMessage> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(Pooled(pool, 8192));
        ASSERT_TRUE(held.back().mPooled) << i;
        EXPECT_EQ(held.back().mData, arena + 8192 * i);
    }
    EXPECT_EQ(pool.GetProducerOffset(), 40960u);
    // Past 32768 the next block starts at 0, but only when it ends before the consumer's
    // offset: nothing was given back yet.
    EXPECT_FALSE(Pooled(pool, 16).mPooled);
    ASSERT_EQ(pool.Release(held[0]), MessageOutputPool::kNone);
    EXPECT_EQ(pool.GetConsumerOffset(), 8192u);
    EXPECT_FALSE(Pooled(pool, 8192).mPooled) << "a block must end before the consumer's offset";
    const OutputQueueMessage wrapped = Pooled(pool, 8191);
    ASSERT_TRUE(wrapped.mPooled);
    EXPECT_EQ(wrapped.mData, arena);
    // Given back in order: the consumer follows the producer across the wrap.
    for (size_t i = 1; i < held.size(); ++i)
        ASSERT_EQ(pool.Release(held[i]), MessageOutputPool::kNone) << i;
    EXPECT_EQ(pool.ExpectedStart(), 0u);
    EXPECT_EQ(pool.Check(wrapped), MessageOutputPool::kNone);
    EXPECT_EQ(pool.Release(wrapped), MessageOutputPool::kNone);
}

TEST(MessageOutputPool, LargeMessagesNeverUseThePool)
{
    MessageOutputPool pool;
    EXPECT_NE(pool.Allocate(8192), nullptr);
    EXPECT_EQ(pool.Allocate(8193), nullptr);
    EXPECT_EQ(pool.Allocate(9000), nullptr);
    EXPECT_EQ(pool.GetProducerOffset(), 8192u);
}

TEST(MessageOutputPool, FaultsOfTheGivingBackAreNamedAndChangeNothing)
{
    MessageOutputPool pool;
    const OutputQueueMessage first = Pooled(pool, 100);
    const OutputQueueMessage second = Pooled(pool, 200);
    EXPECT_EQ(pool.Check(second), MessageOutputPool::kForgotToFree);
    EXPECT_EQ(pool.Release(second), MessageOutputPool::kDoubleFree);
    EXPECT_EQ(pool.GetConsumerOffset(), 0u);
    EXPECT_EQ(pool.Release({1, true, 10, nullptr}), MessageOutputPool::kInvalidFree);
    EXPECT_STREQ(MessageOutputPool::FaultText(MessageOutputPool::kDoubleFree), "double free");
    EXPECT_STREQ(MessageOutputPool::FaultText(MessageOutputPool::kForgotToFree), "forgot to free");
    EXPECT_STREQ(MessageOutputPool::FaultText(MessageOutputPool::kInvalidFree), "invalid free");
    EXPECT_EQ(pool.Release(first), MessageOutputPool::kNone);
    EXPECT_EQ(pool.Release(second), MessageOutputPool::kNone);
    EXPECT_EQ(pool.Release(second), MessageOutputPool::kDoubleFree) << "a block given back twice";
    // A heap message is freed whatever the pool's offsets.
    EXPECT_EQ(pool.Release({1, false, 4, new uint8_t[4]}), MessageOutputPool::kNone);
}

} // namespace
