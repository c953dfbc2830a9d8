#pragma once
// Value of one breakpoint-curve segment from (x0, y0) to (x1, y1) at position x, bent by a
// tension: 0 is the straight line; a negative tension leaves y0 quickly and nears y1 slowly (a
// charging capacitor), a positive one the mirror image; |tension| >= 1000 is a step (y0 for a
// positive tension, y1 otherwise). The bent shapes are clamped to the range of y0 and y1.
// A zero-width segment gives the mean of y0 and y1. Pure, single precision.

namespace Volmane::dsp {

float CurveSegmentValue(float inX0, float inY0, float inX1, float inY1, float inX, float inTension) noexcept;

// The module framework's name for the same function.
inline float SegmentCurve(float inX0, float inY0, float inX1, float inY1, float inX, float inTension) noexcept {
    return CurveSegmentValue(inX0, inY0, inX1, inY1, inX, inTension);
}

} // namespace Volmane::dsp
