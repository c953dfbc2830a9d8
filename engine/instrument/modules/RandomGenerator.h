#pragma once
// A voice's source of four random voltages: each rising edge of the selected trigger steps an
// 8-bit shift register with linear feedback, and four differently ordered weighted sums of its
// bits give four stepped voltages.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class RandomGenerator : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 3;
    static constexpr uint32_t kOutputCount = 4;

    // Parameter indices.
    static constexpr uint32_t kSource = 0;
    static constexpr uint32_t kLedOut = 1;

    static constexpr float kHighThreshold = 8.8375f; // an input is high above this
    static constexpr uint8_t kResetRegister = 2;

    static constexpr std::array<float, 8> kBitWeights = {0.035600014f, 0.073357604f, 0.16138673f, 0.33255446f,
                                                         0.73161983f,  1.5075802f,   3.3166764f,  6.8343635f};
    static constexpr float kOffset = 0.066895366f;
    // Which weight each register bit carries, per output.
    static constexpr std::array<std::array<uint8_t, 8>, kOutputCount> kWeightOrder = {{
        {3, 4, 5, 2, 0, 7, 6, 1},
        {1, 2, 3, 0, 6, 5, 4, 7},
        {7, 0, 1, 6, 4, 3, 2, 5},
        {5, 6, 7, 4, 2, 1, 0, 3},
    }};

    RandomGenerator();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;

    // The register after one step.
    static uint8_t NextRegister(uint8_t inRegister) noexcept;
    // Output inOutput's voltage for a register.
    static float OutputVoltage(uint8_t inRegister, uint32_t inOutput) noexcept;

    uint8_t GetRegister() const noexcept { return mRegister; }
    float GetVoltage(uint32_t inOutput) const noexcept { return inOutput < kOutputCount ? mVoltage[inOutput] : 0.0f; }

private:
    void SetRegister(uint8_t inRegister) noexcept;

    uint8_t mTriggerWasHigh = 0;
    uint8_t mRegister = 0;
    std::array<float, kOutputCount> mVoltage{};
};

} // namespace Volmane::HalvernEngine
