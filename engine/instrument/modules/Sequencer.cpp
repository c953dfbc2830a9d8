#include "engine/instrument/modules/Sequencer.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

// Filter states below this are taken as settled: a pole close to 1 (high sample rates) would
// otherwise hold a denormal forever when nothing flushes them.
constexpr float kSettled = 1e-20f;

float Settle(float inState) noexcept
{
    return std::fabs(inState) < kSettled ? 0.0f : inState;
}

} // namespace

Sequencer::Sequencer()
    : UnitModule("Sequencer", kInputCount, kOutputCount, ParameterNameList(kSequencerParameterNames))
{
    StartAtFirstStage();
}

void Sequencer::Release() {}

void Sequencer::StartAtFirstStage() noexcept
{
    mStage.fill(0);
    mWeight.fill(0.0f);
    mStage[0] = 1;
    mWeight[0] = kPulseHigh;
}

void Sequencer::OnSampleRateChange(float inRate)
{
    mSampleRate = inRate;
    if (!(inRate > 0.0f) || !std::isfinite(inRate)) {
        return; // keep the previous filters rather than divide by an unusable rate
    }
    mA1 = std::exp(-109890.11f / inRate);
    mC1 = (1.0f - mA1) * -91000.0f;
    mA2 = std::exp(-83333.336f / inRate);
    mC2 = (1.0f - mA2) * -1.0764835f;
}

void Sequencer::OnReset()
{
    StartAtFirstStage();
    mTriggerWasHigh = 0;
    mFirstState = 0.0f;
    mSecondState = 0.0f;
    mTransportWasPlaying = 0;
    mRestartPending = 0;
}

bool Sequencer::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    return true;
}

uint32_t Sequencer::GetActiveStage() const noexcept
{
    for (uint32_t k = 0; k < kStageCount; ++k) {
        if (mStage[k] != 0) {
            return k;
        }
    }
    return 0;
}

uint32_t Sequencer::RingLength(float inStages, float inStagesModulation) noexcept
{
    const float s = inStages + 2.0f * inStagesModulation;
    if (s < 0.5f) {
        return 5;
    }
    if (s < 1.5f) {
        return 4;
    }
    return 3; // also for a value that is not a number: the shortest ring is always valid
}

float Sequencer::LevelGain(float inKnob) noexcept
{
    const float x = std::clamp(inKnob, 0.0f, 1.0f);
    return (1.1805556e-5f - 3.4722223e-6f * x) * x / (0.8333333f * x * (1.0f - x) + 1.0f);
}

void Sequencer::Advance(uint32_t inRing) noexcept
{
    const std::array<uint8_t, kStageCount> old = mStage;
    const uint8_t s5 = inRing == 4 ? 0 : old[3];
    const uint8_t s4 = inRing == 3 ? 0 : old[2];
    mStage[4] = s5;
    mStage[3] = s4;
    mStage[2] = old[1];
    mStage[1] = old[0];
    mStage[0] = (old[0] == 0 && old[1] == 0 && s4 == 0 && s5 == 0) ? 1 : 0;
}

bool Sequencer::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);
    const dsplibv1::ParameterRecord* p = mParameters.data();

    // The selected trigger input; a missing channel counts as a low trigger.
    const float choice = p[kTrigger].mValue;
    const int32_t selection = 2 - (choice >= 1.0f ? (choice >= 2.0f ? 2 : 1) : 0);
    const float* trigger = (ioData.mInputs != nullptr && static_cast<uint32_t>(selection) < ioData.mInputCount)
                               ? ioData.mInputs[selection]
                               : nullptr;
    float* voltageOut = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;
    float* pulseOut = (ioData.mOutputs != nullptr && ioData.mOutputCount > 1) ? ioData.mOutputs[1] : nullptr;

    const uint32_t ring = RingLength(p[kStages].mValue, p[kStagesModulation].mValue);
    std::array<float, kStageCount> level{};
    std::array<uint8_t, kStageCount> pulseOn{};
    for (uint32_t k = 0; k < kStageCount; ++k) {
        level[k] = LevelGain(p[kFirstLevel + 2 * k].mValue + p[kFirstLevel + 2 * k + 1].mValue);
        pulseOn[k] = (p[kFirstPulse + 2 * k].mValue + p[kFirstPulse + 2 * k + 1].mValue) > 0.5f ? 1 : 0;
    }

    // The host transport starting, or jumping back, makes the next edge start the ring again.
    const float songPosition = std::isfinite(ioData.mSongPosition) ? ioData.mSongPosition : 0.0f;
    if ((ioData.mPlaying != 0 && mTransportWasPlaying == 0) || mLastSongPosition > songPosition) {
        mRestartPending = 1;
    }
    mTransportWasPlaying = ioData.mPlaying != 0 ? 1 : 0;
    mLastSongPosition = std::max(songPosition, 0.0f);

    bool changed = false;
    for (int32_t i = 0; i < frames; ++i) {
        const bool high = trigger != nullptr && trigger[i] > kHighThreshold;
        float pulse = 0.0f;
        if (!high) {
            mTriggerWasHigh = 0;
        } else {
            if (mTriggerWasHigh == 0) {
                if (mRestartPending != 0) {
                    mStage.fill(0);
                    mStage[0] = 1;
                    mRestartPending = 0;
                } else {
                    Advance(ring);
                }
                for (uint32_t k = 0; k < kStageCount; ++k) {
                    mWeight[k] = kPulseHigh * static_cast<float>(mStage[k]);
                }
                changed = true;
            }
            pulse = pulseOn[GetActiveStage()] != 0 ? kPulseHigh : 0.0f;
            mTriggerWasHigh = 1;
        }

        float target = 0.0f;
        for (uint32_t k = 0; k < kStageCount; ++k) {
            target += level[k] * mWeight[k];
        }
        const float y1 = std::clamp(target * mC1 + mFirstState, -kVoltageLimit, kVoltageLimit);
        mFirstState = Settle(y1 * mA1);
        const float y2 = std::clamp(y1 * mC2 + mSecondState, -kVoltageLimit, kVoltageLimit);
        mSecondState = Settle(y2 * mA2);

        if (voltageOut != nullptr) {
            voltageOut[i] = y2;
        }
        if (pulseOut != nullptr) {
            pulseOut[i] = pulse;
        }
    }

    for (uint32_t k = 0; k < kStageCount; ++k) {
        SetParameterValue(kFirstLedOut + k, static_cast<float>(mStage[k]));
    }
    const uint32_t active = GetActiveStage();
    float outTrigger = 0.0f;
    if (p[kFirstPulse + 2 * active].mValue != 0.0f) {
        outTrigger = changed ? 2.0f : 1.0f;
    }
    SetParameterValue(kOutTrigger, outTrigger);
    return true;
}

} // namespace Volmane::HalvernEngine
