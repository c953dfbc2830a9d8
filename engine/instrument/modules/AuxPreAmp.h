#pragma once
// Pre-amplifier of the auxiliary input: one of three sources (the external input, the noise
// source or the output section's send) through a coupling high-pass into a gain stage that
// saturates at the circuit's rails. Output 0 is the stage's mixed output, output 1 the gain
// stage itself. The circuit is discretised with the bilinear transform, so its response does
// not depend on the sample rate.

#include "engine/dsplibv1/UnitModule.h"

namespace Volmane::HalvernEngine {

class AuxPreAmp : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 2;

    // Parameter: which input channel feeds the stage (0, 1 or 2).
    static constexpr uint32_t kInputSrc = 0;

    AuxPreAmp();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

private:
    // Coupling high-pass.
    float mA = 0.0f;
    float mOneMinus2A = 0.0f;
    // Gain stage.
    float mOneMinusPB = 0.0f;
    float mOneMinusQB = 0.0f;
    float mK = 0.0f;
    float mE = 0.0f;
    float mOneMinus2E = 0.0f;
    float mFeedbackD = 0.0f; // 0.31776422 * D
    float mG = 0.0f;
    float mGK = 0.0f;
    float mH = 0.0f;
    // States.
    float mS0 = 0.0f;
    float mS1 = 0.0f;
    float mS2 = 0.0f;
};

} // namespace Volmane::HalvernEngine
