// The plug-in module's entry points: the VST3 factory with its two classes, the module's
// load and unload, and the VST2 entry. They are the only symbols the module exports.
#include <mutex>
#include <new>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "basictools/CLog.h"
#include "halvernv/src/plugin/HalvernVController.h"
#include "halvernv/src/plugin/ProductInfo.h"
#include "wrapperlib/src/VST3/PluginCompatibility.h"
#include "wrapperlib/src/VST3/PluginFactory.h"
#include "wrapperlib/src/VST3/PluginModule.h"
#include "wrapperlib/src/VST3/Vst2Wrapper.h"

#define HALVERNV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;
using namespace Volmane;
using namespace Volmane::WrapperLib;

namespace {

std::mutex gFactoryMutex;
PluginFactory* gFactory = nullptr; // guarded by gFactoryMutex

// The factory forgets itself when its last reference goes.
class HalvernVFactory : public PluginFactory {
public:
    using PluginFactory::PluginFactory;
    ~HalvernVFactory() override
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (gFactory == this)
            gFactory = nullptr;
    }
};

ClassRecordTexts ClassTexts()
{
    return {HalvernV::kProductName, HalvernV::kSubCategories, "", HalvernV::kProductVersion, HalvernV::kSdkVersion};
}

FUnknown* CreateControllerInstance(void* /*inContext*/)
{
    try {
        auto* controller = new HalvernV::HalvernVController();
        return static_cast<Vst::IEditController*>(controller);
    } catch (...) {
        CLog::LogText("internal", LOG_ERROR, "could not create instance of controller\n");
        return nullptr;
    }
}

FUnknown* CreatePluginCompatibilityInstance(void* /*inContext*/)
{
    try {
        return new PluginCompatibility(HalvernV::kAudioModuleClassId, HalvernV::kProductName, HalvernV::kVst2UniqueId);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

HALVERNV_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory()
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    if (gFactory != nullptr && gFactory->TryAddRef())
        return gFactory;
    auto* factory = new (std::nothrow) HalvernVFactory(HalvernV::kVendor, HalvernV::kVendorUrl, HalvernV::kVendorEmail,
                                                       PFactoryInfo::kUnicode);
    if (factory == nullptr)
        return nullptr;
    static const PClassInfo2 effect = [] {
        PClassInfo2 record;
        FillClassInfo(record, HalvernV::kAudioModuleClassId, kVstAudioEffectClass, ClassTexts());
        return record;
    }();
    static const PClassInfo2 compatibility = [] {
        PClassInfo2 record;
        FillClassInfo(record, HalvernV::kCompatibilityClassId, HalvernV::kCompatibilityCategory, ClassTexts());
        return record;
    }();
    factory->RegisterClass(effect, &CreateControllerInstance, nullptr);
    factory->RegisterClass(compatibility, &CreatePluginCompatibilityInstance, nullptr);
    gFactory = factory;
    return factory;
}

HALVERNV_EXPORT bool InitDll()
{
    return PluginModule::InitDll();
}

HALVERNV_EXPORT bool ExitDll()
{
    return PluginModule::ExitDll();
}

// Linux hosts call these when they load and unload the module.
HALVERNV_EXPORT bool ModuleEntry(void* inSharedLibraryHandle)
{
    PluginModule::OnLoad(inSharedLibraryHandle);
    return PluginModule::InitDll();
}

HALVERNV_EXPORT bool ModuleExit()
{
    return PluginModule::ExitDll();
}

HALVERNV_EXPORT Vst2::Effect* VSTPluginMain(Vst2::HostCallback inHost)
{
    IPluginFactory* factory = GetPluginFactory();
    if (factory == nullptr)
        return nullptr;
    Vst2::Effect* effect = CreateVst2Effect(factory, HalvernV::kAudioModuleClassId,
                                            Vst2::FourCharacters(HalvernV::kVst2UniqueId[0], HalvernV::kVst2UniqueId[1],
                                                                 HalvernV::kVst2UniqueId[2], HalvernV::kVst2UniqueId[3]),
                                            inHost);
    factory->release();
    return effect;
}
