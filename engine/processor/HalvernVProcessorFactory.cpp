#include "engine/processor/HalvernVProcessorFactory.h"

#include "basictools/CLog.h"
#include "basictools/Resources.h"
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

// The library's log and its resource folders (found once, when an impulse is first looked
// up by name or libsndfile is first loaded) live as long as the library: a host that unloads the engine must not keep
// their memory behind. Constructed when the library loads, so released after every cache
// made later.
struct SingletonRelease {
    ~SingletonRelease()
    {
        Volmane::Resources::DestroyInstance();
        CLog::DestroyInstance();
    }
} sSingletonRelease;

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
