#pragma once
// The white-noise source: a two-word additive/xor generator scaled to -0.5..0.5. It restarts
// from the same seeds at every reset, so the noise after a reset is always the same sequence.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class Noise : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 1;

    Noise();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

private:
    uint32_t mS0 = 0;
    uint32_t mS1 = 0;
};

} // namespace Volmane::HalvernEngine
