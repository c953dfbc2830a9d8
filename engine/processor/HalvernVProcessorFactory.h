#pragma once
// The engine library's factory: three fixed texts the plug-in reads directly in the object,
// and the creation of processors.

#include "processorsdk/ProcessorInterface.h"

class HalvernVProcessorFactory final : public Volmane::Processor::IProcessorFactory {
public:
    HalvernVProcessorFactory() noexcept;
    ~HalvernVProcessorFactory() override;

    // A new processor, or null when it cannot be created (the failure is logged; nothing
    // escapes into the plug-in).
    Volmane::Processor::IProcessor* CreateProcessor() override;
};

// The library's single export: a new factory on every call, owned by the caller, or null when
// it cannot be allocated.
extern "C" __attribute__((visibility("default"))) Volmane::Processor::IProcessorFactory* GetProcessorFactory();
