#include "engine/instrument/modules/ComplexOscPartTwo.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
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

using dsplibv1::LaneMask;
using dsplibv1::Lanes;
using dsplibv1::kLaneCount;
using dsplibv1::lanes::Splat;

// Four double lanes as the two SSE2 halves the processor has. GCC 12 evaluates comparisons and
// selections of a 32-byte double vector one element at a time on this instruction set; spelled
// out on the halves they stay two instructions. The arithmetic is the same IEEE operation per
// lane, so the results are those of the scalar doubles to the bit.
struct Doubles {
    __m128d lo, hi;

    double operator[](uint32_t inLane) const noexcept {
        const __m128d half = inLane < 2 ? lo : hi;
        return _mm_cvtsd_f64((inLane & 1) != 0 ? _mm_unpackhi_pd(half, half) : half);
    }
};
struct DoubleMask {
    __m128d lo, hi;
};

inline Doubles SplatD(double inX) noexcept { return {_mm_set1_pd(inX), _mm_set1_pd(inX)}; }
inline Doubles operator+(Doubles inA, Doubles inB) noexcept { return {_mm_add_pd(inA.lo, inB.lo), _mm_add_pd(inA.hi, inB.hi)}; }
inline Doubles operator-(Doubles inA, Doubles inB) noexcept { return {_mm_sub_pd(inA.lo, inB.lo), _mm_sub_pd(inA.hi, inB.hi)}; }
inline Doubles operator*(Doubles inA, Doubles inB) noexcept { return {_mm_mul_pd(inA.lo, inB.lo), _mm_mul_pd(inA.hi, inB.hi)}; }
inline Doubles operator+(Doubles inA, double inB) noexcept { return inA + SplatD(inB); }
inline Doubles operator+(double inA, Doubles inB) noexcept { return SplatD(inA) + inB; }
inline Doubles operator-(Doubles inA, double inB) noexcept { return inA - SplatD(inB); }
inline Doubles operator-(double inA, Doubles inB) noexcept { return SplatD(inA) - inB; }
inline Doubles operator*(double inA, Doubles inB) noexcept { return SplatD(inA) * inB; }

inline DoubleMask operator&(DoubleMask inA, DoubleMask inB) noexcept { return {_mm_and_pd(inA.lo, inB.lo), _mm_and_pd(inA.hi, inB.hi)}; }
inline DoubleMask operator|(DoubleMask inA, DoubleMask inB) noexcept { return {_mm_or_pd(inA.lo, inB.lo), _mm_or_pd(inA.hi, inB.hi)}; }
inline DoubleMask operator~(DoubleMask inA) noexcept {
    const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    return {_mm_xor_pd(inA.lo, all), _mm_xor_pd(inA.hi, all)};
}
// a & ~b
inline DoubleMask AndNot(DoubleMask inA, DoubleMask inB) noexcept { return {_mm_andnot_pd(inB.lo, inA.lo), _mm_andnot_pd(inB.hi, inA.hi)}; }
inline DoubleMask operator>(Doubles inA, double inB) noexcept {
    return {_mm_cmpgt_pd(inA.lo, _mm_set1_pd(inB)), _mm_cmpgt_pd(inA.hi, _mm_set1_pd(inB))};
}
inline DoubleMask operator<(Doubles inA, double inB) noexcept {
    return {_mm_cmplt_pd(inA.lo, _mm_set1_pd(inB)), _mm_cmplt_pd(inA.hi, _mm_set1_pd(inB))};
}
inline DoubleMask operator>=(Doubles inA, double inB) noexcept {
    return {_mm_cmpge_pd(inA.lo, _mm_set1_pd(inB)), _mm_cmpge_pd(inA.hi, _mm_set1_pd(inB))};
}
inline DoubleMask operator>(Doubles inA, Doubles inB) noexcept { return {_mm_cmpgt_pd(inA.lo, inB.lo), _mm_cmpgt_pd(inA.hi, inB.hi)}; }
inline DoubleMask operator<=(Doubles inA, Doubles inB) noexcept { return {_mm_cmple_pd(inA.lo, inB.lo), _mm_cmple_pd(inA.hi, inB.hi)}; }

inline bool Any(DoubleMask inMask) noexcept { return (_mm_movemask_pd(inMask.lo) | _mm_movemask_pd(inMask.hi)) != 0; }
// Each lane takes a where the mask is set and b elsewhere.
inline Doubles Select(DoubleMask inMask, Doubles inA, Doubles inB) noexcept {
    return {_mm_or_pd(_mm_and_pd(inMask.lo, inA.lo), _mm_andnot_pd(inMask.lo, inB.lo)),
            _mm_or_pd(_mm_and_pd(inMask.hi, inA.hi), _mm_andnot_pd(inMask.hi, inB.hi))};
}
inline Doubles Sqrt(Doubles inX) noexcept { return {_mm_sqrt_pd(inX.lo), _mm_sqrt_pd(inX.hi)}; }
// std::max(a, b) is (a < b) ? b : a, which is maxpd with the operands swapped (NaN and signed
// zeros included); std::min(a, b) likewise.
inline Doubles Max(Doubles inA, double inB) noexcept {
    return {_mm_max_pd(_mm_set1_pd(inB), inA.lo), _mm_max_pd(_mm_set1_pd(inB), inA.hi)};
}
inline Doubles Min(Doubles inA, double inB) noexcept {
    return {_mm_min_pd(_mm_set1_pd(inB), inA.lo), _mm_min_pd(_mm_set1_pd(inB), inA.hi)};
}
// std::clamp(x, low, high) for low <= high (NaN passes through).
inline Doubles Clamp(Doubles inX, double inLow, double inHigh) noexcept { return Min(Max(inX, inLow), inHigh); }
inline Doubles ToDoubles(Lanes inX) noexcept {
    const __m128 x = reinterpret_cast<__m128>(inX);
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
inline Lanes ToLanes(Doubles inX) noexcept {
    return reinterpret_cast<Lanes>(_mm_movelh_ps(_mm_cvtpd_ps(inX.lo), _mm_cvtpd_ps(inX.hi)));
}

// Reciprocal from the processor's estimate refined by one Newton step.
inline Lanes Reciprocal(Lanes inX) noexcept {
    const Lanes estimate = dsplibv1::lanes::ReciprocalEstimate(inX);
    return estimate * (2.0f - inX * estimate);
}

// Clamp that also sends NaN to a bound (used where the result indexes a table).
inline Lanes ClampIndexable(Lanes inX, float inLow, float inHigh) noexcept {
    const Lanes upper = inX < inHigh ? inX : Splat(inHigh);
    return upper > inLow ? upper : Splat(inLow);
}

inline float Clamp(float inX, float inLow, float inHigh) noexcept { return std::min(std::max(inX, inLow), inHigh); }

// Antiderivative of the core-voltage shaper at |v| = m.
inline Lanes ShaperAntiderivative(Lanes inM) noexcept {
    const Lanes m = inM;
    const Lanes outer =
        (((9.4548595e-5f * m - 0.0011086435f) * m + 0.0060386285f) * m + 0.03801298f) * m - 0.11914463f;
    const Lanes inner = (0.02435611f - (0.0009800281f * m + 0.0014989123f) * m) * m * m - 0.09657573f;
    return m >= 1.5971857f ? outer : inner;
}

// The shaper's slope at v (its antiderivative's derivative).
inline Lanes ShaperSlope(Lanes inV) noexcept {
    const Lanes n = dsplibv1::lanes::Abs(inV);
    const Lanes sign = inV < 0.0f ? Splat(-1.0f) : Splat(1.0f);
    const Lanes outer = sign * (((0.00037819438f * n - 0.0033259303f) * n + 0.012077257f) * n + 0.03801298f);
    const Lanes inner = sign * (0.04871222f - (0.0039201123f * n + 0.004496737f) * n) * n;
    return n > 1.5971857f ? outer : inner;
}

constexpr float kPulseRest = 1.752f;
constexpr float kStageOneRest = 0.043907557f;
constexpr float kStageTwoRest = -0.028268056f;
constexpr float kStageTwoDownRest = -0.018077346f;
constexpr float kDark = 10000000.0f; // mix resistor without light, ohms
constexpr float kSnap = 0.001f;
constexpr double kRail = 13.0;

// Reads the folding antiderivative at table position o (linear interpolation).
inline Lanes FoldValue(Lanes inPosition) noexcept {
    const float* T = tables::WavefolderTable.data();
    const dsplibv1::LaneInts j = dsplibv1::lanes::Truncate(inPosition);
    const Lanes low = dsplibv1::lanes::Gather(T, j);
    const Lanes high = dsplibv1::lanes::Gather(T, j + 1);
    return low + (high - low) * (inPosition - dsplibv1::lanes::ToFloat(j));
}

// The lanes of a member of every voice, and back for the lanes that carry a voice.
template <class Voice> Lanes LanesOf(Voice* const* inVoice, float Voice::*inMember) noexcept {
    return Lanes{inVoice[0]->*inMember, inVoice[1]->*inMember, inVoice[2]->*inMember, inVoice[3]->*inMember};
}
template <class Voice> Doubles LanesOf(Voice* const* inVoice, double Voice::*inMember) noexcept {
    return {_mm_set_pd(inVoice[1]->*inMember, inVoice[0]->*inMember), _mm_set_pd(inVoice[3]->*inMember, inVoice[2]->*inMember)};
}
template <class Voice, class V, class T>
void StoreLanes(Voice* const* inVoice, uint32_t inCount, T Voice::*inMember, V inLanes) noexcept {
    for (uint32_t lane = 0; lane < inCount; ++lane) {
        inVoice[lane]->*inMember = inLanes[lane];
    }
}

// The fourth-order low-pass of every voice in lanes (the scalar filter holds the state between
// blocks).
class LaneLowpass {
public:
    using Filter = ComplexOscPartTwo::Lowpass;

    Doubles Process(Doubles inSample) noexcept {
        const ComplexOscPartTwo::Coefficients& c = *mSet;
        const Doubles u = inSample;
        const Doubles y = c.b0 * u + mState[0];
        mState[0] = c.b1 * u + c.a1 * y + mState[1];
        mState[1] = c.b2 * u + c.a2 * y + mState[2];
        mState[2] = c.b1 * u + c.a3 * y + mState[3];
        mState[3] = c.b0 * u + c.a4 * y;
        return y;
    }
    // Process(0) without the input terms (the up-sampling zeros). Dropping a b * 0 = +0 term
    // changes a sum only where the other side is -0; with a1, a3 > 0 and a2, a4 < 0 that can
    // only be the last state (a4 * +0), and it is next added to a3 * y, which it cannot change.
    // The outputs are those of Process(0) to the bit.
    Doubles ProcessZero() noexcept {
        const ComplexOscPartTwo::Coefficients& c = *mSet;
        const Doubles y = mState[0];
        mState[0] = c.a1 * y + mState[1];
        mState[1] = c.a2 * y + mState[2];
        mState[2] = c.a3 * y + mState[3];
        mState[3] = c.a4 * y;
        return y;
    }

    template <class Voice>
    void Load(Voice* const* inVoice, Filter Voice::*inFilter, const ComplexOscPartTwo::Coefficients& inSet) noexcept {
        mSet = &inSet;
        for (int k = 0; k < 4; ++k) {
            mState[k] = {_mm_set_pd((inVoice[1]->*inFilter).mState[k], (inVoice[0]->*inFilter).mState[k]),
                         _mm_set_pd((inVoice[3]->*inFilter).mState[k], (inVoice[2]->*inFilter).mState[k])};
        }
    }
    template <class Voice> void Store(Voice* const* inVoice, uint32_t inCount, Filter Voice::*inFilter) const noexcept {
        for (uint32_t lane = 0; lane < inCount; ++lane) {
            Filter& filter = inVoice[lane]->*inFilter;
            for (int k = 0; k < 4; ++k) {
                filter.mState[k] = mState[k][lane];
            }
        }
    }

private:
    const ComplexOscPartTwo::Coefficients* mSet = nullptr;
    Doubles mState[4] = {};
};

} // namespace

// ---- Lowpass -----------------------------------------------------------------------------------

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
    mTP = FoldValue(Splat(136.5f * kStageTwoRest + 2047.5f))[0];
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

void ComplexOscPartTwo::StepTimbre(bool& ioAmountActive, bool& ioOffsetActive) noexcept
{
    const float sigma = mSigma;
    if (ioAmountActive) {
        const float target = mParameters[kTimbreAmount].mValue;
        mSA = sigma * mSA + (1.0f - sigma) * target;
        if (std::fabs(mSA - target) <= kSnap) {
            mSA = target;
            ioAmountActive = false;
        }
    }
    if (ioOffsetActive) {
        const float target = mParameters[kTimbreOffset].mValue;
        mSO = sigma * mSO + (1.0f - sigma) * target;
        if (std::fabs(mSO - target) <= kSnap) {
            mSO = target;
            ioOffsetActive = false;
        }
    }
    UpdateTimbre();
}

// Lane l carries the voice inVoice[l]; the names follow the members of a voice.
struct ComplexOscPartTwo::LaneState {
    using C = ComplexOscPartTwo;

    // ---- constants of the sample rate and of the block
    Lanes mRho, mA0, mA1;
    Lanes mE1, mK1, mK2, mE2, mK3, mGg, mHh, mLl, mKA0, mMm, mOo, mTt, mUu, mKS, mKH, mKQ;
    Lanes mF0, mF1, mFa;
    Lanes mB0, mBv, mKD, mKE, mKF;
    Doubles mCs, mQ1, mQ2, mQ3, mQ4, mQ5, mQ6;
    Lanes mRt, mGt;
    LaneMask mPath0, mPath1;
    Lanes mDc, mBc, mCc, mAc, mWc, mVc, mUc;

    // ---- state
    Lanes mR, mG, mGT, mSb, mSc, mSf, mGP, mFP, mAl, mMP, mTP;
    Doubles mTot;
    LaneLowpass mStageOneUp, mStageOneDown, mStageTwoUp, mStageTwoDown, mPost;

    void LoadTimbre(C* const* inVoice) noexcept {
        mDc = LanesOf(inVoice, &C::mDc);
        mBc = LanesOf(inVoice, &C::mBc);
        mCc = LanesOf(inVoice, &C::mCc);
        mAc = LanesOf(inVoice, &C::mAc);
        mWc = LanesOf(inVoice, &C::mWc);
        mVc = LanesOf(inVoice, &C::mVc);
        mUc = LanesOf(inVoice, &C::mUc);
    }

    void Load(C* const* inVoice) noexcept {
        mRho = LanesOf(inVoice, &C::mRho);
        mA0 = LanesOf(inVoice, &C::mA0);
        mA1 = LanesOf(inVoice, &C::mA1);
        mE1 = LanesOf(inVoice, &C::mE1);
        mK1 = LanesOf(inVoice, &C::mK1);
        mK2 = LanesOf(inVoice, &C::mK2);
        mE2 = LanesOf(inVoice, &C::mE2);
        mK3 = LanesOf(inVoice, &C::mK3);
        mGg = LanesOf(inVoice, &C::mGg);
        mHh = LanesOf(inVoice, &C::mHh);
        mLl = LanesOf(inVoice, &C::mLl);
        mKA0 = LanesOf(inVoice, &C::mKA0);
        mMm = LanesOf(inVoice, &C::mMm);
        mOo = LanesOf(inVoice, &C::mOo);
        mTt = LanesOf(inVoice, &C::mTt);
        mUu = LanesOf(inVoice, &C::mUu);
        mKS = LanesOf(inVoice, &C::mKS);
        mKH = LanesOf(inVoice, &C::mKH);
        mKQ = LanesOf(inVoice, &C::mKQ);
        mF0 = LanesOf(inVoice, &C::mF0);
        mF1 = LanesOf(inVoice, &C::mF1);
        mFa = LanesOf(inVoice, &C::mFa);
        mB0 = LanesOf(inVoice, &C::mB0);
        mBv = LanesOf(inVoice, &C::mBv);
        mKD = LanesOf(inVoice, &C::mKD);
        mKE = LanesOf(inVoice, &C::mKE);
        mKF = LanesOf(inVoice, &C::mKF);
        mCs = LanesOf(inVoice, &C::mCs);
        mQ1 = LanesOf(inVoice, &C::mQ1);
        mQ2 = LanesOf(inVoice, &C::mQ2);
        mQ3 = LanesOf(inVoice, &C::mQ3);
        mQ4 = LanesOf(inVoice, &C::mQ4);
        mQ5 = LanesOf(inVoice, &C::mQ5);
        mQ6 = LanesOf(inVoice, &C::mQ6);
        mRt = LanesOf(inVoice, &C::mRt);
        mGt = LanesOf(inVoice, &C::mGt);
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            const dsplibv1::ParameterRecord* p = inVoice[lane]->mParameters.data();
            const int path = PathFor(p[kWaveformType].mValue, p[kWaveformTypeModulation].mValue);
            mPath0[lane] = path == 0 ? -1 : 0;
            mPath1[lane] = path == 1 ? -1 : 0;
        }
        LoadTimbre(inVoice);

        mR = LanesOf(inVoice, &C::mR);
        mG = LanesOf(inVoice, &C::mG);
        mGT = LanesOf(inVoice, &C::mGT);
        mSb = LanesOf(inVoice, &C::mSb);
        mSc = LanesOf(inVoice, &C::mSc);
        mSf = LanesOf(inVoice, &C::mSf);
        mGP = LanesOf(inVoice, &C::mGP);
        mFP = LanesOf(inVoice, &C::mFP);
        mAl = LanesOf(inVoice, &C::mAl);
        mMP = LanesOf(inVoice, &C::mMP);
        mTP = LanesOf(inVoice, &C::mTP);
        mTot = LanesOf(inVoice, &C::mTot);
        const Coefficients& set = FilterSet(inVoice[0]->mOversampling);
        mStageOneUp.Load(inVoice, &C::mStageOneUp, set);
        mStageOneDown.Load(inVoice, &C::mStageOneDown, set);
        mStageTwoUp.Load(inVoice, &C::mStageTwoUp, set);
        mStageTwoDown.Load(inVoice, &C::mStageTwoDown, set);
        mPost.Load(inVoice, &C::mPost, kSet8);
    }

    void Store(C* const* inVoice, uint32_t inCount) const noexcept {
        StoreLanes(inVoice, inCount, &C::mR, mR);
        StoreLanes(inVoice, inCount, &C::mG, mG);
        StoreLanes(inVoice, inCount, &C::mGT, mGT);
        StoreLanes(inVoice, inCount, &C::mSb, mSb);
        StoreLanes(inVoice, inCount, &C::mSc, mSc);
        StoreLanes(inVoice, inCount, &C::mSf, mSf);
        StoreLanes(inVoice, inCount, &C::mGP, mGP);
        StoreLanes(inVoice, inCount, &C::mFP, mFP);
        StoreLanes(inVoice, inCount, &C::mAl, mAl);
        StoreLanes(inVoice, inCount, &C::mMP, mMP);
        StoreLanes(inVoice, inCount, &C::mTP, mTP);
        StoreLanes(inVoice, inCount, &C::mTot, mTot);
        mStageOneUp.Store(inVoice, inCount, &C::mStageOneUp);
        mStageOneDown.Store(inVoice, inCount, &C::mStageOneDown);
        mStageTwoUp.Store(inVoice, inCount, &C::mStageTwoUp);
        mStageTwoDown.Store(inVoice, inCount, &C::mStageTwoDown);
        mPost.Store(inVoice, inCount, &C::mPost);
    }

    VOLMANE_LANE_INLINE Lanes StageOneStep(Lanes inX) noexcept {
        const Lanes x = inX;
        const Lanes d = mGg * mSb;
        const Lanes e = (mSc - mK3 * mSb + mKA0 * d) * mHh;
        const Lanes f = mGg * e + d;
        const Lanes q = mKQ - 13.592368f * ((((f + x) * mTt * mKH + e) * mGg + d) * mK1 + mSb);
        const Lanes r = q >= 0.0f ? q + 0.25f * (2.0f - q) * Reciprocal(q + 1.0f) : Reciprocal(2.0f - q);
        const Lanes t = mKS * r - 2.5e-8f;
        const Lanes u = mK2 * t;
        const Lanes tp = ((mMm * t + x + f + mUu) * mTt * mK3 + mLl * t + mOo) * mHh + e;
        const Lanes cq = (u + tp - 0.31375167f) * mGg + d;
        const Lanes result = mK1 * cq + u + mSb;
        mSb = mE1 * result - mK1 * cq;
        mSc = mE2 * tp;
        return result;
    }

    // The folder's core: where the input charge sits against the rails. Each branch runs only
    // when a lane takes it.
    VOLMANE_LANE_INLINE Lanes StageTwoStep(Lanes inB, Lanes inA) noexcept {
        const Doubles a = ToDoubles(inA);
        const Doubles b = ToDoubles(inB);
        const Doubles tot = mTot;
        const Doubles rail = SplatD(kRail);
        const Doubles lowRail = SplatD(-kRail);
        const DoubleMask rising = a > 0.0;
        const DoubleMask falling = ~rising;
        Doubles d = SplatD(0.0);
        Doubles ci = SplatD(0.0);
        if (Any(rising)) {
            Doubles dr = Clamp(12.7743 * a * a + b, -kRail, kRail);
            const Doubles f = mQ3 * a * a - tot + dr;
            const DoubleMask below = a <= f;
            Doubles cr = (dr - f - tot) * mQ4;
            const DoubleMask above = AndNot(rising, below);
            if (Any(above)) {
                const Doubles g = a + 2.0 * mQ6;
                const Doubles h = 4.0 * mQ6 * (tot - b) + g * g;
                const DoubleMask real = h >= 0.0;
                Doubles co = SplatD(0.0);
                Doubles dO = dr;
                if (Any(real)) {
                    const Doubles s = g - Sqrt(h);
                    const Doubles cs = -0.0003871 * (s - 2.0 * a) * s;
                    co = Select(real, cs, co);
                    dO = Select(real, 33000.0 * cs + b, dO);
                }
                // The output sits on a rail: a negative discriminant means the lower one.
                const DoubleMask railed = above & ((h < 0.0) | (dO > kRail) | (dO < -kRail));
                if (Any(railed)) {
                    const Doubles r = Select(real & (dO > kRail), rail, lowRail);
                    const Doubles l = a + 2.0 * mQ5;
                    const Doubles m = 4.0 * mQ5 * (tot - r) + l * l;
                    co = Select(railed, (r - (l - Sqrt(Max(m, 0.0))) - tot) * mQ4, co);
                    dO = Select(railed, r, dO);
                }
                cr = Select(below, cr, co);
                dr = Select(below, dr, dO);
            }
            d = dr;
            ci = cr;
        }
        if (Any(falling)) {
            Doubles df = Clamp(b, -kRail, kRail);
            Doubles cf = SplatD(0.0);
            const DoubleMask conducts = falling & (a > df - tot);
            if (Any(conducts)) {
                const Doubles f = tot + a;
                const Doubles g = mQ6 - b + f;
                const DoubleMask real = conducts & (g >= 0.0);
                df = Select(conducts, SplatD(-26.0), df);
                if (Any(real)) {
                    const Doubles s = mQ1 * Sqrt(g) - 2.0 * mQ6;
                    const Doubles cs = -0.0003871 * s * s;
                    cf = Select(real, cs, cf);
                    df = Select(real, 33000.0 * cs + b, df);
                    const DoubleMask high = real & (df > kRail);
                    if (Any(high)) {
                        const Doubles sh = mQ2 * Sqrt(Max(mQ5 + f - kRail, 0.0)) - 2.0 * mQ5;
                        cf = Select(high, -0.0003871 * sh * sh, cf);
                        df = Select(high, rail, df);
                    }
                }
                const DoubleMask low = conducts & (df < -kRail);
                if (Any(low)) {
                    const Doubles sl = mQ2 * Sqrt(Max(mQ5 + f + kRail, 0.0)) - 2.0 * mQ5;
                    cf = Select(low, -0.0003871 * sl * sl, cf);
                    df = Select(low, lowRail, df);
                }
            }
            d = Select(rising, d, df);
            ci = Select(rising, ci, cf);
        }
        mTot = tot + mCs * ci;

        const Lanes m = ClampIndexable(ToLanes(mPost.Process(d)), -14.5f, 14.5f);
        const Lanes o = 136.5f * m + 2047.5f;
        const Lanes tv = FoldValue(o);
        const LaneMask apart = dsplibv1::lanes::Abs(m - mMP) > 0.001f;
        Lanes result = Splat(0.0f);
        if (dsplibv1::lanes::Any(apart)) {
            result = (tv - mTP) / (m - mMP);
        }
        if (!dsplibv1::lanes::All(apart)) {
            const float* T = tables::WavefolderTable.data();
            const Lanes om = 68.25f * mMP + 0.5f * o + 1023.75f;
            const dsplibv1::LaneInts k = dsplibv1::lanes::Truncate(om);
            const Lanes tk = dsplibv1::lanes::Gather(T, k);
            const Lanes dl = tk - dsplibv1::lanes::Gather(T, k - 1);
            const Lanes dr = dsplibv1::lanes::Gather(T, k + 1) - tk;
            result = apart ? result : 136.5f * (dl + (dr - dl) * (om - dsplibv1::lanes::ToFloat(k)));
        }
        mTP = tv;
        mMP = m;
        return result;
    }
};

bool ComplexOscPartTwo::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

bool ComplexOscPartTwo::OnProcessVoices(UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                        uint32_t inCount)
{
    if (inCount == 0 || inCount > kLaneCount) {
        return true;
    }
    auto outputOf = [](const dsplibv1::ModuleProcessData& inData) -> float* {
        return (inData.mOutputs != nullptr && inData.mOutputCount > 0) ? inData.mOutputs[0] : nullptr;
    };
    const int32_t frames = ioData[0].mSampleCount;
    ComplexOscPartTwo* voice[kLaneCount];
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        voice[lane] = static_cast<ComplexOscPartTwo*>(inModules[dsplibv1::VoiceOfLane(lane, inCount)]);
    }
    // A voice without an output keeps its state; voices at different rates cannot share the
    // sub-sample loop. Neither happens in the instrument: such voices run one at a time.
    if (inCount > 1) {
        bool together = true;
        for (uint32_t v = 0; v < inCount; ++v) {
            together = together && outputOf(ioData[v]) != nullptr && voice[v]->mOversampling == voice[0]->mOversampling;
        }
        if (!together) {
            for (uint32_t v = 0; v < inCount; ++v) {
                voice[v]->OnProcessVoices(&inModules[v], &ioData[v], 1);
            }
            return true;
        }
    }
    if (frames <= 0 || outputOf(ioData[0]) == nullptr) {
        return true;
    }

    dsplibv1::LaneInput pulse, core, timbre;
    pulse.mDefault = kPulseRest;
    dsplibv1::LaneOutput out;
    out.mCount = inCount;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        const dsplibv1::ModuleProcessData& data = ioData[dsplibv1::VoiceOfLane(lane, inCount)];
        auto input = [&](uint32_t inIndex) -> const float* {
            return (data.mInputs != nullptr && inIndex < data.mInputCount) ? data.mInputs[inIndex] : nullptr;
        };
        pulse.mChannel[lane] = input(0);
        core.mChannel[lane] = input(1);
        timbre.mChannel[lane] = input(2);
        out.mChannel[lane] = outputOf(data);
    }

    bool amountActive[kLaneCount] = {};
    bool offsetActive[kLaneCount] = {};
    bool timbreMoves = false;
    for (uint32_t v = 0; v < inCount; ++v) {
        const ComplexOscPartTwo& m = *voice[v];
        amountActive[v] = m.mParameters[kTimbreAmount].mValue != m.mSA || m.IsParameterChanged(kTimbreAmountModulation);
        offsetActive[v] = m.mParameters[kTimbreOffset].mValue != m.mSO || m.IsParameterChanged(kTimbreOffsetModulation);
        timbreMoves = timbreMoves || amountActive[v] || offsetActive[v];
    }

    LaneState L;
    L.Load(voice);
    const uint32_t N = voice[0]->mOversampling;
    const double upGain = static_cast<double>(N);

    auto loop = [&]() VOLMANE_LANE_INLINE {
        for (int32_t i = 0; i < frames; ++i) {
            // Inputs beyond any voltage the circuit meets (or missing) are limited, so that the
            // states below stay finite.
            auto voltage = [](Lanes inValue) noexcept {
                return inValue == inValue ? dsplibv1::lanes::Clamp(inValue, -1000.0f, 1000.0f) : Splat(0.0f);
            };
            const Lanes in0 = voltage(pulse.At(i));
            const Lanes in1 = voltage(core.At(i));
            const Lanes in2 = voltage(timbre.At(i));

            // 1. Mix resistor: linear release, one-pole attack in conductance.
            const LaneMask releasing = L.mRt >= L.mR;
            Lanes r = L.mR;
            Lanes g = L.mG;
            if (dsplibv1::lanes::Any(releasing)) {
                const Lanes rr = dsplibv1::lanes::Min(L.mR + L.mRho, L.mRt);
                r = releasing ? rr : r;
                g = releasing ? 1.0f / rr : g;
            }
            if (!dsplibv1::lanes::All(releasing)) {
                const Lanes ga = (L.mGt + L.mGT) * L.mA0 - L.mA1 * L.mG;
                g = releasing ? g : ga;
                r = releasing ? r : 1.0f / ga;
            }
            L.mR = r;
            L.mG = g;
            L.mGT = L.mGt;
            const Lanes ag = 1.0f / (L.mR + 4700.0f);

            // 4. Core-voltage shaper in antiderivative form.
            const Lanes magnitude = dsplibv1::lanes::Abs(in1);
            const Lanes antiderivative = ShaperAntiderivative(magnitude);
            const LaneMask apart = dsplibv1::lanes::Abs(in1 - L.mGP) > 0.001f;
            Lanes t = Splat(0.0f);
            if (dsplibv1::lanes::Any(apart)) {
                t = (antiderivative - L.mFP) / (in1 - L.mGP);
            }
            if (!dsplibv1::lanes::All(apart)) {
                t = apart ? t : ShaperSlope(0.5f * (in1 + L.mGP));
            }
            L.mGP = in1;
            L.mFP = antiderivative;

            // 6. Timbre coefficients while a smoother moves.
            if (timbreMoves) {
                timbreMoves = false;
                for (uint32_t v = 0; v < inCount; ++v) {
                    if (amountActive[v] || offsetActive[v]) {
                        voice[v]->StepTimbre(amountActive[v], offsetActive[v]);
                        timbreMoves = timbreMoves || amountActive[v] || offsetActive[v];
                    }
                }
                L.LoadTimbre(voice);
            }

            // 7. Timbre drive.
            const Lanes am = L.mDc * in2 + L.mBc;
            const Lanes w = L.mWc - am * L.mCc;
            const Lanes z = (dsplibv1::lanes::WrightOmegaFast(L.mUc - 38.461536f * w) * L.mVc - w) * L.mAc * 55.488266f -
                            55488.266f * am - 47.06571f;
            const Lanes Gx = dsplibv1::lanes::FastExp2(z) - 5.5061324e-17f;
            const Lanes E = 38.461536f * L.mAl + L.mKD + L.mKE * Gx;
            const Lanes Ep = (Gx + L.mKF * dsplibv1::lanes::Max(E, Splat(0.0f))) * L.mBv + L.mAl;
            L.mAl = L.mB0 * Ep;
            const Lanes a2 = 0.2349626f * (Ep - 6.0f) + 1.5133176f;
            const Lanes x2 = 6.0980783f * t - 0.026394226f * in1 - 0.015384617f;

            // 2. and 8. Stage 1 on the pulse and stage 2, the folder. The two stages share no state,
            // so their sub-samples run in one loop: the processor overlaps the two dependency chains.
            // The up-sampling filters see the input on the first sub-sample and zeros after it.
            const Lanes x = 10.0f * in0;
            Lanes y1;
            Lanes y2;
            if (N == 1) {
                y1 = L.StageOneStep(x);
                y2 = L.StageTwoStep(x2, a2);
            } else {
                Doubles up1 = L.mStageOneUp.Process(upGain * ToDoubles(x));
                Doubles up2 = L.mStageTwoUp.Process(upGain * ToDoubles(x2));
                Doubles down1;
                Doubles down2;
                for (uint32_t s = 0;;) {
                    down1 = L.mStageOneDown.Process(ToDoubles(L.StageOneStep(ToLanes(up1))));
                    down2 = L.mStageTwoDown.Process(ToDoubles(L.StageTwoStep(ToLanes(up2), a2)));
                    if (++s == N) {
                        break;
                    }
                    up1 = L.mStageOneUp.ProcessZero();
                    up2 = L.mStageTwoUp.ProcessZero();
                }
                y1 = ToLanes(down1);
                y2 = ToLanes(down2);
            }

            // 3. Stage-1 output filter.
            const Lanes l = y1 - 0.31375167f;
            const Lanes p2 = L.mF0 * l + L.mSf;
            L.mSf = L.mF1 * l - L.mFa * p2;

            // 5. Path value.
            const Lanes pathValue = L.mPath0 ? in1 - t : L.mPath1 ? 0.30885956f * in0 - 0.6801482f : p2;

            // 9. Output: the path against the folder through the mix resistor.
            out.Put(i, (35430.77f * pathValue - (343931.63f * t - 1488.6343f * in1 - 867.69244f)) * ag +
                           5.4689164f * L.mR * ag * y2);
        }
    };
    dsplibv1::RunLaneKernel(loop);
    L.Store(voice, inCount);
    return true;
}
} // namespace Volmane::HalvernEngine
