#pragma once
// Shared helpers of the instrument tests: a prepared instrument and a way to run blocks.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Volmane::HalvernEngine::testing {

inline constexpr float kSampleRate = 48000.0f;

// One block's channels, sized exactly to the frame count so that an overrun is an ASan error.
struct BlockChannels {
    explicit BlockChannels(int32_t inFrames, float inFill = std::nanf(""))
        : left(static_cast<size_t>(inFrames), inFill), right(static_cast<size_t>(inFrames), inFill),
          inLeft(static_cast<size_t>(inFrames), 1.0f), inRight(static_cast<size_t>(inFrames), 1.0f)
    {
        outputs[0] = left.data();
        outputs[1] = right.data();
        inputs[0] = inLeft.data();
        inputs[1] = inRight.data();
    }
    std::vector<float> left, right, inLeft, inRight;
    float* outputs[2];
    float* inputs[2];
};

// Runs one block through the instrument's module processing, as the processor does. Without
// channels of the caller's, the block gets channels of its own (which allocates).
inline bool ProcessBlock(Halvern& ioInstrument, int32_t inFrames, float inTempo = 120.0f,
                         const dsplibv1::EventList* inEvents = nullptr, BlockChannels* outChannels = nullptr)
{
    if (outChannels == nullptr) {
        BlockChannels local(inFrames > 0 ? inFrames : 0);
        return ProcessBlock(ioInstrument, inFrames, inTempo, inEvents, &local);
    }
    BlockChannels& channels = *outChannels;
    dsplibv1::ModuleProcessData data;
    data.mInputs = channels.inputs;
    data.mInputCount = 2;
    data.mOutputs = channels.outputs;
    data.mOutputCount = 2;
    data.mEvents = inEvents;
    data.mSampleCount = inFrames;
    data.mTempo = inTempo;
    data.mPlaying = 1;
    data.mSongPosition = 0.0f;
    return ioInstrument.Process(data);
}

// Runs small blocks until the predicate holds (the scheduler's worker computes the order on
// its own thread) or a few seconds have passed.
inline bool RunUntil(Halvern& ioInstrument, const std::function<bool()>& inDone)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        ProcessBlock(ioInstrument, 32);
        if (inDone()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline bool WaitForFirstOrder(Halvern& ioInstrument)
{
    return RunUntil(ioInstrument, [&] { return !ioInstrument.GetModuleOrder().empty(); });
}

inline std::unique_ptr<Halvern> MakeInstrument()
{
    auto instrument = std::make_unique<Halvern>();
    instrument->SetSampleRate(kSampleRate);
    return instrument;
}

} // namespace Volmane::HalvernEngine::testing
