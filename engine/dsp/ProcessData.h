#pragma once
// The block record of the second module family (the convolution reverb and its engine). The
// owner fills the channels, the counts, the frame count and the transport; every other field is
// passed on unchanged to the modules a module runs.

#include <cstdint>

namespace Volmane::dsp {

struct ProcessData {
    float* const* mInputs = nullptr;
    uint32_t mInputCount = 0;
    float* const* mOutputs = nullptr;
    uint32_t mOutputCount = 0;
    int32_t mSampleCount = 0;
    int32_t mSynchronous = 0; // non-zero: do all the work on the calling thread
    float mTempo = 0.0f;
    uint8_t mPlaying = 0;
    float mSongPosition = 0.0f;
    const void* mEvents = nullptr;
    void* mOutputEvents = nullptr;
};

} // namespace Volmane::dsp
