#pragma once
// Polynomial band-limited corrections for waveforms with a jump (a pulse edge) or a kink (the
// turning point of a ramp). Each correction is spread over two samples of width wS around the
// discontinuity; phi is the position of the sample inside the waveform's cycle (0..1) and the
// discontinuities sit at 0, 0.5 and 1. Pure functions in single precision, safe on the audio thread.

#include "engine/dsplibv1/Lanes.h"

namespace Volmane::dsplibv1 {

namespace ResidualDetail {

// Integrated band-limited step: 0 at r = 0, 1 at r = 2. For one value or four lanes.
template <class T> VOLMANE_LANE_INLINE inline T StepShape(T inR) noexcept {
    const T r = inR;
    return ((((0.37992996f - (0.00043589083f * r + 0.0577479f) * r) * r - 0.7522737f) * r + 0.082739435f) * r +
            1.2420912f) *
           r;
}

// Twice-integrated band-limited step minus the naive ramp: 0.49667034 at r = 0, 0 at r = 2.
template <class T> VOLMANE_LANE_INLINE inline T RampShape(T inR) noexcept {
    const T r = inR;
    return (((((0.07598599f - (6.227012e-5f * r + 0.00962465f) * r) * r - 0.18806842f) * r + 0.02757981f) * r +
             0.6210456f) *
                r -
            1.0f) *
               r +
           0.49667034f;
}

template <class T> VOLMANE_LANE_INLINE inline T HalfCycle(T inPhi) noexcept {
    return inPhi >= 0.5f ? inPhi - 0.5f : inPhi + 0.5f;
}

} // namespace ResidualDetail

// Correction of a pulse whose edges at phase 0 and 1 have the heights lv + 3.434 and 3.434 and
// whose edge at half a cycle has the height ht.
inline float StepResidual(float inPhi, float inWidth, float inLevel, float inHeight) noexcept {
    using ResidualDetail::StepShape;
    const float phi = inPhi;
    const float wS = inWidth;
    const float phi2 = ResidualDetail::HalfCycle(phi);
    const float span = 2.0f * wS;
    float sum = 0.0f;
    if (1.0f - phi < span) {
        sum += 3.434f * StepShape((1.0f - phi) / wS) - 3.434f;
    }
    if (phi < span) {
        if (phi >= 0.5f) {
            sum -= (StepShape(phi / wS) - 1.0f) * inHeight;
        } else {
            sum -= (StepShape(phi / wS) - 1.0f) * (inLevel + 3.434f);
        }
    }
    if (phi2 < span) {
        sum += (StepShape(phi2 / wS) - 1.0f) * inHeight;
    }
    if (1.0f - phi2 < span) {
        sum -= (StepShape((1.0f - phi2) / wS) - 1.0f) * inHeight;
    }
    return sum;
}

// Correction of the ramp's turning points at phase 0, 0.5 and 1, scaled to a unit slope change.
inline float RampResidual(float inPhi, float inWidth) noexcept {
    using ResidualDetail::RampShape;
    const float phi = inPhi;
    const float wS = inWidth;
    const float phi2 = ResidualDetail::HalfCycle(phi);
    const float span = 2.0f * wS;
    float sum = 0.0f;
    if (phi2 < span) {
        sum += RampShape(phi2 / wS);
    }
    if (phi < span) {
        sum -= RampShape(phi / wS);
    }
    if (1.0f - phi < span) {
        sum -= RampShape((1.0f - phi) / wS);
    }
    if (1.0f - phi2 < span) {
        sum += RampShape((1.0f - phi2) / wS);
    }
    return 4.0f * wS * sum;
}

namespace lanes {

namespace ResidualDetail {

using dsplibv1::ResidualDetail::HalfCycle;
using dsplibv1::ResidualDetail::RampShape;
using dsplibv1::ResidualDetail::StepShape;

// sum + term (or sum - term) in the lanes of the mask, the term computed only when a lane needs it.
template <class F> VOLMANE_LANE_INLINE inline void AddWhere(LaneMask inMask, Lanes& ioSum, F&& inTerm) noexcept {
    if (Any(inMask)) {
        ioSum = inMask ? ioSum + inTerm() : ioSum;
    }
}
template <class F> VOLMANE_LANE_INLINE inline void SubtractWhere(LaneMask inMask, Lanes& ioSum, F&& inTerm) noexcept {
    if (Any(inMask)) {
        ioSum = inMask ? ioSum - inTerm() : ioSum;
    }
}

} // namespace ResidualDetail

// Lane by lane identical to the scalar StepResidual.
VOLMANE_LANE_INLINE inline Lanes StepResidual(Lanes inPhi, Lanes inWidth, Lanes inLevel, Lanes inHeight) noexcept {
    using namespace ResidualDetail;
    const Lanes phi = inPhi;
    const Lanes wS = inWidth;
    const Lanes phi2 = HalfCycle(phi);
    const Lanes span = 2.0f * wS;
    Lanes sum = Splat(0.0f);
    AddWhere(1.0f - phi < span, sum, [&] { return 3.434f * StepShape((1.0f - phi) / wS) - 3.434f; });
    SubtractWhere(phi < span, sum, [&] {
        return (StepShape(phi / wS) - 1.0f) * (phi >= 0.5f ? inHeight : inLevel + 3.434f);
    });
    AddWhere(phi2 < span, sum, [&] { return (StepShape(phi2 / wS) - 1.0f) * inHeight; });
    SubtractWhere(1.0f - phi2 < span, sum, [&] { return (StepShape((1.0f - phi2) / wS) - 1.0f) * inHeight; });
    return sum;
}

// Lane by lane identical to the scalar RampResidual.
VOLMANE_LANE_INLINE inline Lanes RampResidual(Lanes inPhi, Lanes inWidth) noexcept {
    using namespace ResidualDetail;
    const Lanes phi = inPhi;
    const Lanes wS = inWidth;
    const Lanes phi2 = HalfCycle(phi);
    const Lanes span = 2.0f * wS;
    Lanes sum = Splat(0.0f);
    AddWhere(phi2 < span, sum, [&] { return RampShape(phi2 / wS); });
    SubtractWhere(phi < span, sum, [&] { return RampShape(phi / wS); });
    SubtractWhere(1.0f - phi < span, sum, [&] { return RampShape((1.0f - phi) / wS); });
    AddWhere(1.0f - phi2 < span, sum, [&] { return RampShape((1.0f - phi2) / wS); });
    return 4.0f * wS * sum;
}

} // namespace lanes

} // namespace Volmane::dsplibv1
