#pragma once
// The built-in potard mappings. All arithmetic is single precision.
#include "basictools/mapping/IPotardMapping.h"

namespace Volmane::MappingTools {

// x -> x.
class LinearPotardMapping : public IPotardMapping {
public:
    float Map(float x) const noexcept override { return x; }
    float Unmap(float v) const noexcept override { return v; }
    float GetOrder() const noexcept override { return 0.f; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float*, int) const noexcept override {}
    bool IsAbsolute() const noexcept override { return false; }
};

// x -> 1 - x.
class ReversePotardMapping : public IPotardMapping {
public:
    float Map(float x) const noexcept override { return 1.f - x; }
    float Unmap(float v) const noexcept override { return 1.f - v; }
    float GetOrder() const noexcept override { return 0.f; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }
};

// x -> x^p.
class PolynomialPotardMapping : public IPotardMapping {
public:
    explicit PolynomialPotardMapping(float power) : mPower(power) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mPower; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }

private:
    float mPower;
};

// x -> 1 - (1 - x)^p.
class InvPolynomialPotardMapping : public IPotardMapping {
public:
    explicit InvPolynomialPotardMapping(float power) : mPower(power) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mPower; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }

protected:
    float mPower;
};

// x -> (e^(a x) - 1) g with g = 1 / (e^a - 1), so 0 -> 0 and 1 -> 1.
class ExponentialPotardMapping : public IPotardMapping {
public:
    explicit ExponentialPotardMapping(float steepness);
    ExponentialPotardMapping(float steepness, float gain) : mSteepness(steepness), mGain(gain) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mSteepness; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }

protected:
    float mSteepness;
    float mGain;
};

// The exponential curve mirrored around the centre position 0.5.
class BipolarExpPotardMapping : public ExponentialPotardMapping {
public:
    using ExponentialPotardMapping::ExponentialPotardMapping;
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    void MapBlock(float* values, int count) const noexcept override;
};

// The power curve mirrored around the centre position 0.5.
class BipolarPolynomialPotardMapping : public IPotardMapping {
public:
    explicit BipolarPolynomialPotardMapping(float power) : mPower(power) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mPower; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }

private:
    float mPower;
};

// Power curve below the centre c, inverse power curve above it; c maps onto itself.
class BipolarVariableCenterInvPowPotardMapping : public InvPolynomialPotardMapping {
public:
    BipolarVariableCenterInvPowPotardMapping(float power, float center)
        : InvPolynomialPotardMapping(power), mCenter(center) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetCenter() const noexcept override { return mCenter; }
    void MapBlock(float* values, int count) const noexcept override;

private:
    float mCenter;
};

// Piecewise-linear envelope time curve through 21 fixed points.
class EnveloppeTimeMapping : public IPotardMapping {
public:
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return 0.f; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }
};

// Piecewise-linear mixer time curve through 10 fixed points.
class MixerTimeMapping : public IPotardMapping {
public:
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return 0.f; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }
};

// Level meter scale: Unmap places a level on the meter's piecewise decibel scale.
class VuMeterMapping : public IPotardMapping {
public:
    float Map(float x) const noexcept override { return x == 1.f ? 1.f : 0.f; }
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return 0.f; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }
};

// Ratio 1/k .. 1 .. k: a harmonic below the centre, a multiple above it.
class HarmonicMapping : public IPotardMapping {
public:
    explicit HarmonicMapping(float ratio) : mRatio(ratio) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mRatio; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return true; }

private:
    float mRatio;
};

// Linear from 0 to the knee value a over three quarters of the travel, then linear to 1.
class PiecewiseLinearPotardMapping : public IPotardMapping {
public:
    explicit PiecewiseLinearPotardMapping(float knee) : mKnee(knee) {}
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mKnee; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }

private:
    float mKnee;
};

// The reciprocal of the value changes linearly: with a holder range of min..max, position 0
// gives max and position 1 gives min.
class InversePotardMapping : public IPotardMapping {
public:
    // Throws Volmane::CException when the range crosses 0 or min is not below max.
    InversePotardMapping(float min, float max);
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mMin; }
    float GetCenter() const noexcept override { return mMax; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return false; }

private:
    float mMin;
    float mInvMax;
    float mMax;
    float mInvMin;
};

// Frequency of a semitone step: base * 2^(x * span / 12), span = steps - 1.
class SemiToneToFreqMapping : public IPotardMapping {
public:
    SemiToneToFreqMapping(float baseFrequency, float steps);
    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return mBase; }
    float GetCenter() const noexcept override { return mSpan + 1.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return true; }

private:
    float mBase;
    float mSpan;
    float mOneTwelfth;
    float mInvBase;
    float mInvSpan;
};

} // namespace Volmane::MappingTools
