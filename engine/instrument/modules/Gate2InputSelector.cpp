#include "engine/instrument/modules/Gate2InputSelector.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kRail = 13.0f;

// Each path: the one-pole low-pass's half-power point times pi (rad/s), and its gain at 0 Hz.
struct PathSpec {
    float omega;
    float gain;
};
constexpr PathSpec kPathSpecs[Gate2InputSelector::kPathCount] = {
    {55396.49f, -1.8602941f},
    {47936.34f, -0.55f},
    {24482.65f, -1.0541667f},
    {61338.367f, -1.8602941f},
    {54724.254f, -1.265f},
};

// The paths without a filter are plain inverting gains.
constexpr float kDirectGain = -0.9705882f;
constexpr float kDirectGainBalExtOff = -0.66f;

// The prewarped frequency stays below pi/2 so that the pole never leaves the unit circle. Every
// path is below this at 44.1 kHz and above; only lower rates are limited (the filter then
// runs close to the Nyquist frequency instead of turning unstable).
constexpr float kMaxWarp = 1.5f;

// A decaying output is zeroed before it becomes denormal.
constexpr float kTinyState = 1e-20f;

inline void FlushTiny(float& ioState) noexcept
{
    if (std::fabs(ioState) < kTinyState) {
        ioState = 0.0f;
    }
}

} // namespace

Gate2InputSelector::Gate2InputSelector()
    : UnitModule("Gate2InputSelector", kInputCount, kOutputCount, ParameterNameList(kGate2InputSelectorParameterNames))
{
}

void Gate2InputSelector::Release() {}

void Gate2InputSelector::OnSampleRateChange(float inRate)
{
    for (uint32_t k = 0; k < kPathCount; ++k) {
        const float warp = inRate > 0.0f ? std::min(kPathSpecs[k].omega / inRate, kMaxWarp) : kMaxWarp;
        const float t = std::tan(warp);
        const float a = t / (t + 1.0f);
        mPaths[k].pole = 2.0f * a - 1.0f;
        mPaths[k].gain = kPathSpecs[k].gain * a;
    }
}

void Gate2InputSelector::OnReset()
{
    mXp = 0.0f;
    mYp = 0.0f;
}

void Gate2InputSelector::SelectPath(uint32_t inPath) noexcept
{
    const PathCoefficients& path = mPaths[inPath];
    mP = path.pole;
    mGx = path.gain;
    mGp = path.gain;
}

void Gate2InputSelector::SelectGain(float inGain) noexcept
{
    mP = 0.0f;
    mGx = inGain;
    mGp = 0.0f;
}

bool Gate2InputSelector::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (!IsParameterChanged(kSource) && !IsParameterChanged(kVca) && !IsParameterChanged(kBalExt)) {
        return true;
    }
    const int32_t source = static_cast<int32_t>(mParameters[kSource].mValue);
    const bool vca = mParameters[kVca].mValue != 0.0f;
    const bool balExt = mParameters[kBalExt].mValue != 0.0f;

    if (source == 0) {
        if (vca) {
            SelectPath(0);
        } else {
            SelectGain(kDirectGain);
        }
    } else if (source == 1) {
        SelectPath(vca ? 2 : 1);
    } else if (vca) {
        SelectPath(balExt ? 3 : 4);
    } else {
        SelectGain(balExt ? kDirectGain : kDirectGainBalExtOff);
    }
    return true;
}

bool Gate2InputSelector::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    if (frames <= 0) {
        return true;
    }
    const int32_t source = std::clamp(static_cast<int32_t>(mParameters[kSource].mValue), 0,
                                      static_cast<int32_t>(kInputCount) - 1);
    const float* in = (ioData.mInputs != nullptr && static_cast<uint32_t>(source) < ioData.mInputCount)
                          ? ioData.mInputs[source]
                          : nullptr;
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;

    float xp = mXp;
    float yp = mYp;
    for (int32_t j = 0; j < frames; ++j) {
        const float x = in != nullptr ? in[j] : 0.0f;
        float y = std::clamp(mGx * x + mGp * xp - mP * yp, -kRail, kRail);
        FlushTiny(y);
        xp = x;
        yp = y;
        if (out != nullptr) {
            out[j] = y;
        }
    }
    mXp = xp;
    mYp = yp;
    return true;
}

} // namespace Volmane::HalvernEngine
