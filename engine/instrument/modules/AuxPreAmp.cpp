#include "engine/instrument/modules/AuxPreAmp.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kRail = 13.0f;
constexpr float kFeedbackRatio = 0.31776422f;
constexpr float kOutputFromFeedback = 0.032192852f;
constexpr float kOutputFromStage = 0.9678072f;

// States that have decayed this far are zeroed so that silence never turns into denormals.
constexpr float kTinyState = 1e-20f;

inline void FlushTiny(float& ioState) noexcept
{
    if (std::fabs(ioState) < kTinyState) {
        ioState = 0.0f;
    }
}

} // namespace

AuxPreAmp::AuxPreAmp()
    : UnitModule("AuxPreAmp", kInputCount, kOutputCount, ParameterNameList(kAuxPreAmpParameterNames))
{
}

void AuxPreAmp::Release() {}

void AuxPreAmp::OnSampleRateChange(float inRate)
{
    const float x = inRate;

    mA = 0.22f * x / (0.22f * x + 1.0f);
    mOneMinus2A = 1.0f - 2.0f * mA;

    const float p = 0.00044f * x;
    const float b = 1.0f / (p + 1.0f);
    mOneMinusPB = (1.0f - p) * b;

    const float q = 20.68044f * x;
    mOneMinusQB = (1.0f - q) * b;

    mK = -20.68f * x * b;

    const float d = 1.0f / (0.043608513f * x + 1.0f);
    mE = 0.043608513f * x * d;
    mFeedbackD = kFeedbackRatio * d;
    mOneMinus2E = 1.0f - 2.0f * mE;

    mG = 1.0f / (1.0f - mFeedbackD * mK);
    mGK = mG * mK;
    mH = ((q + 1.0f) * b + mE * mK) * mG;
}

void AuxPreAmp::OnReset()
{
    mS0 = 0.0f;
    mS1 = 0.0f;
    mS2 = 0.0f;
}

bool AuxPreAmp::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    if (frames <= 0) {
        return true;
    }

    const int32_t source = std::clamp(static_cast<int32_t>(mParameters[kInputSrc].mValue), 0,
                                      static_cast<int32_t>(kInputCount) - 1);
    const float* in = (ioData.mInputs != nullptr && static_cast<uint32_t>(source) < ioData.mInputCount)
                          ? ioData.mInputs[source]
                          : nullptr;
    float* mixed = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;
    float* stage = (ioData.mOutputs != nullptr && ioData.mOutputCount > 1) ? ioData.mOutputs[1] : nullptr;

    float s0 = mS0;
    float s1 = mS1;
    float s2 = mS2;
    for (int32_t j = 0; j < frames; ++j) {
        const float v = in != nullptr ? in[j] : 0.0f;

        // Coupling high-pass.
        const float h = v * mA;
        const float l = h + s0;
        s0 = -h - l * mOneMinus2A;

        // Gain stage, saturating at the rails.
        const float d = std::clamp(s1 * mGK + s2 * mG + l * mH, -kRail, kRail);
        const float a = l * mE + d * mFeedbackD + s1;
        s1 = d * mFeedbackD - l * mE - a * mOneMinus2E;
        s2 = l * mOneMinusQB - a * mK - d * mOneMinusPB;
        FlushTiny(s0);
        FlushTiny(s1);
        FlushTiny(s2);

        if (mixed != nullptr) {
            mixed[j] = a * kOutputFromFeedback + d * kOutputFromStage;
        }
        if (stage != nullptr) {
            stage[j] = d;
        }
    }
    mS0 = s0;
    mS1 = s1;
    mS2 = s2;
    return true;
}

} // namespace Volmane::HalvernEngine
