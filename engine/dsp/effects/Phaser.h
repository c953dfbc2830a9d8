#pragma once
// Dual phaser: two chains of five first-order all-pass stages, each swept by its own LFO (sine
// or filtered noise, free or tempo-synced) with saturated feedback; the chains run side by side
// on the two channels or in series on a mono mix. Modulation is stepped at block rate.

#include "engine/dsp/effects/EffectSmoother.h"
#include "engine/dsp/effects/KernelAdapter.h"

#include <array>

namespace Volmane::dsplibv1 {

class AnalogDualPhaser : public KernelParameters<14> {
public:
    static constexpr const char* kModuleName = "analog-dual-phaser";
    static constexpr std::array<const char*, 14> kParameterNames = {
        "rate1",  "rate1synced", "feedback1", "depth1",    "type1",     "rate2",  "rate2synced",
        "feedback2", "depth2",   "type2",     "midi sync", "dual mode", "stereo", "dry/wet"};
    enum {
        eRate1 = 0, eRate1Synced, eFeedback1, eDepth1, eType1, eRate2, eRate2Synced,
        eFeedback2, eDepth2, eType2, eMidiSync, eDualMode, eStereo, eDryWet
    };

    struct Chain {
        float mStates[5] = {};
        float mFeedbackSource = 0.0f;
        float mSmoothDepth = 0.0f;
        float mSmoothFeedback = 0.0f;
        float mP = 0.0f; // all-pass coefficient of the block
        float mL = 0.0f; // 1 - p
    };
    struct Lfo {
        float mPhase = 0.0f;
        uint32_t mGenerator = 0;
        float mX1 = 0.0f, mX2 = 0.0f, mY1 = 0.0f, mY2 = 0.0f;
        int32_t mSyncCode = 0;
        float mFreeRate = 0.0f;
    };

    AnalogDualPhaser() noexcept : mDryWet(0.04f) {}

    void Initialise() noexcept;
    void SetupRate(float inRate) noexcept { mDryWet.SetSampleRate(inRate); }
    void Reset() noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    static int32_t SyncCode(float inValue) noexcept;
    static float FreeRate(float inValue) noexcept;
    static float SyncedRate(int32_t inCode, float inTempo) noexcept;
    // p = 1 + w + w^2/2 + w^3/6 with w = -2 pi fc / rate.
    static float AllpassCoefficient(float inBreakHz, float inRate) noexcept;
    static float Saturate(float inZ) noexcept;

    const Chain& GetChain(int inIndex) const noexcept { return mChains[inIndex]; }
    const Lfo& GetLfo(int inIndex) const noexcept { return mLfos[inIndex]; }
    const Smoother& GetDryWetSmoother() const noexcept { return mDryWet; }

private:
    float RandomStep(Lfo& ioLfo, float inRate, float inSampleRate) noexcept;
    static float RunChain(Chain& ioChain, float inInput) noexcept;

    Chain mChains[2];
    Lfo mLfos[2];
    float mSmoothStereo = 0.0f;
    float mFade = 0.0f; // feedback fade-in, rises once after construction
    int32_t mDual = 0;
    int32_t mNotDual = 1;
    bool mInitialised = false;
    Smoother mDryWet;
};

using PhaserModule = Modulev2Wrapper<ModulesT<AnalogDualPhaser>, 2, 2>;

} // namespace Volmane::dsplibv1
