#pragma once
// Stereo through-zero flanger: per channel a feedback line swept by a triangle LFO (the two LFOs
// a quarter cycle apart) and a short line that delays the dry signal so the swept copy can pass
// through zero relative delay. Controls update every 32 samples and glide.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>
#include <vector>

namespace Volmane::dsplibv1 {

class FlangerStereo : public KernelParameters<5> {
public:
    static constexpr const char* kModuleName = "FlangerStereo";
    static constexpr std::array<const char*, 5> kParameterNames = {"delay", "feedback", "rate", "depth", "wet"};
    enum { eDelay = 0, eFeedback, eRate, eDepth, eWet };
    // Lines are reserved for this rate at construction, so preparing at any rate up to it does
    // not allocate.
    static constexpr float kLargestPlannedRate = 384000.0f;

    FlangerStereo();

    void Initialise() noexcept;
    // Rate constants and line lengths (within the reserved storage), reset, forced update.
    void SetupRate(float inRate);
    void Reset() noexcept;
    void UpdateControls(bool inForce) noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    size_t GetDryLength() const noexcept { return mDry[0].size(); }
    size_t GetFeedbackLength() const noexcept { return mLine[0].size(); }
    float GetFeedbackGain() const noexcept { return mFeedbackGain; }
    float GetWetGain() const noexcept { return mWetGain; }
    float GetDryGain() const noexcept { return mDryGain; }
    float GetIncrement() const noexcept { return mIncrement; }

private:
    static float Tap(const std::vector<float>& inLine, int32_t inWrite, float inDelay) noexcept;
    static void Glide(float& ioValue, float inTarget, float inStep) noexcept;

    std::vector<float> mDry[2];
    std::vector<float> mLine[2];
    int32_t mDryWrite = 0, mLineWrite = 0;
    float mPhase[2] = {0.0f, 0.25f};
    float mLast[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    float mDepthTapered = 0.0f, mIncrement = 0.0f, mDelayTarget = 0.0f;
    float mFeedbackTarget = 0.0f, mFeedbackCurrent = 0.0f, mFeedbackGain = 0.0f;
    float mWetTarget = 0.0f, mWetCurrent = 0.0f, mWetGain = 0.0f, mDryGain = 0.0f;
    float mSmoothDelay = 0.0f, mSmoothDepth = 0.0f;
    float mA = 0.0f, mB = 0.0f, mSlewStep = 0.0f, mInverseRate = 0.0f, mSpan = 0.0f, mRate = 0.0f;
    int32_t mControlMask = 31;
};

using FlangerModule = Modulev2Wrapper<ModulesT<FlangerStereo>, 2, 2>;

} // namespace Volmane::dsplibv1
