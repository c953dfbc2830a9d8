#include "engine/instrument/modules/ModulatorPartOne.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kRestInverseTarget = 2.5e-9f;
constexpr float kRestResistance = 4e8f;

inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

} // namespace

ModulatorPartOne::ModulatorPartOne()
    : UnitModule("ModulatorPartOne", kInputCount, kOutputCount, ParameterNameList(kModulatorPartOneParameterNames))
{
}

void ModulatorPartOne::Release() {}

float ModulatorPartOne::TargetResistance(float inCurrent) noexcept
{
    // The floor keeps the logarithm's argument where the cell law holds (about 4e8 ohms dark).
    const float current = std::max(ModulatorPartOneFloor, inCurrent);
    return dsplibv1::FastExp2(49.285347f / (0.30103f * dsplibv1::FastLog2(current) + 6.216224f));
}

void ModulatorPartOne::LedCurrents(float inStage, float& outCell1, float& outCell2) noexcept
{
    const float o = inStage;
    if (o > 0.0083f) {
        if (o >= 0.1154f) {
            outCell1 = 0.0024275654f - 1.3565454e-5f * o;
            outCell2 = 0.0f;
        } else {
            outCell1 = 0.022651728f * o - 0.00018800933f;
            outCell2 = 0.0028039769f - 0.024297893f * o;
        }
    } else if (o > -0.084f) {
        outCell1 = 0.0f;
        outCell2 = 0.0028039769f - 0.024297893f * o;
    } else {
        outCell1 = 0.0f;
        outCell2 = 0.004843808f - 1.419214e-5f * o;
    }
}

float ModulatorPartOne::InputStage(float inControl) const noexcept
{
    float o = inControl * mSlope1 + mIntercept1;
    if (o < -0.08359608f) {
        o = inControl * mSlope2 + mIntercept2;
    }
    if (o > 0.1149719f) {
        o = inControl * mSlope3 + mIntercept3;
    }
    return o;
}

void ModulatorPartOne::OnSampleRateChange(float inRate)
{
    const float rate = inRate > 0.0f ? inRate : 44100.0f;
    mLargestRise = 1e7f / rate;
    const float w = 0.005698f * rate;
    mK1 = 1.0f / (w + 1.0f);
    mK2 = (1.0f - w) / (w + 1.0f);
}

void ModulatorPartOne::OnReset()
{
    for (Cell* cell : {&mCell1, &mCell2}) {
        cell->lastInverseTarget = kRestInverseTarget;
        cell->resistance = kRestResistance;
        cell->conductance = kRestInverseTarget;
    }
}

bool ModulatorPartOne::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (!IsParameterChanged(kModulationAmount) && !IsParameterChanged(kModulationAmountModulation) &&
        !IsParameterChanged(kModulationOffset) && !IsParameterChanged(kModulationOffsetModulation)) {
        return true;
    }
    const float a = Clamp(mParameters[kModulationAmount].mValue + mParameters[kModulationAmountModulation].mValue,
                          0.0f, 1.0f);
    const float b = Clamp(mParameters[kModulationOffset].mValue + mParameters[kModulationOffsetModulation].mValue,
                          0.0f, 1.0f);
    const float da = (1.0f - a) * a;
    const float db = (1.0f - b) * b;
    const float a2 = (1.0f - 0.29411766f * a) * a;

    const float e1 = 1.0f / ((0.6887523f * da + 0.829918f) * db + 0.829918f * da + 1.0f);
    mSlope1 = (0.009676685f - 0.0028460838f * a) * (db + 1.2f) * e1 * a;
    mIntercept1 = (0.13063525f * da + 0.1567623f - (0.038422134f * da * b + 0.046106562f * b)) * e1 * b;

    const float e2 = 1.0f / ((0.5451015f * da + 0.7437276f) * db + 0.7437276f * da + 1.0f);
    mSlope2 = (0.2538829f * db + 0.3046595f) * e2 * a2;
    mIntercept2 =
        ((4.892473f * da + 5.870968f - (2.4731185f * da * b + 2.9677422f * b)) * b + 1.7580645f * da + 2.1096773f) *
        e2;

    const float e3 = 1.0f / ((0.542819f * da + 0.7423581f) * db + 0.7423581f * da + 1.0f);
    mSlope3 = (0.2577632f * db + 0.30931586f) * e3 * a2;
    mIntercept3 =
        ((1.228166f * b + 1.0234716f * da * b + 1.4328603f * da + 1.7194324f) * b - (2.456332f * da + 2.9475982f)) *
        e3;
    return true;
}

void ModulatorPartOne::StepCell(Cell& ioCell, float inCurrent) const noexcept
{
    const float target = TargetResistance(inCurrent);
    if (target < ioCell.resistance) {
        ioCell.conductance = (1.0f / target + ioCell.lastInverseTarget) * mK1 - ioCell.conductance * mK2;
        ioCell.resistance = 1.0f / ioCell.conductance;
    } else {
        ioCell.resistance = std::min(ioCell.resistance + mLargestRise, target);
        ioCell.conductance = 1.0f / ioCell.resistance;
    }
    ioCell.lastInverseTarget = 1.0f / target;
}

bool ModulatorPartOne::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t count = ioData.mSampleCount;
    if (count <= 0 || ioData.mOutputs == nullptr || ioData.mOutputCount < kOutputCount) {
        return true;
    }
    const float* audio = ioData.mInputs != nullptr && ioData.mInputCount > 0 ? ioData.mInputs[0] : nullptr;
    const float* control = ioData.mInputs != nullptr && ioData.mInputCount > 1 ? ioData.mInputs[1] : nullptr;
    float* out0 = ioData.mOutputs[0];
    float* out1 = ioData.mOutputs[1];
    float* out2 = ioData.mOutputs[2];
    const bool passAudio = mParameters[kMode].mValue == 0.0f;

    for (int32_t i = 0; i < count; ++i) {
        const float x = audio != nullptr ? audio[i] : 0.0f;
        const float v = control != nullptr ? control[i] : 0.0f;
        float i1;
        float i2;
        LedCurrents(InputStage(v), i1, i2);
        StepCell(mCell1, i1);
        StepCell(mCell2, i2);
        out0[i] = passAudio ? 6648.889f / (mCell1.resistance + 16622.223f) * x : 0.0f;
        out1[i] = mCell1.conductance;
        out2[i] = mCell2.conductance;
    }
    return true;
}

} // namespace Volmane::HalvernEngine
