#pragma once
// Stereo echo with tape-like glides of the read position when the time changes, a band-pass
// colouring stage ("damping"), a saturating write, tempo sync, ping-pong, link, polarity
// inversion of the second echo and a smoothed dry/wet mix. The two lines have a fixed length at
// every rate and are allocated at construction.

#include "engine/dsp/effects/EffectSmoother.h"
#include "engine/dsp/effects/KernelAdapter.h"

#include <array>
#include <vector>

namespace Volmane::dsplibv1 {

class Delay : public KernelParameters<12> {
public:
    static constexpr const char* kModuleName = "delay";
    static constexpr std::array<const char*, 12> kParameterNames = {
        "time1", "time1sync", "feedback1", "time2", "time2sync", "feedback2",
        "damping", "midi sync", "ping pong", "link", "phase inv", "dry/wet"};
    enum { eTime1 = 0, eTime1Sync, eFeedback1, eTime2, eTime2Sync, eFeedback2, eDamping, eMidiSync, ePingPong, eLink, ePhaseInv, eDryWet };
    static constexpr int32_t kLineLength = 96000;

    struct Line {
        std::vector<float> mBuffer;
        int32_t mWrite = 0;
        int32_t mRead = 0;
        float mFraction = 0.0f;
        float mLength = 0.0f;  // current delay length in samples, glides towards the target
        float mFeedback = 0.0f; // applied feedback gain at the end of the last block
        float mInputStage = 0.0f;
        float mD = 0.0f, mB = 0.0f, mH = 0.0f, mL = 0.0f;
    };

    Delay();

    void Initialise() noexcept;
    void SetupRate(float inRate) noexcept { mDryWet.SetSampleRate(inRate); }
    void Reset() noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    static float TimeSamples(float inValue) noexcept;
    static float SyncFactor(float inValue) noexcept;

    const Line& GetLine(int inIndex) const noexcept { return mLines[inIndex]; }
    float GetTargetLength(int inIndex) const noexcept { return mTargets[inIndex]; }

private:
    Line mLines[2];
    float mTimes[2] = {};
    float mFactors[2] = {};
    float mFeedbacks[2] = {};
    float mTargets[2] = {};
    float mTempo1 = -1.0f, mTempo2 = -1.0f;
    bool mInitialised = false;
    Smoother mDryWet;
};

using DelayModule = Modulev2Wrapper<ModulesT<Delay>, 2, 2>;

} // namespace Volmane::dsplibv1
