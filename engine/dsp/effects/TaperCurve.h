#pragma once
// The quintic control taper shared by the overdrive's drive, the equaliser's cutoffs and the
// flanger's depth and rate: 0 at 0, 0.1 at 0.5, 1 at 1.

namespace Volmane::dsplibv1 {

inline float TaperCurve(float inValue) noexcept {
    const float v = inValue;
    return ((((1.92725f * v - 2.4292266f) * v + 1.5810138f) * v - 0.1339677f) * v + 0.054930616f) * v;
}

} // namespace Volmane::dsplibv1
