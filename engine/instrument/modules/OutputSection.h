#pragma once
// The output section: voice mix, reverberation, the two insert-effect slots and the master volume.
// Its signal model is not built yet: it carries its name, channels and parameter records,
// and its processing writes silence to its outputs before the insert slots run.

#include "engine/dsp/effects/InsertFxSlot.h"
#include "engine/dsplibv1/UnitModule.h"

#include <array>

namespace Volmane::HalvernEngine {

class OutputSection : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 1;
    static constexpr uint32_t kOutputCount = 3;

    OutputSection();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // ---- Insert-effect slots ----
    static constexpr uint32_t kInsertSlotCount = 2;
    // Frames of the channels between slot 1 and slot 2; longer blocks run the slots piecewise.
    static constexpr int32_t kInsertScratchFrames = 192;

    // The slot at position 0 ("FX1") or 1 ("FX2"); the instrument routes engine parameters
    // 716 to 875 to them.
    InsertFx& GetInsertSlot(uint32_t inPosition) noexcept { return mInsertSlots[inPosition != 0 ? 1 : 0]; }

private:
    // ---- Insert-effect slots ----
    // Prepares both slots for the rate (every kernel of both, off the audio thread).
    void PrepareInsertSlots(float inRate);
    // Both slots' kernels back to their initial state; every slot parameter marked changed.
    void ResetInsertSlots() noexcept;
    // Slot 1 on the mono signal given as both channels, then slot 2 on slot 1's output, writing
    // the left and right outputs. A slot that skips its block passes its input through.
    void RunInsertSlots(const dsplibv1::ModuleProcessData& inBlock, float* inMono, float* outLeft,
                        float* outRight) noexcept;

    std::array<InsertFx, kInsertSlotCount> mInsertSlots{InsertFx(1), InsertFx(2)};
    std::array<float, kInsertScratchFrames> mInsertScratchLeft{};
    std::array<float, kInsertScratchFrames> mInsertScratchRight{};
};

} // namespace Volmane::HalvernEngine
