#include "engine/instrument/modules/ComplexOscPartTwo.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace Volmane::HalvernEngine {

namespace {

using dsplibv1::FastExp2;
using dsplibv1::FastLog2;
using dsplibv1::WrightOmegaFast;

constexpr ComplexOscPartTwo::Coefficients kSet2 = {0.0433323695757374, 0.1733294783029496, 0.2599942174544244,
                                                   1.151525994501016,  -1.342412469427402, 0.762186979040226,
                                                   -0.264618417325639};
constexpr ComplexOscPartTwo::Coefficients kSet4 = {0.00330248474737807, 0.01320993898951229, 0.01981490848426843,
                                                   2.88338551221026,    -3.51977869926822,   2.092400297932022,
                                                   -0.508846866832111};
constexpr ComplexOscPartTwo::Coefficients kSet8 = {0.000236548946391834, 0.000946195785567336, 0.001419293678351,
                                                   3.542402529057845,    -4.829417380210622,   2.995732118488815,
                                                   -0.712502050478307};

// Reciprocal from the processor's estimate refined by one Newton step.
inline float Reciprocal(float inX) noexcept {
    const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(inX)));
    return estimate * (2.0f - inX * estimate);
}

// Clamp that also sends NaN to the lower bound (used where the result indexes a table).
inline float ClampIndexable(float inX, float inLow, float inHigh) noexcept {
    const float upper = inX < inHigh ? inX : inHigh;
    return upper > inLow ? upper : inLow;
}

inline float Clamp(float inX, float inLow, float inHigh) noexcept { return std::min(std::max(inX, inLow), inHigh); }

// Antiderivative of the core-voltage shaper at |v| = m.
inline float ShaperAntiderivative(float inM) noexcept {
    const float m = inM;
    if (m >= 1.5971857f) {
        return (((9.4548595e-5f * m - 0.0011086435f) * m + 0.0060386285f) * m + 0.03801298f) * m - 0.11914463f;
    }
    return (0.02435611f - (0.0009800281f * m + 0.0014989123f) * m) * m * m - 0.09657573f;
}

// The shaper's slope at v (its antiderivative's derivative).
inline float ShaperSlope(float inV) noexcept {
    const float n = std::fabs(inV);
    const float sign = inV < 0.0f ? -1.0f : 1.0f;
    if (n > 1.5971857f) {
        return sign * (((0.00037819438f * n - 0.0033259303f) * n + 0.012077257f) * n + 0.03801298f);
    }
    return sign * (0.04871222f - (0.0039201123f * n + 0.004496737f) * n) * n;
}

constexpr float kPulseRest = 1.752f;
constexpr float kStageOneRest = 0.043907557f;
constexpr float kStageTwoRest = -0.028268056f;
constexpr float kStageTwoDownRest = -0.018077346f;
constexpr float kDark = 10000000.0f; // mix resistor without light, ohms
constexpr float kSnap = 0.001f;

// Reads the folding antiderivative at table position o (linear interpolation).
inline float FoldValue(float inPosition) noexcept {
    const auto& T = tables::WavefolderTable;
    const auto j = static_cast<size_t>(inPosition);
    return T[j] + (T[j + 1] - T[j]) * (inPosition - static_cast<float>(j));
}

} // namespace

// ---- Lowpass -----------------------------------------------------------------------------------

double ComplexOscPartTwo::Lowpass::Process(double inSample) noexcept
{
    const Coefficients& c = *mSet;
    const double u = inSample;
    const double y = c.b0 * u + mState[0];
    mState[0] = c.b1 * u + c.a1 * y + mState[1];
    mState[1] = c.b2 * u + c.a2 * y + mState[2];
    mState[2] = c.b1 * u + c.a3 * y + mState[3];
    mState[3] = c.b0 * u + c.a4 * y;
    return y;
}

void ComplexOscPartTwo::Lowpass::SetSteadyState(double inValue) noexcept
{
    const Coefficients& c = *mSet;
    // The output settles at the input (unity gain at 0 Hz); each state is what the recursion
    // leaves for the next sample with u = y = inValue.
    mState[3] = (c.b0 + c.a4) * inValue;
    mState[2] = mState[3] + (c.b1 + c.a3) * inValue;
    mState[1] = mState[2] + (c.b2 + c.a2) * inValue;
    mState[0] = mState[1] + (c.b1 + c.a1) * inValue;
}

const ComplexOscPartTwo::Coefficients& ComplexOscPartTwo::FilterSet(uint32_t inFactor) noexcept
{
    switch (inFactor) {
    case 2:
        return kSet2;
    case 4:
        return kSet4;
    default:
        return kSet8;
    }
}

uint32_t ComplexOscPartTwo::OversamplingFor(float inRate) noexcept
{
    if (inRate >= 352800.0f) {
        return 1;
    }
    if (inRate >= 176400.0f) {
        return 2;
    }
    if (inRate >= 88200.0f) {
        return 4;
    }
    return 8;
}

int ComplexOscPartTwo::PathFor(float inType, float inTypeModulation) noexcept
{
    const float selector = inType + 2.0f * inTypeModulation;
    if (selector < 0.5f) {
        return 0;
    }
    return selector < 1.5f ? 1 : 2;
}

// ---- Module ------------------------------------------------------------------------------------

ComplexOscPartTwo::ComplexOscPartTwo()
    : UnitModule("ComplexOscPartTwo", kInputCount, kOutputCount, ParameterNameList(kComplexOscPartTwoParameterNames))
{
    SetParameterStepCount(kWaveformType, 3);
    SetParameterRange(kWaveformTypeModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterRange(kWaveformMix, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kWaveformMixModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterRange(kTimbreAmount, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kTimbreAmountModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterRange(kTimbreOffset, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kTimbreOffsetModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    mPost.SetCoefficients(kSet8);
    for (Lowpass* filter : {&mStageOneUp, &mStageOneDown, &mStageTwoUp, &mStageTwoDown}) {
        filter->SetCoefficients(kSet8);
    }
}

void ComplexOscPartTwo::Release() {}

void ComplexOscPartTwo::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 48000.0f;
    mOversampling = OversamplingFor(fs);
    const float F = static_cast<float>(mOversampling) * fs;
    const float TF = 1.0f / F;
    const Coefficients& set = FilterSet(mOversampling);
    for (Lowpass* filter : {&mStageOneUp, &mStageOneDown, &mStageTwoUp, &mStageTwoDown}) {
        filter->SetCoefficients(set);
    }
    mPost.SetCoefficients(kSet8);

    // Mix vactrol.
    mRho = 1000000.0f / fs;
    const float K = 0.02f * fs;
    mA0 = 1.0f / (K + 1.0f);
    mA1 = (1.0f - K) * mA0;

    // Stage 1.
    mE1 = std::exp(-15747.204f * TF);
    mK1 = 0.6594203f * mE1;
    mK2 = 46016.91f * (1.0f - mE1);
    mE2 = std::exp(-109890.11f * TF);
    mK3 = 1.0f - mE2;
    mGg = 1.0f / (1.0f - mK1);
    mK4 = mGg * mK2 * mK1;
    mHh = 1.0f / (mGg * mK3 * mK1 + 1.0f);
    mLl = (mK4 - mK2) * mK3;
    mKA0 = -(mK3 * mK1);
    mMm = (mLl + mK2) * mGg;
    mOo = 0.31375167f * mK3 + 0.31375167f * mK3 * mK1 * mGg;
    mTt = 1.0f / (11.101179f - mHh * mGg * mK3);
    mUu = mHh * mGg * mOo - 0.31375167f * mGg - 0.09956954f;
    const float m2 = mK3 * mHh * mGg * mTt * mMm;
    mKS = 0.0735707f / ((mLl * mGg * mHh + mGg * mK2 + m2) * mK1 + mK2);
    const float dd = -mK2 - m2 * mK1 - mLl * mGg * mHh * mK1 - mK4;
    mKH = mHh * mK3;
    mKQ = (std::log(-3.3980922e-7f * dd) - 3.3980922e-7f * dd) -
          (((mK3 * mGg * mTt * mUu + mOo * mGg) * mHh - 0.31375167f * mGg) * mK1 * 13.592368f - 4.264628f);

    // Stage-1 output filter.
    const float T = 1e8f * std::tan(31415.928f / fs);
    const float W = 1.0f / (-T - 2e8f);
    mF0 = 0.55f * (5e7f - T) * W;
    mF1 = 0.55f * (-5e7f - T) * W;
    mFa = (2e8f - T) * W;

    // Timbre drive.
    mB0 = std::exp(-1666.6666f / fs);
    mBv = 60000.0f * (1.0f - mB0);
    mKD = std::log(mBv) - 259.7512f;
    mKE = 38.46154f * mBv;
    mKF = -0.026f / mBv;

    // Stage 2.
    mCs = 66666.664 / static_cast<double>(F);
    mQ1 = 50.82629 / std::sqrt(mCs);
    mQ2 = 50.82629 / std::sqrt(mCs + 33000.0);
    mQ3 = -12.774301 - 0.0003871 * mCs;
    mQ4 = 1.0 / (mCs + 33000.0);
    mQ5 = 645.82794 * mQ4;
    mQ6 = 645.82794 / mCs;

    mSigma = std::exp(-100.0f / fs);
}

void ComplexOscPartTwo::OnReset()
{
    mR = kDark;
    mG = 1e-7f;
    mGT = 1e-7f;
    mSb = kStageOneRest - (9.541612e-7f * mK2 + 1.7245939f * mK1);
    mSc = 1.9944379f * (1.0f - mK3);
    mSf = -0.2698441f * (mF1 - 0.55f * mFa);
    mGP = 0.0f;
    mFP = -0.09657573f;
    mAl = 4.0404e-10f - 6.734e-15f * mBv;
    mTot = 0.0;
    mMP = kStageTwoRest;
    // The table's value at the rest argument (2.7293007 for the shipped table).
    mTP = FoldValue(136.5f * kStageTwoRest + 2047.5f);
    mSA = 0.0f;
    mSO = 0.0f;
    mStageOneUp.SetSteadyState(10.0 * kPulseRest);
    mStageOneDown.SetSteadyState(kStageOneRest);
    mStageTwoUp.SetSteadyState(kStageTwoRest);
    mStageTwoDown.SetSteadyState(kStageTwoDownRest);
    mPost.SetSteadyState(kStageTwoRest);
}

bool ComplexOscPartTwo::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kWaveformMix) || IsParameterChanged(kWaveformMixModulation)) {
        const float a = Clamp(mParameters[kWaveformMix].mValue + mParameters[kWaveformMixModulation].mValue, 0.0f, 1.0f);
        const float p = (2.6142087f - 0.7688849f * a) * a / ((1.0f - a) * a * 0.77637887f + 1.0f);
        float current = p >= 1.2f ? 0.0052f * p - 0.003051f
                                  : ((0.00026504628f * p + 0.0014826389f) * p + 0.00049666665f) * p;
        current = std::max(current, ComplexOscPartTwoFloor);
        mRt = FastExp2(49.285347f / (0.30103f * FastLog2(current) + 6.216224f));
        mGt = 1.0f / mRt;
    }
    return true;
}

float ComplexOscPartTwo::StageOneStep(float inX) noexcept
{
    const float x = inX;
    const float d = mGg * mSb;
    const float e = (mSc - mK3 * mSb + mKA0 * d) * mHh;
    const float f = mGg * e + d;
    const float q = mKQ - 13.592368f * ((((f + x) * mTt * mKH + e) * mGg + d) * mK1 + mSb);
    const float r = q >= 0.0f ? q + 0.25f * (2.0f - q) * Reciprocal(q + 1.0f) : Reciprocal(2.0f - q);
    const float t = mKS * r - 2.5e-8f;
    const float u = mK2 * t;
    const float tp = ((mMm * t + x + f + mUu) * mTt * mK3 + mLl * t + mOo) * mHh + e;
    const float cq = (u + tp - 0.31375167f) * mGg + d;
    const float result = mK1 * cq + u + mSb;
    mSb = mE1 * result - mK1 * cq;
    mSc = mE2 * tp;
    return result;
}

float ComplexOscPartTwo::StageTwoStep(float inB, float inA) noexcept
{
    constexpr double kRail = 13.0;
    const double a = inA;
    const double b = inB;
    const double tot = mTot;
    double d;
    double ci;
    if (a > 0.0) {
        d = std::clamp(12.7743 * a * a + b, -kRail, kRail);
        const double f = mQ3 * a * a - tot + d;
        if (a <= f) {
            ci = (d - f - tot) * mQ4;
        } else {
            const double g = a + 2.0 * mQ6;
            const double h = 4.0 * mQ6 * (tot - b) + g * g;
            ci = 0.0;
            if (h >= 0.0) {
                const double s = g - std::sqrt(h);
                ci = -0.0003871 * (s - 2.0 * a) * s;
                d = 33000.0 * ci + b;
            }
            if (h < 0.0 || d > kRail || d < -kRail) {
                // The output sits on a rail: a negative discriminant means the lower one.
                const double rail = (h >= 0.0 && d > kRail) ? kRail : -kRail;
                const double l = a + 2.0 * mQ5;
                const double m = 4.0 * mQ5 * (tot - rail) + l * l;
                ci = (rail - (l - std::sqrt(std::max(m, 0.0))) - tot) * mQ4;
                d = rail;
            }
        }
    } else {
        d = std::clamp(b, -kRail, kRail);
        ci = 0.0;
        if (a > d - tot) {
            const double f = tot + a;
            const double g = mQ6 - b + f;
            d = -26.0;
            if (g >= 0.0) {
                double s = mQ1 * std::sqrt(g) - 2.0 * mQ6;
                ci = -0.0003871 * s * s;
                d = 33000.0 * ci + b;
                if (d > kRail) {
                    s = mQ2 * std::sqrt(std::max(mQ5 + f - kRail, 0.0)) - 2.0 * mQ5;
                    ci = -0.0003871 * s * s;
                    d = kRail;
                }
            }
            if (d < -kRail) {
                const double s = mQ2 * std::sqrt(std::max(mQ5 + f + kRail, 0.0)) - 2.0 * mQ5;
                ci = -0.0003871 * s * s;
                d = -kRail;
            }
        }
    }
    mTot = tot + mCs * ci;

    const float m = ClampIndexable(static_cast<float>(mPost.Process(d)), -14.5f, 14.5f);
    const float o = 136.5f * m + 2047.5f;
    const float tv = FoldValue(o);
    float result;
    if (std::fabs(m - mMP) > 0.001f) {
        result = (tv - mTP) / (m - mMP);
    } else {
        const auto& T = tables::WavefolderTable;
        const float om = 68.25f * mMP + 0.5f * o + 1023.75f;
        const auto k = static_cast<size_t>(om);
        const float dl = T[k] - T[k - 1];
        const float dr = T[k + 1] - T[k];
        result = 136.5f * (dl + (dr - dl) * (om - static_cast<float>(k)));
    }
    mTP = tv;
    mMP = m;
    return result;
}

void ComplexOscPartTwo::UpdateTimbre() noexcept
{
    const float h = Clamp(mParameters[kTimbreAmountModulation].mValue + mSA, 0.0f, 1.0f);
    const float o = Clamp(mParameters[kTimbreOffsetModulation].mValue + mSO, 0.0f, 1.0f);
    const float kh = (1.0f - h) * h;
    const float ko = (1.0f - o) * o;
    const float no = 1.0f / (0.8333333f * ko + 1.0f);
    const float nh = 1.0f / (0.8333333f * kh + 1.0f);
    const float Ic = (-1.6666667e-5f - 1.0416667e-5f * kh - (5.787037e-6f * kh + 1.0416667e-5f) * ko) * no * nh;
    mDc = (1.1805556e-5f - 3.4722223e-6f * h) * nh * h;
    mCc = -1.0f / Ic;
    mBc = (0.000159375f - 4.6875e-5f * o) * no * o;
    mAc = 1.0f - 1000.0f * Ic;
    mWc = -5.5061324e-17f * mCc;
    mVc = -0.026f / mAc;
    mUc = 0.6931472f * FastLog2(mCc + 1000.0f) - 28.973804f;
}

bool ComplexOscPartTwo::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;
    if (frames <= 0 || out == nullptr) {
        return true;
    }
    auto input = [&](uint32_t inIndex) -> const float* {
        return (ioData.mInputs != nullptr && inIndex < ioData.mInputCount) ? ioData.mInputs[inIndex] : nullptr;
    };
    const float* pulse = input(0);
    const float* core = input(1);
    const float* timbre = input(2);

    const int path = PathFor(mParameters[kWaveformType].mValue, mParameters[kWaveformTypeModulation].mValue);
    const float amountTarget = mParameters[kTimbreAmount].mValue;
    const float offsetTarget = mParameters[kTimbreOffset].mValue;
    bool amountActive = amountTarget != mSA || IsParameterChanged(kTimbreAmountModulation);
    bool offsetActive = offsetTarget != mSO || IsParameterChanged(kTimbreOffsetModulation);
    const uint32_t N = mOversampling;
    const double upGain = static_cast<double>(N);
    const float sigma = mSigma;

    for (int32_t i = 0; i < frames; ++i) {
        // Inputs beyond any voltage the circuit meets (or missing) are limited, so that the
        // states below stay finite.
        auto voltage = [](const float* inChannel, int32_t inFrame) noexcept {
            if (inChannel == nullptr) {
                return 0.0f;
            }
            const float v = inChannel[inFrame];
            return v == v ? Clamp(v, -1000.0f, 1000.0f) : 0.0f;
        };
        const float in0 = pulse != nullptr ? voltage(pulse, i) : kPulseRest;
        const float in1 = voltage(core, i);
        const float in2 = voltage(timbre, i);

        // 1. Mix resistor: linear release, one-pole attack in conductance.
        if (mRt >= mR) {
            mR = std::min(mR + mRho, mRt);
            mG = 1.0f / mR;
        } else {
            mG = (mGt + mGT) * mA0 - mA1 * mG;
            mR = 1.0f / mG;
        }
        mGT = mGt;
        const float ag = 1.0f / (mR + 4700.0f);

        // 4. Core-voltage shaper in antiderivative form.
        const float magnitude = std::fabs(in1);
        const float antiderivative = ShaperAntiderivative(magnitude);
        float t;
        if (std::fabs(in1 - mGP) > 0.001f) {
            t = (antiderivative - mFP) / (in1 - mGP);
        } else {
            t = ShaperSlope(0.5f * (in1 + mGP));
        }
        mGP = in1;
        mFP = antiderivative;

        // 6. Timbre coefficients while a smoother moves.
        if (amountActive || offsetActive) {
            if (amountActive) {
                mSA = sigma * mSA + (1.0f - sigma) * amountTarget;
                if (std::fabs(mSA - amountTarget) <= kSnap) {
                    mSA = amountTarget;
                    amountActive = false;
                }
            }
            if (offsetActive) {
                mSO = sigma * mSO + (1.0f - sigma) * offsetTarget;
                if (std::fabs(mSO - offsetTarget) <= kSnap) {
                    mSO = offsetTarget;
                    offsetActive = false;
                }
            }
            UpdateTimbre();
        }

        // 7. Timbre drive.
        const float am = mDc * in2 + mBc;
        const float w = mWc - am * mCc;
        const float z = (WrightOmegaFast(mUc - 38.461536f * w) * mVc - w) * mAc * 55.488266f - 55488.266f * am -
                        47.06571f;
        const float Gx = FastExp2(z) - 5.5061324e-17f;
        const float E = 38.461536f * mAl + mKD + mKE * Gx;
        const float Ep = (Gx + mKF * std::max(E, 0.0f)) * mBv + mAl;
        mAl = mB0 * Ep;
        const float a2 = 0.2349626f * (Ep - 6.0f) + 1.5133176f;
        const float x2 = 6.0980783f * t - 0.026394226f * in1 - 0.015384617f;

        // 2. and 8. Stage 1 on the pulse and stage 2, the folder. The two stages share no state,
        // so their sub-samples run in one loop: the processor overlaps the two dependency chains.
        const float x = 10.0f * in0;
        float y1;
        float y2;
        if (N == 1) {
            y1 = StageOneStep(x);
            y2 = StageTwoStep(x2, a2);
        } else {
            double down1 = 0.0;
            double down2 = 0.0;
            for (uint32_t s = 0; s < N; ++s) {
                const double up1 = mStageOneUp.Process(s == 0 ? upGain * x : 0.0);
                const double up2 = mStageTwoUp.Process(s == 0 ? upGain * x2 : 0.0);
                down1 = mStageOneDown.Process(StageOneStep(static_cast<float>(up1)));
                down2 = mStageTwoDown.Process(StageTwoStep(static_cast<float>(up2), a2));
            }
            y1 = static_cast<float>(down1);
            y2 = static_cast<float>(down2);
        }

        // 3. Stage-1 output filter.
        const float l = y1 - 0.31375167f;
        const float p2 = mF0 * l + mSf;
        mSf = mF1 * l - mFa * p2;

        // 5. Path value.
        const float pathValue = path == 0 ? in1 - t : path == 1 ? 0.30885956f * in0 - 0.6801482f : p2;

        // 9. Output: the path against the folder through the mix resistor.
        out[i] = (35430.77f * pathValue - (343931.63f * t - 1488.6343f * in1 - 867.69244f)) * ag +
                 5.4689164f * mR * ag * y2;
    }
    return true;
}

} // namespace Volmane::HalvernEngine
