// Ten seconds of the audio thread's work with the product's engine: notes, automation, the
// controller's changes, engine swaps and a preset preview, with every allocation and every lock
// taken on the audio thread counted. Both must stay at zero.
//
// Allocations are counted through the global operator new (testsupport/AllocationCounter.h)
// and, outside sanitizer builds (whose allocator must stay theirs), through malloc and its
// family too; locks through the POSIX lock and wait functions (testsupport/LockCounter.h).
// Counting is on only around the mixer's and the preview's audio calls, on the thread that
// makes them.
#include "ProductMixerRig.h"

#include "wrapperlib/src/VolmaneProcessor/PresetPreviewPlayer.h"

#include "testsupport/AllocationCounter.h"
#include "testsupport/LockCounter.h"
#include "testsupport/MallocCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

using namespace Volmane::WrapperLib;

// Counting on the audio thread's calls only.
class AudioCalls {
public:
    explicit AudioCalls(testsupport::ScopedAllocationCounter& inCounter) : mCounter(inCounter) { mCounter.Resume(); }
    ~AudioCalls() { mCounter.Pause(); }

private:
    testsupport::ScopedAllocationCounter& mCounter;
};

TEST(AudioThread, TheCountersSeeWhatTheyCount)
{
    testsupport::tLockCount = 0;
    testsupport::tMallocCount = 0;
    testsupport::ScopedAllocationCounter counter;
    counter.Pause();
    {
        AudioCalls calls(counter);
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        auto* value = new int(3);
        delete value;
        void* block = std::malloc(16);
        std::free(block);
    }
    EXPECT_EQ(counter.Count(), 1);
    EXPECT_EQ(testsupport::tLockCount, 1);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_GE(testsupport::tMallocCount, 1);
#endif
    testsupport::tLockCount = 0;
    testsupport::tMallocCount = 0;
}

TEST(AudioThread, TenSecondsWithNotesAutomationSwapsAndPreviewTakeNoAllocationAndNoLock)
{
    ProductMixerRig rig;
    ASSERT_TRUE(rig.IsReady());
    ASSERT_TRUE(rig.Settle());
    // A second engine for the swaps, as a preset change leaves the old one.
    ASSERT_TRUE(rig.mManager->PutProcessorInstanceInSlot(rig.mManager->GetOldSlots()[0], 0, kMainInstrumentKey));
    PresetPreviewPlayer preview;
    preview.Prepare(128);
    preview.SetUrl(WL_PREVIEW_FIXTURE);

    const uint32_t tune = rig.Id("Master_Tune");
    const uint32_t command = rig.Id("GravityGenerator_GUICommand");
    const uint32_t hostParams = static_cast<uint32_t>(rig.mParameters->mView.mHostParams.size());
    EngineSwapState& swap = rig.mSwap;
    vst3test::HostBlock& host = rig.mHost;
    float* outputs[2] = {};

    testsupport::ScopedAllocationCounter counter;
    counter.Pause();
    constexpr int32_t kBlocks = 3750; // ten seconds of 128 samples at 48 kHz
    int32_t processed = 0;
    for (int32_t block = 0; block < kBlocks; ++block) {
        // --- The message thread's part between blocks ---
        if (block % 96 == 0)
            host.mEvents.NoteOn(block % 128, static_cast<int16_t>(48 + block / 96 % 24), 0.8f);
        if (block % 96 == 48)
            host.mEvents.NoteOff(block % 128, static_cast<int16_t>(48 + block / 96 % 24));
        for (uint32_t p = 0; p < 3; ++p) // automation of three parameters, two points each
            for (int32_t point = 0; point < 2; ++point)
                host.mChanges.Add((block * 7 + p * 131) % hostParams, point * 64,
                                  0.5 + 0.4 * std::sin(0.01 * block + p + point));
        if (block % 50 == 0) {
            const float value = 0.5f + 0.001f * static_cast<float>(block % 100);
            rig.mData->PushParamDataToProcessorFromUIThread(tune, &value, sizeof value);
        }
        if (block % 400 == 200) {
            const std::array<float, 7> planet = {9, 2, 0, 0.25f, 0.5f, 0.3f, 0.5f};
            rig.mData->PushParamDataToProcessorFromUIThread(command, planet.data(), sizeof planet);
        }
        if (block == 100 || block == 2200)
            preview.OpenStream(true);
        if (block == 1800)
            preview.OpenStream(false);
        if (block % 8 == 0) {
            rig.mData->timerCallback();
            preview.ReleaseSources();
        }
        // Engine swaps, advanced as the controller does: playing both, then switching at the
        // first note, each fading the old engine out over a second.
        if (block == 500 || block == 2500) {
            swap.mSwapKind = block == 500 ? EngineSwapState::kPlayBoth : EngineSwapState::kSwitchAtFirstNote;
            swap.mSlotSwap[0] = block == 500 ? EngineSwapState::kBoth : EngineSwapState::kHeld;
            swap.mFadeStep1 = swap.mFadeStep2 = 1.0f / 48000.0f;
            if (block == 500) {
                swap.mFadeState[0] = 1;
                swap.mFadeGain[0] = 1.0f;
            }
        }

        // --- The audio thread's part ---
        Steinberg::Vst::ProcessData& data = host.Block(128);
        outputs[0] = data.outputs[0].channelBuffers32[0];
        outputs[1] = data.outputs[0].channelBuffers32[1];
        {
            AudioCalls calls(counter);
            if (rig.mMixer->Process(data, swap))
                ++processed;
            preview.MixInto(outputs, 2, 128);
        }
        host.Advance();

        // The controller lowers the fade after the block and ends the swap at gain 0.
        if (swap.mFadeState[0] != 0) {
            const float step = swap.mFadeState[0] == 1 ? swap.mFadeStep1 : swap.mFadeStep2;
            swap.mFadeGain[0] = std::max(0.0f, swap.mFadeGain[0] - 128.0f * step);
            if (swap.mFadeGain[0] <= 0.0f) {
                swap.mSlotSwap[0] = EngineSwapState::kNormal;
                swap.mFadeState[0] = 0;
                swap.mSwapKind = EngineSwapState::kNone;
            }
        }
    }
    EXPECT_EQ(counter.Count(), 0) << "allocations through operator new on the audio thread";
    EXPECT_EQ(testsupport::tMallocCount, 0) << "allocations through malloc on the audio thread";
    EXPECT_EQ(testsupport::tLockCount, 0) << "locks and waits on the audio thread";
    EXPECT_EQ(processed, kBlocks);
    EXPECT_EQ(swap.mSlotSwap[0], EngineSwapState::kNormal) << "both swaps ran to their end";
    EXPECT_GT(rig.mController.Deliveries().size(), 100u) << "the engine's outputs went on";
}

} // namespace
