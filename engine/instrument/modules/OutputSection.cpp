#include "engine/instrument/modules/OutputSection.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Volmane::HalvernEngine {

namespace {

// Smoothed values land exactly on their target once this close.
constexpr float kSnap = 0.001f;

// One step of a one-pole smoother; true once it has landed on the target.
inline bool SmoothTowards(float& ioValue, float inTarget, float inPole, float inGain) noexcept
{
    ioValue = inPole * ioValue + inGain * inTarget;
    if (std::fabs(ioValue - inTarget) <= kSnap) {
        ioValue = inTarget;
        return true;
    }
    return false;
}

// Filter states that have decayed this far are set to zero: the network never runs on
// denormal numbers, whatever the thread's floating-point mode. A state that is no longer a
// number (from a non-finite input) is cleared too, so the section recovers.
inline void SettleState(float& ioState) noexcept
{
    if (!(std::fabs(ioState) >= 1e-20f) || !std::isfinite(ioState)) {
        ioState = 0.0f;
    }
}

} // namespace

OutputSection::OutputSection()
    : UnitModule("OutputSection", kInputCount, kOutputCount, ParameterNameList(kOutputSectionParameterNames))
{
    // The reverb delivers the wet signal alone; the network does the mixing.
    mReverb.SetParameter(dsp::ConvolutionReverb::eWet, 1.0f);
    // The reverb asks the callback below for this (one-letter) name; any name gets the same
    // built-in impulse.
    mReverb.SetImpulseName("p", 1);
    mReverb.SetImpulseCallback(&OutputSection::ProvideBuiltInImpulse);
}

OutputSection::~OutputSection() = default;

bool OutputSection::ProvideBuiltInImpulse(const std::string&, dsp::ConvolutionReverb::ImpulseVector& outLeft,
                                          dsp::ConvolutionReverb::ImpulseVector& outRight, float& outRate,
                                          std::optional<dsp::ConvolutionReverb::IrDecayData>&)
{
    outLeft.resize(tables::kBuiltInImpulseLength);
    std::copy(tables::BuiltInImpulse.begin(), tables::BuiltInImpulse.end(), outLeft.begin());
    outRight.clear();
    outRate = static_cast<float>(tables::kBuiltInImpulseSampleRate);
    return true;
}

uint32_t OutputSection::ReverbBlockSize(float inRate) noexcept
{
    const float quarter = std::round(0.0002494331f * inRate);
    // Also catches a rate that is not a number.
    if (!(quarter >= 1.0f)) {
        return 4u;
    }
    return 4u * static_cast<uint32_t>(std::min(quarter, 1.0e6f));
}

void OutputSection::Release()
{
    mReverb.Release();
}

void OutputSection::OnSampleRateChange(float inRate)
{
    const float fs = inRate;

    const float b = 0.0002f * fs;
    mP = 1.0f / (b + 1.0f);
    mQ = (1.0f - b) * mP;
    mR = 1.0f - mP;

    const float d = 0.000499f * fs;
    const float e = 6.225025e-8f * fs * fs;
    const float denominator = 1.0f / (d + 1.0f + e);
    mA1 = (1.0f - d + e) * denominator;
    mA2 = (2.0f - 2.0f * e) * denominator;

    mOutputPole = std::exp(-66666.664f / fs);
    mOutputGain = -1.5f * (1.0f - mOutputPole);

    PrepareInsertSlots(fs);

    // Loads the built-in impulse for the rate and installs it before returning; then every
    // reverb parameter is read again by the next block.
    mReverb.Initialise(fs, ReverbBlockSize(fs));

    mVolumePole = std::exp(-100.0f / fs);
    mVolumeGain = 1.0f - mVolumePole;
    mModulationPole = std::exp(-999.99994f / fs);
    mModulationGain = 1.0f - mModulationPole;
}

void OutputSection::OnReset()
{
    mW1 = mW2 = mZ1 = mZ2 = mY1 = 0.0f;

    mReverb.Reset(false);

    ResetInsertSlots();

    mVolume = 0.0f;
    mAmount = 0.0f;
    mModulation = 0.0f;
    mMix = 0.0f;
    mCrossTerm = 0.0f;
    mDryShare = 1.0f;
    mFeedbackGain = 0.0f;
    mAlpha = 0.0f;
    mH = 1.0f;
    mBeta = 0.0f;
    mDryGain = 1.0f;
    mWetGain = 0.0f;
    mGamma = 1000.0f;
}

bool OutputSection::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    if (frames <= 0) {
        return true;
    }
    float* const mix = (ioData.mInputs != nullptr && ioData.mInputCount >= 1) ? ioData.mInputs[0] : nullptr;
    float* const* outputs = ioData.mOutputs;
    if (mix == nullptr || outputs == nullptr || ioData.mOutputCount < 3 || outputs[0] == nullptr ||
        outputs[1] == nullptr || outputs[2] == nullptr) {
        // Nothing sensible to compute without the voice mix and all three outputs.
        WriteSilence(ioData);
        return true;
    }
    float* const left = outputs[0];
    float* const right = outputs[1];
    float* const network = outputs[2];

    const float volume = GetParameterValue(kMasterVolume);
    const bool reverbOn = GetParameterValue(kReverberationActive) > 0.5f;
    const float amountTarget = reverbOn ? GetParameterValue(kReverberation) : 0.0f;
    const float modulationTarget = reverbOn ? GetParameterValue(kReverberationModulation) : 0.0f;

    RunReverb(ioData, mix, network, reverbOn);
    RunNetwork(mix, network, frames, volume, amountTarget, modulationTarget);
    RunInsertSlots(ioData, network, left, right);
    ApplyMasterVolume(left, right, frames, volume);
    return true;
}

void OutputSection::RunReverb(const dsplibv1::ModuleProcessData& inBlock, float* inMix, float* outWet,
                              bool inActive) noexcept
{
    const int32_t frames = inBlock.mSampleCount;
    bool written = false;
    if (inActive) {
        // Mono: the second channel pointers stay null, so the reverb reads input 0 and writes
        // its wet signal into output 0 only.
        float* inputs[2] = {inMix, nullptr};
        float* outputs[2] = {outWet, nullptr};
        dsp::ProcessData block;
        block.mInputs = inputs;
        block.mInputCount = 2;
        block.mOutputs = outputs;
        block.mOutputCount = 2;
        block.mSampleCount = frames;
        block.mSynchronous = 0;
        block.mTempo = inBlock.mTempo;
        block.mPlaying = inBlock.mPlaying;
        if (mReverb.UpdateParameters(block)) {
            if (mReverb.GetInputCount() >= 2 && mReverb.GetOutputCount() >= 2) {
                written = mReverb.OnProcess(block);
            }
            mReverb.ClearNeedsUpdate();
            mReverb.SetAllChanged(false);
        }
    }
    if (!written) {
        // The network must not read what an earlier block left in the channel.
        std::fill_n(outWet, frames, 0.0f);
    }
}

void OutputSection::RunNetwork(const float* inMix, float* ioNetwork, int32_t inFrames, float inVolume,
                               float inAmountTarget, float inModulationTarget) noexcept
{
    // The volume is followed on a copy here; the final gain stage advances the stored value
    // with the same recursion.
    float level = mVolume;
    bool volumeActive = inVolume != level;
    bool amountActive = inAmountTarget != mAmount;
    bool modulationActive = inModulationTarget != mModulation;

    // Local copies of the recursion's state and coefficients.
    const float p = mP;
    const float q = mQ;
    const float a1 = mA1;
    const float a2 = mA2;
    const float outputGain = mOutputGain;
    const float outputPole = mOutputPole;
    float w1 = mW1;
    float w2 = mW2;
    float z1 = mZ1;
    float z2 = mZ2;
    float y1 = mY1;

    for (int32_t i = 0; i < inFrames; ++i) {
        if (volumeActive || amountActive || modulationActive) {
            if (volumeActive) {
                volumeActive = !SmoothTowards(level, inVolume, mVolumePole, mVolumeGain);
                mH = 1.0f - 0.5f * level;
                const float k = level / (level * mH * mR + 1.0f);
                mAlpha = 1.1f * mH * k;
                mBeta = 0.5f * k;
                mGamma = 1.0f / std::max(level, 0.001f);
            }
            const bool mixMoved = amountActive || modulationActive;
            if (amountActive) {
                amountActive = !SmoothTowards(mAmount, inAmountTarget, mVolumePole, mVolumeGain);
            }
            if (modulationActive) {
                modulationActive = !SmoothTowards(mModulation, inModulationTarget, mModulationPole, mModulationGain);
            }
            if (mixMoved) {
                mMix = std::clamp(mAmount + mModulation, 0.0f, 1.0f);
                mDryShare = 1.0f - mMix;
                mCrossTerm = 0.5f * mMix * mDryShare;
            }
            const float n = 1.0f / ((1.0f - mBeta + 2.0f * mH) * mCrossTerm + mH);
            mFeedbackGain = mCrossTerm * mAlpha * n;
            mDryGain = mH * mDryShare * n;
            mWetGain = kWetLevel * mH * mMix * n;
        }

        const float r = ioNetwork[i];
        const float u = p * w1 - q * w2;
        const float m = (inMix[i] * mDryGain + r * mWetGain + u * mFeedbackGain) * mBeta + u * mAlpha;
        w1 = m;
        w2 = p * m + u;
        const float t = (2.0f * w2 - m) * mGamma;
        const float o = a1 * t + z1;
        z1 = (t - o) * a2 + z2;
        z2 = t - a1 * o;
        const float y = outputGain * o + y1;
        y1 = outputPole * y;
        ioNetwork[i] = y;
    }

    SettleState(w1);
    SettleState(w2);
    SettleState(z1);
    SettleState(z2);
    SettleState(y1);
    mW1 = w1;
    mW2 = w2;
    mZ1 = z1;
    mZ2 = z2;
    mY1 = y1;
}

void OutputSection::ApplyMasterVolume(float* ioLeft, float* ioRight, int32_t inFrames, float inVolume) noexcept
{
    if (inVolume != mVolume) {
        float gain = mVolume;
        for (int32_t i = 0; i < inFrames; ++i) {
            gain = mVolumePole * gain + mVolumeGain * inVolume;
            ioLeft[i] *= gain;
            ioRight[i] *= gain;
        }
        if (std::fabs(gain - inVolume) <= kSnap) {
            gain = inVolume;
        }
        mVolume = gain;
        return;
    }
    const float gain = mVolume;
    int32_t i = 0;
    for (; i + 4 <= inFrames; i += 4) {
        ioLeft[i] *= gain;
        ioLeft[i + 1] *= gain;
        ioLeft[i + 2] *= gain;
        ioLeft[i + 3] *= gain;
        ioRight[i] *= gain;
        ioRight[i + 1] *= gain;
        ioRight[i + 2] *= gain;
        ioRight[i + 3] *= gain;
    }
    for (; i < inFrames; ++i) {
        ioLeft[i] *= gain;
        ioRight[i] *= gain;
    }
}

// ---------------------------------------------------------------------------------------------
// Insert-effect slots
// ---------------------------------------------------------------------------------------------

void OutputSection::PrepareInsertSlots(float inRate)
{
    for (InsertFx& slot : mInsertSlots) {
        slot.SetSampleRate(inRate);
    }
}

void OutputSection::ResetInsertSlots() noexcept
{
    for (InsertFx& slot : mInsertSlots) {
        slot.Reset();
    }
}

void OutputSection::RunInsertSlots(const dsplibv1::ModuleProcessData& inBlock, float* inMono, float* outLeft,
                                   float* outRight) noexcept
{
    if (inMono == nullptr || outLeft == nullptr || outRight == nullptr) {
        return;
    }
    const auto runSlot = [&inBlock](InsertFx& ioSlot, float* const* inInputs, float* const* outOutputs,
                                    int32_t inFrames) {
        dsplibv1::ModuleProcessData block;
        block.mInputs = inInputs;
        block.mInputCount = 2;
        block.mOutputs = outOutputs;
        block.mOutputCount = 2;
        block.mSampleCount = inFrames;
        block.mTempo = inBlock.mTempo;
        block.mPlaying = inBlock.mPlaying;
        block.mSongPosition = 0.0f;
        if (!ioSlot.Process(block)) {
            // A slot that skips its block must not leave stale samples behind.
            for (int c = 0; c < 2; ++c) {
                if (inInputs[c] != outOutputs[c]) {
                    std::memmove(outOutputs[c], inInputs[c], static_cast<size_t>(inFrames) * sizeof(float));
                }
            }
        }
    };
    // The scratch channels hold kInsertScratchFrames: a longer block runs in pieces.
    const int32_t frames = inBlock.mSampleCount;
    for (int32_t start = 0; start < frames; start += kInsertScratchFrames) {
        const int32_t count = std::min(frames - start, kInsertScratchFrames);
        float* const firstInputs[2] = {inMono + start, inMono + start};
        float* const middle[2] = {mInsertScratchLeft.data(), mInsertScratchRight.data()};
        float* const lastOutputs[2] = {outLeft + start, outRight + start};
        runSlot(mInsertSlots[0], firstInputs, middle, count);
        runSlot(mInsertSlots[1], middle, lastOutputs, count);
    }
}

} // namespace Volmane::HalvernEngine
