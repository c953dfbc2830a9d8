#pragma once
// A voice's pulser: periodic or triggered pulses.
//
// The analog pulse circuit is simulated sample by sample in single precision. A timing
// capacitor ramps at a rate set by an exponential converter (driven by the period controls and
// the period voltage on input 3) and relaxes between two thresholds derived from the trigger
// voltage; an output stage turns the capacitor voltage into the pulse, a comparator marks the
// end of each cycle and lights the LED, whose voltage can retrigger the pulser.
//
// Modes ("Mode"):
//   0  one cycle per event on input 2 (any non-zero sample);
//   1  triggered by the voltage "Trigger" chooses: input 0 (2), the pulser's own LED (1, so it
//      retriggers itself), input 1 (0);
//   2  the period follows the host tempo in note values; with "Trigger" at 1 the cycles start
//      on the beat grid of the host position (or of the free-running beat position when the
//      host is stopped).
// Output 0 is the pulse voltage (within +-13), output 1 the trigger-event signal (15 on an event
// sample, else 0) or the end-of-cycle comparator (15 / 0) when no event output is used.
// After each block "LedOut" holds the LED brightness and "OutTrigger" 0 (output low), 1 (high)
// or 2 (high, and a cycle started in this block).

#include "engine/dsplibv1/UnitModule.h"
#include "engine/instrument/modules/LedDriver.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class Pulser : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 4;
    static constexpr uint32_t kOutputCount = 2;

    // Parameter records, in table order.
    static constexpr uint32_t kPeriodAmount = 0;
    static constexpr uint32_t kPeriodAmountModulation = 1;
    static constexpr uint32_t kPeriodOffset = 2;
    static constexpr uint32_t kPeriodOffsetModulation = 3;
    static constexpr uint32_t kTrigger = 4;
    static constexpr uint32_t kMode = 5;
    static constexpr uint32_t kLedOut = 6;
    static constexpr uint32_t kSustainMode = 7;
    static constexpr uint32_t kOutTrigger = 8;

    // The tempo used until the host has given a usable one (beats per minute).
    static constexpr float kDefaultTempo = 120.0f;

    Pulser();
    ~Pulser() override;

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

protected:
    // The four voices run side by side, one in each lane.
    bool RunsVoicesSideBySide() const noexcept override { return true; }
    bool OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                         uint32_t inCount) override;

private:
    // --- constants of the sample rate ---
    double mBeatFactor = 0.0; // beats per sample per beat-per-minute
    float mA1 = 0.0f, mA2 = 0.0f, mA3 = 0.0f, mA4 = 0.0f, mA5 = 0.0f; // converter input node
    float mC1 = 0.0f, mC2 = 0.0f, mC3 = 0.0f, mC4 = 0.0f;             // capacitor slopes
    float mB1 = 0.0f, mB2 = 0.0f, mB3 = 0.0f, mB4 = 0.0f;             // output stage

    // --- parameter-derived values ---
    float mAmount = 0.0f;
    float mP1 = 0.0f;       // period gain of input 3
    float mOffset13 = 0.0f; // offset voltage of the tempo period
    float mP2 = 0.0f;       // offset gain
    float mT1 = 0.0f, mT2 = 0.0f, mO1 = 0.0f, mO2 = 0.0f; // trigger-voltage thresholds

    // --- circuit state ---
    float mS = 0.0f;   // converter input node
    float mV = 0.0f;   // capacitor voltage
    float mLo = 0.0f;  // lower threshold of the previous sample
    float mHi = 0.0f;  // upper threshold of the previous sample
    float mOs = 0.0f;  // output stage state
    bool mCharging = true;
    CycleComparator mComparator; // end of cycle
    LedDriver mLedDriver;
    double mBeatPosition = 0.0;

    float mTempo = kDefaultTempo; // last usable host tempo
};

} // namespace Volmane::HalvernEngine
