#include "engine/instrument/modules/ComplexOscPartTwo.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/InstructionSet.h"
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

// ---- Double lanes ------------------------------------------------------------------------------
// The folder and the resampling filters compute in double precision. The block loop is compiled
// twice (see RunBlock below): with AVX2 the four double lanes are one register and the compiler's
// 32-byte vector type (LanesD) maps each operation, comparisons and selections included, to one
// instruction. On the base instruction set GCC 12 evaluates comparisons and selections of that
// type one element at a time, so there the lanes are the two SSE2 halves below, with every
// operation spelled out on the halves. Both are the same IEEE operation per lane, so the results
// are those of the scalar doubles to the bit.
using dsplibv1::LaneMaskD;
using dsplibv1::LanesD;

typedef double DoubleHalf __attribute__((vector_size(16)));
typedef int64_t MaskHalf __attribute__((vector_size(16)));

struct Doubles {
    __m128d lo, hi;

    VOLMANE_LANE_INLINE double operator[](uint32_t inLane) const noexcept {
        const __m128d half = inLane < 2 ? lo : hi;
        return _mm_cvtsd_f64((inLane & 1) != 0 ? _mm_unpackhi_pd(half, half) : half);
    }
};
struct DoubleMask {
    __m128d lo, hi;
};

VOLMANE_LANE_INLINE inline Doubles SplatD(double inX) noexcept { return {_mm_set1_pd(inX), _mm_set1_pd(inX)}; }
VOLMANE_LANE_INLINE inline Doubles operator+(Doubles inA, Doubles inB) noexcept {
    return {_mm_add_pd(inA.lo, inB.lo), _mm_add_pd(inA.hi, inB.hi)};
}
VOLMANE_LANE_INLINE inline Doubles operator-(Doubles inA, Doubles inB) noexcept {
    return {_mm_sub_pd(inA.lo, inB.lo), _mm_sub_pd(inA.hi, inB.hi)};
}
VOLMANE_LANE_INLINE inline Doubles operator*(Doubles inA, Doubles inB) noexcept {
    return {_mm_mul_pd(inA.lo, inB.lo), _mm_mul_pd(inA.hi, inB.hi)};
}
VOLMANE_LANE_INLINE inline Doubles operator+(Doubles inA, double inB) noexcept { return inA + SplatD(inB); }
VOLMANE_LANE_INLINE inline Doubles operator+(double inA, Doubles inB) noexcept { return SplatD(inA) + inB; }
VOLMANE_LANE_INLINE inline Doubles operator-(Doubles inA, double inB) noexcept { return inA - SplatD(inB); }
VOLMANE_LANE_INLINE inline Doubles operator-(double inA, Doubles inB) noexcept { return SplatD(inA) - inB; }
VOLMANE_LANE_INLINE inline Doubles operator*(double inA, Doubles inB) noexcept { return SplatD(inA) * inB; }

VOLMANE_LANE_INLINE inline DoubleMask operator&(DoubleMask inA, DoubleMask inB) noexcept {
    return {_mm_and_pd(inA.lo, inB.lo), _mm_and_pd(inA.hi, inB.hi)};
}
VOLMANE_LANE_INLINE inline DoubleMask operator|(DoubleMask inA, DoubleMask inB) noexcept {
    return {_mm_or_pd(inA.lo, inB.lo), _mm_or_pd(inA.hi, inB.hi)};
}
VOLMANE_LANE_INLINE inline DoubleMask operator~(DoubleMask inA) noexcept {
    const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    return {_mm_xor_pd(inA.lo, all), _mm_xor_pd(inA.hi, all)};
}
// a & ~b
VOLMANE_LANE_INLINE inline DoubleMask AndNot(DoubleMask inA, DoubleMask inB) noexcept {
    return {_mm_andnot_pd(inB.lo, inA.lo), _mm_andnot_pd(inB.hi, inA.hi)};
}
VOLMANE_LANE_INLINE inline DoubleMask operator>(Doubles inA, double inB) noexcept {
    return {_mm_cmpgt_pd(inA.lo, _mm_set1_pd(inB)), _mm_cmpgt_pd(inA.hi, _mm_set1_pd(inB))};
}
VOLMANE_LANE_INLINE inline DoubleMask operator<(Doubles inA, double inB) noexcept {
    return {_mm_cmplt_pd(inA.lo, _mm_set1_pd(inB)), _mm_cmplt_pd(inA.hi, _mm_set1_pd(inB))};
}
VOLMANE_LANE_INLINE inline DoubleMask operator>=(Doubles inA, double inB) noexcept {
    return {_mm_cmpge_pd(inA.lo, _mm_set1_pd(inB)), _mm_cmpge_pd(inA.hi, _mm_set1_pd(inB))};
}
VOLMANE_LANE_INLINE inline DoubleMask operator>(Doubles inA, Doubles inB) noexcept {
    return {_mm_cmpgt_pd(inA.lo, inB.lo), _mm_cmpgt_pd(inA.hi, inB.hi)};
}
VOLMANE_LANE_INLINE inline DoubleMask operator<=(Doubles inA, Doubles inB) noexcept {
    return {_mm_cmple_pd(inA.lo, inB.lo), _mm_cmple_pd(inA.hi, inB.hi)};
}

VOLMANE_LANE_INLINE inline bool Any(DoubleMask inMask) noexcept {
    return (_mm_movemask_pd(inMask.lo) | _mm_movemask_pd(inMask.hi)) != 0;
}
// Each lane takes a where the mask is set and b elsewhere.
VOLMANE_LANE_INLINE inline Doubles Select(DoubleMask inMask, Doubles inA, Doubles inB) noexcept {
    return {_mm_or_pd(_mm_and_pd(inMask.lo, inA.lo), _mm_andnot_pd(inMask.lo, inB.lo)),
            _mm_or_pd(_mm_and_pd(inMask.hi, inA.hi), _mm_andnot_pd(inMask.hi, inB.hi))};
}
VOLMANE_LANE_INLINE inline Doubles Sqrt(Doubles inX) noexcept { return {_mm_sqrt_pd(inX.lo), _mm_sqrt_pd(inX.hi)}; }
// std::max(a, b) is (a < b) ? b : a, which is maxpd with the operands swapped (NaN and signed
// zeros included); std::min(a, b) likewise.
VOLMANE_LANE_INLINE inline Doubles Max(Doubles inA, double inB) noexcept {
    return {_mm_max_pd(_mm_set1_pd(inB), inA.lo), _mm_max_pd(_mm_set1_pd(inB), inA.hi)};
}
VOLMANE_LANE_INLINE inline Doubles Min(Doubles inA, double inB) noexcept {
    return {_mm_min_pd(_mm_set1_pd(inB), inA.lo), _mm_min_pd(_mm_set1_pd(inB), inA.hi)};
}

// The same operations on the 32-byte vector type (compiled for AVX2 only; see above).
VOLMANE_LANE_INLINE inline bool Any(LaneMaskD inMask) noexcept {
    const MaskHalf both = __builtin_shufflevector(inMask, inMask, 0, 1) | __builtin_shufflevector(inMask, inMask, 2, 3);
    return _mm_movemask_pd(reinterpret_cast<__m128d>(both)) != 0;
}
VOLMANE_LANE_INLINE inline LaneMaskD AndNot(LaneMaskD inA, LaneMaskD inB) noexcept { return inA & ~inB; }
VOLMANE_LANE_INLINE inline LanesD Select(LaneMaskD inMask, LanesD inA, LanesD inB) noexcept { return inMask ? inA : inB; }
VOLMANE_LANE_INLINE inline LanesD Sqrt(LanesD inX) noexcept {
    const __m128d low = _mm_sqrt_pd(reinterpret_cast<__m128d>(__builtin_shufflevector(inX, inX, 0, 1)));
    const __m128d high = _mm_sqrt_pd(reinterpret_cast<__m128d>(__builtin_shufflevector(inX, inX, 2, 3)));
    return __builtin_shufflevector(reinterpret_cast<DoubleHalf>(low), reinterpret_cast<DoubleHalf>(high), 0, 1, 2, 3);
}
VOLMANE_LANE_INLINE inline LanesD Max(LanesD inA, double inB) noexcept {
    return dsplibv1::lanes::Max(inA, dsplibv1::lanes::SplatD(inB));
}
VOLMANE_LANE_INLINE inline LanesD Min(LanesD inA, double inB) noexcept {
    return dsplibv1::lanes::Min(inA, dsplibv1::lanes::SplatD(inB));
}

// std::clamp(x, low, high) for low <= high (NaN passes through).
template <class D> VOLMANE_LANE_INLINE inline D Clamp(D inX, double inLow, double inHigh) noexcept {
    return Min(Max(inX, inLow), inHigh);
}

// Conversions of either form: a value in every lane, float lanes to doubles and back, and the
// 32-byte form the block state is kept in.
template <class D> struct DoubleForm;
template <> struct DoubleForm<Doubles> {
    VOLMANE_LANE_INLINE static Doubles Spread(double inX) noexcept { return SplatD(inX); }
    VOLMANE_LANE_INLINE static Doubles Widen(Lanes inX) noexcept {
        const __m128 x = reinterpret_cast<__m128>(inX);
        return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
    }
    VOLMANE_LANE_INLINE static Lanes Narrow(Doubles inX) noexcept {
        return reinterpret_cast<Lanes>(_mm_movelh_ps(_mm_cvtpd_ps(inX.lo), _mm_cvtpd_ps(inX.hi)));
    }
    VOLMANE_LANE_INLINE static Doubles From(LanesD inX) noexcept {
        return {reinterpret_cast<__m128d>(__builtin_shufflevector(inX, inX, 0, 1)),
                reinterpret_cast<__m128d>(__builtin_shufflevector(inX, inX, 2, 3))};
    }
    VOLMANE_LANE_INLINE static LanesD To(Doubles inX) noexcept {
        return __builtin_shufflevector(reinterpret_cast<DoubleHalf>(inX.lo), reinterpret_cast<DoubleHalf>(inX.hi), 0, 1, 2, 3);
    }
};
template <> struct DoubleForm<LanesD> {
    VOLMANE_LANE_INLINE static LanesD Spread(double inX) noexcept { return dsplibv1::lanes::SplatD(inX); }
    // Spelled per element, GCC makes one conversion instruction of it (the vector conversion
    // builtin it splits in two).
    VOLMANE_LANE_INLINE static LanesD Widen(Lanes inX) noexcept {
        return LanesD{static_cast<double>(inX[0]), static_cast<double>(inX[1]), static_cast<double>(inX[2]),
                      static_cast<double>(inX[3])};
    }
    VOLMANE_LANE_INLINE static Lanes Narrow(LanesD inX) noexcept { return dsplibv1::lanes::ToFloat(inX); }
    VOLMANE_LANE_INLINE static LanesD From(LanesD inX) noexcept { return inX; }
    VOLMANE_LANE_INLINE static LanesD To(LanesD inX) noexcept { return inX; }
};

// Reciprocal from the processor's estimate refined by one Newton step.
VOLMANE_LANE_INLINE inline Lanes Reciprocal(Lanes inX) noexcept {
    const Lanes estimate = dsplibv1::lanes::ReciprocalEstimate(inX);
    return estimate * (2.0f - inX * estimate);
}

// Clamp that also sends NaN to a bound (used where the result indexes a table).
VOLMANE_LANE_INLINE inline Lanes ClampIndexable(Lanes inX, float inLow, float inHigh) noexcept {
    const Lanes upper = inX < inHigh ? inX : Splat(inHigh);
    return upper > inLow ? upper : Splat(inLow);
}

// Antiderivative of the core-voltage shaper at |v| = m.
VOLMANE_LANE_INLINE inline Lanes ShaperAntiderivative(Lanes inM) noexcept {
    const Lanes m = inM;
    const Lanes outer =
        (((9.4548595e-5f * m - 0.0011086435f) * m + 0.0060386285f) * m + 0.03801298f) * m - 0.11914463f;
    const Lanes inner = (0.02435611f - (0.0009800281f * m + 0.0014989123f) * m) * m * m - 0.09657573f;
    return m >= 1.5971857f ? outer : inner;
}

// The shaper's slope at v (its antiderivative's derivative).
VOLMANE_LANE_INLINE inline Lanes ShaperSlope(Lanes inV) noexcept {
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
VOLMANE_LANE_INLINE inline Lanes FoldValue(Lanes inPosition) noexcept {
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
template <class Voice> LanesD LanesOf(Voice* const* inVoice, double Voice::*inMember) noexcept {
    return LanesD{inVoice[0]->*inMember, inVoice[1]->*inMember, inVoice[2]->*inMember, inVoice[3]->*inMember};
}
template <class Voice, class V, class T>
void StoreLanes(Voice* const* inVoice, uint32_t inCount, T Voice::*inMember, V inLanes) noexcept {
    for (uint32_t lane = 0; lane < inCount; ++lane) {
        inVoice[lane]->*inMember = inLanes[lane];
    }
}

// The fourth-order low-pass of every voice in lanes, in either double form (the scalar filter
// holds the state between blocks). The coefficients are copied in, so that the block loop keeps
// them in registers.
template <class D> class LaneLowpass {
public:
    using Form = DoubleForm<D>;

    VOLMANE_LANE_INLINE LaneLowpass(const ComplexOscPartTwo::Coefficients& inSet, const LanesD* inState) noexcept
        : mSet(inSet), mState{Form::From(inState[0]), Form::From(inState[1]), Form::From(inState[2]), Form::From(inState[3])}
    {
    }
    VOLMANE_LANE_INLINE void Save(LanesD* outState) const noexcept {
        for (int k = 0; k < 4; ++k) {
            outState[k] = Form::To(mState[k]);
        }
    }

    VOLMANE_LANE_INLINE D Process(D inSample) noexcept {
        const ComplexOscPartTwo::Coefficients& c = mSet;
        const D u = inSample;
        const D y = c.b0 * u + mState[0];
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
    VOLMANE_LANE_INLINE D ProcessZero() noexcept {
        const ComplexOscPartTwo::Coefficients& c = mSet;
        const D y = mState[0];
        mState[0] = c.a1 * y + mState[1];
        mState[1] = c.a2 * y + mState[2];
        mState[2] = c.a3 * y + mState[3];
        mState[3] = c.a4 * y;
        return y;
    }

private:
    const ComplexOscPartTwo::Coefficients mSet;
    D mState[4];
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
    LanesD mCs, mQ1, mQ2, mQ3, mQ4, mQ5, mQ6;
    Lanes mRt, mGt;
    LaneMask mPath0, mPath1;
    Lanes mDc, mBc, mCc, mAc, mWc, mVc, mUc;
    const Coefficients* mSet;

    // ---- state
    Lanes mR, mG, mGT, mSb, mSc, mSf, mGP, mFP, mAl, mMP, mTP;
    LanesD mTot;
    LanesD mStageOneUp[4], mStageOneDown[4], mStageTwoUp[4], mStageTwoDown[4], mPost[4];

    void LoadTimbre(C* const* inVoice) noexcept {
        mDc = LanesOf(inVoice, &C::mDc);
        mBc = LanesOf(inVoice, &C::mBc);
        mCc = LanesOf(inVoice, &C::mCc);
        mAc = LanesOf(inVoice, &C::mAc);
        mWc = LanesOf(inVoice, &C::mWc);
        mVc = LanesOf(inVoice, &C::mVc);
        mUc = LanesOf(inVoice, &C::mUc);
    }

    static void LoadFilter(C* const* inVoice, Lowpass C::*inFilter, LanesD* outState) noexcept {
        for (int k = 0; k < 4; ++k) {
            outState[k] = LanesD{(inVoice[0]->*inFilter).mState[k], (inVoice[1]->*inFilter).mState[k],
                                 (inVoice[2]->*inFilter).mState[k], (inVoice[3]->*inFilter).mState[k]};
        }
    }
    static void StoreFilter(C* const* inVoice, uint32_t inCount, Lowpass C::*inFilter, const LanesD* inState) noexcept {
        for (uint32_t lane = 0; lane < inCount; ++lane) {
            Lowpass& filter = inVoice[lane]->*inFilter;
            for (int k = 0; k < 4; ++k) {
                filter.mState[k] = inState[k][lane];
            }
        }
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
        mSet = &FilterSet(inVoice[0]->mOversampling);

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
        LoadFilter(inVoice, &C::mStageOneUp, mStageOneUp);
        LoadFilter(inVoice, &C::mStageOneDown, mStageOneDown);
        LoadFilter(inVoice, &C::mStageTwoUp, mStageTwoUp);
        LoadFilter(inVoice, &C::mStageTwoDown, mStageTwoDown);
        LoadFilter(inVoice, &C::mPost, mPost);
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
        StoreFilter(inVoice, inCount, &C::mStageOneUp, mStageOneUp);
        StoreFilter(inVoice, inCount, &C::mStageOneDown, mStageOneDown);
        StoreFilter(inVoice, inCount, &C::mStageTwoUp, mStageTwoUp);
        StoreFilter(inVoice, inCount, &C::mStageTwoDown, mStageTwoDown);
        StoreFilter(inVoice, inCount, &C::mPost, mPost);
    }
};

namespace {

// Stage 1 on the pulse, its constants and state copied out of the block state for the loop.
struct StageOneLanes {
    Lanes mE1, mK1, mK2, mE2, mK3, mGg, mHh, mLl, mKA0, mMm, mOo, mTt, mUu, mKS, mKH, mKQ;
    Lanes mSb, mSc;

    VOLMANE_LANE_INLINE Lanes Step(Lanes inX) noexcept {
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
};

// Stage 2, the folder, in either double form.
template <class D> struct StageTwoLanes {
    using Form = DoubleForm<D>;

    D mCs, mQ1, mQ2, mQ3, mQ4, mQ5, mQ6;
    D mTot;
    LaneLowpass<D> mPost;
    Lanes mMP, mTP;

    // What a sample's drive a gives every sub-sample (the same values the step would compute).
    struct Drive {
        D a, aa, qa, g, l;
        bool rising, falling;
    };
    VOLMANE_LANE_INLINE Drive DriveOf(Lanes inA) const noexcept {
        Drive drive;
        drive.a = Form::Widen(inA);
        const D a = drive.a;
        drive.aa = 12.7743 * a * a;
        drive.qa = mQ3 * a * a;
        drive.g = a + 2.0 * mQ6;
        drive.l = a + 2.0 * mQ5;
        const auto rising = a > 0.0;
        drive.rising = Any(rising);
        drive.falling = Any(~rising);
        return drive;
    }

    // The folder's core: where the input charge sits against the rails. Each branch runs only
    // when a lane takes it.
    VOLMANE_LANE_INLINE Lanes Step(Lanes inB, const Drive& inDrive) noexcept {
        const D a = inDrive.a;
        const D b = Form::Widen(inB);
        const D tot = mTot;
        const D rail = Form::Spread(kRail);
        const D lowRail = Form::Spread(-kRail);
        const auto rising = a > 0.0;
        const auto falling = ~rising;
        D d = Form::Spread(0.0);
        D ci = Form::Spread(0.0);
        if (inDrive.rising) {
            D dr = Clamp(inDrive.aa + b, -kRail, kRail);
            const D f = inDrive.qa - tot + dr;
            const auto below = a <= f;
            D cr = (dr - f - tot) * mQ4;
            const auto above = AndNot(rising, below);
            if (Any(above)) {
                const D g = inDrive.g;
                const D h = 4.0 * mQ6 * (tot - b) + g * g;
                const auto real = h >= 0.0;
                D co = Form::Spread(0.0);
                D dO = dr;
                if (Any(real)) {
                    const D s = g - Sqrt(h);
                    const D cs = -0.0003871 * (s - 2.0 * a) * s;
                    co = Select(real, cs, co);
                    dO = Select(real, 33000.0 * cs + b, dO);
                }
                // The output sits on a rail: a negative discriminant means the lower one.
                const auto railed = above & ((h < 0.0) | (dO > kRail) | (dO < -kRail));
                if (Any(railed)) {
                    const D r = Select(real & (dO > kRail), rail, lowRail);
                    const D l = inDrive.l;
                    const D m = 4.0 * mQ5 * (tot - r) + l * l;
                    co = Select(railed, (r - (l - Sqrt(Max(m, 0.0))) - tot) * mQ4, co);
                    dO = Select(railed, r, dO);
                }
                cr = Select(below, cr, co);
                dr = Select(below, dr, dO);
            }
            d = dr;
            ci = cr;
        }
        if (inDrive.falling) {
            D df = Clamp(b, -kRail, kRail);
            D cf = Form::Spread(0.0);
            const auto conducts = falling & (a > df - tot);
            if (Any(conducts)) {
                const D f = tot + a;
                const D g = mQ6 - b + f;
                const auto real = conducts & (g >= 0.0);
                df = Select(conducts, Form::Spread(-26.0), df);
                if (Any(real)) {
                    const D s = mQ1 * Sqrt(g) - 2.0 * mQ6;
                    const D cs = -0.0003871 * s * s;
                    cf = Select(real, cs, cf);
                    df = Select(real, 33000.0 * cs + b, df);
                    const auto high = real & (df > kRail);
                    if (Any(high)) {
                        const D sh = mQ2 * Sqrt(Max(mQ5 + f - kRail, 0.0)) - 2.0 * mQ5;
                        cf = Select(high, -0.0003871 * sh * sh, cf);
                        df = Select(high, rail, df);
                    }
                }
                const auto low = conducts & (df < -kRail);
                if (Any(low)) {
                    const D sl = mQ2 * Sqrt(Max(mQ5 + f + kRail, 0.0)) - 2.0 * mQ5;
                    cf = Select(low, -0.0003871 * sl * sl, cf);
                    df = Select(low, lowRail, df);
                }
            }
            d = Select(rising, d, df);
            ci = Select(rising, ci, cf);
        }
        mTot = tot + mCs * ci;

        const Lanes m = ClampIndexable(Form::Narrow(mPost.Process(d)), -14.5f, 14.5f);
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

// Frames per pass of the block loop: the passes keep their per-frame and per-sub-sample values
// in arrays of this length on the stack.
constexpr int32_t kChunk = dsplibv1::kLaneChunk;
constexpr uint32_t kMostSubSamples = 8;

// Runs a block loop (a generic lambda taking the double form) with the double lanes that suit
// the processor: one AVX2 register where the processor has AVX2, else two SSE2 halves. Neither
// uses fused multiply-add, so both give the same results bit for bit. The choice is made once,
// when the library is loaded (InstructionSet.h).
const bool kWideDoubles = dsplibv1::UseAvx2();

template <class Loop> __attribute__((target("avx2"))) void RunWide(Loop& inLoop) {
    inLoop.template operator()<LanesD>();
}
template <class Loop> void RunNarrow(Loop& inLoop) {
    inLoop.template operator()<Doubles>();
}

} // namespace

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

    // Input 0 is the pulse (its rest value where a voice has none), 1 the core, 2 the timbre.
    dsplibv1::LaneChannels<3, 1> channels;
    channels.mInputs[0].mDefault = kPulseRest;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        channels.Connect(lane, ioData[dsplibv1::VoiceOfLane(lane, inCount)], inCount);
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

    // The block runs in passes over chunks of frames. Only the two stages' own recursions are
    // tied sub-sample to sub-sample, so everything that does not depend on them (inputs, mix
    // resistor, shaper, timbre drive, the up-sampling filters) is computed for the whole chunk
    // first, and the down-sampling filters and the output after: the stage loop then holds
    // little more than the two recursions, which the processor overlaps.
    auto loop = [&]<class D>() VOLMANE_LANE_INLINE {
        using Form = DoubleForm<D>;
        StageOneLanes one{L.mE1, L.mK1, L.mK2, L.mE2, L.mK3, L.mGg, L.mHh, L.mLl, L.mKA0, L.mMm, L.mOo,
                          L.mTt, L.mUu, L.mKS, L.mKH, L.mKQ, L.mSb, L.mSc};
        StageTwoLanes<D> two{Form::From(L.mCs), Form::From(L.mQ1), Form::From(L.mQ2), Form::From(L.mQ3),
                             Form::From(L.mQ4), Form::From(L.mQ5), Form::From(L.mQ6), Form::From(L.mTot),
                             LaneLowpass<D>(kSet8, L.mPost), L.mMP, L.mTP};
        LaneLowpass<D> oneUp(*L.mSet, L.mStageOneUp);
        LaneLowpass<D> oneDown(*L.mSet, L.mStageOneDown);
        LaneLowpass<D> twoUp(*L.mSet, L.mStageTwoUp);
        LaneLowpass<D> twoDown(*L.mSet, L.mStageTwoDown);
        Lanes r = L.mR, g = L.mG, gT = L.mGT, gP = L.mGP, fP = L.mFP, al = L.mAl, sf = L.mSf;

        // Per frame: the inputs, the shaper's slope t, the mix resistor and its divider ag, the
        // folder's drive a2, then the two stages' outputs y1, y2.
        Lanes in0[kChunk], in1[kChunk], tOf[kChunk], rOf[kChunk], agOf[kChunk], a2Of[kChunk];
        Lanes y1Of[kChunk], y2Of[kChunk];
        // Per sub-sample: the up-sampled stage inputs, replaced by the stage outputs.
        Lanes sub1[kChunk * kMostSubSamples], sub2[kChunk * kMostSubSamples];

        for (int32_t start = 0; start < frames; start += kChunk) {
            const int32_t count = std::min(kChunk, frames - start);

            // Inputs beyond any voltage the circuit meets (or missing) are limited, so that the
            // states below stay finite.
            Lanes in2[kChunk];
            channels.mInputs[0].Read(start, count, in0);
            channels.mInputs[1].Read(start, count, in1);
            channels.mInputs[2].Read(start, count, in2);

            for (int32_t i = 0; i < count; ++i) {
                auto voltage = [](Lanes inValue) noexcept {
                    return inValue == inValue ? dsplibv1::lanes::Clamp(inValue, -1000.0f, 1000.0f) : Splat(0.0f);
                };
                in0[i] = voltage(in0[i]);
                in1[i] = voltage(in1[i]);
                const Lanes v1 = in1[i];
                const Lanes v2 = voltage(in2[i]);

                // 1. Mix resistor: linear release, one-pole attack in conductance.
                const LaneMask releasing = L.mRt >= r;
                Lanes rn = r;
                Lanes gn = g;
                if (dsplibv1::lanes::Any(releasing)) {
                    const Lanes rr = dsplibv1::lanes::Min(r + L.mRho, L.mRt);
                    rn = releasing ? rr : rn;
                    gn = releasing ? 1.0f / rr : gn;
                }
                if (!dsplibv1::lanes::All(releasing)) {
                    const Lanes ga = (L.mGt + gT) * L.mA0 - L.mA1 * g;
                    gn = releasing ? gn : ga;
                    rn = releasing ? rn : 1.0f / ga;
                }
                r = rn;
                g = gn;
                gT = L.mGt;
                rOf[i] = r;
                agOf[i] = 1.0f / (r + 4700.0f);

                // 4. Core-voltage shaper in antiderivative form.
                const Lanes magnitude = dsplibv1::lanes::Abs(v1);
                const Lanes antiderivative = ShaperAntiderivative(magnitude);
                const LaneMask apart = dsplibv1::lanes::Abs(v1 - gP) > 0.001f;
                Lanes t = Splat(0.0f);
                if (dsplibv1::lanes::Any(apart)) {
                    t = (antiderivative - fP) / (v1 - gP);
                }
                if (!dsplibv1::lanes::All(apart)) {
                    t = apart ? t : ShaperSlope(0.5f * (v1 + gP));
                }
                gP = v1;
                fP = antiderivative;
                tOf[i] = t;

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
                const Lanes am = L.mDc * v2 + L.mBc;
                const Lanes w = L.mWc - am * L.mCc;
                const Lanes z = (dsplibv1::lanes::WrightOmegaFast(L.mUc - 38.461536f * w) * L.mVc - w) * L.mAc * 55.488266f -
                                55488.266f * am - 47.06571f;
                const Lanes Gx = dsplibv1::lanes::FastExp2(z) - 5.5061324e-17f;
                const Lanes E = 38.461536f * al + L.mKD + L.mKE * Gx;
                const Lanes Ep = (Gx + L.mKF * dsplibv1::lanes::Max(E, Splat(0.0f))) * L.mBv + al;
                al = L.mB0 * Ep;
                a2Of[i] = 0.2349626f * (Ep - 6.0f) + 1.5133176f;
                const Lanes x2 = 6.0980783f * t - 0.026394226f * v1 - 0.015384617f;
                const Lanes x = 10.0f * in0[i];

                // The stages' inputs on every sub-sample: the up-sampling filters see the input
                // on the first sub-sample and zeros after it.
                Lanes* const s1 = sub1 + static_cast<uint32_t>(i) * N;
                Lanes* const s2 = sub2 + static_cast<uint32_t>(i) * N;
                if (N == 1) {
                    s1[0] = x;
                    s2[0] = x2;
                } else {
                    s1[0] = Form::Narrow(oneUp.Process(upGain * Form::Widen(x)));
                    s2[0] = Form::Narrow(twoUp.Process(upGain * Form::Widen(x2)));
                    for (uint32_t s = 1; s < N; ++s) {
                        s1[s] = Form::Narrow(oneUp.ProcessZero());
                        s2[s] = Form::Narrow(twoUp.ProcessZero());
                    }
                }
            }

            // 2. and 8. Stage 1 on the pulse and stage 2, the folder. The two stages share no
            // state, so their sub-samples run in one loop: the processor overlaps the two chains.
            for (int32_t i = 0; i < count; ++i) {
                const typename StageTwoLanes<D>::Drive drive = two.DriveOf(a2Of[i]);
                Lanes* const s1 = sub1 + static_cast<uint32_t>(i) * N;
                Lanes* const s2 = sub2 + static_cast<uint32_t>(i) * N;
                for (uint32_t s = 0; s < N; ++s) {
                    s1[s] = one.Step(s1[s]);
                    s2[s] = two.Step(s2[s], drive);
                }
            }

            // The down-sampling filters keep the last sub-sample of every frame.
            for (int32_t i = 0; i < count; ++i) {
                const Lanes* const s1 = sub1 + static_cast<uint32_t>(i) * N;
                const Lanes* const s2 = sub2 + static_cast<uint32_t>(i) * N;
                if (N == 1) {
                    y1Of[i] = s1[0];
                    y2Of[i] = s2[0];
                } else {
                    D down1 = Form::Spread(0.0);
                    D down2 = Form::Spread(0.0);
                    for (uint32_t s = 0; s < N; ++s) {
                        down1 = oneDown.Process(Form::Widen(s1[s]));
                        down2 = twoDown.Process(Form::Widen(s2[s]));
                    }
                    y1Of[i] = Form::Narrow(down1);
                    y2Of[i] = Form::Narrow(down2);
                }
            }

            for (int32_t i = 0; i < count; ++i) {
                // 3. Stage-1 output filter.
                const Lanes l = y1Of[i] - 0.31375167f;
                const Lanes p2 = L.mF0 * l + sf;
                sf = L.mF1 * l - L.mFa * p2;

                // 5. Path value.
                const Lanes t = tOf[i];
                const Lanes pathValue = L.mPath0 ? in1[i] - t : L.mPath1 ? 0.30885956f * in0[i] - 0.6801482f : p2;

                // 9. Output: the path against the folder through the mix resistor.
                const Lanes ag = agOf[i];
                y1Of[i] = (35430.77f * pathValue - (343931.63f * t - 1488.6343f * in1[i] - 867.69244f)) * ag +
                          5.4689164f * rOf[i] * ag * y2Of[i];
            }
            channels.mOutputs[0].Write(start, count, y1Of);
        }

        L.mSb = one.mSb;
        L.mSc = one.mSc;
        L.mTot = Form::To(two.mTot);
        two.mPost.Save(L.mPost);
        L.mMP = two.mMP;
        L.mTP = two.mTP;
        oneUp.Save(L.mStageOneUp);
        oneDown.Save(L.mStageOneDown);
        twoUp.Save(L.mStageTwoUp);
        twoDown.Save(L.mStageTwoDown);
        L.mR = r;
        L.mG = g;
        L.mGT = gT;
        L.mGP = gP;
        L.mFP = fP;
        L.mAl = al;
        L.mSf = sf;
    };
    if (kWideDoubles) {
        RunWide(loop);
    } else {
        RunNarrow(loop);
    }
    L.Store(voice, inCount);
    return true;
}
} // namespace Volmane::HalvernEngine
