#pragma once
// Linked-stereo feed-forward compressor: one attack/release detector on |l| + |r|, a hard-knee
// gain computer in dB and one gain for both channels. No look-ahead, no latency.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>

namespace Volmane::dsplibv1 {

class Compressor : public KernelParameters<7> {
public:
    static constexpr const char* kModuleName = "compressor";
    static constexpr std::array<const char*, 7> kParameterNames = {"input_gain", "output_gain", "attack", "release",
                                                                  "threshold",  "ratio",       "gain_reduction"};
    enum { eInputGain = 0, eOutputGain, eAttack, eRelease, eThreshold, eRatio, eGainReduction };

    Compressor() noexcept = default;

    // Clears copies, bindings, smoothed positions and derived values; keeps the detector envelope.
    void Initialise() noexcept;
    void SetupRate(float inRate) noexcept;
    void Reset() noexcept {}
    bool FetchParameters() noexcept { return Refresh(); }
    void UpdateCoefficients(bool inForce) noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    static float Curve(float inValue) noexcept;

    float GetInputGain() const noexcept { return mInputGain; }
    float GetOutputGain() const noexcept { return mOutputGain; }
    float GetRatio() const noexcept { return mRatio; }
    float GetThreshold() const noexcept { return mThreshold; }
    float GetAttackCoefficient() const noexcept { return mAttackCoef; }
    float GetReleaseCoefficient() const noexcept { return mReleaseCoef; }
    float GetEnvelope() const noexcept { return mEnvelope; }
    float GetBlockCoefficient() const noexcept { return mBlockCoef; }

private:
    float mRate = 0.0f;
    float mBlockCoef = 0.0f;
    float mEnvelope = 0.0f;
    float mInputGain = 0.0f, mOutputGain = 0.0f, mRatio = 0.0f, mThreshold = 0.0f, mAttackCoef = 0.0f,
          mReleaseCoef = 0.0f;
    float mInputPos = 0.0f, mOutputPos = 0.0f, mRatioPos = 0.0f, mThresholdPos = 0.0f;
    float mLastAttack = 0.0f, mLastRelease = 0.0f;
};

using CompressorModule = Modulev2Wrapper<ModulesT<Compressor>, 2, 2>;

} // namespace Volmane::dsplibv1
