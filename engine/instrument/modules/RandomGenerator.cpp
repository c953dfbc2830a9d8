#include "engine/instrument/modules/RandomGenerator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>

namespace Volmane::HalvernEngine {

RandomGenerator::RandomGenerator()
    : UnitModule("RandomGenerator", kInputCount, kOutputCount, ParameterNameList(kRandomGeneratorParameterNames))
{
}

void RandomGenerator::Release() {}

void RandomGenerator::OnSampleRateChange(float inRate)
{
    mSampleRate = inRate;
}

uint8_t RandomGenerator::NextRegister(uint8_t inRegister) noexcept
{
    const uint32_t r = inRegister;
    const uint32_t feedback = ((r >> 7) ^ (r >> 4) ^ (r >> 1)) & 1u;
    return static_cast<uint8_t>((r >> 1) | (feedback << 7));
}

float RandomGenerator::OutputVoltage(uint8_t inRegister, uint32_t inOutput) noexcept
{
    if (inOutput >= kOutputCount) {
        return 0.0f;
    }
    float sum = kOffset;
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if ((inRegister >> bit) & 1u) {
            sum += kBitWeights[kWeightOrder[inOutput][bit]];
        }
    }
    return sum;
}

void RandomGenerator::SetRegister(uint8_t inRegister) noexcept
{
    mRegister = inRegister;
    for (uint32_t k = 0; k < kOutputCount; ++k) {
        mVoltage[k] = OutputVoltage(inRegister, k);
    }
}

void RandomGenerator::OnReset()
{
    mTriggerWasHigh = 0;
    SetRegister(kResetRegister);
}

bool RandomGenerator::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    return true;
}

bool RandomGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);
    const float choice = mParameters[kSource].mValue;
    const int32_t selection = 2 - (choice >= 1.0f ? (choice >= 2.0f ? 2 : 1) : 0);
    // A missing trigger channel counts as a low trigger.
    const float* trigger = (ioData.mInputs != nullptr && static_cast<uint32_t>(selection) < ioData.mInputCount)
                               ? ioData.mInputs[selection]
                               : nullptr;
    float* outputs[kOutputCount] = {};
    for (uint32_t k = 0; k < kOutputCount && ioData.mOutputs != nullptr && k < ioData.mOutputCount; ++k) {
        outputs[k] = ioData.mOutputs[k];
    }

    for (int32_t i = 0; i < frames; ++i) {
        const bool high = trigger != nullptr && trigger[i] > kHighThreshold;
        if (high && mTriggerWasHigh == 0) {
            SetRegister(NextRegister(mRegister));
        }
        mTriggerWasHigh = high ? 1 : 0;
        for (uint32_t k = 0; k < kOutputCount; ++k) {
            if (outputs[k] != nullptr) {
                outputs[k][i] = mVoltage[k];
            }
        }
    }

    SetParameterValue(kLedOut, std::clamp(mVoltage[0] / 15.0f, 0.0f, 1.0f));
    return true;
}

} // namespace Volmane::HalvernEngine
