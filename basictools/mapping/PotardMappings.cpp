#include "basictools/mapping/PotardMappings.h"

#include <cmath>

#include "basictools/CException.h"
#include "basictools/mapping/VectorMath.h"

namespace Volmane::MappingTools {

namespace {

template <class Scalar>
inline void MapEach(float* values, int count, Scalar scalar) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = scalar(values[i]);
}

// Envelope time curve, at positions i / 20.
constexpr float kEnveloppeTable[21] = {
    0.f,         0.00027507564f, 0.0010502888f, 0.0021755984f, 0.0035509765f, 0.005501513f,
    0.008077221f, 0.01192828f,   0.017554827f,  0.025682062f,  0.037835404f,  0.049538624f,
    0.07797144f, 0.09225037f,    0.1501913f,    0.19727924f,   0.29808196f,   0.37982947f,
    0.5333717f,  0.6857886f,     1.f};

// Mixer time curve, at positions i / 9.
constexpr float kMixerTable[10] = {0.f,         0.0014065391f, 0.0041949414f, 0.008587291f,
                                   0.019222703f, 0.03842073f,  0.09179519f,   0.28584823f,
                                   0.55262184f,  1.f};

// Interpolates table[i] .. table[i + 1] at y in 0..segments (y below segments).
inline float Interpolate(const float* table, int segments, float y) noexcept
{
    int i = static_cast<int>(y);
    if (i > segments - 1) // guards the last segment against rounding of y
        i = segments - 1;
    const float t = y - static_cast<float>(i);
    return table[i] * (1.f - t) + table[i + 1] * t;
}

// Index of the segment that holds v (0 < v < 1), with its fraction, scaled by step.
inline float Locate(const float* table, int segments, float v, float step) noexcept
{
    int i = 0;
    while (i < segments - 1 && !(v <= table[i + 1]))
        ++i;
    return ((v - table[i]) / (table[i + 1] - table[i]) + static_cast<float>(i)) * step;
}

} // namespace

// ---- Reverse ----

void ReversePotardMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [](float x) { return 1.f - x; });
}

// ---- Polynomial ----

float PolynomialPotardMapping::Map(float x) const noexcept
{
    return std::pow(x, mPower);
}

float PolynomialPotardMapping::Unmap(float v) const noexcept
{
    return std::pow(v, 1.f / mPower);
}

void PolynomialPotardMapping::MapBlock(float* values, int count) const noexcept
{
#ifdef VOLMANE_VMATH_SSE2
    using namespace vmath;
    const F4 p = Set(mPower);
    ApplyBlock(
        values, count, [&](F4 x) { return Pow(x, p); },
        [this](float x) { return PolynomialPotardMapping::Map(x); });
#else
    MapEach(values, count, [this](float x) { return PolynomialPotardMapping::Map(x); });
#endif
}

// ---- Inverse polynomial ----

float InvPolynomialPotardMapping::Map(float x) const noexcept
{
    return 1.f - std::pow(1.f - x, mPower);
}

float InvPolynomialPotardMapping::Unmap(float v) const noexcept
{
    return 1.f - std::pow(1.f - v, 1.f / mPower);
}

void InvPolynomialPotardMapping::MapBlock(float* values, int count) const noexcept
{
#ifdef VOLMANE_VMATH_SSE2
    using namespace vmath;
    const F4 p = Set(mPower);
    const F4 one = Set(1.f);
    ApplyBlock(
        values, count, [&](F4 x) { return Sub(one, Pow(Sub(one, x), p)); },
        [this](float x) { return InvPolynomialPotardMapping::Map(x); });
#else
    MapEach(values, count, [this](float x) { return InvPolynomialPotardMapping::Map(x); });
#endif
}

// ---- Exponential ----

ExponentialPotardMapping::ExponentialPotardMapping(float steepness)
    : mSteepness(steepness), mGain(1.f / (std::exp(steepness) - 1.f))
{
}

float ExponentialPotardMapping::Map(float x) const noexcept
{
    return (std::exp(mSteepness * x) - 1.f) * mGain;
}

float ExponentialPotardMapping::Unmap(float v) const noexcept
{
    return std::log(v / mGain + 1.f) / mSteepness;
}

void ExponentialPotardMapping::MapBlock(float* values, int count) const noexcept
{
#ifdef VOLMANE_VMATH_SSE2
    using namespace vmath;
    const F4 a = Set(mSteepness);
    const F4 g = Set(mGain);
    const F4 one = Set(1.f);
    ApplyBlock(
        values, count, [&](F4 x) { return Mul(Sub(Exp(Mul(a, x)), one), g); },
        [this](float x) { return ExponentialPotardMapping::Map(x); });
#else
    MapEach(values, count, [this](float x) { return ExponentialPotardMapping::Map(x); });
#endif
}

// ---- Bipolar exponential ----

float BipolarExpPotardMapping::Map(float x) const noexcept
{
    if (x > 0.5f)
        return ((std::exp((2.f * x - 1.f) * mSteepness) - 1.f) * mGain + 1.f) * 0.5f;
    return (1.f - (std::exp((1.f - 2.f * x) * mSteepness) - 1.f) * mGain) * 0.5f;
}

float BipolarExpPotardMapping::Unmap(float v) const noexcept
{
    if (v > 0.5f)
        return (std::log((2.f * v - 1.f) / mGain + 1.f) / mSteepness + 1.f) * 0.5f;
    return (1.f - std::log((1.f - 2.f * v) / mGain + 1.f) / mSteepness) * 0.5f;
}

void BipolarExpPotardMapping::MapBlock(float* values, int count) const noexcept
{
#ifdef VOLMANE_VMATH_SSE2
    using namespace vmath;
    const F4 a = Set(mSteepness);
    const F4 g = Set(mGain);
    const F4 one = Set(1.f);
    const F4 two = Set(2.f);
    const F4 half = Set(0.5f);
    ApplyBlock(
        values, count,
        [&](F4 x) {
            const F4 up = Mul(Add(Mul(Sub(Exp(Mul(Sub(Mul(two, x), one), a)), one), g), one), half);
            const F4 down = Mul(Sub(one, Mul(Sub(Exp(Mul(Sub(one, Mul(two, x)), a)), one), g)), half);
            return Select(_mm_cmpgt_ps(x, half), up, down);
        },
        [this](float x) { return BipolarExpPotardMapping::Map(x); });
#else
    MapEach(values, count, [this](float x) { return BipolarExpPotardMapping::Map(x); });
#endif
}

// ---- Bipolar polynomial ----

namespace {
inline float BipolarPow(float x, float power) noexcept
{
    const float d = 2.f * x - 1.f;
    const float s = d > 0.f ? 1.f : (d < 0.f ? -1.f : 0.f);
    return (s * std::pow(std::fabs(d), power) + 1.f) * 0.5f;
}
} // namespace

float BipolarPolynomialPotardMapping::Map(float x) const noexcept
{
    return BipolarPow(x, mPower);
}

float BipolarPolynomialPotardMapping::Unmap(float v) const noexcept
{
    return BipolarPow(v, 1.f / mPower);
}

void BipolarPolynomialPotardMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return BipolarPow(x, mPower); });
}

// ---- Bipolar variable centre ----

namespace {
inline float VariableCenterPow(float x, float power, float c) noexcept
{
    if (x > c)
        return (1.f - std::pow(1.f - (x - c) / (1.f - c), power)) * (1.f - c) + c;
    return std::pow(x / c, power) * c;
}
} // namespace

float BipolarVariableCenterInvPowPotardMapping::Map(float x) const noexcept
{
    return VariableCenterPow(x, mPower, mCenter);
}

float BipolarVariableCenterInvPowPotardMapping::Unmap(float v) const noexcept
{
    return VariableCenterPow(v, 1.f / mPower, mCenter);
}

void BipolarVariableCenterInvPowPotardMapping::MapBlock(float* values, int count) const noexcept
{
#ifdef VOLMANE_VMATH_SSE2
    using namespace vmath;
    const F4 p = Set(mPower);
    const F4 c = Set(mCenter);
    const F4 one = Set(1.f);
    const F4 oneMinusC = Set(1.f - mCenter);
    ApplyBlock(
        values, count,
        [&](F4 x) {
            const F4 above = Add(Mul(Sub(one, Pow(Sub(one, Div(Sub(x, c), oneMinusC)), p)), oneMinusC), c);
            const F4 below = Mul(Pow(Div(x, c), p), c);
            return Select(_mm_cmpgt_ps(x, c), above, below);
        },
        [this](float x) { return VariableCenterPow(x, mPower, mCenter); });
#else
    MapEach(values, count, [this](float x) { return VariableCenterPow(x, mPower, mCenter); });
#endif
}

// ---- Envelope time ----

float EnveloppeTimeMapping::Map(float x) const noexcept
{
    if (x >= 1.f)
        return 1.f;
    if (!(x > 0.f))
        return 0.f;
    return Interpolate(kEnveloppeTable, 20, 20.f * x);
}

float EnveloppeTimeMapping::Unmap(float v) const noexcept
{
    if (v >= 1.f)
        return 1.f;
    if (!(v > 0.f))
        return 0.f;
    return Locate(kEnveloppeTable, 20, v, 0.05f);
}

void EnveloppeTimeMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return EnveloppeTimeMapping::Map(x); });
}

// ---- Mixer time ----

float MixerTimeMapping::Map(float x) const noexcept
{
    if (x >= 1.f)
        return 1.f;
    if (!(x >= 0.f))
        return 0.f;
    return Interpolate(kMixerTable, 9, 9.f * x);
}

float MixerTimeMapping::Unmap(float v) const noexcept
{
    if (v >= 1.f)
        return 1.f;
    if (!(v >= 0.f))
        return 0.f;
    return Locate(kMixerTable, 9, v, 0.11111111f);
}

void MixerTimeMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return MixerTimeMapping::Map(x); });
}

// ---- VU meter ----

float VuMeterMapping::Unmap(float v) const noexcept
{
    const float b = std::pow(10.f, v * -3.f);
    const float l = std::log10(b);
    float s;
    if (b > 0.1f)
        s = l * 0.5f + 1.f;
    else if (b > 0.031622775f)
        s = l * 0.4f + 0.9f;
    else if (b > 0.01f)
        s = l * 0.3f + 0.75f;
    else if (b > 0.0031622776f)
        s = l * 0.15f + 0.45f;
    else if (b > 0.001f)
        s = l * 0.05f + 0.2f;
    else if (b > 0.00031622776f)
        s = l * 0.1f + 0.35f;
    else
        s = 0.f;
    return 1.f - s;
}

void VuMeterMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return VuMeterMapping::Map(x); });
}

// ---- Harmonic ----

float HarmonicMapping::Map(float x) const noexcept
{
    if (x < 0.5f)
        return 1.f / (2.f * x * (1.f - mRatio) + mRatio);
    if (x == 0.5f)
        return 1.f;
    return (2.f * x - 1.f) * (mRatio - 1.f) + 1.f;
}

float HarmonicMapping::Unmap(float v) const noexcept
{
    if (v < 1.f)
        return (0.5f / (1.f - mRatio)) * (1.f / v - mRatio);
    if (v == 1.f)
        return 0.5f;
    return (0.5f / (mRatio - 1.f)) * (v - 1.f) + 0.5f;
}

void HarmonicMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return HarmonicMapping::Map(x); });
}

// ---- Piecewise linear ----

float PiecewiseLinearPotardMapping::Map(float x) const noexcept
{
    if (x >= 0.75f)
        return (x - 0.75f) * 4.f * (1.f - mKnee) + mKnee;
    return x * 1.3333334f * mKnee;
}

float PiecewiseLinearPotardMapping::Unmap(float v) const noexcept
{
    float r = v >= mKnee ? (v - mKnee) / (1.f - mKnee) * 0.25f + 0.75f : v / mKnee * 0.75f;
    if (r < 0.f)
        r = 0.f;
    else if (r > 1.f)
        r = 1.f;
    return r;
}

void PiecewiseLinearPotardMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return PiecewiseLinearPotardMapping::Map(x); });
}

// ---- Inverse ----

InversePotardMapping::InversePotardMapping(float min, float max)
    : mMin(min), mInvMax(1.f / max), mMax(max), mInvMin(1.f / min)
{
    const bool bothPositive = min > 0.f && max > 0.f;
    const bool bothNegative = !(min >= 0.f) && !(max >= 0.f);
    if (!bothPositive && !bothNegative)
        VOLMANE_THROW("Inverse Mapping range should not cross 0 value");
    if (!(min < max))
        VOLMANE_THROW("Max value must be bigger than min value");
}

float InversePotardMapping::Map(float x) const noexcept
{
    return (1.f / ((mInvMin - mInvMax) * x + mInvMax) - mMin) / (mMax - mMin);
}

float InversePotardMapping::Unmap(float v) const noexcept
{
    return (1.f / ((mMax - mMin) * v + mMin) - mInvMax) / (mInvMin - mInvMax);
}

void InversePotardMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return InversePotardMapping::Map(x); });
}

// ---- Semitone to frequency ----

SemiToneToFreqMapping::SemiToneToFreqMapping(float baseFrequency, float steps)
    : mBase(baseFrequency),
      mSpan(steps - 1.f),
      mOneTwelfth(0.083333336f),
      mInvBase(1.f / baseFrequency),
      mInvSpan(1.f / (steps - 1.f))
{
}

float SemiToneToFreqMapping::Map(float x) const noexcept
{
    return mBase * std::exp2(x * mSpan * mOneTwelfth);
}

float SemiToneToFreqMapping::Unmap(float v) const noexcept
{
    return mInvSpan * 12.f * std::log2(v * mInvBase);
}

void SemiToneToFreqMapping::MapBlock(float* values, int count) const noexcept
{
    MapEach(values, count, [this](float x) { return SemiToneToFreqMapping::Map(x); });
}

} // namespace Volmane::MappingTools
