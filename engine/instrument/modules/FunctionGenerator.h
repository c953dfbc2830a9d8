#pragma once
// A drawn function generator ("ModEnvelope"): up to sixteen points with tensions, played as an
// envelope or a loop, free or on the host's tempo, driving one modulation destination.
// The five of the instrument share one random generator.
// Its generator model is not built yet: it carries its name and parameter records (the six
// generator parameters first); it has no signal channels.

#include "engine/dsplibv1/UnitModule.h"

#include <random>

namespace Volmane::dsplibv1 {

class FunctionGenerator : public UnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 0;

    // The random generator belongs to the instrument and outlives the module.
    explicit FunctionGenerator(std::mt19937& inRandom);

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(ModuleProcessData& ioData) override;

    std::mt19937& GetRandom() const noexcept { return mRandom; }

private:
    std::mt19937& mRandom;
};

} // namespace Volmane::dsplibv1
