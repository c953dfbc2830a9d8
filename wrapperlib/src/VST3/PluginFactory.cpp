#include "wrapperlib/src/VST3/PluginFactory.h"

#include <cstring>
#include <new>

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;

void CopyTextField(char* outField, size_t inFieldSize, const std::string& inText)
{
    std::memset(outField, 0, inFieldSize);
    const size_t length = inText.find('\0') == std::string::npos ? inText.size() : inText.find('\0');
    std::memcpy(outField, inText.data(), length < inFieldSize ? length : inFieldSize);
}

void FillClassInfo(PClassInfo2& outRecord, const TUID inClassId, const char* inCategory, const ClassRecordTexts& inTexts)
{
    outRecord = PClassInfo2{};
    std::memcpy(outRecord.cid, inClassId, sizeof(TUID));
    outRecord.cardinality = PClassInfo::kManyInstances;
    CopyTextField(outRecord.category, sizeof(outRecord.category), inCategory ? inCategory : "");
    CopyTextField(outRecord.name, sizeof(outRecord.name), inTexts.mName);
    outRecord.classFlags = 0;
    CopyTextField(outRecord.subCategories, sizeof(outRecord.subCategories), inTexts.mSubCategories);
    CopyTextField(outRecord.vendor, sizeof(outRecord.vendor), inTexts.mVendor);
    CopyTextField(outRecord.version, sizeof(outRecord.version), inTexts.mVersion);
    CopyTextField(outRecord.sdkVersion, sizeof(outRecord.sdkVersion), inTexts.mSdkVersion);
}

PluginFactory::PluginFactory(const std::string& inVendor, const std::string& inUrl, const std::string& inEmail,
                             int32 inFlags)
{
    CopyTextField(mFactoryInfo.vendor, sizeof(mFactoryInfo.vendor), inVendor);
    CopyTextField(mFactoryInfo.url, sizeof(mFactoryInfo.url), inUrl);
    CopyTextField(mFactoryInfo.email, sizeof(mFactoryInfo.email), inEmail);
    mFactoryInfo.flags = inFlags;
}

PluginFactory::~PluginFactory() = default;

bool PluginFactory::RegisterClass(const PClassInfo2& inRecord, CreateInstanceFunction inCreate, void* inContext)
{
    try {
        ClassEntry entry;
        entry.mInfo = inRecord;
        entry.mInfoW.fromAscii(inRecord);
        entry.mCreate = inCreate;
        entry.mContext = inContext;
        mClasses.push_back(entry);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID inIid, void** outObject)
{
    if (outObject == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(inIid, FUnknown::iid) || FUnknownPrivate::iidEqual(inIid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(inIid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(inIid, IPluginFactory3::iid)) {
        addRef();
        *outObject = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *outObject = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef()
{
    return ++mReferences;
}

bool PluginFactory::TryAddRef()
{
    uint32 count = mReferences.load();
    while (count != 0)
        if (mReferences.compare_exchange_weak(count, count + 1))
            return true;
    return false;
}

uint32 PLUGIN_API PluginFactory::release()
{
    const uint32 remaining = --mReferences;
    if (remaining == 0)
        delete this;
    return remaining;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* outInfo)
{
    if (outInfo == nullptr)
        return kInvalidArgument;
    std::memcpy(outInfo, &mFactoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses()
{
    return static_cast<int32>(mClasses.size());
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 inIndex, PClassInfo* outInfo)
{
    if (outInfo == nullptr || inIndex < 0 || inIndex >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& info = mClasses[static_cast<size_t>(inIndex)].mInfo;
    *outInfo = PClassInfo{};
    std::memcpy(outInfo->cid, info.cid, sizeof(TUID));
    outInfo->cardinality = info.cardinality;
    std::memcpy(outInfo->category, info.category, sizeof(outInfo->category));
    std::memcpy(outInfo->name, info.name, sizeof(outInfo->name));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 inIndex, PClassInfo2* outInfo)
{
    if (outInfo == nullptr || inIndex < 0 || inIndex >= countClasses())
        return kInvalidArgument;
    std::memcpy(outInfo, &mClasses[static_cast<size_t>(inIndex)].mInfo, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 inIndex, PClassInfoW* outInfo)
{
    if (outInfo == nullptr || inIndex < 0 || inIndex >= countClasses())
        return kInvalidArgument;
    std::memcpy(outInfo, &mClasses[static_cast<size_t>(inIndex)].mInfoW, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString inCid, FIDString inIid, void** outObject)
{
    if (outObject == nullptr)
        return kInvalidArgument;
    *outObject = nullptr;
    if (inCid == nullptr || inIid == nullptr)
        return kInvalidArgument;
    for (const ClassEntry& entry : mClasses) {
        if (std::memcmp(entry.mInfo.cid, inCid, sizeof(TUID)) != 0)
            continue;
        FUnknown* object = entry.mCreate ? entry.mCreate(entry.mContext) : nullptr;
        if (object == nullptr)
            return kResultFalse;
        const tresult result = object->queryInterface(inIid, outObject);
        object->release();
        if (result != kResultOk) {
            *outObject = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* /*inContext*/)
{
    return kResultOk;
}

} // namespace Volmane::WrapperLib
