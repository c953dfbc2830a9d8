#include "engine/instrument/modules/Noise.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

namespace Volmane::HalvernEngine {

namespace {

constexpr uint32_t kSeed0 = 0x67452301u;
constexpr uint32_t kSeed1 = 0xEFCDAB89u;
constexpr float kWordScale = 2.3283064e-10f; // 2^-32

} // namespace

Noise::Noise()
    : UnitModule("Noise", kInputCount, kOutputCount, {})
{
}

void Noise::Release() {}

void Noise::OnSampleRateChange(float) {}

void Noise::OnReset()
{
    mS0 = kSeed0;
    mS1 = kSeed1;
}

bool Noise::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;
    for (int32_t j = 0; j < frames; ++j) {
        mS0 ^= mS1;
        mS1 += mS0; // modulo 2^32
        if (out != nullptr) {
            out[j] = static_cast<float>(mS1) * kWordScale - 0.5f;
        }
    }
    return true;
}

} // namespace Volmane::HalvernEngine
