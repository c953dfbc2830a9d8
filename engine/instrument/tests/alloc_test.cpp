// After the first module order has been adopted a block allocates nothing on the calling
// thread: not for the order's copy, not for long blocks run in pieces, not for a new order.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local long tAllocations = 0;

void* CountedAllocation(std::size_t inSize)
{
    if (tCounting) {
        ++tAllocations;
    }
    if (void* p = std::malloc(inSize ? inSize : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t inSize)
{
    return CountedAllocation(inSize);
}
void* operator new[](std::size_t inSize)
{
    return CountedAllocation(inSize);
}
void operator delete(void* inPointer) noexcept
{
    std::free(inPointer);
}
void operator delete[](void* inPointer) noexcept
{
    std::free(inPointer);
}
void operator delete(void* inPointer, std::size_t) noexcept
{
    std::free(inPointer);
}
void operator delete[](void* inPointer, std::size_t) noexcept
{
    std::free(inPointer);
}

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

    tAllocations = 0;
    tCounting = true;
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
            tCounting = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            tCounting = true;
        }
    }
    tCounting = false;
    EXPECT_TRUE(adopted);
    EXPECT_EQ(tAllocations, 0);
}

} // namespace
} // namespace Volmane::HalvernEngine
