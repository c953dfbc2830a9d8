#include "engine/instrument/modules/ComplexOscPartOne.h"

#include "engine/dsplibv1/Residuals.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

using dsplibv1::FastExp2;
using dsplibv1::FastLog2;
using dsplibv1::WrightOmega;
using dsplibv1::WrightOmegaFast;

// e to the power x through the fast base-2 power.
inline float ExpE(float inX) noexcept { return FastExp2(1.442695f * inX); }

inline float Clamp(float inX, float inLow, float inHigh) noexcept { return std::min(std::max(inX, inLow), inHigh); }

// Square root of a product that is only negative outside the range of the diode formulas;
// there it gives 0 instead of NaN.
inline float SafeSqrt(float inX) noexcept { return inX > 0.0f ? std::sqrt(inX) : 0.0f; }

// The switching instant as a fraction of the sub-sample: never before the part already consumed,
// never after its end (a later estimate would leave a negative remainder for the next phase).
inline float SwitchInstant(float inH, float inConsumed) noexcept {
    if (!(inH > inConsumed)) {
        return inConsumed;
    }
    return inH < 1.0f ? inH : 1.0f;
}

// Capacitor voltage of a charge.
inline float CoreVoltage(float inCharge) noexcept {
    return 0.0005221142f * SafeSqrt(inCharge + 3980214.3f) - 0.999995f * inCharge + 3.6829715f;
}

// An input voltage as the circuit can take it: a missing value (NaN) reads as 0 V and anything
// beyond +-1e6 V (far past the +-15 V rails) is limited, so that no infinity reaches the model.
inline float SafeVoltage(float inX) noexcept {
    if (!(inX == inX)) {
        return 0.0f;
    }
    return Clamp(inX, -1.0e6f, 1.0e6f);
}

constexpr float kLowerThreshold = -1.97952f;
constexpr float kThresholdBase = 0.987456f;
constexpr float kSnap = 0.001f;

} // namespace

ComplexOscPartOne::ComplexOscPartOne()
    : UnitModule("ComplexOscPartOne", kInputCount, kOutputCount, ParameterNameList(kComplexOscPartOneParameterNames))
{
    SetParameterRange(kPitchAmount, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kPitchAmountModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterStepCount(kPitchOffsetIsQuantized, 2);
    SetParameterRange(kPitchOffset, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterStepCount(kPitchOffsetQuantized, ComplexOscPartOneQuantisedOffsets.size());
    SetParameterRange(kPitchOffsetModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterStepCount(kPolarity, 2);
    SetParameterStepCount(kKeyboard, 2);
    SetParameterRange(kFine, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kFineModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
}

void ComplexOscPartOne::Release() {}

void ComplexOscPartOne::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 48000.0f;
    mRate = fs;
    mOversampling = fs < 88200.0f ? 2u : 1u;
    const float F = static_cast<float>(mOversampling) * fs;
    mTs = 1.0f / fs;
    mTF = 1.0f / F;
    const float Ts = mTs;
    const float TF = mTF;

    // Summing stage.
    const float t1 = std::tan(45454.547f * Ts);
    mKB = (t1 - 1.0f) / (t1 + 1.0f);
    mKA = -100000.0f * t1 / (t1 + 1.0f);
    mKS = -1e-7f * fs;
    mT48 = std::tan(48465.273f * Ts);

    // Exponential converter.
    const float X = 4.5454545e10f * Ts;
    mXa = 5.78186e-15f * X;
    mXb = -1506418.2f * Ts;
    mKFM = -668449.2f * Ts;
    mKW = std::log(X) - 29.134392f;
    const float lnDivider = std::log(6800.0f / (X + 6800.0f));
    mKE1 = -0.675f * lnDivider;
    mKE2 = 0.026f * lnDivider;
    mKE3 = mXb - mXa;
    mKE4 = 1.496e-7f * fs + 1.0f;
    {
        const float g1 = 1.0f / (9099272.0f / X + 1338.1282f);
        mSets[0] = {0.0014946251f * (21.486248f - mXa + mXb), g1, g1 * (mXb - (mXa + 7.8633294e-11f))};
    }
    {
        const float g1 = 1.0f / (9098559.0f / X + 1338.0233f);
        mSets[1] = {0.0014947422f * (21.624304f - mXa + mXb), g1, g1 * (mXb - (mXa + 7.8633294e-11f))};
    }

    // Core.
    mE1 = std::exp(-35637.57f * TF);
    mLog2E1 = FastLog2(mE1);
    mKL = 1.038f * (1.0f - mE1);
    mKC1 = -35637.57f * TF;
    mKC2 = -8271.869f * TF;
    mKC3 = 2.8060273e-5f * F;
    mKC4 = 30790.861f * TF;

    // Coupling filters.
    const float T0 = 6000000.0f * std::tan(7695.2993f * Ts);
    const float D0 = -T0 - 9797959.0f;
    mB00 = (3674234.5f - T0) / D0;
    mB01 = (-3674234.5f - T0) / D0;
    mA01 = (9797959.0f - T0) / D0;
    const float T1 = 4950000.0f * std::tan(6989.603f * Ts);
    const float D1 = -T1 - 7342036.5f;
    mB10 = (3337289.5f - T1) / D1;
    mB11 = (-3337289.5f - T1) / D1;
    mA11 = (7342036.5f - T1) / D1;

    mSigma = std::exp(-100.0f / fs);
}

void ComplexOscPartOne::OnReset()
{
    mM0 = -5.7110863f * mKS;
    mM1 = 0.0f;
    mM2 = 15.0f * (-0.3807391f * mT48 / (mT48 + 1.0f)) + 5.7110863f;
    mY = 0.0f;
    mRising = 1;
    mL = 0.0f;
    mQPrev = kCoreRest;
    mDPrev = 0.0f;
    // The capacitor holds the charge of the rest voltage, so that the first sub-sample continues
    // from the rest value the filters below are settled on (a charge of 0 would put the core at
    // 4.72 V, above its upper threshold, and start every voice with a transient).
    float charge = 4.77f;
    for (int i = 0; i < 4; ++i) {
        const float slope = 0.0002610571f / std::sqrt(charge + 3980214.3f) - 0.999995f;
        charge -= (CoreVoltage(charge) - kCoreRest) / slope;
    }
    mG = charge;
    mH0State = kCoreRest * (mB01 - mA01);
    mH1State = kPulseRest * (mB11 - mA11);
    mPulseDown.SetSteadyState(kPulseRest);
    mCoreDown.SetSteadyState(kCoreRest);
    mSP = 0.0f;
    mSO = 0.0f;
    mDirty = 0;
}

bool ComplexOscPartOne::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kPolarity)) {
        if (mParameters[kPolarity].mValue < 0.5f) {
            mG0 = mSets[0].g0;
            mG1 = mSets[0].g1;
            mG2 = mSets[0].g2;
            mH0 = 0.009911905f;
            mH1 = 0.0014946251f;
            mH2 = 0.009926742f;
            mH3 = 0.032174304f;
            mH4 = -0.00010996061f;
            mH5 = -2.0744007f;
            mVR = -2.6983678f;
        } else {
            mG0 = mSets[1].g0;
            mG1 = mSets[1].g1;
            mG2 = mSets[1].g2;
            mH0 = 0.009820476f;
            mH1 = 0.0014947423f;
            mH2 = 0.009835177f;
            mH3 = 0.0323835f;
            mH4 = -0.00010996924f;
            mH5 = -2.0744007f;
            mVR = -2.7046032f;
        }
        mVp = mVR + 6.0f;
        mDirty = 1;
    }
    if (IsParameterChanged(kFine) || IsParameterChanged(kFineModulation)) {
        mFz = Clamp(mParameters[kFine].mValue + mParameters[kFineModulation].mValue, 0.0f, 1.0f);
        mFm = 0.18872549f * mFz + 1.0f;
        mDirty = 1;
    }
    if (IsParameterChanged(kKeyboard) || IsParameterChanged(kPitchOffsetIsQuantized) ||
        IsParameterChanged(kPitchAmountModulation) || IsParameterChanged(kPitchOffsetModulation)) {
        mDirty = 1;
    }
    return true;
}

void ComplexOscPartOne::UpdatePotNetwork() noexcept
{
    const float keyboard = mParameters[kKeyboard].mValue;
    const float a = Clamp(mParameters[kPitchAmountModulation].mValue + mSP, 0.0f, 1.0f);
    const float ka = (1.0f - a) * a;
    const float na = 1.0f / (0.8333333f * ka + 1.0f);
    const float o = Clamp(mParameters[kPitchOffsetModulation].mValue + mSO, 0.0f, 1.0f);
    if (mParameters[kPolarity].mValue >= 0.5f) {
        const float op = 0.9900185f * o + 0.009981542f;
        const float ko = (1.0f - op) * op;
        const float no = 1.0f / (0.8333333f * ko + 1.0f);
        mC4 = (4.6875e-5f * ko + 0.0001125f * op) * no;
        mC2 = (-3.4722223e-6f * ko - 8.333333e-6f) * no;
        mC1 = (8.333333e-6f * a + 3.4722223e-6f * ka) * na;
        mC0 = (-3.4722223e-6f * ka - 8.333333e-6f) * na;
        mC3 = 0.0f;
    } else {
        const float op = 0.9906969f * o + 0.009303091f;
        const float ko = (1.0f - op) * op;
        const float no = 1.0f / (0.8333333f * ko + 1.0f);
        mC4 = (0.000159375f - 4.6875e-5f * op) * op * no;
        mC2 = (-1.6666667e-5f - 1.0416667e-5f * (ko + ka) - 5.787037e-6f * ka * ko) * no * na;
        mC3 = (1.1805556e-5f - 3.4722223e-6f * a) * a * na;
        mC0 = 0.0f;
        mC1 = 0.0f;
    }

    mKX = mC0 * mKA;
    mKY = mC1 * mKA;
    mKP = mKX * mKS;
    float* r = mR;
    r[1] = 15.0f - 15.0f * mKP;
    r[2] = 15.0f + 15.0f * mKP;

    const float Vp = mVp;
    const float denominator = ((mC0 - mC2) * Vp / 300.0f + 1.6666667e-7f * keyboard) * mFm +
                              (6.4370914e-7f * mFz + 3.4138889e-6f) * Vp;
    const float tau = std::tan(mTs * (mFm * Vp / 6.0f) / denominator);
    mKT = 1.0f / (tau + 1.0f) - 1.0f;
    mKU = tau / (tau + 1.0f) - 1.0f / (tau + 1.0f);

    mKN = 100000.0f * mKT * (mC3 - mC1);
    mKM = 5.0f * keyboard * mKT / Vp;
    mKO = 100000.0f * mKT * mC4 - (6.25f / mFm) * mKT;
    mOp = mKO + 15.0f * mKT;
    mOm = mKO - 15.0f * mKT;

    r[3] = 15.0f - mOp;
    r[4] = -15.0f - mOp;
    r[5] = 15.0f - mOm;
    r[6] = -15.0f - mOm;
    mKV = 1.0f / (1.0f - mKP * mKT);
    mKJ = mKO * mKP * mKV;
    r[7] = r[3] * mKP + r[1];
    r[8] = r[6] * mKP - r[1];
    r[9] = r[1] * mKT + r[3];
    r[10] = r[6] - r[1] * mKT;
    mDirty = 0;
}

float ComplexOscPartOne::SummingStage(float inKey, float inPitch) noexcept
{
    const float* r = mR;
    const float A = mKM * inKey + mKN * inPitch;
    const float B = mKY * inPitch + mKX * mM0;
    const float x = B + mM1;
    const float v = A + mM2;
    const float z = mKT * x + v;
    const float w = mKP * v + x;
    float node;
    float out;
    if ((x >= r[1] && v >= r[3]) || (x >= r[2] && v <= r[4]) || (w >= r[7] && r[4] < v && v < r[3])) {
        node = 15.0f;
        out = Clamp(v + mOp, -15.0f, 15.0f);
    } else if ((x <= -r[2] && v >= r[5]) || (x <= -r[1] && v <= r[6]) || (w <= r[8] && r[6] < v && v < r[5])) {
        node = -15.0f;
        out = Clamp(v + mOm, -15.0f, 15.0f);
    } else if (z >= r[9] && -r[2] < x && x < r[1]) {
        node = x + 15.0f * mKP;
        out = 15.0f;
    } else if (z <= r[10] && -r[1] < x && x < r[2]) {
        node = x - 15.0f * mKP;
        out = -15.0f;
    } else {
        node = mKV * w + mKJ;
        out = mKT * node + v + mKO;
    }
    mM0 = mKS * out;
    mM1 = mKP * out + B - mKB * node;
    mM2 = mKT * node + A + mKO - mKU * out;
    return out;
}

void ComplexOscPartOne::Converter(float inLinear, float inOut) noexcept
{
    constexpr float kInvE = 0.36787945f;
    const float yl = mKFM * inLinear + mY;
    const float p = mG1 * yl + mG2;
    const float q = mH1 * yl + mH0 * inOut + mG0;
    const float alpha = 25.961538f * p;
    const float beta = 25.961538f * q + mKE1;
    const float E = ExpE(beta) * alpha;
    auto lowerBranch = [&]() noexcept {
        const float Ep = ExpE(2.0f * alpha - beta) * alpha;
        return 0.053822547f * SafeSqrt((1.3922112f - Ep) * (Ep + kInvE)) - 0.03851852f - 2.0f * p + q;
    };
    float r;
    if (E >= -kInvE) {
        r = q - (0.053822547f * SafeSqrt((E + kInvE) * (1.3922112f - E)) - 0.03851852f);
        if (r > mKE2) {
            r = lowerBranch();
        }
    } else {
        r = lowerBranch();
    }

    const float L = yl + mKE3;
    const float Vb = mH2 * inOut + mH3;
    float U = 38.461536f * r;
    const float fs = mRate;
    for (int i = 0; i < 3; ++i) {
        const float Dd = fs * ExpE(-15.715301f - U) + mKE4;
        const float Y = Clamp(
            WrightOmega(0.6931472f * FastLog2(Dd) + U - 38.461536f * L + mKW) * 0.026f / Dd + L, -15.0f, 15.0f);
        U = 38.461536f * (mH4 * WrightOmega(13.592368f * (Vb - Y) + mH5) + Vb);
    }
    const float Dd = fs * ExpE(-15.715301f - U) + mKE4;
    mY = Clamp(WrightOmega(0.6931472f * FastLog2(Dd) + U - 38.461536f * L + mKW) * 0.026f / Dd + L, -15.0f, 15.0f);

    const float Ie = ExpE(U) + 1.0f;
    mIB = 646849860.0f * WrightOmegaFast(0.6931472f * FastLog2(Ie) - 38.461536f * mY - 20.309715f) / Ie - 0.9781526f;
    mIS = 0.018021828f * FastLog2(mIB + 1.0f);
}

bool ComplexOscPartOne::StateIsFinite() const noexcept
{
    const float sum = mM0 + mM1 + mM2 + mY + mL + mQPrev + mG + mH0State + mH1State + mIS + mIB +
                      mPulseDown.mState[0] + mPulseDown.mState[1] + mPulseDown.mState[2] + mPulseDown.mState[3] +
                      mCoreDown.mState[0] + mCoreDown.mState[1] + mCoreDown.mState[2] + mCoreDown.mState[3];
    return std::isfinite(sum);
}

void ComplexOscPartOne::CoreStep(float& outPulse, float& outCore) noexcept
{
    float a = 0.0f; // part of the sub-sample already consumed
    float b = 1.0f; // part still to run
    float P = kPulseRest;
    float Q = kCoreRest;
    for (int switches = 0;; ++switches) {
        if (switches > kMaxSwitchesPerStep) {
            // The core would switch faster than it can be followed: hold the rest values for
            // this sub-sample, as for any cycle shorter than two sub-samples.
            P = kPulseRest;
            Q = kCoreRest;
            break;
        }
        if (mRising == 0) {
            // Charging: the pulse is high and sags upwards.
            const float lN = a == 0.0f ? mE1 * mL + mKL : (mL - 1.038f) * FastExp2(b * mLog2E1) + 1.038f;
            P = lN + 3.504f;
            const float m = 3.3379352f - 0.7349043f * lN;
            const float o = 38.461536f * (m - mIS);
            const float ga = WrightOmega(26.595064f - o);
            const float gb = FastExp2(1.442695f * (38.461536f * m - o) - 47.265522f);
            const float gN = 212765950.0f * (0.000998283f * ga - 5.911e-15f - (gb - 5.911e-15f)) * b * mTF + mG;
            Q = CoreVoltage(gN);

            float h;
            if (Q <= mQPrev) {
                h = a;
            } else {
                const float w = 1.0f / (Q - mQPrev);
                const float t0 = ((Q - 1.884288f) * a - mQPrev + 1.884288f) * w;
                const float ee = w * mKC4 * b * (mL - 1.038f) * ExpE((t0 - a) * mKC1);
                h = (1.3973161f * SafeSqrt((1.3922112f - ee) * (ee + 0.36787945f)) - 1.0f) * mKC3 + t0;
            }
            const float d = 0.864f * lN + kThresholdBase;
            if (Q <= d) {
                // No switch in this sub-sample.
                const float f = b > 0.0f ? (Q - mQPrev) / b : 0.0f;
                const float e = (h - a) * f + mQPrev + 1.97952f;
                mL = lN;
                mQPrev = Q;
                mDPrev = d;
                mG = gN;
                bool hold;
                float wS = 0.0f;
                if (e != 0.0f) {
                    wS = 0.5f * f / e;
                    hold = !(wS <= 0.5f);
                } else {
                    hold = f > 0.0f; // an unbounded width
                }
                if (hold) {
                    Q = kCoreRest;
                    P = kPulseRest;
                } else if (wS > 0.0f) {
                    const float phi = Clamp(0.5f * (Q + 1.97952f) / e, 0.0f, 0.49999997f);
                    P = P - 0.5f * dsplibv1::StepResidual(phi, wS, lN, 1.1574074f * e);
                    Q = Q - 0.5f * e * dsplibv1::RampResidual(phi, wS);
                }
                if (Q == d) {
                    mRising = 1;
                }
                break;
            }
            // Switch at the upper threshold: state at the switching instant, then discharge.
            h = SwitchInstant(h, a);
            mRising = 1;
            if (b > 0.0f) {
                const float j = 1.0f / b;
                mQPrev = (h - a) * j * Q + (1.0f - h) * j * mQPrev;
                mG = (h - a) * j * gN + (1.0f - h) * j * mG;
            } else {
                mQPrev = Q;
                mG = gN;
            }
            a = h;
            b = 1.0f - h;
        } else {
            // Discharging: the pulse is low.
            P = 0.07f;
            const float m = 38.461536f * (1.3636364f - (1.5395034e-13f * mIB + mIS));
            const float ga = WrightOmega(26.595064f - m);
            const float gb = ExpE(-30.783373f - m);
            const float gN = 212765950.0f * (0.000998283f * ga - 5.911e-15f - (gb - 5.911e-15f)) * b * mTF + mG;
            Q = CoreVoltage(gN);
            if (Q >= kLowerThreshold) {
                // No switch in this sub-sample.
                mG = gN;
                const float qOld = mQPrev;
                mQPrev = Q;
                if (qOld > Q && b > 0.0f) {
                    const float bb = b / (qOld - Q);
                    const float cc = 3.863808f * bb;
                    const float ee = cc * mKC2 * ExpE(cc * mKC1);
                    const float F = (1.3973161f * SafeSqrt((1.3922112f - ee) * (ee + 0.36787945f)) - 1.0f) * mKC3 + cc;
                    const float wS = 0.5f / F;
                    if (wS > 0.5f) {
                        Q = kCoreRest;
                        P = kPulseRest;
                    } else {
                        const float Fp = F / bb;
                        const float phi = Clamp(0.5f * (Fp - 1.97952f - Q) / Fp, 0.0f, 0.49999997f) + 0.5f;
                        P = P - 0.5f * dsplibv1::StepResidual(phi, wS, 0.0f, 1.1574074f * Fp);
                        Q = Q - 0.5f * Fp * dsplibv1::RampResidual(phi, wS);
                    }
                }
                if (Q == kLowerThreshold) {
                    mRising = 0;
                    mL = 0.0f;
                    mDPrev = kThresholdBase;
                }
                break;
            }
            // Switch at the lower threshold: state at the switching instant, then charge.
            float h = Q >= mQPrev ? a : (mQPrev + 1.97952f * b - Q * a) / (mQPrev - Q);
            h = SwitchInstant(h, a);
            mRising = 0;
            mL = 0.0f;
            mQPrev = kLowerThreshold;
            mDPrev = kThresholdBase;
            mG = b > 0.0f ? ((h - a) * gN + (1.0f - h) * mG) / b : gN;
            a = h;
            b = 1.0f - h;
        }
    }
    outPulse = P;
    outCore = Q;
}

bool ComplexOscPartOne::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    SetBlockSize(static_cast<uint32_t>(std::max(ioData.mSampleCount, 0)));
    const int32_t frames = ioData.mSampleCount;
    if (frames <= 0 || ioData.mOutputs == nullptr) {
        return true;
    }
    float* out0 = ioData.mOutputCount > 0 ? ioData.mOutputs[0] : nullptr;
    float* out1 = ioData.mOutputCount > 1 ? ioData.mOutputs[1] : nullptr;
    auto input = [&](uint32_t inIndex) -> const float* {
        return (ioData.mInputs != nullptr && inIndex < ioData.mInputCount) ? ioData.mInputs[inIndex] : nullptr;
    };
    const float* in0 = input(0);
    const float* in1 = input(1);
    const float* in2 = input(2);

    const bool quantised = mParameters[kPitchOffsetIsQuantized].mValue > 0.5f;
    const bool quantiseSwitched = IsParameterChanged(kPitchOffsetIsQuantized);
    float offsetTarget = mParameters[kPitchOffset].mValue;
    if (quantised) {
        const float position = mParameters[kPitchOffsetQuantized].mValue;
        const auto index = static_cast<size_t>(
            std::clamp(position, 0.0f, static_cast<float>(ComplexOscPartOneQuantisedOffsets.size() - 1)));
        offsetTarget = ComplexOscPartOneQuantisedOffsets[index];
    }
    const float amountTarget = mParameters[kPitchAmount].mValue;
    bool amountActive = amountTarget != mSP;
    bool offsetActive = offsetTarget != mSO;
    const float sigma = mSigma;

    for (int32_t i = 0; i < frames; ++i) {
        const float k0 = in0 != nullptr ? SafeVoltage(in0[i]) : 0.0f;
        const float k1 = in1 != nullptr ? SafeVoltage(in1[i]) : 0.0f;
        const float k2 = in2 != nullptr ? SafeVoltage(in2[i]) : 0.0f;

        if (mDirty != 0 || amountActive || offsetActive) {
            if (amountActive) {
                mSP = sigma * mSP + (1.0f - sigma) * amountTarget;
                if (std::fabs(mSP - amountTarget) <= kSnap) {
                    mSP = amountTarget;
                    amountActive = false;
                }
            }
            if (offsetActive) {
                if (quantised || quantiseSwitched) {
                    mSO = offsetTarget;
                    offsetActive = false;
                } else {
                    mSO = sigma * mSO + (1.0f - sigma) * offsetTarget;
                    if (std::fabs(mSO - offsetTarget) <= kSnap) {
                        mSO = offsetTarget;
                        offsetActive = false;
                    }
                }
            }
            UpdatePotNetwork();
        }

        const float stage = SummingStage(k0, k1);
        Converter(k2, stage);

        float P;
        float Q;
        if (mOversampling == 2) {
            float p0;
            float q0;
            CoreStep(p0, q0);
            mPulseDown.Process(p0);
            mCoreDown.Process(q0);
            CoreStep(p0, q0);
            P = mPulseDown.Process(p0);
            Q = mCoreDown.Process(q0);
        } else {
            CoreStep(P, Q);
        }

        const float y0 = mB00 * Q + mH0State;
        mH0State = mB01 * Q - mA01 * y0;
        const float y1 = mB10 * P + mH1State;
        mH1State = mB11 * P - mA11 * y1;
        if (out0 != nullptr) {
            out0[i] = y0;
        }
        if (out1 != nullptr) {
            out1[i] = y1;
        }
    }
    if (!StateIsFinite()) {
        // Nothing above should lead here; if it ever does, restart from rest rather than
        // carry a poisoned state into every later block.
        OnReset();
        mDirty = 1;
    }
    return true;
}

} // namespace Volmane::HalvernEngine
