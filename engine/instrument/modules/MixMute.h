#pragma once
// A voice's mix stage: the two gate channels mixed and muted between notes.
// Its signal model is not built yet: it carries its name, channels and parameter records,
// and its processing writes silence to its outputs.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class MixMute : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 1;

    MixMute();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
};

} // namespace Volmane::HalvernEngine
