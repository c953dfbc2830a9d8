#pragma once
// Single-precision evaluations of the Wright omega function w(x), the w with w + ln w = x, used
// by the diode equations of the circuit models. Pure functions, safe on the audio thread.

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/Lanes.h"

#include <bit>
#include <cstdint>

namespace Volmane::dsplibv1 {

namespace WrightOmegaDetail {

// Natural logarithm of v > 0 from its exponent and a cubic in (mantissa - 1).
inline float Ln1(float inV) noexcept {
    const uint32_t bits = std::bit_cast<uint32_t>(inV);
    const float exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFFu) - 127);
    const float b = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
    return ((0.11370564f * b - 0.42055845f) * b + 1.0f) * b + 0.6931472f * exponent;
}

inline float Ln2(float inV) noexcept { return 0.6931472f * FastLog2(inV); }

} // namespace WrightOmegaDetail

// Piecewise polynomials: exactly 0 below -7.
inline float WrightOmegaFast(float inX) noexcept {
    const float x = inX;
    if (x > 20.0f) {
        return x - WrightOmegaDetail::Ln1(x);
    }
    if (x > 0.0f) {
        const float p = ((0.00014539552f - 1.6799623e-6f * x) * x - 0.004629406f) * x + 0.07086761f;
        return (p * x + 0.36189625f) * x + 0.56714326f;
    }
    if (x >= -7.0f) {
        const float p = ((0.000116507035f - 1.7108663e-5f * x) * x + 0.008224752f) * x + 0.08612126f;
        return (p * x + 0.36189625f) * x + 0.56714326f;
    }
    return 0.0f;
}

// A piecewise first estimate followed by one correction step: 0 at or below -30.
inline float WrightOmega(float inX) noexcept {
    const float x = inX;
    float a;
    if (x > 350.0f) {
        a = x - 2044.3862f / x;
    } else if (x > 32.0f) {
        a = ((0.00016743991f - 2.0760349e-7f * x) * x + 0.9561891f) * x - 2.1176875f;
    } else if (x > 6.0f) {
        a = ((0.009024379f - 0.000108323766f * x) * x + 0.7214779f) * x - 0.13368292f;
    } else if (x > -0.25f) {
        a = ((0.07079238f - 0.0036335797f * x) * x + 0.36098954f) * x + 0.56705457f;
    } else if (x > -3.0f) {
        a = ((0.0072383923f * x + 0.0861209f) * x + 0.3666153f) * x + 0.56767285f;
    } else if (x > -4.75f) {
        a = (0.007850807f * x + 0.055142358f) / ((0.1937962f * x + 0.69293773f) * x + 1.0f);
    } else if (x > -6.5f) {
        a = (0.0004937137f * x + 0.0043322616f) / ((0.07029207f * x + 0.49564344f) * x + 1.0f);
    } else if (x > -30.0f) {
        a = FastExp2(1.4405326f * x - 0.016222028f);
    } else {
        return 0.0f; // also for a NaN argument
    }
    const float r = x - a - WrightOmegaDetail::Ln2(a);
    const float d = a + 1.0f;
    const float e = (0.6666667f * r + d) * d;
    return ((e - 0.5f * r) * r / ((e - r) * d) + 1.0f) * a;
}

namespace lanes {

namespace WrightOmegaDetail {

VOLMANE_LANE_INLINE inline Lanes Ln1(Lanes inV) noexcept {
    const LaneInts bits = reinterpret_cast<LaneInts>(inV);
    const Lanes exponent = ToFloat(((bits >> 23) & SplatInt(0xFF)) - SplatInt(127));
    const Lanes b = reinterpret_cast<Lanes>((bits & SplatInt(0x007FFFFF)) | SplatInt(0x3F800000)) - 1.0f;
    return ((0.11370564f * b - 0.42055845f) * b + 1.0f) * b + 0.6931472f * exponent;
}

// Evaluates one piece of a piecewise formula for the lanes in its range that no earlier piece
// took (only when there is such a lane).
template <class F> VOLMANE_LANE_INLINE inline void Piece(LaneMask inRange, LaneMask& ioOpen, Lanes& ioValue, F&& inFormula) noexcept {
    const LaneMask take = inRange & ioOpen;
    if (Any(take)) {
        ioValue = take ? inFormula() : ioValue;
        ioOpen &= ~take;
    }
}

} // namespace WrightOmegaDetail

// Lane by lane identical to the scalar WrightOmegaFast.
VOLMANE_LANE_INLINE inline Lanes WrightOmegaFast(Lanes inX) noexcept {
    using WrightOmegaDetail::Piece;
    const Lanes x = inX;
    LaneMask open = AllLanes();
    Lanes value = Splat(0.0f);
    Piece(x > 20.0f, open, value, [&] { return x - WrightOmegaDetail::Ln1(x); });
    Piece(x > 0.0f, open, value, [&] {
        const Lanes p = ((0.00014539552f - 1.6799623e-6f * x) * x - 0.004629406f) * x + 0.07086761f;
        return (p * x + 0.36189625f) * x + 0.56714326f;
    });
    Piece(x >= -7.0f, open, value, [&] {
        const Lanes p = ((0.000116507035f - 1.7108663e-5f * x) * x + 0.008224752f) * x + 0.08612126f;
        return (p * x + 0.36189625f) * x + 0.56714326f;
    });
    return value;
}

// Lane by lane identical to the scalar WrightOmega.
VOLMANE_LANE_INLINE inline Lanes WrightOmega(Lanes inX) noexcept {
    using WrightOmegaDetail::Piece;
    const Lanes x = inX;
    LaneMask open = AllLanes();
    Lanes a = Splat(1.0f);
    Piece(x > 350.0f, open, a, [&] { return x - 2044.3862f / x; });
    Piece(x > 32.0f, open, a, [&] { return ((0.00016743991f - 2.0760349e-7f * x) * x + 0.9561891f) * x - 2.1176875f; });
    Piece(x > 6.0f, open, a, [&] { return ((0.009024379f - 0.000108323766f * x) * x + 0.7214779f) * x - 0.13368292f; });
    Piece(x > -0.25f, open, a, [&] { return ((0.07079238f - 0.0036335797f * x) * x + 0.36098954f) * x + 0.56705457f; });
    Piece(x > -3.0f, open, a, [&] { return ((0.0072383923f * x + 0.0861209f) * x + 0.3666153f) * x + 0.56767285f; });
    Piece(x > -4.75f, open, a,
          [&] { return (0.007850807f * x + 0.055142358f) / ((0.1937962f * x + 0.69293773f) * x + 1.0f); });
    Piece(x > -6.5f, open, a,
          [&] { return (0.0004937137f * x + 0.0043322616f) / ((0.07029207f * x + 0.49564344f) * x + 1.0f); });
    Piece(x > -30.0f, open, a, [&] { return FastExp2(1.4405326f * x - 0.016222028f); });
    const Lanes r = x - a - 0.6931472f * FastLog2(a);
    const Lanes d = a + 1.0f;
    const Lanes e = (0.6666667f * r + d) * d;
    const Lanes result = ((e - 0.5f * r) * r / ((e - r) * d) + 1.0f) * a;
    return open ? Splat(0.0f) : result; // at or below -30, and NaN
}

} // namespace lanes

} // namespace Volmane::dsplibv1
