#pragma once
// Switchable emphasis filter of the modulation oscillator: a symmetric 9-tap linear-phase FIR
// (unity gain at 0 Hz, x4.5408 / +13.14 dB at half the sample rate, 4 samples of delay) that is
// either on or copies its input. Audio thread only; no allocation.

#include <cstdint>

namespace Volmane::dsp {

class EmphasisFir {
public:
    // The switch follows a float owned by the caller (null: keep the present state). A new value
    // (compared bit for bit) turns the filter on at 0.5 and above; turning it on clears the history.
    void SetSwitch(const float* inSwitch) noexcept { mSwitch = inSwitch; }

    // Clears history and ring index and takes over the switch value now.
    void Prepare() noexcept;

    // Kernel form: only the first input and output channel and the context's sample count are
    // used; input and output may be the same array. Always answers 0.
    template <typename Context>
    int32_t Process(const float* const* inInputs, int32_t, float* const* inOutputs, int32_t,
                    const Context& inContext) noexcept {
        ProcessBlock(inInputs[0], inOutputs[0], inContext.mSampleCount);
        return 0;
    }

    // inCount samples from inInput to inOutput (the same array for in-place use).
    void ProcessBlock(const float* inInput, float* outOutput, int32_t inCount) noexcept;

    bool IsEnabled() const noexcept { return mEnabled; }

private:
    void FollowSwitch() noexcept;
    void ClearHistory() noexcept;

    float mSwitchValue = 0.0f;
    const float* mSwitch = nullptr;
    bool mEnabled = false;
    float mHistory[8] = {};
    int32_t mRingIndex = 0; // the oldest sample, replaced by the next input
};

// The module framework's name for the same filter.
using EmphasisFilter = EmphasisFir;

} // namespace Volmane::dsp
