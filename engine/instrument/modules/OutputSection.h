#pragma once
// The output section: the last stage of the instrument's audio path, run once per block after
// the voices have been mixed to one mono signal.
//
//   voice mix --+--------------------------------+
//               |                                 v
//               +--> convolution reverb --> analogue output network (tone follows the master
//                                           volume knob, dry/wet crossfade) --> output 2 (mono)
//   output 2 --> insert slot 1 (same signal on both channels) --> insert slot 2 --> master
//   volume --> outputs 0 (left) and 1 (right)
//
// The output network is a discretised analogue circuit simulated sample by sample in single
// precision: a first section whose gain and tone follow the smoothed master volume, with the
// reverb crossfade and a little feedback of its own signal, an all-pass section and an
// inverting one-pole output stage. The level change of the volume network is divided back out
// there, so the volume knob shapes the tone of output 2 while the final gain stage sets the
// level. Nothing clips or limits: the stereo pair leaves unbounded.
//
// Threads: construction, OnSampleRateChange (which loads the reverb's impulse and prepares
// every insert kernel) and Release run off the audio thread; everything else runs on it and
// never allocates, locks or waits. The reverb's heavy work runs on its own worker threads.
//
// Blocks of any length are accepted: the output network works frame by frame, the reverb
// splits long blocks itself and the insert slots run in pieces of their scratch length.

#include "engine/dsp/effects/InsertFxSlot.h"
#include "engine/dsp/reverb/ConvolutionReverb.h"
#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <optional>
#include <string>

namespace Volmane::HalvernEngine {

class OutputSection : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 1;
    static constexpr uint32_t kOutputCount = 3;

    // Parameter records, in table order.
    static constexpr uint32_t kReverberation = 0;           // reverb mix amount, 0 to 1
    static constexpr uint32_t kReverberationModulation = 1; // added to the mix amount, -1 to 1
    static constexpr uint32_t kReverberationType = 2;       // stored only
    static constexpr uint32_t kReverberationActive = 3;     // reverb on above 0.5
    static constexpr uint32_t kMasterVolume = 4;            // 0 to 1

    // Level of the reverb's wet signal at the network's input when fully wet.
    static constexpr float kWetLevel = 0.023f;

    OutputSection();
    ~OutputSection() override;

    // Stops the reverb's background work and frees its convolution engines.
    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    // Input 0: the voice mix. Outputs 0 and 1: the stereo pair; output 2: the network's mono
    // output. Always true.
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // The block length the reverb is prepared for: 4 x round(0.0002494331 x rate), at least 4.
    static uint32_t ReverbBlockSize(float inRate) noexcept;

    // The reverb's impulse source: whatever name is asked for, the built-in mono impulse
    // (176,400 samples at 44100 Hz) in left, right emptied, the decay description left alone.
    // Runs on the thread that loads the impulse (it allocates).
    static bool ProvideBuiltInImpulse(const std::string& inName, dsp::ConvolutionReverb::ImpulseVector& outLeft,
                                      dsp::ConvolutionReverb::ImpulseVector& outRight, float& outRate,
                                      std::optional<dsp::ConvolutionReverb::IrDecayData>& ioDecay);

    dsp::ConvolutionReverb& GetReverb() noexcept { return mReverb; }

    // ---- Insert-effect slots ----
    static constexpr uint32_t kInsertSlotCount = 2;
    // Frames of the channels between slot 1 and slot 2; longer blocks run the slots piecewise.
    static constexpr int32_t kInsertScratchFrames = 192;

    // The slot at position 0 ("FX1") or 1 ("FX2"); the instrument routes engine parameters
    // 716 to 875 to them.
    InsertFx& GetInsertSlot(uint32_t inPosition) noexcept { return mInsertSlots[inPosition != 0 ? 1 : 0]; }

private:
    // Runs the reverb on the voice mix, writing its wet signal into outWet; zeros when it is
    // off or skips the block.
    void RunReverb(const dsplibv1::ModuleProcessData& inBlock, float* inMix, float* outWet, bool inActive) noexcept;
    // The output network over the block: reads the voice mix and the wet signal (in ioNetwork),
    // writes the network's output over the wet signal.
    void RunNetwork(const float* inMix, float* ioNetwork, int32_t inFrames, float inVolume, float inAmountTarget,
                    float inModulationTarget) noexcept;
    // The smoothed master volume on both channels.
    void ApplyMasterVolume(float* ioLeft, float* ioRight, int32_t inFrames, float inVolume) noexcept;

    // ---- Insert-effect slots ----
    // Prepares both slots for the rate (every kernel of both, off the audio thread).
    void PrepareInsertSlots(float inRate);
    // Both slots' kernels back to their initial state; every slot parameter marked changed.
    void ResetInsertSlots() noexcept;
    // Slot 1 on the mono signal given as both channels, then slot 2 on slot 1's output, writing
    // the left and right outputs. A slot that skips its block passes its input through.
    void RunInsertSlots(const dsplibv1::ModuleProcessData& inBlock, float* inMono, float* outLeft,
                        float* outRight) noexcept;

    // --- coefficients of the sample rate ---
    float mP = 0.0f; // first section
    float mQ = 0.0f;
    float mR = 0.0f;
    float mA1 = 0.0f; // all-pass section
    float mA2 = 0.0f;
    float mOutputPole = 0.0f; // g
    float mOutputGain = 0.0f; // L
    float mVolumePole = 0.0f; // sigma_v: master volume and mix amount
    float mVolumeGain = 0.0f; // 1 - sigma_v
    float mModulationPole = 0.0f; // sigma_m: mix modulation
    float mModulationGain = 0.0f;

    // --- smoothed values ---
    float mVolume = 0.0f;     // G, applied by the final gain stage
    float mAmount = 0.0f;     // rA
    float mModulation = 0.0f; // rM

    // --- coefficients that follow the volume and the mix ---
    float mH = 1.0f;
    float mAlpha = 0.0f;
    float mBeta = 0.0f;
    float mGamma = 1000.0f;
    float mMix = 0.0f;        // E
    float mDryShare = 1.0f;   // 1 - E
    float mCrossTerm = 0.0f;  // X
    float mDryGain = 1.0f;    // Gd
    float mWetGain = 0.0f;    // Gw
    float mFeedbackGain = 0.0f; // Gf

    // --- filter states ---
    float mW1 = 0.0f;
    float mW2 = 0.0f;
    float mZ1 = 0.0f;
    float mZ2 = 0.0f;
    float mY1 = 0.0f;

    // Declared before the slots: the slots (slot 2 first) are destroyed before the reverb.
    dsp::ConvolutionReverb mReverb{"ConvolutionReverb"};

    std::array<InsertFx, kInsertSlotCount> mInsertSlots{InsertFx(1), InsertFx(2)};
    std::array<float, kInsertScratchFrames> mInsertScratchLeft{};
    std::array<float, kInsertScratchFrames> mInsertScratchRight{};
};

} // namespace Volmane::HalvernEngine
