#pragma once
// One insert-effect slot of the output stage ("FX1", "FX2"). The slot owns one instance of every
// effect kernel (two of the mono overdrive, one a channel) and runs at most one of them, chosen
// by "Type"; "Active" bypasses it and "Dry/Wet" blends the unprocessed input with the kernel's
// output, ramped once per block over 40 ms.
//
// Parameters (80 records): 0 "Type" and 1 "Active" (stepped, 11 positions), then every
// kernel's parameters under their qualified names ("delay_time1", "AlgoReverb_RoomSize", ...)
// in fixed ranges, and 79 "Dry/Wet". A change of a kernel parameter is stored here and forwarded
// to the kernel while it is the selected one; selecting a kernel forwards all of its parameters.
//
// Threads and memory: construction and SetSampleRate (which prepares every kernel for the rate)
// run off the audio thread and may allocate. Everything else (SetParameter, Reset, Process) runs
// on the audio thread and never allocates: a change of "Type" only re-initialises the selected
// kernel within the storage it was prepared with.
//
// The block given to Process must not use an output channel that is also an input channel: the
// dry signal is read back after the kernel has written the outputs.

#include "engine/dsp/effects/AlgoReverb.h"
#include "engine/dsp/effects/Chorus.h"
#include "engine/dsp/effects/Compressor.h"
#include "engine/dsp/effects/Degrade.h"
#include "engine/dsp/effects/Delay.h"
#include "engine/dsp/effects/DubDelay.h"
#include "engine/dsp/effects/Flanger.h"
#include "engine/dsp/effects/Overdrive.h"
#include "engine/dsp/effects/ParamEq.h"
#include "engine/dsp/effects/Phaser.h"
#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>
#include <memory>

namespace Volmane::HalvernEngine {

class InsertFx final : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kParameterCount = 80;
    static constexpr uint32_t kTypeCount = 11; // 0 (none) to 10
    static constexpr float kRampTime = 0.04f;  // seconds for a full dry/wet swing

    enum EffectType : int32_t {
        eNone = 0,
        eFlanger = 1,
        ePhaser = 2,
        eChorus = 3,
        eDelay = 4,
        eDubDelay = 5,
        eOverdrive = 6,
        eDegrade = 7,
        eParamEq = 8,
        eCompressor = 9,
        eReverb = 10,
    };

    // Record indices of the slot.
    enum : uint32_t {
        kType = 0,
        kActive = 1,
        kChorusFirst = 2,      // 7
        kDelayFirst = 9,       // 12
        kPhaserFirst = 21,     // 14
        kParamEqFirst = 35,    // 10
        kFlangerFirst = 45,    // 5
        kDubDelayFirst = 50,   // 6
        kDegradeFirst = 56,    // 6
        kCompressorFirst = 62, // 7
        kReverbFirst = 69,     // 7
        kOverdriveFirst = 76,  // 3
        kDryWet = 79,
        kPhaserFeedback1 = kPhaserFirst + 2,
        kPhaserFeedback2 = kPhaserFirst + 7,
    };

    // First record and width of a type's range (width 0 for type 0).
    struct Range {
        uint32_t first;
        uint32_t count;
    };
    static Range RangeOf(int32_t inType) noexcept;

    // inNumber 1 or 2 gives the module name "FX1" or "FX2". Builds every kernel.
    explicit InsertFx(uint32_t inNumber);
    ~InsertFx() override;

    void Release() override {}
    // Prepares every kernel for the rate (not on the audio thread).
    void OnSampleRateChange(float inRate) override;
    // Every kernel's signal state back to its initial values; type and dry/wet weight stay.
    void OnReset() override;
    // Active flag, dry/wet ramp, type selection, phaser coupling and forwarding of the changed
    // parameters to the selected kernel. False only when a kernel's parameter count disagrees
    // with its range (the owner then skips the slot for the block).
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    // Reads two input channels, writes two output channels. False (nothing written) for a block
    // with fewer than two channels either way or a missing channel.
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    int32_t GetCurrentType() const noexcept { return mCurrentType; }
    bool IsActive() const noexcept { return mActive; }
    float GetDryWet() const noexcept { return mDryWet; }
    float GetPreparedRate() const noexcept { return mSlotSampleRate; }
    // The kernel module of a type (for type 6 the overdrive of channel inChannel, 0 or 1); null
    // for type 0.
    dsplibv1::UnitModule* GetKernel(int32_t inType, uint32_t inChannel = 0) const noexcept;

private:
    void PrepareSelected() noexcept;
    bool RunKernel(dsplibv1::UnitModule& ioKernel, float* const* inInputs, float* const* outOutputs,
                   uint32_t inChannels, const dsplibv1::ModuleProcessData& inBlock) noexcept;

    float mSlotSampleRate = 0.0f; // rate of the last prepare, 0 before
    int32_t mCurrentType = eNone;
    bool mActive = true;
    float mDryWet = -1.0f; // below 0 until the first update takes the target at once

    // Destroyed in the reverse of this order.
    std::unique_ptr<dsplibv1::DelayModule> mDelay;
    std::unique_ptr<dsplibv1::PhaserModule> mPhaser;
    std::unique_ptr<dsplibv1::ChorusModule> mChorus;
    std::unique_ptr<dsplibv1::ParamEqModule> mParamEq;
    std::unique_ptr<dsplibv1::FlangerModule> mFlanger;
    std::unique_ptr<dsplibv1::DubDelayModule> mDubDelay;
    std::unique_ptr<dsplibv1::CompressorModule> mCompressor;
    std::unique_ptr<dsplibv1::AlgoReverb> mReverb;
    std::unique_ptr<dsplibv1::DegradeModule> mDegrade;
    std::unique_ptr<dsplibv1::OverdriveModule> mOverdrive1;
    std::unique_ptr<dsplibv1::OverdriveModule> mOverdrive2;
};

} // namespace Volmane::HalvernEngine
