#pragma once
// Follows the envelope of the pre-amplified auxiliary input: a diode rectifier charging a
// second-order detector network, followed by an output low-pass; the result is a control
// voltage (about 9 for a steady input of 1, at the rail of 13 from 2 upwards).

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class AuxEnvelopeDetector : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 1;
    static constexpr uint32_t kOutputCount = 1;

    AuxEnvelopeDetector();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

private:
    // Output stage.
    float mF1 = 0.0f;
    float mF2 = 0.0f;
    // Detector stage.
    float mQ0 = 0.0f;
    float mQ1 = 0.0f;
    float mQ2 = 0.0f;
    // Diode.
    float mR = 0.0f;
    float mT0 = 0.0f;
    float mK = 0.0f;
    float mD0 = 0.0f;
    float mLd = 0.0f;
    // States (double precision: see the processing).
    double mS0 = 0.0;
    double mS1 = 0.0;
    double mS2 = 0.0;
};

} // namespace Volmane::HalvernEngine
