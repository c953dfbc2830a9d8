#include "engine/dsp/CurveSegment.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsp {

float CurveSegmentValue(float inX0, float inY0, float inX1, float inY1, float inX, float inTension) noexcept {
    // Unordered comparisons (NaN) count as equal here, as in the two tests below.
    if (!(inX1 < inX0 || inX1 > inX0)) {
        return (inY0 + inY1) * 0.5f;
    }
    if (!(inTension < 0.0f || inTension > 0.0f)) {
        return (inY1 - inY0) / (inX1 - inX0) * (inX - inX0) + inY0;
    }
    if (inTension >= 1000.0f || inTension <= -1000.0f) {
        return inTension > 0.0f ? inY0 : inY1;
    }
    float start, end, k, u;
    if (inTension > 0.0f) { // mirrored: leaves y0 slowly, reaches y1 quickly
        start = inY1;
        end = inY0;
        k = -inTension;
        u = (inX1 - inX) + inX0;
    } else {
        start = inY0;
        end = inY1;
        k = inTension;
        u = inX;
    }
    const float a = (end - start) / std::expm1(k);
    float r = std::expm1((1.0f / (inX1 - inX0)) * ((u - inX0) * k)) * a + start;
    if (std::isnan(r)) {
        r = end;
    }
    return std::clamp(r, std::min(start, end), std::max(start, end));
}

} // namespace Volmane::dsp
