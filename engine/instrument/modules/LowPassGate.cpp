#include "engine/instrument/modules/LowPassGate.h"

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

// The resting circuit: its output node and the square-law node.
constexpr float kRestOutput = 0.51891017f;
constexpr float kRestSquareLaw = 0.0010345940f;

constexpr float kDarkResistance = 400000000.0f; // ohms, the resistor with the LED off
constexpr float kDarkConductance = 2.5e-9f;
constexpr float kRestLevelOffset = -0.012876261f; // level offset coefficient for both pots at 0

// A gate whose audio input has been silent this long, and whose output is below the rest
// threshold, outputs exactly 0. Without it the circuit's rest bias (about 0.52 inside the
// network) leaves single-precision rounding noise of up to about 1e-4 V at the output while
// nothing plays, and knob or control moves without audio leave bias shifts of a few mV. The
// threshold (60 dB below a 5 V signal) sits above both; any signal passes untouched.
constexpr int32_t kRestSilentSamples = 64;
constexpr float kRestThreshold = 5.0e-3f;

// Values of states that decay towards zero are cleared well before they become subnormal.
constexpr float kTiny = 1.0e-30f;

inline void FlushTiny(float& ioValue) noexcept
{
    if (std::fabs(ioValue) < kTiny) {
        ioValue = 0.0f;
    }
}

inline void FlushTiny(dsplibv1::OversamplingFilter& ioFilter) noexcept
{
    for (float& state : ioFilter.mState) {
        FlushTiny(state);
    }
}

inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

// Corner of a one-pole stage at the circuit rate: the gain of its bilinear integrator.
inline float StageGain(float inCorner, float inOmega) noexcept
{
    const float tau = std::tan(inCorner * inOmega);
    return tau / (tau + 1.0f);
}

} // namespace

LowPassGate::LowPassGate()
    : UnitModule("LowPassGate", kInputCount, kOutputCount, ParameterNameList(kLowPassGateParameterNames))
{
    // The instrument's set-up converts records 0 to 8; the vactrol records keep these.
    SetParameterRange(kVactrolAttack, dsplibv1::eLinearMappedParameter, 0.000001f, 0.05f, 0.0f);
    SetParameterRange(kVactrolRelease, dsplibv1::eLinearMappedParameter, 100000.0f, 1000000000.0f, 0.0f);
    SetParameterStepCount(kVactrolTime, 3);
}

void LowPassGate::Release() {}

void LowPassGate::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 44100.0f;
    mRate = fs;
    mOversampling = fs < 88200.0f ? 2 : 1;
    mCircuitRate = static_cast<float>(mOversampling) * fs;
    // The up-sampler's zero-stuffing halves the gain: the oversampled path scales by two more.
    mInputScale = mOversampling == 2 ? 0.02f : 0.01f;
    const float F = mCircuitRate;

    // Control stage.
    mAlpha = std::exp(-233.3446f / fs);
    const float d = 1.0f - mAlpha;
    mC1 = 13.000878f * d;
    mC2 = -12.986385f * d;
    const float f0 = 20.599907f * mC1 + 1.0f;
    mC3 = -1.0f / f0;
    const float g0 = (4285.5073f * d) * 3.9e-11f;
    mC4 = mC3 * g0;
    mC5 = std::log(-mC4) + 1.6347557f;
    mC6 = -1.0f / (f0 - mC2);
    mC7 = std::log(-mC6 * 4285.5073f * d) - 22.332705f;
    mC8 = -1.0f / (20.599907f * mC2 + f0);
    mC9 = mC8 * g0;
    mC10 = std::log(-mC9) + 1.6347557f;
    mC12 = mC9 + 2.4613354f * mC6 * mC2;

    // LED fall.
    mLambda = 43.982296f / fs;
    mMu = std::exp(-mLambda);

    // Output stage.
    mP1 = 0.02044f * fs;
    mP2 = 0.006060606f * fs;
    mP3 = 0.00013333333f * fs;
    mP4 = -0.02f * fs;

    // Filter network.
    mQ1 = 0.006060606f * F;
    mQ2 = 8.545455e-7f * F * F;
    mQ3 = 2.88204e-6f * F * F;
    mQ4 = 0.050581f * F;
    mQ5 = 0.02044f * F;
    mQ6 = 0.000141f * F;
    mBeta0 = std::exp(-96.7118f / F);
    mOmega = 3.14159265358979323846f / F;
    // Corners are pre-warped with tan: keep them clear of the circuit rate's Nyquist limit,
    // which only a rate below the supported range would reach.
    mCornerLimit = std::min(20000.0f, 0.45f * F);

    // Parameter smoothing.
    mSigmaLevel = std::exp(-50.0f / fs);
    mSigmaAmount = std::exp(-100.0f / fs);
    mSigmaAmountMod = std::exp(-1351.3513f / fs);
}

void LowPassGate::OnReset()
{
    mVc = 0.0f;
    mLed = 0.0f;
    mTargetConductance = kDarkConductance;
    mResistance = kDarkResistance;
    mConductance = kDarkConductance;
    mZ0 = mZ1 = mZ2 = 0.0f;
    mZ3 = mZ3p = 0.0f;
    mZ4 = mZ4p = kRestSquareLaw;
    mZ5 = mZ5p = kRestOutput;
    mHx = kRestOutput;
    mHy = 0.0f;
    mUp.Reset();
    mDown.Reset();
    if (mOversampling == 2) {
        mDown.SetSteadyState(kRestOutput);
    }
    mSmoothAmount = mSmoothAmountMod = mSmoothGain = mSmoothOffset = 0.0f;
    mSilentRun = kRestSilentSamples; // the rest point carries no audio history
    mLg = 0.0f;
    mLo = kRestLevelOffset;
    UpdateChannel(0.0f);
}

bool LowPassGate::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kVactrolTime)) {
        const float position = mParameters[kVactrolTime].mValue;
        if (position == 0.0f) {
            SetParameter(kVactrolAttack, 0.09f);
            SetParameter(kVactrolRelease, 0.08f);
        } else if (position == 1.0f) {
            SetParameter(kVactrolAttack, 0.15f);
            SetParameter(kVactrolRelease, 0.037f);
        } else {
            SetParameter(kVactrolAttack, 0.3f);
            SetParameter(kVactrolRelease, 0.009f);
        }
    }
    if (IsParameterChanged(kVactrolAttack)) {
        // Bilinear one-pole of the resistor's conductance with the attack time constant.
        const float k = mParameters[kVactrolAttack].mValue * 2.0f * mRate;
        mA0 = 1.0f / (k + 1.0f);
        mA1 = (1.0f - k) * mA0;
    }
    if (IsParameterChanged(kVactrolRelease)) {
        mRho = mParameters[kVactrolRelease].mValue / mRate;
    }
    if (IsParameterChanged(kMode) || IsParameterChanged(kModeModulation)) {
        SetModeConstants(mParameters[kMode].mValue + 2.0f * mParameters[kModeModulation].mValue);
        UpdateModeCombination();
    }
    return true;
}

void LowPassGate::SetModeConstants(float inMode) noexcept
{
    if (inMode < 0.5f) {
        mM1 = 14898.42f;
        mM2 = 11739.201f;
        mBetaM = mBeta0;
        mGammaM = 0.0f;
        mVca = false;
    } else if (inMode < 1.5f) {
        mM1 = 2200000.0f;
        mM2 = 79.49797f;
        mBetaM = mBeta0;
        mGammaM = 0.0f;
        mVca = false;
    } else {
        mM1 = 2200000.0f;
        mM2 = 79.49797f;
        mBetaM = 0.0f;
        mGammaM = 1.0f;
        mVca = true;
    }
}

void LowPassGate::UpdateModeCombination() noexcept
{
    const float* eta = mEta;
    mMc0 = 1.0f / (1.0f - eta[6] * mBetaM);
    mMc1 = mMc0 * mGammaM;
    mMc2 = mMc0 * mBetaM;
    mMc3 = mMc2 * eta[5];
    mMc4 = mMc2 * eta[9];
    mQc4 = mMc1 * eta[6];
    mQc5 = mMc3 * eta[6] + eta[5];
    mQc6 = mMc4 * eta[6] + eta[9];
}

void LowPassGate::UpdateChannel(float inAmount) noexcept
{
    const float E = inAmount;
    const float E2 = E * E;

    // Output stage.
    const float kc = 1.0f + 0.3030303f * E;
    const float av = E * (1.0f - E) * mP2;
    const float au = av + mP1 + E * mP3;
    const float at = 1.0f / (kc + au);
    mHo = (kc - au) * at;
    mHg = (mP4 - av) * at;

    // Filter network.
    const float dw = E2 * mQ1 - kc * mQ4;
    const float dd = E2 * mQ2 - kc * mQ3;
    const float db = E2 * mQ1 - kc * mQ5;
    const float v = 1.0f / (kc - dd - dw);
    const float u = (db - kc) * v;
    const float e = (-db - kc) * v;
    mEta[1] = 2.0f * v * (dd + kc);
    mEta[2] = (kc - dd + dw) * v;
    mEta[3] = 30000.0f * v * kc;
    mEta[4] = -15000.0f * e;
    mEta[5] = -15000.0f * u;
    mEta[6] = -mQ6 * u;
    mEta[7] = 2.0f * v * dd;
    mEta[8] = mQ6 * e;
    mEta[9] = 15.0f * u;
    mEta[10] = -30.0f * v * kc;
    mEta[11] = 15.0f * e;

    UpdateModeCombination();
}

void LowPassGate::UpdateLevel(float inGain, float inOffset) noexcept
{
    const float a = Clamp(inGain, 0.0f, 1.0f);
    const float b = Clamp(inOffset, 0.0f, 1.0f);
    const float ka = (1.0f - a) * a;
    const float kb = (1.0f - b) * b;
    const float nn = 1.0f / ((0.64069074f * ka + 0.8010811f) * kb + 0.8010811f * ka + 1.0f);
    mLg = (0.024431279f * kb + 0.029317535f) * (3.4f - a) * nn * a;
    mLo = (((1.1125271f * ka - (0.3209537f * ka + 0.38510048f) * b) + 1.3349886f) * b - 0.010686241f * ka -
           0.012876261f) *
          nn;
}

bool LowPassGate::StepSmoother(float& ioState, float inTarget, float inFactor) noexcept
{
    ioState = inFactor * ioState + (1.0f - inFactor) * inTarget;
    if (std::fabs(ioState - inTarget) <= 0.001f) {
        ioState = inTarget;
        return false;
    }
    return true;
}

void LowPassGate::UpdateStageCoefficients() noexcept
{
    const float G = mConductance;

    // First stage: the resistor against the mode's network.
    const float k = G * mM1;
    float r = k / (k + 1.0f);
    const float f1 = (k + 1.0f) * mM2;
    if (f1 < mCornerLimit) {
        const float g1 = StageGain(f1, mOmega);
        r = r * g1;
        mA1s = r;
        mB1s = 2.0f * g1 - 1.0f;
    } else {
        mA1s = 0.0f;
        mB1s = 0.0f;
    }
    mR = r;

    // Second stage.
    if (!mVca) {
        mS = mSg = 0.0f;
        const float f2 = 1.4468631e9f * G;
        if (f2 < mCornerLimit) {
            const float g2 = StageGain(f2, mOmega);
            mU = 0.5f * g2;
            mP = mU;
            mB2 = 2.0f * g2 - 1.0f;
        } else {
            mU = 0.5f;
            mP = 0.0f;
            mB2 = 0.0f;
        }
    } else {
        const float k2 = 2200000.0f * G;
        const float d2 = 2.0f * k2 + 1.0f;
        mU = k2 / d2;
        const float f2 = 14.703894f * d2;
        if (f2 < mCornerLimit) {
            const float g2 = StageGain(f2, mOmega);
            mU = mU * g2;
            mSg = mS = 0.95528454f * (1.0f - g2);
            mP = mU;
            mB2 = 2.0f * g2 - 1.0f;
        } else {
            mSg = mS = mP = mB2 = 0.0f;
        }
    }

    mV = 1.0f / (1.0f - mSg * mQc4);
    mSv = mSg * mV;
    mY = mV * mU;
    mW = mSv * mQc5;
    mZ = mSv * mQc6;
    mVb = 1.0f / (1.0f - mR * mY);
    mRb = mR * mVb;
    mT1 = mRb * mW;
    mT2 = mRb * mY;
    mT3 = mRb * mZ;

    const float D = 1.0f / (mT1 - (mT1 * mY + mW) * mQc4 - mQc5);
    mK1 = -2.001f * D;
    mK2 = 530.7856f * D * D;
    mK3 = (mQc4 * mY * (mT2 + 1.0f) - mT2) * D;
    mK4 = 23.038784f * D;
    mK5 = ((mT3 * mY + mZ) * mQc4 + mQc6 - 2.001f - mT3) * D + mK2;
}

float LowPassGate::CircuitStep(float xs) noexcept
{
    const float* eta = mEta;
    const float Gs = eta[8] * mZ3p + eta[4] * mZ4p - eta[2] * mZ5p + eta[11] + eta[3] * mZ4 + eta[7] * mZ3 -
                     eta[1] * mZ5 + eta[10];
    const float Is = (mZ3 - mZ5) * mBetaM * mMc0 + Gs * mMc2;
    const float Ms = (mP * mZ1 - mS * mZ5 - mB2 * mZ2) * mV + Gs * mSv;
    const float Xs = (mA1s * mZ2 - mB1s * mZ0) * mVb + Ms * mRb;

    const float q = ((Xs - Gs) - ((mY * Xs + Ms) * mMc1 + Is) * eta[6]) * 0.49975014f * mK1 + mK3 * xs + mK5;
    float wq = q + 2.0f * mK4 * std::sqrt(std::max(q, 0.0f)) + mK2;

    const float bq = mT2 * xs + Xs + mT3;
    float kq = mT1 * wq + bq;
    float mq = xs + kq;
    float nq = mW * wq + mY * mq + Ms + mZ;
    float oq = mMc3 * wq + mMc1 * nq + Is + mMc4;
    float pq = eta[5] * wq + eta[6] * oq + Gs + eta[9];
    if (kq - pq < -2.001f) {
        // The square-law element is off.
        wq = 0.0f;
        kq = bq;
        mq = xs + kq;
        nq = mW * wq + mY * mq + Ms + mZ;
        oq = mMc3 * wq + mMc1 * nq + Is + mMc4;
        pq = eta[5] * wq + eta[6] * oq + Gs + eta[9];
    }

    mZ0 = kq;
    mZ1 = mq;
    mZ2 = nq;
    mZ3p = mZ3;
    mZ3 = oq;
    mZ4p = mZ4;
    mZ4 = wq;
    mZ5p = mZ5;
    mZ5 = pq;
    FlushTiny(mZ0);
    FlushTiny(mZ1);
    FlushTiny(mZ2);
    FlushTiny(mZ3);
    FlushTiny(mZ4);
    return pq;
}

float LowPassGate::ProcessSample(float x, float v) noexcept
{
    // Control stage: the CV through the level pots into the LED driver.
    const float uc = 89.57931f * (v * mLg + mLo);
    const float a = uc + 4.5867687e-6f;
    const float h = mC1 * uc + mVc;
    float t = mC6 * h + mC12;
    float y = std::min(-0.195f * std::max(mC7 - 5.1282053f * t, 0.0f) - t, 3.9f);
    float e = a - 20.599907f * y;
    float w = 4.3928795f * (e - y) - 10.81235f;
    if (w < 0.0f) {
        t = mC8 * (mC2 * a + h) + mC9;
        y = std::min(-0.195f * std::max(mC10 - 5.1282053f * t, 0.0f) - t, 3.9f);
        e = a - 20.599907f * y;
        w = 4.3928795f * (e - y) - 10.81235f;
    }
    e = Clamp(e - 0.22764112f * WrightOmegaFast(w), -13.0f, 13.0f);
    t = mC3 * (mC2 * e + h) + mC4;
    const float y3 = std::min(-0.195f * WrightOmega(mC5 - 5.1282053f * t) - t, 3.9f);
    mVc = mAlpha * y3;

    // LED: rises at once with its drive, falls slowly.
    float brightness = 37.037037f * std::max(0.009714738f * y3 - 0.00637118f, 0.0f);
    if (brightness < mLed) {
        brightness = mLambda * brightness + mMu * mLed;
    }
    mLed = Clamp(brightness, 0.0f, 1.0f);
    FlushTiny(mLed);
    const float current =
        std::max(0.003030303f * (Clamp(uc - 20.599907f * y3, -13.0f, 13.0f) - e), LowPassGateFloor);

    // Light-dependent resistor: follows a falling target with the attack time constant, a
    // rising one at the release slope.
    const float target = FastExp2(26.98211f / (0.30103f * FastLog2(current) + 5.361742f));
    float resistance;
    float conductance;
    if (target < mResistance) {
        conductance = (1.0f / target + mTargetConductance) * mA0 - mA1 * mConductance;
        resistance = 1.0f / conductance;
    } else {
        resistance = std::min(mResistance + mRho, target);
        conductance = 1.0f / resistance;
    }
    mTargetConductance = 1.0f / target;
    mResistance = resistance;
    mConductance = conductance;

    UpdateStageCoefficients();

    float result;
    if (mOversampling == 1) {
        result = CircuitStep(x);
    } else {
        mDown.Process(CircuitStep(mUp.Process(x)));
        result = mDown.Process(CircuitStep(mUp.Process(0.0f)));
        FlushTiny(mUp);
        FlushTiny(mDown);
    }

    // Output stage.
    const float out = (mHx - result) * mHg - mHo * mHy;
    mHx = result;
    mHy = out;
    FlushTiny(mHy);
    return mHy;
}

bool LowPassGate::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t n = ioData.mSampleCount;
    if (n <= 0 || ioData.mOutputs == nullptr || ioData.mOutputCount < 1 || ioData.mOutputs[0] == nullptr) {
        SetParameter(kLedOut, mLed);
        return true;
    }
    float* out = ioData.mOutputs[0];
    const float* audio = nullptr;
    const float* control = nullptr;
    if (ioData.mInputs != nullptr) {
        if (ioData.mInputCount > 0) {
            audio = ioData.mInputs[0];
        }
        if (ioData.mInputCount > 1) {
            control = ioData.mInputs[1];
        }
    }

    const float levelGain = mParameters[kLevelAmount].mValue;
    const float levelGainMod = mParameters[kLevelAmountModulation].mValue;
    const float levelOffset = mParameters[kLevelOffset].mValue;
    const float levelOffsetMod = mParameters[kLevelOffsetModulation].mValue;
    const float amount = mParameters[kChannelAmount].mValue;
    const float amountMod = mParameters[kChannelAmountMod].mValue;

    bool gainActive = levelGain != mSmoothGain || IsParameterChanged(kLevelAmountModulation);
    bool offsetActive = levelOffset != mSmoothOffset || IsParameterChanged(kLevelOffsetModulation);
    bool amountActive = amount != mSmoothAmount;
    bool amountModActive = amountMod != mSmoothAmountMod;

    // Each sample reads its input before writing its output, so input 0 (or the control
    // voltage) may share the output's buffer.
    for (int32_t i = 0; i < n; ++i) {
        const float x = (audio != nullptr ? audio[i] : 0.0f) * mInputScale;
        const float v = control != nullptr ? control[i] : 0.0f;

        if (gainActive || offsetActive) {
            if (gainActive) {
                gainActive = StepSmoother(mSmoothGain, levelGain, mSigmaLevel);
            }
            if (offsetActive) {
                offsetActive = StepSmoother(mSmoothOffset, levelOffset, mSigmaLevel);
            }
            UpdateLevel(levelGainMod + mSmoothGain, levelOffsetMod + mSmoothOffset);
        }
        if (amountActive || amountModActive) {
            if (amountActive) {
                amountActive = StepSmoother(mSmoothAmount, amount, mSigmaAmount);
            }
            if (amountModActive) {
                amountModActive = StepSmoother(mSmoothAmountMod, amountMod, mSigmaAmountMod);
            }
            UpdateChannel(Clamp(mSmoothAmount + mSmoothAmountMod, 0.0f, 1.0f));
        }

        const float y = ProcessSample(x, v) * 100.0f;
        mSilentRun = x != 0.0f ? 0 : std::min(mSilentRun + 1, kRestSilentSamples);
        out[i] = (mSilentRun >= kRestSilentSamples && std::fabs(y) < kRestThreshold) ? 0.0f : y;
    }

    SetParameter(kLedOut, mLed);
    return true;
}

} // namespace Volmane::HalvernEngine
