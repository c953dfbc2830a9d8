#pragma once
// What the slot manager tests share: a controller face that answers nothing, a fresh descriptor
// list per test, and waiting on a condition with a generous hang guard.
#include "HandlerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"

#include <chrono>
#include <functional>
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
