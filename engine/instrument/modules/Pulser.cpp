#include "engine/instrument/modules/Pulser.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

using dsplibv1::FastExp2;
using dsplibv1::FastLog2;
using dsplibv1::WrightOmega;

namespace {

constexpr float kOpenThreshold = 1.0e6f; // a threshold the capacitor never reaches
constexpr float kHigh = 15.0f;           // pulses and events while high
constexpr float kRailLow = -13.0f;
constexpr float kRailHigh = 13.0f;
constexpr float kOutputBias = 12.503232f;
constexpr float kDiodeScale = 13.592368f;
constexpr float kDiodeGain = 0.0735707f;
constexpr float kMaxTempoOffset = 13.65f;
constexpr int32_t kLastRate = static_cast<int32_t>(tables::PulserRates.size()) - 1;

// A sample in which the capacitor crosses more thresholds than this only happens when the
// period is far below a sample; the bound keeps a degenerate state from looping.
constexpr int kMaxCrossingsPerSample = 64;

inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

// Position of a stepped selector (0..inLast).
inline int32_t Selector(float inValue, int32_t inLast) noexcept
{
    if (!(inValue > 0.0f)) {
        return 0;
    }
    return inValue >= static_cast<float>(inLast) ? inLast : static_cast<int32_t>(inValue);
}

// The taper of the period pots, scaled into the converter's gain.
inline float PotGain(float inX, float inLinear, float inQuadratic) noexcept
{
    return (inLinear - inX * inQuadratic) * inX / ((1.0f - inX) * 0.8333333f * inX + 1.0f) * 25650.0f;
}

inline const float* InputChannel(const dsplibv1::ModuleProcessData& inData, uint32_t inIndex) noexcept
{
    return (inData.mInputs != nullptr && inIndex < inData.mInputCount) ? inData.mInputs[inIndex] : nullptr;
}

inline float* OutputChannel(const dsplibv1::ModuleProcessData& inData, uint32_t inIndex) noexcept
{
    return (inData.mOutputs != nullptr && inIndex < inData.mOutputCount) ? inData.mOutputs[inIndex] : nullptr;
}

inline float Sample(const float* inChannel, int32_t inIndex) noexcept
{
    return inChannel != nullptr ? inChannel[inIndex] : 0.0f;
}

} // namespace

Pulser::Pulser()
    : UnitModule("Pulser", kInputCount, kOutputCount, ParameterNameList(kPulserParameterNames))
{
}

Pulser::~Pulser() = default;

void Pulser::Release() {}

void Pulser::OnSampleRateChange(float inRate)
{
    const float fs = (std::isfinite(inRate) && inRate > 0.0f) ? inRate : 44100.0f;

    mBeatFactor = (1.0 / 60.0) / static_cast<double>(fs);
    mA1 = -2.3341501e-5f * fs;
    mA2 = -13820.048f / fs;
    mA3 = -1.0f / (2.3341501e-5f * fs + 0.9187352f);
    const float t = 1.0f / (2.3341501e-5f * fs * 0.0004947513f + 0.00045454546f);
    mA4 = t * 0.0014090909f;
    mA5 = std::log(fs * 3.8350087e-12f * t);
    mC1 = -117326.6875f / fs;
    mC2 = 2.0925684f / fs;
    mC3 = -5.5432372f / fs;
    mC4 = 0.24090908f / fs;

    const float g = std::tan(33333.332f / fs);
    const float d = 1.0f / (g + 1.0f);
    mB1 = (g - 1.0f) * d;
    mB2 = d * g;
    mB3 = d * g * -0.00375f;
    mB4 = std::log(d * g * 0.05097138f) + d * g * 0.05097138f - 163.75421f;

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

void Pulser::OnReset()
{
    mS = -3.3205f;
    mV = 13.0f;
    mLo = kOpenThreshold;
    mHi = kOpenThreshold;
    mOs = static_cast<float>(-12.419001579284668 - static_cast<double>(mB1) * -12.419001084980088);
    mCs = (mR4 * 0.084230915f + mR3) / (mR1 + 1.0f);
    mLedDriver.Reset();
    mCharging = true;
    mFired = true;
    mBeatPosition = 0.0;
}

bool Pulser::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kPeriodAmount) || IsParameterChanged(kPeriodAmountModulation)) {
        mAmount = Clamp(mParameters[kPeriodAmount].mValue + mParameters[kPeriodAmountModulation].mValue, 0.0f, 1.0f);
        mP1 = PotGain(mAmount, 1.1805556e-5f, 3.4722223e-6f);
    }
    if (IsParameterChanged(kPeriodOffset) || IsParameterChanged(kPeriodOffsetModulation)) {
        const float off =
            Clamp(mParameters[kPeriodOffset].mValue + mParameters[kPeriodOffsetModulation].mValue, 0.0f, 1.0f);
        mOffset13 = off * kMaxTempoOffset;
        mP2 = PotGain(off, 1.59375e-4f, 4.6875e-5f);
    }
    if (IsParameterChanged(kSustainMode)) {
        if (mParameters[kSustainMode].mValue <= 0.5f) {
            mT1 = 2.6993241f;
            mT2 = 3.1266859f;
            mO1 = -2.6993232f;
            mO2 = -3.1266849f;
        } else {
            mT1 = 8.3912096f;
            mT2 = 9.7721882f;
            mO1 = -8.3912096f;
            mO2 = -9.7721882f;
        }
    }
    return true;
}

bool Pulser::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);

    // The synced period divides by the tempo: a tempo that is not a positive number keeps the
    // last usable one.
    if (std::isfinite(ioData.mTempo) && ioData.mTempo > 0.0f) {
        mTempo = ioData.mTempo;
    }
    const float tempoHz = mTempo * 0.016666668f;
    const double beatStep = static_cast<double>(mTempo) * mBeatFactor;
    double position = (ioData.mPlaying != 0 && std::isfinite(ioData.mSongPosition))
                          ? static_cast<double>(ioData.mSongPosition)
                          : mBeatPosition + beatStep;

    const int32_t mode = Selector(mParameters[kMode].mValue, 2);
    const int32_t trig = Selector(mParameters[kTrigger].mValue, 2);
    const bool eventOutput = mode == 0 || (mode == 2 && trig == 1);
    if (mode == 1 && trig == 1 && IsParameterChanged(kTrigger)) {
        mLedDriver.mLed = kHigh; // starts the self-triggering loop
    }
    bool started = false;

    const float* in0 = InputChannel(ioData, 0);
    const float* in1 = InputChannel(ioData, 1);
    const float* in2 = InputChannel(ioData, 2);
    const float* in3 = InputChannel(ioData, 3);
    float* out0 = OutputChannel(ioData, 0);
    float* out1 = OutputChannel(ioData, 1);

    float m = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        // 1. Exponential converter input node.
        float u = Sample(in3, i);
        if (!std::isfinite(u)) {
            u = 0.0f;
        }
        const float w = mA1 * mS + u * mP1 + mP2;
        mS = WrightOmega(w * mA4 + mA5) * mA2 + w * mA3;
        float B = mA1 * mS - w + 0.1f;

        // 2. Trigger voltage and event.
        float T = 0.0f;
        bool ev = false;
        if (mode == 0) {
            if (Sample(in2, i) != 0.0f) {
                T = kHigh;
                ev = true;
                started = true;
            }
        } else if (mode == 1) {
            T = trig == 2 ? Sample(in0, i) : trig == 1 ? mLedDriver.mLed : Sample(in1, i);
        } else {
            T = trig == 2 ? Sample(in0, i) : trig == 1 ? 0.0f : Sample(in1, i);
            // The tempo period: a note value of the host tempo, kept within the pulser's range.
            const float x = Clamp(u * mAmount + mOffset13, 0.0f, kMaxTempoOffset);
            int32_t j = std::clamp(static_cast<int32_t>(std::round(x * tables::kPulserRateScale)), 0, kLastRate);
            float F = tempoHz * tables::PulserRates[j];
            while (F > tables::kMaximumRatePerSecond && j > 0) {
                --j;
                F = tempoHz * tables::PulserRates[j];
            }
            while (F < tables::kMinimumRatePerSecond && j < kLastRate) {
                ++j;
                F = tempoHz * tables::PulserRates[j];
            }
            const float G = 0.9f / F;
            B = ((G * 40.136208f - 216.1411f) * G - 4.1398773f) / ((G * 75.09912f + 111.139854f) * G + 1.0f);
            if (trig == 1) {
                // A cycle starts where the grid count changes. Both counts are rounded to single
                // precision alike: a position just below a grid line that rounds onto it must
                // not count the line again on the next sample.
                const double rate = static_cast<double>(tables::PulserRates[j]);
                const float before = std::trunc(static_cast<float>(rate * mBeatPosition));
                const float now = std::trunc(static_cast<float>(rate * position));
                if (before != now) {
                    T = kHigh;
                    ev = true;
                    started = true;
                }
            }
        }

        // 3. Beat position.
        mBeatPosition = position;
        position += beatStep;

        // 4. Charging slope.
        const float E = FastExp2(B * -4.4723544f);
        const float G1 = E * mC4 + B * mC3;
        const float H = G1 + mC2;

        // 5. Relaxation between the thresholds of the trigger voltage. The crossings are placed
        // within the sample, with the thresholds moving linearly from their previous values.
        float lo = kOpenThreshold;
        float hi = kOpenThreshold;
        float end;
        if (T >= mT1) {
            lo = -0.2782573f - FastLog2(T + mO1) * 0.050995324f;
            hi = T >= mT2 ? -0.2782573f - FastLog2(T + mO2) * 0.050995324f : kOpenThreshold;
            float f = 1.0f;
            float x = mV;
            end = x;
            for (int pass = 0; f > 0.0f; ++pass) {
                const bool last = pass >= kMaxCrossingsPerSample;
                if (!mCharging) {
                    const float y = Clamp(f * (G1 + mC1) + x, kRailLow, kRailHigh);
                    if (lo <= y || last) {
                        end = y;
                        f = 0.0f;
                    } else {
                        mCharging = true;
                        f = f * (lo - y) / ((x - mLo) + lo - y);
                        x = lo;
                        end = x;
                    }
                } else {
                    const float y = Clamp(f * H + x, kRailLow, kRailHigh);
                    if (hi < y && !last) {
                        mCharging = false;
                        f = f * (hi - y) / ((x - mHi) + hi - y);
                        x = hi;
                        end = x;
                    } else {
                        end = y;
                        f = 0.0f;
                    }
                }
                mLo = lo;
                mHi = hi;
            }
        } else {
            end = Clamp(H + mV, kRailLow, kRailHigh);
            mCharging = true;
        }
        mV = end;
        mLo = lo;
        mHi = hi;

        // 6. Output stage.
        const float xo = mV * mB2;
        const float yo = WrightOmega((xo - mOs) * kDiodeScale + mB4) * kDiodeGain - xo + mB3;
        m = Clamp(mOs + yo + kOutputBias, kRailLow, kRailHigh);
        const float z = m * mR2 + mCs;
        mOs = yo - (m - kOutputBias) * mB1;

        // 7. End-of-cycle comparator.
        float R = 0.0f;
        float Q = 0.0f;
        if (!mFired) {
            if (z <= mFireLevel) {
                R = kHigh;
                mFired = true;
                if (!eventOutput) {
                    started = true;
                }
            } else {
                Q = mR3;
            }
        } else if (z >= mRearmLevel) {
            Q = mR3;
            mFired = false;
        }
        mCs = m * mR4 + Q - mCs * mR1;

        // 8. LED and brightness.
        mLedDriver.Step(R, m);

        // 9. Outputs.
        if (out0 != nullptr) {
            out0[i] = m;
        }
        if (out1 != nullptr) {
            out1[i] = eventOutput ? (ev ? kHigh : 0.0f) : R;
        }
    }

    // Without a sample this block the pulse keeps the level of the previous one.
    const float last = frames > 0 ? m : (GetParameterValue(kOutTrigger) > 0.5f ? 1.0f : 0.0f);
    SetParameterValue(kLedOut, mLedDriver.mBrightness);
    SetParameterValue(kOutTrigger, last < 0.5f ? 0.0f : (started ? 2.0f : 1.0f));
    return true;
}

} // namespace Volmane::HalvernEngine
