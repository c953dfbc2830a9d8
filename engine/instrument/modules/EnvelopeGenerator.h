#pragma once
// A voice's attack-sustain-decay envelope.
//
// The analog circuit is simulated sample by sample in single precision. The trigger voltage is
// compared with a threshold (8.8375, or 3.0801470 with "Mode" at 2) and shaped by a small filter
// into an edge pulse and a gate, each read by a hysteresis comparator. These decide which
// current flows into a diode-limited node: the attack current while the edge lasts, the
// sustain current while the gate stays on, the decay current after it. The node is solved each
// sample under trial conduction states, and an output stage scales it into the envelope. An
// end-of-cycle comparator drives the LED, whose voltage retriggers the envelope when "Mode" is
// 0 (self-cycling).
//
// Inputs 0 to 2 are trigger voltages; "Trigger" selects input (2 - Trigger). Output 0 is the
// envelope. After each block "LedOut" holds the LED brightness.

#include "engine/dsplibv1/UnitModule.h"
#include "engine/instrument/modules/LedDriver.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class EnvelopeGenerator : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 1;

    // Parameter records, in table order.
    static constexpr uint32_t kAttack = 0;
    static constexpr uint32_t kAttackModulation = 1;
    static constexpr uint32_t kSustain = 2;
    static constexpr uint32_t kSustainModulation = 3;
    static constexpr uint32_t kDecay = 4;
    static constexpr uint32_t kDecayModulation = 5;
    static constexpr uint32_t kTrigger = 6;
    static constexpr uint32_t kMode = 7;
    static constexpr uint32_t kLedOut = 8;

    EnvelopeGenerator();
    ~EnvelopeGenerator() override;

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
    float mGa = 0.0f, mGb = 0.0f;    // gate filter
    float mIu = 0.0f, mId = 0.0f;    // leakage currents
    float mK = 0.0f, mE1 = 0.0f;     // node
    float mD = 0.0f, mW = 0.0f;      // diode limiter
    float mBiasLow = 0.0f, mBiasHigh = 0.0f, mG1 = 0.0f, mG2 = 0.0f;
    float mO1 = 0.0f, mO2 = 0.0f, mO3 = 0.0f; // output stage

    // --- parameter-derived values ---
    float mThreshold = 0.0f; // trigger threshold
    float mRa = 0.0f, mRs = 0.0f, mRd = 0.0f; // attack, sustain and decay currents

    // --- circuit state ---
    float mGate = 0.0f; // gate filter state
    float mI = 0.0f;    // node current
    float mS = 0.0f;    // node voltage
    float mU = 0.0f;    // node output
    bool mAttackDone = true;
    bool mEdgeOn = false;
    bool mGateOn = false;
    float mOs = 0.0f; // output stage state
    CycleComparator mComparator; // end of cycle
    LedDriver mLedDriver;
};

} // namespace Volmane::HalvernEngine
