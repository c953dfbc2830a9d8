#include "engine/instrument/modules/ModulatorPartTwo.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kRestConductance = 1e-7f;
constexpr float kRestResistance = 1e7f;
constexpr float kResistanceRise = 1e10f; // ohms per core step at most
constexpr float kPlainGain = -0.9705882f; // output 0 without its filter

// Decaying states are cleared well before they would become subnormal.
constexpr float kTiny = 1.0e-30f;

inline void FlushTiny(float& ioValue) noexcept
{
    if (std::fabs(ioValue) < kTiny) {
        ioValue = 0.0f;
    }
}

// Clamps to the rails; a value without meaning (NaN, from a degenerate weight pair) is taken as 0.
inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    if (!(inValue >= inLow)) {
        return inValue != inValue ? 0.0f : inLow;
    }
    return inValue > inHigh ? inHigh : inValue;
}

} // namespace

float ModulatorPartTwo::LowPass::Process(float inSample) noexcept
{
    const float y = b[0] * inSample + s[0];
    s[0] = b[1] * inSample - a[0] * y + s[1];
    s[1] = b[2] * inSample - a[1] * y + s[2];
    s[2] = b[3] * inSample - a[2] * y + s[3];
    s[3] = b[4] * inSample - a[3] * y;
    for (float& state : s) {
        FlushTiny(state);
    }
    return y;
}

ModulatorPartTwo::ModulatorPartTwo()
    : UnitModule("ModulatorPartTwo", kInputCount, kOutputCount, ParameterNameList(kModulatorPartTwoParameterNames))
{
}

ModulatorPartTwo::~ModulatorPartTwo() = default;

void ModulatorPartTwo::Release() {}

void ModulatorPartTwo::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 44100.0f;
    mOversampling = fs >= 176400.0f ? 1 : (fs >= 88200.0f ? 2 : 4);
    const float N = static_cast<float>(mOversampling);

    if (mOversampling > 1) {
        const tables::OversamplingCoefficientSet& set =
            mOversampling == 2 ? tables::OversamplingCoefficients2x : tables::OversamplingCoefficients4x;
        for (LowPass* filter : {&mUpControl, &mUpSignal, &mDown}) {
            filter->b = {set.feedForward[0], set.feedForward[1], set.feedForward[2], set.feedForward[3],
                         set.feedForward[0]};
            for (size_t k = 0; k < 4; ++k) {
                filter->a[k] = -set.negatedFeedback[k];
            }
        }
    }

    mKc = 3030.303f / (N * fs);

    const float b1 = 1.0f / (fs * 0.6392064f + 1.0f);
    mRoute1Gain = fs * -0.6392f * b1;
    mRoute1Pole = -((1.0f - fs * 0.6392064f) * b1);
    const float b2 = 1.0f / (fs * 0.3005506f + 1.0f);
    mRoute2Gain = fs * -0.20437007f * b2;
    mRoute2Pole = -((1.0f - fs * 0.3005506f) * b2);

    const float t = std::tan(61338.367f / fs);
    const float d = t / (t + 1.0f);
    mFilterGain = d * -1.8602941f;
    mFilterPole = 2.0f * d - 1.0f;

    const float x = N * fs * 5.698e-6f;
    mE = 1.0f / (x + 1.0f);
    mEp = (1.0f - x) * mE;
}

void ModulatorPartTwo::OnReset()
{
    for (Vactrol* vactrol : {&mVactrol1, &mVactrol2}) {
        vactrol->previousTarget = kRestConductance;
        vactrol->resistance = kRestResistance;
        vactrol->conductance = kRestConductance;
    }
    mIntegrator = 0.0f;
    mRouteState = 0.0f;
    mPreviousInput = 0.0f;
    mPreviousOutput = 0.0f;
    mUpControl.Clear();
    mUpSignal.Clear();
    mDown.Clear();
}

bool ModulatorPartTwo::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kMode)) {
        const float mode = mParameters[kMode].mValue;
        if (mode == 1.0f) {
            mMode = 1;
            mRouteGain = mRoute1Gain;
            mRoutePole = mRoute1Pole;
        } else if (mode == 2.0f) {
            mMode = 2;
            mRouteGain = mRoute2Gain;
            mRoutePole = mRoute2Pole;
        } else {
            mMode = 0;
            mRouteGain = 0.0f;
            mRoutePole = 0.0f;
        }
    }
    if (IsParameterChanged(kVcaGate1)) {
        if (mParameters[kVcaGate1].mValue != 0.0f) {
            mF0 = mFilterGain;
            mF1 = mFilterGain;
            mF2 = mFilterPole;
        } else {
            mF0 = kPlainGain;
            mF1 = 0.0f;
            mF2 = 0.0f;
        }
    }
    return true;
}

void ModulatorPartTwo::StepVactrol(Vactrol& ioVactrol, float inCurrent) const noexcept
{
    // The floor keeps the logarithm's argument where the cell law holds (about 1e7 ohms dark).
    const float current = std::max(inCurrent, ModulatorPartTwoFloor);
    const float target = dsplibv1::FastExp2(49.285347f / (dsplibv1::FastLog2(current) * 0.30103f + 6.216224f));
    if (target >= ioVactrol.resistance) {
        ioVactrol.resistance = std::min(ioVactrol.resistance + kResistanceRise, target);
        ioVactrol.conductance = 1.0f / ioVactrol.resistance;
    } else {
        ioVactrol.conductance = (1.0f / target + ioVactrol.previousTarget) * mE - ioVactrol.conductance * mEp;
        ioVactrol.resistance = 1.0f / ioVactrol.conductance;
    }
    ioVactrol.previousTarget = 1.0f / target;
}

float ModulatorPartTwo::CoreStep(float inControl, float inSignal, float inWeightA, float inWeightB) noexcept
{
    const float G1 = mVactrol1.conductance;
    const float G2 = mVactrol2.conductance;
    const float a = ((G1 - G2) * 49500.0f + inControl) / ((G1 + G2) * 3300.0f + 1.0f);
    const float u = Clamp((mKc + 1.0f) * a + mIntegrator, -13.0f, 13.0f);
    mIntegrator = u - a;

    const float i1 = std::max(56.59506f - 4.3928795f * u, 0.0f) * 0.00015176075f - 1.3899299e-8f;
    const float i2 = std::max(4.3928795f * u - 9.298131f, 0.0f) * 0.00015176075f - 1.3899299e-8f;
    StepVactrol(mVactrol1, i1);
    StepVactrol(mVactrol2, i2);

    const float g1 = mVactrol1.conductance;
    const float g2 = mVactrol2.conductance;
    const float mix = ((g2 * 1.1650486f - g1) * 22000.0f * inWeightA + inWeightB) /
                      (inWeightA + inWeightB + 6.666667e-5f);
    return Clamp(mix * inSignal * -2.2f, -13.0f, 13.0f);
}

bool ModulatorPartTwo::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t count = ioData.mSampleCount;
    if (count <= 0 || ioData.mOutputs == nullptr || ioData.mOutputCount < kOutputCount) {
        return true;
    }
    const float* in[kInputCount] = {};
    if (ioData.mInputs != nullptr) {
        for (uint32_t c = 0; c < std::min(ioData.mInputCount, kInputCount); ++c) {
            in[c] = ioData.mInputs[c];
        }
    }
    auto read = [&in](uint32_t inChannel, int32_t inIndex) {
        return in[inChannel] != nullptr ? in[inChannel][inIndex] : 0.0f;
    };
    float* out0 = ioData.mOutputs[0];
    float* out1 = ioData.mOutputs[1];
    const float N = static_cast<float>(mOversampling);

    for (int32_t i = 0; i < count; ++i) {
        const float x0 = read(0, i);
        const float x1 = read(1, i);
        const float x2 = read(2, i);
        const float x3 = read(3, i);
        const float x4 = read(4, i);

        // Routed signal through its filter.
        const float xr = mMode == 1 ? x2 : (mMode == 2 ? x1 : 0.0f);
        const float h = Clamp(xr * mRouteGain + mRouteState, -13.0f, 13.0f);
        mRouteState = h * mRoutePole - xr * mRouteGain;
        FlushTiny(mRouteState);

        // Core, oversampled behind zero-stuffing up-samplers (their gain loss made up by N).
        float y;
        if (mOversampling == 1) {
            y = CoreStep(x0, h, x3, x4);
        } else {
            y = 0.0f;
            for (int32_t k = 0; k < mOversampling; ++k) {
                const float control = mUpControl.Process(k == 0 ? N * x0 : 0.0f);
                const float signal = mUpSignal.Process(k == 0 ? N * h : 0.0f);
                y = mDown.Process(CoreStep(control, signal, x3, x4));
            }
        }

        // Routing, with output 0's filter.
        const float v = mMode == 1 ? y : x2;
        const float o0 = Clamp(v * mF0 + mPreviousInput * mF1 - mPreviousOutput * mF2, -13.0f, 13.0f);
        mPreviousInput = v;
        mPreviousOutput = o0;
        FlushTiny(mPreviousOutput);
        const float o1 = mMode == 2 ? y : x1;
        out0[i] = o0;
        out1[i] = o1;
    }
    return true;
}

} // namespace Volmane::HalvernEngine
