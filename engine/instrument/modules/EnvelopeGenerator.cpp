#include "engine/instrument/modules/EnvelopeGenerator.h"

#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

using dsplibv1::WrightOmega;

namespace {

constexpr float kHigh = 15.0f;
constexpr float kRailLow = -13.0f;
constexpr float kRailHigh = 13.0f;
constexpr float kOutputBias = 13.904527f;
constexpr float kUpperLimit = 8.716666f; // node output at which the attack ends
constexpr float kLowerLimit = 1.95f;     // node output held while the sustain current flows
constexpr float kComparatorOn = 6.75f;   // hysteresis of the edge and gate comparators
constexpr float kComparatorOff = 8.25f;

// The gate filter falls geometrically to 0: it stops there rather than in denormals.
constexpr float kStateFloor = 1.0e-12f;

inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

inline int32_t Selector(float inValue, int32_t inLast) noexcept
{
    if (!(inValue > 0.0f)) {
        return 0;
    }
    return inValue >= static_cast<float>(inLast) ? inLast : static_cast<int32_t>(inValue);
}

// Taper of the three pots into their currents.
inline float Taper(float inA) noexcept
{
    return ((1.0f - inA) * 4.6874997e-5f + 1.125e-4f) * inA / ((1.0f - inA) * inA * 0.8333333f + 1.0f);
}

} // namespace

EnvelopeGenerator::EnvelopeGenerator()
    : UnitModule("EnvelopeGenerator", kInputCount, kOutputCount, ParameterNameList(kEnvelopeGeneratorParameterNames))
{
}

EnvelopeGenerator::~EnvelopeGenerator() = default;

void EnvelopeGenerator::Release() {}

void EnvelopeGenerator::OnSampleRateChange(float inRate)
{
    const float fs = (std::isfinite(inRate) && inRate > 0.0f) ? inRate : 44100.0f;

    mGa = 1.0f / (fs * 0.00216f + 1.0f);
    mGb = (1.0f - fs * 0.00216f) * mGa;
    mIu = fs * 1.5e-9f;
    mId = -(fs * 1.5e-9f);
    mK = -1e10f / fs;
    mE1 = -289888.69f / fs;
    const float cd = 1.0f / (1.0f - mE1 * 0.9380796f);
    mD = cd * 0.9380796f;
    mW = std::log(cd * 0.0004502782f);
    mBiasLow = 1.7424762f / fs;
    mBiasHigh = -1.4449803f / fs;
    mG1 = -2066.1157f / fs;
    mG2 = 2197.8833f / fs;
    const float dd = 1.0f / (fs * 0.00012011961f + 1.0f);
    mO1 = (1.0f - fs * 0.00012011961f) * dd;
    mO2 = (fs * 6.3614534e-5f + 1.0436069f) * dd;
    mO3 = (1.0436069f - fs * 6.3614534e-5f) * dd;

    // The end-of-cycle comparator and the LED are the pulser's.
    const float e = 1.0f / (fs * 2.6754e-4f + 1.0f);
    mR1 = (1.0f - fs * 2.6754e-4f) * e;
    mR2 = (fs * 1.82e-4f + 1.0f) * e;
    const float h = fs * 0.0012831f * e;
    mR3 = -fs * 0.0012831f * e - h * mR1;
    mR4 = (1.0f - fs * 1.82e-4f) * e - mR2 * mR1;
    mFireLevel = 0.45572075f - h;
    mRearmLevel = 0.45572075f;
    mLedDriver.SetSampleRate(fs);
}

void EnvelopeGenerator::OnReset()
{
    mGate = 0.0f;
    mI = 0.0f;
    mS = 0.27644593f;
    mU = -13.0f;
    mAttackDone = true;
    mEdgeOn = false;
    mGateOn = false;
    mOs = mO3 * -13.0f - mO1 * -13.566889f;
    mFired = true;
    mLedDriver.Reset();
    mCs = (mR4 * 0.084230915f + mR3) / (mR1 + 1.0f);
}

bool EnvelopeGenerator::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kMode)) {
        mThreshold = Selector(mParameters[kMode].mValue, 2) == 2 ? 3.0801470f : 8.8375f;
    }
    if (IsParameterChanged(kAttack) || IsParameterChanged(kAttackModulation)) {
        mRa = Taper(Clamp(mParameters[kAttack].mValue + mParameters[kAttackModulation].mValue, 0.0f, 1.0f));
    }
    if (IsParameterChanged(kSustain) || IsParameterChanged(kSustainModulation)) {
        mRs = Taper(Clamp(mParameters[kSustain].mValue + mParameters[kSustainModulation].mValue, 0.0f, 1.0f) * 0.929f +
                    0.071f);
    }
    if (IsParameterChanged(kDecay) || IsParameterChanged(kDecayModulation)) {
        mRd = Taper(Clamp(mParameters[kDecay].mValue + mParameters[kDecayModulation].mValue, 0.0f, 1.0f) * 0.913f +
                    0.087f);
    }
    return true;
}

EnvelopeGenerator::Trial EnvelopeGenerator::Solve(float inCurrent) const noexcept
{
    const float y = inCurrent * mK + mS;
    const float z0 = mD * y;
    const float z = z0 > 0.0f ? z0 - WrightOmega(2.4f * z0 + mW) * 0.41666666f
                              : z0 + WrightOmega(mW - 2.4f * z0) * 0.41666666f;
    const float s = mE1 * z + y;
    return Trial{s, mG1 * s + mG2 * z + mU};
}

bool EnvelopeGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);

    const bool selfCycling = Selector(mParameters[kMode].mValue, 2) == 0;
    if (selfCycling && IsParameterChanged(kMode)) {
        mLedDriver.mLed = kHigh; // starts the cycle
    }
    const uint32_t selected = static_cast<uint32_t>(2 - Selector(mParameters[kTrigger].mValue, 2));
    const float* trigger =
        (ioData.mInputs != nullptr && selected < ioData.mInputCount) ? ioData.mInputs[selected] : nullptr;
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;

    // The node output of a trial with the bias of the branch it tests.
    auto Limit = [](const Trial& inTrial, float inBias) { return Clamp(inTrial.base + inBias, kRailLow, kRailHigh); };

    for (int32_t i = 0; i < frames; ++i) {
        // 1. Trigger comparator.
        const float x = selfCycling ? mLedDriver.mLed : (trigger != nullptr ? trigger[i] : 0.0f);
        const float G = x > mThreshold ? kHigh : 0.0f;

        // 2. Gate filter: an edge pulse and the gate.
        const float N = G * mGa;
        const float h = N + mGate;
        const float edge = (G - h) * 0.9259259f;
        mGate = N - h * mGb;
        if (std::fabs(mGate) < kStateFloor) {
            mGate = 0.0f;
        }

        // 3. Hysteresis comparators.
        mEdgeOn = edge > (mEdgeOn ? kComparatorOn : kComparatorOff);
        mGateOn = edge + h > (mGateOn ? kComparatorOn : kComparatorOff);

        // 4. Node: trial conduction states, the first that holds decides the current.
        const float leak = mI + mIu;
        Trial trial{};
        float result = 0.0f;
        bool settled = false;
        if (mEdgeOn) {
            mAttackDone = false;
            trial = Solve(mI);
            result = Limit(trial, mBiasHigh);
            settled = result >= kUpperLimit;
            if (!settled) {
                trial = Solve(mI + mRs);
                result = Limit(trial, mBiasLow);
                settled = result >= kLowerLimit;
                if (!settled) {
                    trial = Solve(leak + mRa);
                    result = Limit(trial, mBiasLow);
                }
            }
        } else if (!mAttackDone) {
            mAttackDone = true;
            trial = Solve(mI - mRs);
            result = Limit(trial, mBiasHigh);
            settled = result >= kUpperLimit;
            if (!settled) {
                mAttackDone = false;
                trial = Solve(mI + mRs);
                result = Limit(trial, mBiasLow);
                settled = result >= kLowerLimit;
                if (!settled) {
                    trial = Solve(leak + mRa);
                    result = Limit(trial, mBiasLow);
                }
            }
        } else {
            trial = Solve(mI - mRs);
            result = Limit(trial, mBiasHigh);
            settled = result >= kUpperLimit;
            if (!settled) {
                if (mGateOn) {
                    mAttackDone = false;
                }
                result = Limit(trial, mBiasLow);
                settled = result >= kLowerLimit;
                if (!settled) {
                    trial = Solve(mGateOn ? leak : leak - mRd);
                    result = Limit(trial, mBiasLow);
                }
            }
        }
        mI = settled ? 0.0f : mId;
        mS = trial.s;
        mU = result;

        // 5. Output stage.
        const float o = Clamp(mU * mO2 + mOs + kOutputBias, kRailLow, kRailHigh);
        mOs = mU * mO3 - (o - kOutputBias) * mO1;

        // 6. End-of-cycle comparator, LED and brightness.
        const float z = o * mR2 + mCs;
        float R = 0.0f;
        float Q = 0.0f;
        if (!mFired) {
            if (z <= mFireLevel) {
                R = kHigh;
                mFired = true;
            } else {
                Q = mR3;
            }
        } else if (z >= mRearmLevel) {
            Q = mR3;
            mFired = false;
        }
        mCs = o * mR4 + Q - mCs * mR1;

        mLedDriver.Step(R, o);

        // 7. The envelope signal.
        if (out != nullptr) {
            out[i] = o * 0.89841056f - 0.6793371f;
        }
    }

    SetParameterValue(kLedOut, mLedDriver.mBrightness);
    return true;
}

} // namespace Volmane::HalvernEngine
