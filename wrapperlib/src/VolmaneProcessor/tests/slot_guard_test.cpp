// The slot guards under load: a simulated audio thread takes the slot once per block with one
// compare-and-swap while the controller locks and unlocks it over and over. They never hold it
// together, and once the controller asks, the audio thread gets the slot at most once more (the
// block under way), so the controller waits one block plus one sleep at most. Runs under
// ThreadSanitizer, which also sees the plain data both sides touch under the guard.
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Volmane::WrapperLib;

namespace {

struct GuardSide {
    bool mOld;
    const char* mName;
};

class SlotGuardStress : public testing::TestWithParam<GuardSide> {};

TEST_P(SlotGuardStress, TheAudioThreadAndTheControllerNeverHoldASlotTogether)
{
    const bool old = GetParam().mOld;
    PlugInsManager manager;
    constexpr size_t kSlot = 1;
    constexpr int kEpisodes = 300;

    int shared = 0; // touched by both sides, only under the guard
    std::atomic<int> holders{0};
    std::atomic<int> bothHeld{0};
    std::atomic<bool> stop{false};
    std::atomic<int32_t> episode{0};
    std::atomic<int32_t> lastOverlapEpisode{-1};
    std::atomic<int> secondBlocksWhileRequested{0};
    std::atomic<int64_t> blocks{0};

    std::thread audio([&] {
        while (!stop.load()) {
            const bool taken = old ? manager.TryAcquireOldSlot(kSlot) : manager.TryAcquireSlot(kSlot);
            if (!taken) {
                std::this_thread::yield();
                continue;
            }
            if (holders.fetch_add(1) != 0)
                bothHeld.fetch_add(1);
            // One block of work.
            for (int i = 0; i < 200; ++i)
                shared += i & 1;
            const bool requested = old ? manager.IsOldSlotLockRequested(kSlot) : manager.IsSlotLockRequested(kSlot);
            if (requested) {
                // This block began before the request; no second one may begin while it waits.
                const int32_t current = episode.load();
                if (lastOverlapEpisode.exchange(current) == current)
                    secondBlocksWhileRequested.fetch_add(1);
            }
            holders.fetch_sub(1);
            blocks.fetch_add(1);
            if (old)
                manager.ReleaseOldSlot(kSlot);
            else
                manager.ReleaseSlot(kSlot);
        }
    });

    std::chrono::nanoseconds longestWait{0};
    for (int i = 0; i < kEpisodes; ++i) {
        // Let the audio thread run a few blocks between two episodes.
        const int64_t seen = blocks.load();
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        if (old)
            manager.SetOldSlotLocked(true, kSlot);
        else
            manager.SetSlotLocked(true, kSlot);
        longestWait = std::max(longestWait, std::chrono::steady_clock::now() - start);
        if (holders.fetch_add(1) != 0)
            bothHeld.fetch_add(1);
        shared += 1;
        holders.fetch_sub(1);
        const int32_t released = old ? manager.SetOldSlotLocked(false, kSlot) : manager.SetSlotLocked(false, kSlot);
        EXPECT_EQ(released, 2);
        episode.fetch_add(1);
    }
    stop.store(true);
    audio.join();

    EXPECT_EQ(bothHeld.load(), 0);
    EXPECT_EQ(secondBlocksWhileRequested.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    RecordProperty("longest_wait_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longestWait).count()));
}

INSTANTIATE_TEST_SUITE_P(Guards, SlotGuardStress, testing::Values(GuardSide{false, "Current"}, GuardSide{true, "Old"}),
                         [](const testing::TestParamInfo<GuardSide>& inInfo) { return std::string(inInfo.param.mName); });

} // namespace
