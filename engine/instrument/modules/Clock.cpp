#include "engine/instrument/modules/Clock.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

Clock::Clock()
    : UnitModule("Clock", kInputCount, kOutputCount, ParameterNameList(kClockParameterNames))
{
}

void Clock::Release() {}

void Clock::OnSampleRateChange(float inRate)
{
    mSampleRate = inRate;
    mBeatFactor = (inRate > 0.0f && std::isfinite(inRate)) ? 1.0 / 60.0 / static_cast<double>(inRate) : 0.0;
}

void Clock::OnReset() {}

float Clock::FreePeriodSeconds(float inRate) noexcept
{
    const float x = std::isnan(inRate) ? 0.1f : std::clamp(inRate, 0.1f, 0.9f);
    return (((((18.752441f * x - 49.71118f) * x + 45.838524f) * x - 14.537192f) * x - 1.6182488f) * x +
            1.3641418f);
}

bool Clock::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kRateUnSynced)) {
        mPeriod = FreePeriodSeconds(mParameters[kRateUnSynced].mValue) * mSampleRate;
    }
    if (IsParameterChanged(kRateSynced)) {
        const float value = mParameters[kRateSynced].mValue;
        // Out-of-table values keep to the table's ends.
        mRateIndex = value >= 1.0f ? static_cast<int32_t>(std::min(value, static_cast<float>(kPulsesPerBeat.size() - 1)))
                                   : 0;
    }
    if (IsParameterChanged(kMidiSync)) {
        mSampleCounter = 0.0f;
    }
    return true;
}

bool Clock::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;

    // A tempo the host cannot mean (zero, negative, not a number) stops the beat instead of
    // poisoning the position.
    const bool tempoUsable = std::isfinite(ioData.mTempo) && ioData.mTempo > 0.0f;
    const double beatsPerSample = tempoUsable ? static_cast<double>(ioData.mTempo) * mBeatFactor : 0.0;
    double b = (ioData.mPlaying != 0 && std::isfinite(ioData.mSongPosition))
                   ? static_cast<double>(ioData.mSongPosition)
                   : mBeatPosition + beatsPerSample;

    if (GetParameter(kMidiSync) == 0.0f) {
        // Following the host: a pulse wherever the pulse grid is crossed.
        const double m = kPulsesPerBeat[static_cast<size_t>(std::clamp(mRateIndex, 0, 10))];
        for (int32_t i = 0; i < frames; ++i) {
            const bool crossed = std::trunc(m * b) != std::trunc(m * mBeatPosition);
            if (out != nullptr) {
                out[i] = crossed ? kPulseHigh : 0.0f;
            }
            mBeatPosition = b;
            b += beatsPerSample;
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            float value = 0.0f;
            if (mSampleCounter > mPeriod) {
                value = kPulseHigh;
                mSampleCounter -= std::floor(mSampleCounter);
            } else {
                mSampleCounter += 1.0f;
            }
            if (out != nullptr) {
                out[i] = value;
            }
        }
        mBeatPosition = b + static_cast<double>(frames - 1) * beatsPerSample;
    }
    return true;
}

} // namespace Volmane::HalvernEngine
