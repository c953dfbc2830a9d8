#pragma once
// Lo-fi processor: sums both inputs, holds the sum every N frames, quantises it, bends each
// half-wave with a power law, clips it and smooths the steps with an eight-pole low-pass. The
// mono result goes to both outputs.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>

namespace Volmane::dsplibv1 {

class MDADegrade : public KernelParameters<6> {
public:
    static constexpr const char* kModuleName = "mda-degrade";
    static constexpr std::array<const char*, 6> kParameterNames = {"clip", "bits", "rate", "post-filt", "non-lin", "level"};
    enum { eClip = 0, eBits, eRate, ePostFilter, eNonLinear, eLevel };

    MDADegrade() noexcept = default;

    // Clears copies and bindings, the filter and the hold; coefficients follow at the first block,
    // computed from the cleared copies.
    void Initialise() noexcept;
    void SetupRate(float) noexcept {}
    void Reset() noexcept;
    bool FetchParameters() noexcept { return Refresh(); }
    void UpdateCoefficients(float inRate) noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    int32_t GetHoldLength() const noexcept { return mHoldLength; }
    float GetPole() const noexcept { return mPole; }
    float GetQuantiserGain() const noexcept { return mQuantGain; }
    float GetPositiveExponent() const noexcept { return mExpPositive; }
    float GetNegativeExponent() const noexcept { return mExpNegative; }
    float GetHeld() const noexcept { return mHeld; }

private:
    void ClearSignal() noexcept;

    float mInputWeight = 0.0f, mPole = 0.0f, mClip = 0.0f, mExpNegative = 0.0f, mExpPositive = 0.0f;
    float mQuantGain = 0.0f, mQuantScale = 0.0f, mOutGain = 0.0f;
    float mY1 = 0.0f, mY2 = 0.0f, mY3 = 0.0f, mY4 = 0.0f, mHeld = 0.0f, mY6 = 0.0f, mY7 = 0.0f, mY8 = 0.0f, mY9 = 0.0f;
    int32_t mHoldLength = 0, mSavedPhase = 0, mPhase = 0, mFrameCount = 0;
    float mRate = 0.0f;
    bool mCoefficientsValid = false;
};

using DegradeModule = Modulev2Wrapper<ModulesT<MDADegrade>, 2, 2>;

} // namespace Volmane::dsplibv1
