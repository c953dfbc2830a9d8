#pragma once
// What the slot manager tests share: a controller face that answers nothing, a fresh descriptor
// list per test, and waiting on a condition with a generous hang guard.
#include "HandlerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/VolmaneProcessor/SlotParamView.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ParamIds.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <thread>

class SilentController : public Volmane::WrapperLib::IParametersModifier {
public:
    std::optional<float> GetParamValue(uint32_t, const Volmane::WrapperLib::SlotParamView*) override { return {}; }
    ValueData GetParamValueData(uint32_t) override { return {}; }
    bool ShouldReadAllParams(int32_t) override { return false; }
    int32_t GetActiveSlotLayout() override { return 0; }
    int32_t GetReservedParamId(int32_t, int32_t, int32_t) override { return -1; }
    const EngineExtras* GetEngineExtras(int32_t) override { return nullptr; }
};

// A controller that answers the values it was given, and the "PresetLoading" parameter.
class ValueController : public Volmane::WrapperLib::IParametersModifier {
public:
    std::optional<float> GetParamValue(uint32_t inGlobalId, const Volmane::WrapperLib::SlotParamView* inView) override
    {
        if (inView) {
            if (const Volmane::WrapperLib::BaseParameter* parameter = inView->Find(Volmane::WrapperLib::GetLocalParamId(inGlobalId)))
                return parameter->GetValue().IsFloat() ? std::optional<float>(parameter->GetValue().GetFloat())
                                                       : std::nullopt;
        }
        return std::nullopt;
    }
    ValueData GetParamValueData(uint32_t inGlobalId) override
    {
        if (const Volmane::WrapperLib::BaseParameter* parameter = mView ? mView->Find(Volmane::WrapperLib::GetLocalParamId(inGlobalId)) : nullptr)
            return {static_cast<uint32_t>(parameter->GetValue().GetSize()), parameter->GetValue().GetData(), false};
        return {};
    }
    bool ShouldReadAllParams(int32_t) override { return mReadAll; }
    int32_t GetActiveSlotLayout() override { return 0; }
    int32_t GetReservedParamId(int32_t, int32_t inSlotIndex, int32_t inEntry) override
    {
        return inEntry == 4 && inSlotIndex == 0 ? mPresetLoadingId : -1;
    }
    const EngineExtras* GetEngineExtras(int32_t) override { return mExtras.mValues[0].mPresent ? &mExtras : nullptr; }

    const Volmane::WrapperLib::SlotParamView* mView = nullptr;
    int32_t mPresetLoadingId = -1;
    bool mReadAll = false;
    EngineExtras mExtras;
};

// Parameter objects for every descriptor of a slot's table (their values the defaults), and the
// view of them the binding is given.
struct SlotParameters {
    SlotParameters(const Volmane::WrapperLib::InstrumentParamDesc& inTable, int32_t inSlotId)
    {
        mView.mSlotId = inSlotId;
        for (const Volmane::WrapperLib::ParamDescriptor& descriptor : inTable.GetVstParamDescriptors()) {
            mHost.push_back(std::make_unique<Volmane::WrapperLib::InternalParam>(0, descriptor, nullptr));
            mView.mHostParams.push_back(mHost.back().get());
        }
        for (const Volmane::WrapperLib::ParamDescriptor& descriptor : inTable.GetInternalParamDescriptors()) {
            mInternal.push_back(std::make_unique<Volmane::WrapperLib::InternalParam>(0, descriptor, nullptr));
            mView.mInternalParams.push_back(mInternal.back().get());
        }
    }
    std::vector<std::unique_ptr<Volmane::WrapperLib::InternalParam>> mHost, mInternal;
    Volmane::WrapperLib::SlotParamView mView;
};

// Waits until the condition holds; false only when the hang guard (10 s) ran out.
inline bool WaitUntil(const std::function<bool()>& inCondition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inCondition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every test starts from an empty descriptor list.
struct FreshDescriptors {
    FreshDescriptors() { Volmane::WrapperLib::ProcessorDescriptors::DestroyInstance(); }
    ~FreshDescriptors() { Volmane::WrapperLib::ProcessorDescriptors::DestroyInstance(); }
    Volmane::WrapperLib::ProcessorDescriptors& operator*() { return *Volmane::WrapperLib::ProcessorDescriptors::GetInstance(); }
    Volmane::WrapperLib::ProcessorDescriptors* operator->() { return Volmane::WrapperLib::ProcessorDescriptors::GetInstance(); }
};
