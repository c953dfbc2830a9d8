#include "engine/instrument/modules/ModulationOscillator.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/Residuals.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

using dsplibv1::FastExp2;
using dsplibv1::FastLog2;
using dsplibv1::WrightOmega;
using dsplibv1::WrightOmegaFast;

namespace {

// Converter columns: low range, high range with "Keyboard" off, high range with "Keyboard" on.
// P and PC depend on the sample rate and are filled in when the column is taken.
struct ConverterColumn {
    float E0, E4, E8, EC, F0, F4, F8, FC, VR;
};
constexpr ConverterColumn kLowColumn{0.0025675318f, 0.021261899f, 0.09308062f, 0.02131663f, 0.09332824f,
                                     -3.1419575f,   -0.00018889511f, 0.0f,      -4.0410194f};
constexpr ConverterColumn kHighKeyOffColumn{0.00014097431f, 0.014128054f, 0.054614328f, 0.014130046f, 0.054630134f,
                                            0.0656914f,     -1.0371578e-5f, -5.0481644f, -5.715199f};
constexpr ConverterColumn kHighKeyOnColumn{8.722811e-5f, 0.014221117f, 0.06583134f, 0.014222357f, 0.065845184f,
                                           0.737018f,    -6.417433e-6f, -5.5182676f, -5.7009864f};

// Values the waveforms hold when one switching step would take less than two samples.
constexpr float kFixedSawValue = 2.8434126f;
constexpr float kFixedValue = 2.9244757f;

constexpr float kSnap = 0.001f; // a smoothed pot lands on its target within this distance

// More corner crossings than this within one sample only happen far above the audible range;
// the bound keeps a degenerate state from looping.
constexpr int kMaxSwitchesPerSample = 16;

inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

// e to the power x through the fast base-2 power.
inline float Exp(float inX) noexcept
{
    return FastExp2(1.442695f * inX);
}

// A square root of a product that is only negative outside the converter's working range.
inline float RootOfPositive(float inX) noexcept
{
    return inX > 0.0f ? std::sqrt(inX) : 0.0f;
}

// Core voltage for the capacitor charge g.
inline float CoreVoltage(float inCharge) noexcept
{
    return 0.0005221142f * RootOfPositive(inCharge + 3980214.3f) - 0.999995f * inCharge + 3.6829715f;
}

// Band-limited correction of a sawtooth whose jump sits at phase 0 (= 1).
inline float SawResidual(float inPhi, float inWidth) noexcept
{
    using dsplibv1::ResidualDetail::StepShape;
    float sum = 0.0f;
    if (inPhi < 2.0f * inWidth) {
        sum += StepShape(inPhi / inWidth) - 1.0f;
    }
    if (1.0f - inPhi < 2.0f * inWidth) {
        sum -= StepShape((1.0f - inPhi) / inWidth) - 1.0f;
    }
    return sum;
}

// Band-limited correction of a square whose edges sit at phase 0 (= 1) and 0.5.
inline float SquareResidual(float inPhi, float inWidth) noexcept
{
    using dsplibv1::ResidualDetail::StepShape;
    const float phi2 = dsplibv1::ResidualDetail::HalfCycle(inPhi);
    const float span = 2.0f * inWidth;
    float sum = 0.0f;
    if (1.0f - inPhi < span) {
        sum += StepShape((1.0f - inPhi) / inWidth) - 1.0f;
    }
    if (inPhi < span) {
        sum -= StepShape(inPhi / inWidth) - 1.0f;
    }
    if (phi2 < span) {
        sum += StepShape(phi2 / inWidth) - 1.0f;
    }
    if (1.0f - phi2 < span) {
        sum -= StepShape((1.0f - phi2) / inWidth) - 1.0f;
    }
    return sum;
}

} // namespace

ModulationOscillator::ModulationOscillator()
    : UnitModule("ModulationOscillator", kInputCount, kOutputCount,
                 ParameterNameList(kModulationOscillatorParameterNames))
{
    mEmphasis.SetSwitch(&mEmphasisOn);
}

void ModulationOscillator::Release() {}

void ModulationOscillator::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 44100.0f;
    const float Ts = 1.0f / fs;
    mRate = fs;
    mTs = Ts;

    mKV = -1970489.0f * Ts;
    mKSa = 0.08665448f * Ts;
    mKSc = -0.08665448f * Ts;

    const float L0 = std::log(1.034e-7f / (Ts + 1.034e-7f));
    mKE1 = -0.675f * L0;
    mKE2 = 0.033879034f * L0;
    mKE4 = 1.034e-7f / Ts + 1.0f;
    mKW = std::log(Ts) - 2.43641f;

    mLowP = 1.0f / (8.0544276e-5f * fs + 778.9582f);
    mLowPC = -3.064306e-10f / (4.0272138e-5f * fs + 389.4791f);
    mHighOffP = 1.0f / (0.001466934f * fs + 14186.982f);
    mHighOffPC = -3.064306e-10f / (0.000733467f * fs + 7093.491f);
    mHighOnP = 1.0f / (0.0023707952f * fs + 22928.389f);
    mHighOnPC = -3.064306e-10f / (0.0011853976f * fs + 11464.194f);

    const float T = 32000000.0f * std::tan(17771.533f * Ts);
    const float W = 1.0f / (-T - 45254836.0f);
    mO0 = (22627418.0f - T) * W;
    mO1 = (-22627418.0f - T) * W;
    mOa = (45254836.0f - T) * W;

    mSigma = std::exp(-100.0f / fs);

    mEmphasisOn = 1.0f;
    mEmphasis.SetSwitch(&mEmphasisOn);
    mEmphasis.Prepare();
}

void ModulationOscillator::ResetCircuit() noexcept
{
    const float t = std::tan(52905.992f * mTs);
    mRising = 1;
    mG = 0.0f;
    mQPrev = kFixedValue;
    mOm = 0.0f;
    mSm = 10.884588f / (t + 1.0f);
    mNd = 0.0f;
}

void ModulationOscillator::OnReset()
{
    ResetCircuit();
    mEmphasis.Prepare();
    mDirty = false;
    mSA = 0.0f;
    mSO = 0.0f;
}

bool ModulationOscillator::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    const float keyboard = mParameters[kKeyboard].mValue;
    const bool highRange = mParameters[kRange].mValue > 0.5f;

    bool converterChanged = false;
    if (IsParameterChanged(kRange) || IsParameterChanged(kKeyboard)) {
        const ConverterColumn* column = &kLowColumn;
        float P = mLowP;
        float PC = mLowPC;
        if (highRange) {
            if (keyboard <= 0.5f) {
                column = &kHighKeyOffColumn;
                P = mHighOffP;
                PC = mHighOffPC;
            } else {
                column = &kHighKeyOnColumn;
                P = mHighOnP;
                PC = mHighOnPC;
            }
        }
        mSet = ConverterSet{P,          PC,         column->E0, column->E4, column->E8, column->EC,
                            column->F0, column->F4, column->F8, column->FC, column->VR};
        mRv = mSet.VR / 9.0f + 1.0f;
        converterChanged = true;
    }

    bool fineChanged = false;
    if (IsParameterChanged(kFine) || IsParameterChanged(kFineModulation)) {
        mFz = Clamp(mParameters[kFine].mValue + mParameters[kFineModulation].mValue, 0.0f, 1.0f);
        mK1 = 0.09436274f * mFz + 1.0f;
        mK2 = 0.18855517f * mFz + 1.0f;
        mFm = mK1 + 0.09436274f * mFz;
        mKK = -0.50555557f * mFm * keyboard;
        fineChanged = true;
    } else if (IsParameterChanged(kKeyboard)) {
        mKK = -0.50555557f * mFm * keyboard;
    }

    if (converterChanged || fineChanged) {
        mK = mFm * mRv;
        mKi = 1.0f / mK;
        mKT = 1.8551667e-5f * mRv * mK2 + 1.0111111e-7f * keyboard;
        mKF = mK * mSet.FC;
        mKG = 11.375f * mK1 * mRv + mKF;
        mDirty = true;
    } else {
        mDirty = mDirty || IsParameterChanged(kFrequencyAmountModulation) ||
                 IsParameterChanged(kFrequencyOffsetModulation) ||
                 (IsParameterChanged(kFrequencyOffsetIsQuantized) && highRange);
    }

    if (IsParameterChanged(kWaveform) || IsParameterChanged(kWaveformModulation)) {
        const float w = mParameters[kWaveform].mValue + 2.0f * mParameters[kWaveformModulation].mValue;
        mWaveformIndex = w < 0.5f ? 0 : (w < 1.5f ? 1 : 2);
    }
    return true;
}

void ModulationOscillator::UpdatePotNetwork(float inOffsetTarget, bool inJumpOffset, bool& ioAmountActive,
                                            bool& ioOffsetActive) noexcept
{
    const float amountTarget = mParameters[kFrequencyAmount].mValue;
    if (ioAmountActive) {
        mSA = mSigma * mSA + (1.0f - mSigma) * amountTarget;
        if (std::fabs(mSA - amountTarget) <= kSnap) {
            mSA = amountTarget;
            ioAmountActive = false;
        }
    }
    if (inJumpOffset) {
        mSO = inOffsetTarget;
        ioOffsetActive = false;
    } else if (ioOffsetActive) {
        mSO = mSigma * mSO + (1.0f - mSigma) * inOffsetTarget;
        if (std::fabs(mSO - inOffsetTarget) <= kSnap) {
            mSO = inOffsetTarget;
            ioOffsetActive = false;
        }
    }

    const float a = Clamp(mParameters[kFrequencyAmountModulation].mValue + mSA, 0.0f, 1.0f);
    const float o = Clamp(mParameters[kFrequencyOffsetModulation].mValue + mSO, 0.0f, 1.0f);
    float oq;
    if (mParameters[kRange].mValue <= 0.5f) {
        oq = 0.9914472f * o;
    } else if (mParameters[kKeyboard].mValue <= 0.5f) {
        oq = 0.99460894f * o + 0.0053910636f;
    } else {
        oq = 0.9908375f * o + 0.009162504f;
    }
    const float ka = (1.0f - a) * a;
    const float ko = (1.0f - oq) * oq;
    const float na = 1.0f / (0.8333333f * ka + 1.0f);
    const float no = 1.0f / (0.8333333f * ko + 1.0f);

    const float K = mK;
    const float beta =
        K / (((1.0532408e-7f * ka + 1.8958333e-7f) * ko + 1.8958333e-7f * ka + 3.0333334e-7f) * no * K * na + mKT);
    const float tau = std::tan(beta * mTs);
    const float tau2 = std::tan(2.2675737e-5f * beta); // against a fixed reference rate of 44100 Hz

    const float gk = mKi / (tau + 1.0f);
    const float gt = gk * tau;
    mKA = K * gk * (tau - 1.0f);
    mKX0 = gt * mKK;
    mKX1 = (0.3159722f * a - 1.0743055f) * a * K * gt * na;
    mKB = (mKF / tau2 + mKG) * gt + (4.265625f * oq - 14.503125f) * oq * no * K * gt;
    mDirty = false;
}

float ModulationOscillator::ConverterNode(float inU, float inV) const noexcept
{
    const float D = mRate * Exp(-16.084661f - inU) + mKE4;
    return Clamp(WrightOmega(0.6931472f * FastLog2(D) + inU - 29.51678f * inV + mKW) * 0.033879034f / D + inV,
                 -15.0f, 15.0f);
}

float ModulationOscillator::CoreStep(float inIS, float inIB) noexcept
{
    float a = 0.0f;
    float b = 1.0f;
    for (int switches = 0;; ++switches) {
        const bool charging = mRising == 0;
        float o;
        float gb;
        if (charging) {
            o = 38.461536f * (2.9047413f - inIS);
            gb = FastExp2(1.442695f * (78.958855f - o));
        } else {
            o = 38.461536f * (1.3636364f - (1.5395034e-13f * inIB + inIS));
            gb = FastExp2(1.442695f * (-32.002953f - o));
        }
        const float ga = WrightOmega(26.595064f - o);
        const float dg = 212765950.0f * (0.000998283f * ga - 5.911e-15f - (gb - 5.911e-15f));
        const float gN = b * mTs * dg + mG;
        const float Q = CoreVoltage(gN);

        const bool finishes = charging ? Q <= kUpperThreshold : Q >= kLowerThreshold;
        if (!finishes && switches < kMaxSwitchesPerSample) {
            // The core voltage crossed its threshold inside this sample: find when (linearly
            // between the previous voltage and this one), move the charge there, and run the
            // rest of the sample in the other phase.
            const float edge = charging ? kUpperThreshold : kLowerThreshold;
            const bool crossed = charging ? Q > mQPrev : Q < mQPrev;
            float h = crossed ? (mQPrev - edge * b - Q * a) / (mQPrev - Q) : a;
            h = Clamp(h, a, 1.0f);
            mG = b > 0.0f ? ((1.0f - h) * mG + (h - a) * gN) / b : gN;
            mQPrev = edge;
            mRising = charging ? 1 : 0;
            a = h;
            b = 1.0f - h;
            continue;
        }

        // The step finishes inside this phase.
        float wS;
        float phi;
        float edge;
        if (charging) {
            wS = mKSc * dg;
            phi = 0.0866549f * Q - 0.0034201415f;
            edge = kUpperThreshold;
        } else {
            wS = mKSa * dg;
            phi = 1.0034201f - 0.0866549f * Q;
            edge = kLowerThreshold;
        }
        mG = gN;
        mQPrev = Q;

        float l;
        if (!finishes || wS > 0.5f) {
            l = mWaveformIndex == 2 ? kFixedSawValue : kFixedValue;
        } else if (!(wS > 0.0f)) {
            // The phase does not advance: nothing to band-limit.
            l = mWaveformIndex == 0 ? Q
                : mWaveformIndex == 1 ? edge
                : charging ? 0.57966644f * Q + 2.7955885f
                           : 2.8880923f - 0.5f * Q;
        } else if (mWaveformIndex == 0) {
            l = Q - 2.885007f * dsplibv1::RampResidual(phi, wS);
        } else if (mWaveformIndex == 1) {
            l = edge - 2.885007f * SquareResidual(phi, wS);
        } else {
            const float phi2 = dsplibv1::ResidualDetail::HalfCycle(phi);
            const float ramp = charging ? 0.57966644f * Q + 2.7955885f : 2.8880923f - 0.5f * Q;
            l = ramp - 3.0898998f * SawResidual(phi2, wS) - 0.02494547f * SawResidual(phi, wS);
        }
        if (Q == edge) {
            mRising = charging ? 1 : 0;
        }
        return l;
    }
}

bool ModulationOscillator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t count = ioData.mSampleCount;
    if (count <= 0 || ioData.mOutputs == nullptr || ioData.mOutputCount < kOutputCount) {
        return true;
    }
    float* out0 = ioData.mOutputs[0];
    float* out1 = ioData.mOutputs[1];
    const float* in0 = ioData.mInputs != nullptr && ioData.mInputCount > 0 ? ioData.mInputs[0] : nullptr;
    const float* in1 = ioData.mInputs != nullptr && ioData.mInputCount > 1 ? ioData.mInputs[1] : nullptr;

    const bool highRange = mParameters[kRange].mValue > 0.5f;
    const bool quantised = mParameters[kFrequencyOffsetIsQuantized].mValue > 0.5f && highRange;
    float offsetTarget = mParameters[kFrequencyOffset].mValue;
    if (quantised) {
        const float position = mParameters[kFrequencyOffsetQuantized].mValue;
        const int32_t last = static_cast<int32_t>(ModulationOscillatorQuantisedOffsets.size()) - 1;
        const int32_t index = position > 0.0f ? std::min(static_cast<int32_t>(position), last) : 0;
        offsetTarget = ModulationOscillatorQuantisedOffsets[static_cast<size_t>(index)];
    }
    const bool jumpOffset = quantised || (IsParameterChanged(kFrequencyOffsetIsQuantized) && highRange);
    bool amountActive = mParameters[kFrequencyAmount].mValue != mSA;
    bool offsetActive = offsetTarget != mSO;

    const ConverterSet& s = mSet;
    for (int32_t i = 0; i < count; ++i) {
        const float x0 = in0 != nullptr ? in0[i] : 0.0f;
        const float x1 = in1 != nullptr ? in1[i] : 0.0f;

        if (mDirty || amountActive || offsetActive) {
            UpdatePotNetwork(offsetTarget, jumpOffset, amountActive, offsetActive);
        }

        // Summing stage.
        const float v = mNd + mKV;
        const float p = s.P * v + s.PC;
        const float z = mKX1 * x1 + mKX0 * x0 + mKB;
        const float y = Clamp(z + mSm, -15.0f, 15.0f);

        // Exponential converter.
        const float alpha = 19.923826f * p;
        const float q = s.E0 * v + s.E4 * y + s.E8;
        const float betaE = 19.923826f * q + mKE1;
        const float E = Exp(betaE) * alpha;
        float r = 0.0f;
        bool lowerBranch = true;
        if (E >= -0.36787945f) {
            r = q - (0.07013292f * RootOfPositive((E + 0.36787945f) * (1.3922112f - E)) - 0.05019116f);
            lowerBranch = r > mKE2;
        }
        if (lowerBranch) {
            const float Ep = Exp(2.0f * alpha - betaE) * alpha;
            r = 0.07013292f * RootOfPositive((1.3922112f - Ep) * (Ep + 0.36787945f)) + q - 0.05019116f - 2.0f * p;
        }
        float U = 29.51678f * r;
        const float Vb = s.EC * y + s.F0;
        for (int k = 0; k < 3; ++k) {
            const float H = ConverterNode(U, v);
            U = 29.51678f * (s.F8 * WrightOmega(13.592368f * (Vb - H) + s.F4) + Vb);
        }
        mNd = ConverterNode(U, v);
        const float Ie = Exp(U) + 1.0f;
        const float iB =
            1.219473e9f * WrightOmegaFast(0.6931472f * FastLog2(Ie) - 29.51678f * mNd - 18.52107f) / Ie - 11.029944f;
        const float iS = 0.018021828f * FastLog2(iB + 1.0f);

        // Relaxation core.
        const float l = CoreStep(iS, iB);

        // Output filter.
        const float mf = mO0 * l + mOm;
        mOm = mO1 * l - mOa * mf;
        const float wave = 1.2419355f * mf - 3.6290324f;
        out0[i] = wave;
        out1[i] = 1.3723829f * wave + 5.4783583f;

        mSm = z - mKA * y;

        // A state driven out of range by a degenerate input starts again from rest instead of
        // carrying a non-finite value into every later block.
        if (!std::isfinite(mG + mSm + mOm + mNd + mQPrev)) {
            ResetCircuit();
            out0[i] = 0.0f;
            out1[i] = 5.4783583f;
        }
    }

    mEmphasis.ProcessBlock(out0, out0, count);
    return true;
}

} // namespace Volmane::HalvernEngine
