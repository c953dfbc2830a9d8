#pragma once
// Effect kernels and the adapter that runs them as unit modules.
//
// A kernel is a plain class: parameter copies, derived coefficients and signal state, and a
// Process over sample arrays. It knows nothing of the module interface. The adapter
// Modulev2Wrapper<ModulesT<X>, nIn, nOut> turns kernel X into a UnitModule so that an insert
// slot can hold, prepare, reset, parameterise and run every kernel the same way.
//
// Mapping onto the unit-module operations:
//   OnSampleRateChange(rate)  prepare: kernel Initialise, bind parameters, store the rate,
//                             kernel SetupRate
//   OnReset()                 kernel Reset
//   OnParametersChanged()     true; the kernel reads its parameters itself at its next block
//   OnProcess(block)          the checks below, then kernel Process; GetStatus() tells why a
//                             block was declined
//
// A kernel reads each bound parameter value once per block and compares bit patterns with its
// copy, so the module's SetParameter and the kernel need no queue between them. Everything
// but construction and destruction runs on the audio thread and never allocates.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Volmane::dsplibv1 {

// What the adapter hands to a kernel's Process for one block.
struct KernelContext {
    float mTempo = 0.0f;      // beats per minute, as the host reports it
    float mSampleRate = 0.0f; // Hz, the rate of the last prepare
    int32_t mSampleCount = 0;
};

// Result of a kernel's processing; only eKernelProcessed means the outputs were written.
enum KernelStatus : int32_t {
    eKernelProcessed = 0,
    eKernelBadChannelLayout = 2, // channel counts differ from the kernel's, or a channel is missing
    eKernelNotReady = 4,         // not prepared, no samples, no sample rate or no tempo
};

// Parameter copies and their binding to the module's records, shared by every kernel.
template <size_t N>
struct KernelParameters {
    static constexpr size_t kParameterCount = N;

    float mCopies[N] = {};
    const float* mBindings[N] = {};
    int32_t mBindingIndices[N] = {};
    bool mPrepared = false;

    // Brings the copies up to date from the bound values, comparing bit patterns (so 0.0 to
    // -0.0 counts as a change and nothing is converted). True when any copy changed.
    bool Refresh() noexcept {
        bool changed = false;
        for (size_t k = 0; k < N; ++k) {
            if (mBindings[k] != nullptr && std::memcmp(mBindings[k], &mCopies[k], sizeof(float)) != 0) {
                std::memcpy(&mCopies[k], mBindings[k], sizeof(float));
                changed = true;
            }
        }
        return changed;
    }

    void ClearParameters() noexcept {
        for (size_t k = 0; k < N; ++k) {
            mCopies[k] = 0.0f;
            mBindings[k] = nullptr;
            mBindingIndices[k] = 0;
        }
    }
};

// A kernel X together with its parameter binding.
template <typename X>
class ModulesT : public X {
public:
    // Binds declared parameter k to the value of the first record with the same name (exact,
    // case-sensitive). The records are built from the same list, so k binds to record k.
    void BindParameters(const std::vector<ParameterRecord>& inRecords) noexcept {
        for (size_t k = 0; k < X::kParameterNames.size(); ++k) {
            for (size_t i = 0; i < inRecords.size(); ++i) {
                if (inRecords[i].mName == X::kParameterNames[k]) {
                    this->mBindings[k] = &inRecords[i].mValue;
                    this->mBindingIndices[k] = static_cast<int32_t>(i);
                    break;
                }
            }
        }
    }
};

template <typename X>
std::vector<std::string> KernelParameterNames() {
    return std::vector<std::string>(X::kParameterNames.begin(), X::kParameterNames.end());
}

template <typename M, uint32_t kInputs, uint32_t kOutputs>
class alignas(16) Modulev2Wrapper final : public M, public UnitModule {
public:
    static constexpr uint32_t kInputCount = kInputs;
    static constexpr uint32_t kOutputCount = kOutputs;

    // The module's operations win over the kernel's operations of the same name.
    using UnitModule::Process;
    using UnitModule::Reset;

    Modulev2Wrapper() : M(), UnitModule(M::kModuleName, kInputs, kOutputs, KernelParameterNames<M>()) {}
    ~Modulev2Wrapper() override = default;

    void Release() override {}

    // Prepare: the kernel's initialise, binding, the rate, the kernel's rate set-up.
    void OnSampleRateChange(float inRate) override {
        M::Initialise();
        M::BindParameters(mParameters);
        mKernelSampleRate = inRate;
        M::SetupRate(inRate);
    }

    void OnReset() override { M::Reset(); }

    bool OnParametersChanged(ModuleProcessData&) override { return true; }

    bool OnProcess(ModuleProcessData& ioData) override {
        KernelContext context;
        context.mTempo = ioData.mTempo;
        context.mSampleRate = mKernelSampleRate;
        context.mSampleCount = ioData.mSampleCount;
        // Written as "not above 0" so that NaN is refused too.
        if (!M::mPrepared || context.mSampleCount <= 0 || !(context.mSampleRate > 0.0f) ||
            !(context.mTempo > 0.0f)) {
            mStatus = eKernelNotReady;
        } else if (!LayoutFits(ioData)) {
            mStatus = eKernelBadChannelLayout;
        } else {
            mStatus = M::Process(ioData.mInputs, kInputs, ioData.mOutputs, kOutputs, context);
        }
        return mStatus == eKernelProcessed;
    }

    int32_t GetStatus() const noexcept { return mStatus; }
    float GetKernelSampleRate() const noexcept { return mKernelSampleRate; }
    bool IsAllChannelMode() const noexcept { return mAllChannels; }
    M& Kernel() noexcept { return *this; }
    const M& Kernel() const noexcept { return *this; }

private:
    static bool LayoutFits(const ModuleProcessData& inData) noexcept {
        if (inData.mInputs == nullptr || inData.mOutputs == nullptr || inData.mInputCount != kInputs ||
            inData.mOutputCount != kOutputs) {
            return false;
        }
        for (uint32_t c = 0; c < kInputs; ++c) {
            if (inData.mInputs[c] == nullptr) {
                return false;
            }
        }
        for (uint32_t c = 0; c < kOutputs; ++c) {
            if (inData.mOutputs[c] == nullptr) {
                return false;
            }
        }
        return true;
    }

    float mKernelSampleRate = 0.0f;
    bool mAllChannels = true;
    int32_t mStatus = eKernelProcessed;
};

} // namespace Volmane::dsplibv1
