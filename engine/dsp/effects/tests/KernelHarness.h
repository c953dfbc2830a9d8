#pragma once
// Runs an adapted kernel on caller-owned buffers, as an insert slot would.

#include "engine/dsplibv1/ModuleProcessData.h"

#include <cstdint>
#include <vector>

namespace Volmane::dsplibv1::testing {

struct Harness {
    explicit Harness(uint32_t inChannels, size_t inFrames)
        : mIn(inChannels, std::vector<float>(inFrames, 0.0f)), mOut(inChannels, std::vector<float>(inFrames, 0.0f)) {
        for (uint32_t c = 0; c < inChannels; ++c) {
            mInPtr.push_back(mIn[c].data());
            mOutPtr.push_back(mOut[c].data());
        }
    }

    // Runs the module over frames [0, n) of the buffers.
    // The block as an insert slot runs it: parameter changes, block size, processing, marks cleared.
    template <typename Module>
    bool RunBlock(Module& ioModule, int32_t inFrames, float inTempo = 120.0f) {
        ModuleProcessData data = Block(inFrames, inTempo);
        return ioModule.Process(data);
    }

    // The module's processing alone.
    template <typename Module>
    bool Run(Module& ioModule, int32_t inFrames, float inTempo = 120.0f) {
        ModuleProcessData data = Block(inFrames, inTempo);
        return ioModule.OnProcess(data);
    }

    ModuleProcessData Block(int32_t inFrames, float inTempo) {
        ModuleProcessData data;
        data.mInputs = mInPtr.data();
        data.mInputCount = static_cast<uint32_t>(mInPtr.size());
        data.mOutputs = mOutPtr.data();
        data.mOutputCount = static_cast<uint32_t>(mOutPtr.size());
        data.mSampleCount = inFrames;
        data.mTempo = inTempo;
        return data;
    }

    std::vector<std::vector<float>> mIn;
    std::vector<std::vector<float>> mOut;
    std::vector<float*> mInPtr;
    std::vector<float*> mOutPtr;
};

} // namespace Volmane::dsplibv1::testing
