#pragma once
// A voice's pulser: periodic or triggered pulses.
// Its signal model is not built yet: it carries its name, channels and parameter records,
// and its processing writes silence to its outputs.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class Pulser : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 4;
    static constexpr uint32_t kOutputCount = 2;

    Pulser();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
};

} // namespace Volmane::HalvernEngine
