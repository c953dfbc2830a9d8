#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <stdexcept>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/Params/ParamIds.h"

namespace Volmane::WrapperLib {

InstrumentParamDesc::InstrumentParamDesc() = default;
InstrumentParamDesc::~InstrumentParamDesc() = default;

void InstrumentParamDesc::Reserve(size_t inVstCount, size_t inInternalCount)
{
    mVstParamDescriptors.reserve(inVstCount);
    mInternalParamDescriptors.reserve(inInternalCount);
    mNameTable.reserve(inVstCount + inInternalCount);
}

void InstrumentParamDesc::AddParamName(const std::string& inName, uint32_t inId)
{
    if (!mNameTable.emplace(inName, inId).second)
        VOLMANE_THROW(inName + ": duplicate parameter name.");
}

template <class Descriptor>
void InstrumentParamDesc::Add(Descriptor&& inDescriptor, uint32_t inId)
{
    std::vector<ParamDescriptor>& list =
        InternalParamIds::IsInternal(inId) ? mInternalParamDescriptors : mVstParamDescriptors;
    if (InternalParamIds::GetParamIndex(inId) != list.size())
        VOLMANE_THROW("Parameter " + std::string(inDescriptor.mName) + " added with identifier " +
                      std::to_string(InternalParamIds::GetParamIndex(inId)) + " instead of " +
                      std::to_string(list.size()));
    AddParamName(inDescriptor.mName, inId);
    list.push_back(std::forward<Descriptor>(inDescriptor));
    Index(list.back(), inId);
}

void InstrumentParamDesc::AddDescriptor(const ParamDescriptor& inDescriptor, uint32_t inId)
{
    Add(inDescriptor, inId);
}

void InstrumentParamDesc::AddDescriptor(ParamDescriptor&& inDescriptor, uint32_t inId)
{
    Add(std::move(inDescriptor), inId);
}

void InstrumentParamDesc::Index(const ParamDescriptor& inDescriptor, uint32_t inId)
{
    const ParamDescriptor& d = inDescriptor;
    const uint32_t position = InternalParamIds::GetParamIndex(inId);
    if ((d.mMappingFlags & kAnyMappingRole) != 0)
        mMappingParams.push_back(inId);
    if (d.HasFlag(eParamSavedInPrefFile))
        mPrefFileParams.push_back(inId);
    if (!d.HasFlag(eParamSavedInPreset)) {
        if (d.HasFlag(eParamSavedInState))
            mStateOnlyParams.push_back(inId);
        else if (!d.HasFlag(eParamResetOnLoad))
            mUnsavedParams.push_back(inId);
    }
    if (d.HasFlag(eParamOptimizeLoad))
        mLoadOptimisedParams.push_back(inId);
    if (!d.mVersionedEntries.empty() && d.mVersionedEntries.front().mItemList != nullptr)
        mVersionedItemListParams.push_back(inId);
    if (d.mTransmission != eNotTransmitted) {
        if (d.mEngineListener)
            mEngineListenerParams.push_back(inId);
        const SendGroup group = !InternalParamIds::IsInternal(inId) ? eSendHostFloat
                                : d.IsDataParameter()                ? eSendInternalData
                                                                     : eSendInternalFloat;
        std::array<std::vector<uint32_t>, 2>& lists = mSendLists[group];
        if (d.HasFlag(eParamAudioSamplePath)) {
            lists[eSendState].push_back(position);
            lists[eSendPreset].push_back(position);
        } else if (!d.HasFlag(eParamIgnoreOnLoad)) {
            if (d.HasFlag(eParamSavedInState))
                lists[eSendState].push_back(position);
            if (d.HasFlag(eParamSavedInPreset))
                lists[eSendPreset].push_back(position);
        }
    }
    if (d.mIsStream)
        mStreamParams.insert(inId);
}

void InstrumentParamDesc::ClearIndexes()
{
    mMappingParams.clear();
    mPrefFileParams.clear();
    mStateOnlyParams.clear();
    mUnsavedParams.clear();
    mLoadOptimisedParams.clear();
    mVersionedItemListParams.clear();
    mEngineListenerParams.clear();
    for (auto& group : mSendLists)
        for (auto& list : group)
            list.clear();
    mStreamParams.clear();
}

void InstrumentParamDesc::UpdateIndexes()
{
    ClearIndexes();
    for (uint32_t i = 0; i < mVstParamDescriptors.size(); ++i)
        Index(mVstParamDescriptors[i], i);
    for (uint32_t i = 0; i < mInternalParamDescriptors.size(); ++i)
        Index(mInternalParamDescriptors[i], i | kInternalParamBit);
}

std::optional<uint32_t> InstrumentParamDesc::FindParamIdByName(std::string_view inName) const
{
    const auto found = mNameTable.find(std::string(inName));
    if (found == mNameTable.end())
        return std::nullopt;
    return found->second;
}

const ParamDescriptor& InstrumentParamDesc::GetDescriptor(uint32_t inIndex) const
{
    return inIndex < mVstParamDescriptors.size() ? mVstParamDescriptors[inIndex] : mDefaultDescriptor;
}

const ParamDescriptor* InstrumentParamDesc::FindDescriptor(uint32_t inLocalId) const
{
    const std::vector<ParamDescriptor>& list =
        InternalParamIds::IsInternal(inLocalId) ? mInternalParamDescriptors : mVstParamDescriptors;
    const uint32_t position = InternalParamIds::GetParamIndex(inLocalId);
    return position < list.size() ? &list[position] : nullptr;
}

ParamDescriptor& InstrumentParamDesc::GetDescriptorForVolmaneMandatoryParameter(uint32_t inLocalId)
{
    std::vector<ParamDescriptor>& list =
        InternalParamIds::IsInternal(inLocalId) ? mInternalParamDescriptors : mVstParamDescriptors;
    return list.at(InternalParamIds::GetParamIndex(inLocalId));
}

bool InstrumentParamDesc::SetDescriptorPlugInsBinding(uint32_t inLocalId, std::optional<uint32_t> inPreProcessorId,
                                                      uint32_t inProcessorId)
{
    ParamDescriptor* descriptor = const_cast<ParamDescriptor*>(FindDescriptor(inLocalId));
    if (descriptor == nullptr)
        return false;
    descriptor->mProcessorParamId = inProcessorId;
    descriptor->mHasPreProcessorParamId = inPreProcessorId.has_value();
    descriptor->mPreProcessorParamId = inPreProcessorId.value_or(static_cast<uint32_t>(-1));
    return true;
}

bool InstrumentParamDesc::SetShouldBeSentToEngine(uint32_t inLocalId)
{
    ParamDescriptor* descriptor = const_cast<ParamDescriptor*>(FindDescriptor(inLocalId));
    if (descriptor == nullptr) {
        VLOG("internal", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << "parameter index out of range" << LogValueLine("inIndex", inLocalId));
        return false;
    }
    descriptor->mTransmission = eNotTransmitted;
    return true;
}

void InstrumentParamDesc::SetMidiControllerParam(std::string_view inName, int32_t inChannel, int32_t inController)
{
    const std::optional<uint32_t> id = FindParamIdByName(inName);
    if (id)
        mControllerParams.insert_or_assign(std::make_pair(inChannel, inController), *id);
}

std::optional<uint32_t> InstrumentParamDesc::FindMidiControllerParam(int32_t inChannel, int32_t inController) const
{
    const auto found = mControllerParams.find(std::make_pair(inChannel, inController));
    if (found == mControllerParams.end())
        return std::nullopt;
    return found->second;
}

void InstrumentParamDesc::FindMidiChannelParams(std::string_view inName, int32_t inController)
{
    const std::optional<uint32_t> id = FindParamIdByName(inName);
    if (!id || InternalParamIds::IsInternal(*id))
        return;
    ChannelParams& params = mMidiChannelParams[inController];
    params[0] = *id;
    for (int channel = 1; channel <= 16; ++channel) {
        const std::string name = "Channel" + std::to_string(channel) + "_" + std::string(inName);
        const std::optional<uint32_t> channelId = FindParamIdByName(name);
        if (channelId && !InternalParamIds::IsInternal(*channelId))
            params[static_cast<size_t>(channel)] = *channelId;
        else
            VLOG("description", LOG_INFO, "A MIDI channel VST3 param is missing: " << name);
    }
}

uint32_t InstrumentParamDesc::GetFirstMIDICCHelperVstIndex() const
{
    if (mFirstMIDIHelper == kUnsetIndex)
        VLOG("internal", LOG_ERROR,
             "Condition failed  => mFirstMIDIHelper != static_cast<uint32_t>(~0)\nin file : "
                 << stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << __LINE__
                 << "\nFirst midi helper index is not initialized " << VOLMANE_LOCATED_PREFIX());
    return mFirstMIDIHelper;
}

ItemList& InstrumentParamDesc::CreateItemList()
{
    mItemLists.push_back(std::make_unique<ItemList>());
    return *mItemLists.back();
}

void InstrumentParamDesc::AddCustomMapping(const std::string& inName, std::vector<float> inValues)
{
    if (mCustomMappings.count(inName) != 0)
        VOLMANE_THROW("Custom mapping '" + inName + "' already defined");
    std::unique_ptr<MappingTools::TablePotardMapping> mapping;
    try {
        mapping = std::make_unique<MappingTools::TablePotardMapping>(std::move(inValues));
    } catch (const std::invalid_argument& e) {
        VOLMANE_THROW("Custom mapping '" + inName + "': " + e.what());
    }
    mCustomMappings.emplace(inName, std::move(mapping));
}

const MappingTools::TablePotardMapping* InstrumentParamDesc::FindCustomMapping(const std::string& inName) const
{
    const auto found = mCustomMappings.find(inName);
    return found == mCustomMappings.end() ? nullptr : found->second.get();
}

} // namespace Volmane::WrapperLib
