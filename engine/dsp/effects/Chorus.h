#pragma once
// Chorus of one to three modulated delay voices; each voice's sine LFO bends the delay time
// exponentially through a shared table, and a slow stereo LFO pushes the two channels' delay
// times apart. The lines have the same length at every rate, so they are allocated once at
// construction and a reset clears them lazily instead of reallocating on the audio thread.

#include "engine/dsp/effects/KernelAdapter.h"

#include <array>
#include <memory>

namespace Volmane::dsplibv1 {

class MoogModularChorus : public KernelParameters<7> {
public:
    static constexpr const char* kModuleName = "moog-modular-chorus";
    static constexpr std::array<const char*, 7> kParameterNames = {"type",         "rate",        "amount", "delay",
                                                                  "stereo width", "stereo rate", "dry/wet"};
    enum { eType = 0, eRate, eAmount, eDelay, eStereoWidth, eStereoRate, eDryWet };
    static constexpr int32_t kLineLength = 192000;
    static constexpr int32_t kTableSize = 8192;

    // A delay line holding its last N samples twice, so a read never wraps. Reads of samples
    // older than the last clear give 0.
    struct Line {
        std::unique_ptr<float[]> mSamples; // 2N
        int32_t mUpper = kLineLength;      // N <= upper < 2N
        int32_t mLast = kLineLength;
        int32_t mWrittenSinceClear = 0;    // saturates above N
        void Clear() noexcept;
        void Write(float inSample) noexcept;
        float ReadQuadratic(float inDelaySeconds, float inRate) const noexcept;
    };

    MoogModularChorus();

    void Initialise() noexcept;
    void SetupRate(float) noexcept {}
    void Reset() noexcept;
    int32_t Process(const float* const* inInputs, uint32_t inInputCount, float* const* outOutputs,
                    uint32_t inOutputCount, const KernelContext& inContext) noexcept;

    // The process-wide exponential table, built once on first use.
    static const float* ExponentialTable() noexcept;
    bool HasLines() const noexcept { return mLines[0].mSamples && mLines[1].mSamples; }
    int VoiceCount() const noexcept { return 1 + static_cast<int>(mCopies[eType]); } // valid after a block

private:
    float VoiceFactor(float inPhase) const noexcept;

    float mQ = 0.0f;
    float mSmoothDelay = 0.0f, mSmoothDryWet = 0.0f, mSmoothAmount = 0.0f, mSmoothWidth = 0.0f;
    float mPhases[4] = {};
    float mSines[4] = {};
    Line mLines[2];
    const float* mTable = nullptr;
};

using ChorusModule = Modulev2Wrapper<ModulesT<MoogModularChorus>, 2, 2>;

} // namespace Volmane::dsplibv1
