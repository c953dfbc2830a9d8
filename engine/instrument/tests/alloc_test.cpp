// After the first module order has been adopted a block allocates nothing on the calling
// thread: not for the order's copy, not for long blocks run in pieces, not for a new order.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "testsupport/AllocationCounter.h"

using testsupport::tAllocationCount;
using testsupport::tCountAllocations;

namespace Volmane::HalvernEngine {
namespace {

using testing::BlockChannels;
using testing::MakeInstrument;
using testing::ProcessBlock;
using testing::StepPosition;
using testing::WaitForFirstOrder;

TEST(InstrumentAllocation, BlocksAllocateNothingAfterTheFirstAdoption)
{
    auto instrument = MakeInstrument();
    Halvern& h = *instrument;
    ASSERT_TRUE(WaitForFirstOrder(h));

    BlockChannels shortBlock(64);
    BlockChannels longBlock(4096);
    dsplibv1::EventList events;
    events.Push(0x90, 60, 100, 10);
    events.Push(0x80, 60, 0, 3000);

    tAllocationCount = 0;
    tCountAllocations = true;
    // Parameter changes, a patch change that brings a new order, and blocks of every length.
    h.SetParameter(653, StepPosition(2, 17));
    h.SetParameter(635, 1.0f);
    h.SetParameter(580, StepPosition(1, 5));
    bool adopted = false;
    for (int i = 0; i < 2000 && !adopted; ++i) {
        ProcessBlock(h, 64, 120.0f, &events, &shortBlock);
        ProcessBlock(h, 4096, 120.0f, &events, &longBlock);
        adopted = h.GetAdoptedPatch()[0] == 2;
        if (!adopted) {
            tCountAllocations = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tCountAllocations = true;
        }
    }
    tCountAllocations = false;
    EXPECT_TRUE(adopted);
    EXPECT_EQ(tAllocationCount, 0);
}

#if defined(__SANITIZE_ADDRESS__)
// The counting allocation functions hand every call on to AddressSanitizer's own, which still
// sees a block of new[] released with delete.
[[gnu::noinline]] int* NewArray()
{
    return new int[4];
}
[[gnu::noinline]] void DeleteOne(int* inBlock)
{
    delete inBlock;
}

TEST(AllocationCounterDeathTest, AddressSanitizerStillSeesMismatchedReleases)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DeleteOne(NewArray()), "alloc-dealloc-mismatch");
}
#endif

} // namespace
} // namespace Volmane::HalvernEngine
