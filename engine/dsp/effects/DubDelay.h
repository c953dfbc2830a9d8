#pragma once
// Stereo feedback echo with a tone control and a soft limiter inside the loop, a sine LFO on
// the delay time, glides whenever the time changes, and a dry/wet crossfade. The two lines are
// sized for the highest rate at construction and cleared lazily, so selecting the effect or
// resetting it never allocates or sweeps 6 MB on the audio thread.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>
#include <memory>

namespace Volmane::dsplibv1 {

class MDADubDelay : public KernelParameters<6> {
public:
    static constexpr const char* kModuleName = "mda-dubdelay";
    static constexpr std::array<const char*, 6> kParameterNames = {"delay time", "fb tone",  "feedback",
                                                                  "lfo depth",  "lfo rate", "dry/wet"};
    enum { eDelayTime = 0, eFbTone, eFeedback, eLfoDepth, eLfoRate, eDryWet };
    static constexpr int32_t kLastIndex = 768000; // indices 0..kLastIndex are used

    MDADubDelay();

    // Clears copies and bindings and the lines (lazily); positions, phase and filter states stay.
    void Initialise() noexcept;
    void SetupRate(float) noexcept {}
    // Clears the lines (lazily) when they hold anything; positions and states stay.
    void Reset() noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    bool HasBuffers() const noexcept { return mLeft != nullptr && mRight != nullptr; }
    float GetReadDelayLeft() const noexcept { return mReadLeft; }
    int32_t GetWriteIndex() const noexcept { return mWrite; }

private:
    void UpdateDerived(float inRate) noexcept;
    void ClearLines() noexcept { mFramesSinceClear = 0; }
    float Read(const float* inLine, float inDelay) const noexcept;
    float Feed(float* ioLine, float inEcho, float inInput, float& ioLowPass, float& ioEnvelope) const noexcept;

    float mTime = 0.0f, mPole = 0.0f, mFeedbackGain = 0.0f, mLfoFrequency = 0.0f;
    std::unique_ptr<float[]> mLeft;
    std::unique_ptr<float[]> mRight;
    int32_t mWrite = 0;
    // Frames written since the lines were last cleared: older samples read as 0. Saturates
    // above the line length, after which every sample is live.
    int32_t mFramesSinceClear = 0;
    float mLowLeft = 0.0f, mLowRight = 0.0f, mEnvLeft = 0.0f, mEnvRight = 0.0f;
    float mPhase = 0.0f;
    float mReadLeft = 0.0f, mReadRight = 0.0f;
    float mDirect = 0.0f, mFiltered = 0.0f, mRelease = 0.0f;
    bool mDerivedValid = false;
};

using DubDelayModule = Modulev2Wrapper<ModulesT<MDADubDelay>, 2, 2>;

} // namespace Volmane::dsplibv1
