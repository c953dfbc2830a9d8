#include "engine/instrument/modules/Inverter.h"

#include <algorithm>

namespace Volmane::HalvernEngine {

Inverter::Inverter() : UnitModule("Inverter", kInputCount, kOutputCount, {}) {}

void Inverter::Release() {}

void Inverter::OnSampleRateChange(float) {}

void Inverter::OnReset() {}

bool Inverter::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    return true;
}

bool Inverter::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    if (ioData.mOutputCount < 1 || ioData.mOutputs == nullptr || ioData.mOutputs[0] == nullptr) {
        return true;
    }
    const float* in = (ioData.mInputCount >= 1 && ioData.mInputs != nullptr) ? ioData.mInputs[0] : nullptr;
    if (in == nullptr) {
        // An unconnected input reads silence.
        float* out = ioData.mOutputs[0];
        for (int32_t i = 0; i < ioData.mSampleCount; ++i) {
            out[i] = kOffset;
        }
        return true;
    }
    float* out = ioData.mOutputs[0];
    for (int32_t i = 0; i < ioData.mSampleCount; ++i) {
        // With the limit as max's first argument a NaN input gives -15 instead of passing on.
        out[i] = std::min(std::max(-kLimit, kOffset - in[i]), kLimit);
    }
    return true;
}

} // namespace Volmane::HalvernEngine
