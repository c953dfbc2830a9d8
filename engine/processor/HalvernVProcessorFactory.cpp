#include "engine/processor/HalvernVProcessorFactory.h"

#include "basictools/CLog.h"
#include "engine/processor/HalvernVProcessor.h"

#include <exception>
#include <new>

using Volmane::Processor::HalvernVProcessor;
using Volmane::Processor::IProcessor;
using Volmane::Processor::IProcessorFactory;

namespace {

void LogCreationFailure(const char* inWhat, const char* inReason) noexcept
{
    try {
        VLOG("audio_engine", LOG_ERROR, inWhat << " failed: " << (inReason ? inReason : "unknown exception"));
    } catch (...) {
    }
}

// The library's log lives as long as the library: a host that unloads the engine must not
// keep the log's memory behind.
struct LogRelease {
    ~LogRelease() { CLog::DestroyInstance(); }
} sLogRelease;

} // namespace

HalvernVProcessorFactory::HalvernVProcessorFactory() noexcept
{
    SetText(mVersion, "?.?.?");
    SetText(mVendor, "Volmane");
    SetText(mName, "Halvern V");
}

HalvernVProcessorFactory::~HalvernVProcessorFactory() = default;

IProcessor* HalvernVProcessorFactory::CreateProcessor()
{
    // Nothing may propagate into the plug-in: a processor that cannot be built is a null one.
    try {
        return HalvernVProcessor::Create();
    } catch (const std::exception& error) {
        LogCreationFailure("CreateProcessor", error.what());
    } catch (...) {
        LogCreationFailure("CreateProcessor", nullptr);
    }
    return nullptr;
}

extern "C" IProcessorFactory* GetProcessorFactory()
{
    try {
        return new HalvernVProcessorFactory;
    } catch (const std::exception& error) {
        LogCreationFailure("GetProcessorFactory", error.what());
    } catch (...) {
        LogCreationFailure("GetProcessorFactory", nullptr);
    }
    return nullptr;
}
