#pragma once
// The plug-in module's VST3 factory: the factory information, the class records the module
// registers with a create function each, and the interface queries of IPluginFactory,
// IPluginFactory2 and IPluginFactory3 (the UTF-16 class records are converted once, when a
// class is registered).
//
// Reference counted: the module keeps one factory while a host holds it; the last release
// frees it.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <pluginterfaces/base/ipluginbase.h>

namespace Volmane::WrapperLib {

// Makes an object of a class; answers its FUnknown face with one reference for the caller, or
// null when it could not be made.
using CreateInstanceFunction = Steinberg::FUnknown* (*)(void* inContext);

// The texts every class record of a product carries.
struct ClassRecordTexts {
    std::string mName;
    std::string mSubCategories;
    std::string mVendor;
    std::string mVersion;
    std::string mSdkVersion;
};

// Copies a text into a fixed field: stops at the text's end and zero-fills the rest, or stops
// when the field is full (a text that fills its field has no terminator).
void CopyTextField(char* outField, size_t inFieldSize, const std::string& inText);

// Fills one extended class record: every field after the identifier zeroed, the identifier,
// cardinality 2147483647 (many instances), the category, class flags 0 and the product's texts.
void FillClassInfo(Steinberg::PClassInfo2& outRecord, const Steinberg::TUID inClassId, const char* inCategory,
                   const ClassRecordTexts& inTexts);

class PluginFactory : public Steinberg::IPluginFactory3 {
public:
    // The factory information: vendor, web address, contact e-mail and flags.
    PluginFactory(const std::string& inVendor, const std::string& inUrl, const std::string& inEmail,
                  Steinberg::int32 inFlags);
    virtual ~PluginFactory();
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    // Registers a class; false when it could not be added (the factory stays as it was).
    bool RegisterClass(const Steinberg::PClassInfo2& inRecord, CreateInstanceFunction inCreate, void* inContext);

    // --- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // --- IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* outInfo) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 inIndex, Steinberg::PClassInfo* outInfo) override;
    // Makes an object of the class and answers its inIid face; kNoInterface when the object
    // has no such face (the object is then freed), kResultFalse for an unknown class or a
    // failed creation.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString inCid, Steinberg::FIDString inIid,
                                                 void** outObject) override;

    // --- IPluginFactory2 and 3
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 inIndex, Steinberg::PClassInfo2* outInfo) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 inIndex, Steinberg::PClassInfoW* outInfo) override;
    // The host context is not kept: every plug-in object receives its own in initialize.
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* inContext) override;

    Steinberg::uint32 GetReferenceCount() const { return mReferences.load(); }
    // Adds a reference unless the factory is already being freed (its count reached 0).
    bool TryAddRef();

private:
    struct ClassEntry {
        Steinberg::PClassInfo2 mInfo;
        Steinberg::PClassInfoW mInfoW;
        CreateInstanceFunction mCreate = nullptr;
        void* mContext = nullptr;
    };

    Steinberg::PFactoryInfo mFactoryInfo;
    std::vector<ClassEntry> mClasses;
    std::atomic<Steinberg::uint32> mReferences{1};
};

} // namespace Volmane::WrapperLib
