#pragma once
// Four-band stereo equaliser: low shelf, peaking bands, high shelf, in that order, with shared
// coefficients and per-channel states. Every parameter glides at a limited rate and the
// coefficients follow every 32 frames, so moves do not click. No latency.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>

namespace Volmane::dsplibv1 {

template <int kPeakBands>
class LegacyParamEq;

template <>
class LegacyParamEq<2> : public KernelParameters<10> {
public:
    static constexpr const char* kModuleName = "param-eq";
    static constexpr std::array<const char*, 10> kParameterNames = {
        "LS_cutoff", "LS_gain",      "P1_cutoff",    "P2_cutoff", "P1_gain",
        "P2_gain",   "P1_bandwidth", "P2_bandwidth", "HS_cutoff", "HS_gain"};
    enum { eLowCutoff = 0, eLowGain, eP1Cutoff, eP2Cutoff, eP1Gain, eP2Gain, eP1Bandwidth, eP2Bandwidth, eHighCutoff, eHighGain };

    struct Shelf {
        float mLastCutoff = -1.0f, mLastGain = -1.0f;
        float mCutoffPosition = 0.0f, mGainPosition = 0.0f, mCutoffTarget = 0.0f, mGainTarget = 0.0f;
        float mCorner = 0.0f, mA = 0.0f, mB0 = 0.0f, mB1 = 0.0f, mA1 = 0.0f;
        float mStates[4] = {}; // section 1 left, section 1 right, section 2 left, section 2 right
    };
    struct Peak {
        float mLastCutoff = -1.0f, mLastGain = -1.0f, mLastBandwidth = -1.0f;
        float mCutoffPosition = 0.0f, mGainPosition = 0.0f, mBandwidthPosition = 0.0f;
        float mCutoffTarget = 0.0f, mGainTarget = 0.0f, mBandwidthTarget = 0.0f;
        float mK = 0.0f, mL = 0.0f, mOmegaHalf = 0.0f, mCosOmega = 0.0f, mQ = 0.0f, mT = 0.0f;
        float mC0 = 0.0f, mC1 = 0.0f, mC2 = 0.0f, mC3 = 0.0f;
        float mStates[4] = {}; // s0 left, s1 left, s0 right, s1 right
    };

    LegacyParamEq() noexcept = default;

    // Clears copies and bindings and the shelves' positions; the peak bands keep theirs.
    void Initialise() noexcept;
    // Rate constants, the reset work, then a second forced update.
    void SetupRate(float inRate) noexcept;
    // Clears every filter state, then a forced update.
    void Reset() noexcept;
    bool FetchParameters() noexcept { return Refresh(); }
    void UpdateCoefficients(bool inForce) noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    static float BandwidthTaper(float inValue) noexcept;

    const Shelf& GetLowShelf() const noexcept { return mLow; }
    const Shelf& GetHighShelf() const noexcept { return mHigh; }
    const Peak& GetPeak(int inBand) const noexcept { return mPeaks[inBand]; }

private:
    void UpdatePeak(Peak& ioPeak, int inCutoff, int inGain, int inBandwidth, bool inForce) noexcept;
    static void Slew(float& ioPosition, float inTarget, float inStep) noexcept;

    float mUpdateInterval = 32.0f;
    int32_t mUpdateMask = 31;
    float mRate = 0.0f, mMaxStep = 0.0f, mPiOverRate = 0.0f;
    Shelf mLow;
    Peak mPeaks[2];
    Shelf mHigh;
    float mGainMin = -18.0f, mGainMax = 18.0f, mLowMin = 20.0f, mLowMax = 300.0f, mPeakMin = 250.0f, mPeakMax = 5000.0f;
    float mQWide = 0.5f, mQNarrow = 18.0f, mHighMin = 1000.0f, mHighMax = 20000.0f;
    float mGainSpan = 36.0f, mLowSpan = 280.0f, mHighSpan = 19000.0f, mPeakSpan = 4750.0f, mQSpan = -17.5f;
};

using ParamEqModule = Modulev2Wrapper<ModulesT<LegacyParamEq<2>>, 2, 2>;

} // namespace Volmane::dsplibv1
