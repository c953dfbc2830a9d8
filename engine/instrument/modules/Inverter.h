#pragma once
// A voice's inverter: output = 13.65 volts minus the input, kept within +-15 volts.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class Inverter : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 1;
    static constexpr uint32_t kOutputCount = 1;
    static constexpr float kOffset = 13.65f;
    static constexpr float kLimit = 15.0f;

    Inverter();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
};

} // namespace Volmane::HalvernEngine
