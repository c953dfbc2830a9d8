#pragma once
// The instrument-wide clock: one-sample pulses of 15, either on the host's beat grid (a chosen
// number of pulses per beat) or at a free rate counted in samples.
// "MidiSync" at 0 follows the host; at 1 the clock runs free.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class Clock : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 1;

    // Parameter indices.
    static constexpr uint32_t kMidiSync = 0;
    static constexpr uint32_t kRateUnSynced = 1;
    static constexpr uint32_t kRateSynced = 2;

    static constexpr float kPulseHigh = 15.0f;
    static constexpr std::array<double, 11> kPulsesPerBeat = {0.0625, 0.125, 0.25, 0.5, 1.0, 1.5,
                                                              2.0,    3.0,   4.0,  6.0, 8.0};

    Clock();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

    // Free-running period in seconds for a "RateUnSynced" value (clamped to 0.1..0.9).
    static float FreePeriodSeconds(float inRate) noexcept;

    float GetPeriod() const noexcept { return mPeriod; }
    double GetBeatPosition() const noexcept { return mBeatPosition; }

private:
    int32_t mRateIndex = 0;
    double mBeatPosition = 0.0; // quarter notes
    float mPeriod = 0.0f;       // samples between free pulses
    float mSampleCounter = 0.0f;
    double mBeatFactor = 0.0; // 1/60 / sample rate
};

} // namespace Volmane::HalvernEngine
