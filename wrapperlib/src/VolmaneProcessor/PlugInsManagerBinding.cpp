// Binding host parameters to engine parameters, the read-back of engine values, and the
// engine's first values.
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"

#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"
#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/Params/ParamIds.h"

#include "basictools/CLog.h"

#include <thread>

namespace Volmane::WrapperLib {

using namespace Processor;

namespace {

constexpr uint32_t kUnbound = static_cast<uint32_t>(-1);
// Entry of the reserved-parameter tables that holds a slot's "PresetLoading" parameter.
constexpr int32_t kPresetLoadingEntry = 4;
// Reserved parameters an engine may lack: the last internal ones and the host ones before the
// MIDI-CC helpers.
constexpr uint32_t kReservedInternalCount = ContentLoader::kReservedInternalParams;
constexpr uint32_t kReservedHostCount = ContentLoader::kReservedHostParams;

void TakeGuards(std::array<std::atomic<int32_t>, PlugInsManager::kGuardCount>& ioGuards, size_t inCount,
                int32_t inValue)
{
    for (size_t i = 0; i < inCount && i < ioGuards.size(); ++i) {
        for (;;) {
            int32_t expected = 0;
            if (ioGuards[i].compare_exchange_strong(expected, inValue))
                break;
            std::this_thread::yield();
        }
    }
}

void ReleaseGuards(std::array<std::atomic<int32_t>, PlugInsManager::kGuardCount>& ioGuards, size_t inCount)
{
    for (size_t i = 0; i < inCount && i < ioGuards.size(); ++i)
        ioGuards[i].store(0);
}

// A descriptor whose value goes to an engine: transmitted and bound.
bool IsSent(const ParamDescriptor& inDescriptor)
{
    return inDescriptor.mTransmission != eNotTransmitted && inDescriptor.mProcessorParamId != kUnbound;
}

template <class T>
void ResizeScratchBuffers(std::vector<std::vector<T>>& ioBuffers, std::vector<T*>& ioPointers, int32_t inChannels,
                          int32_t inLength)
{
    const size_t channels = inChannels > 0 ? static_cast<size_t>(inChannels) : 0;
    const size_t length = inLength > 0 ? static_cast<size_t>(inLength) : 0;
    if (ioBuffers.size() < channels)
        ioBuffers.resize(channels);
    if (ioPointers.size() < channels)
        ioPointers.resize(channels);
    for (size_t i = 0; i < channels; ++i) {
        ioBuffers[i].resize(length, T{});
        ioPointers[i] = ioBuffers[i].data();
    }
}

// The engine values of a read-back list, through the slot's handler.
void ReadEntries(std::vector<ParamReadbackEntry>& ioEntries, PlugInHandler& inHandler) noexcept
{
    for (ParamReadbackEntry& entry : ioEntries) {
        const auto id = static_cast<uint32_t>(entry.mEngineId);
        if (entry.mValue.IsFloat()) {
            float value = 0.0f;
            if (inHandler.GetParameter(id, value))
                entry.mValue.SetFloat(value);
        } else {
            uint32_t size = static_cast<uint32_t>(entry.mDataBuffer.size());
            if (inHandler.GetDataParameter(id, entry.mDataBuffer.data(), size))
                entry.mDataSize = size;
        }
    }
}

} // namespace

bool PlugInsManager::BindVst3ToEngineParameters(PlugInSlot& ioSlot, bool inSecondVariant, const SlotParamView& inView,
                                                const BindingProgress& inProgress)
{
    if (!ioSlot.IsOccupied())
        return true;
    PlugInHandler& handler = *ioSlot.mHandler;
    const InstrumentParamDescArray& tables = *InstrumentParamDescArray::GetInstance();
    InstrumentParamDesc* table = tables.FindSlot(inView.mSlotId);

    // 2. The engine hears that values are being loaded.
    std::optional<ParamDescriptor> presetLoading;
    if (mParamsModifier) {
        const int32_t layout = mParamsModifier->GetActiveSlotLayout();
        const int32_t id =
            mParamsModifier->GetReservedParamId(layout, static_cast<int32_t>(inView.mSlotIndex), kPresetLoadingEntry);
        if (id != -1) {
            std::array<int32_t, kSlotCount> keys{};
            if (inView.mSlotIndex < kSlotCount)
                keys[inView.mSlotIndex] = inView.mSlotId;
            const ParamDescriptor& descriptor =
                InstrumentParamDescProxy(tables, keys).GetDescriptorForParamId(static_cast<uint32_t>(id));
            const ParamIdLookup main = handler.LookUpParamId(descriptor.mProcessorParamName);
            const ParamIdLookup pre = handler.FindParamIdByName(descriptor.mProcessorParamName);
            if (main.mFound || pre.mFound) {
                ParamDescriptor copy = descriptor;
                if (main.mFound) {
                    copy.mProcessorParamId = main.mId;
                    copy.mHasPreProcessorParamId = pre.mFound;
                    copy.mPreProcessorParamId = pre.mFound ? pre.mId : kUnbound;
                    copy.mTransmission = pre.mFound ? eSharedByPreAndProcessor : eSentToProcessor;
                } else {
                    copy.mProcessorParamId = pre.mId;
                    copy.mHasPreProcessorParamId = false;
                    copy.mTransmission = eSentToPreProcessor;
                }
                handler.SetParameter(copy, 1.0f);
                presetLoading = std::move(copy);
            }
        }
    }

    // 3. The all-sounds-off pulse.
    bool result = true;
    if (table) {
        if (const std::optional<uint32_t> local = table->FindParamIdByName("VST3_CtrlAllSoundsOff")) {
            if (const ParamDescriptor* descriptor = table->FindDescriptor(*local)) {
                const ParamIdLookup main = handler.LookUpParamId(descriptor->mProcessorParamName);
                if (main.mFound) {
                    if (descriptor->mProcessorParamId == kUnbound || !descriptor->mHasPreProcessorParamId) {
                        const ParamIdLookup pre = handler.FindParamIdByName(descriptor->mProcessorParamName);
                        result = table->SetDescriptorPlugInsBinding(
                            *local, pre.mFound ? std::optional<uint32_t>(pre.mId) : std::nullopt, main.mId);
                    }
                    handler.SetParameter(*descriptor, 1.0f);
                    handler.SetParameter(*descriptor, 0.0f);
                }
            }
        }
    }

    // 4. - 6.
    result = BindSlotParameters(ioSlot, inView) && result;
    if (inView.mSlotIndex < mParamShownTables.size() &&
        mParamShownTables[inView.mSlotIndex].mProcessorIndex != ioSlot.mProcessorIndex)
        RebuildParamReadbackTables(inView, ioSlot.mProcessorIndex, handler);
    SendAllParametersToEngine(inView, handler, inSecondVariant, inProgress);
    // 7. - 8.
    if (presetLoading)
        handler.SetParameter(*presetLoading, 0.0f);
    handler.ResetBuffers();
    // 9.
    if (result)
        VLOG("parameters", LOG_NOTICE, "[XML] Binding between vst3 and engine parameters OK");
    else
        VLOG("parameters", LOG_ERROR,
             "[XML] Binding between vst3 and engine parameters FAILED for slot " << inView.mSlotIndex);

    // 10. A first call of the oldest process operation, off the audio thread.
    if (handler.IsInitialized() && handler.GetProcessor()) {
        const Info_V6& info = handler.GetInfo();
        ResizeScratchBuffers(mInputBuffers, mInputPointers, info.mNbInputs, info.mBlockSize);
        ResizeScratchBuffers(mOutputBuffers, mOutputPointers, info.mNbOutputs, info.mBlockSize);
        ResizeScratchBuffers(mFeedbackBuffers, mFeedbackPointers, info.mNbFeedbacks, info.mBlockSize);
        VolmaneProcessData block;
        block.mBlockInfo.mOffline = 1;
        block.mBlockInfo.mSampleRate = mSampleRate;
        block.mBlockInfo.mTempo = 120.0f;
        block.mInputs = mInputPointers.empty() ? nullptr : mInputPointers.data();
        block.mNbInputs = std::max(info.mNbInputs, 0);
        block.mOutputs = mOutputPointers.empty() ? nullptr : mOutputPointers.data();
        block.mNbOutputs = std::max(info.mNbOutputs, 0);
        block.mFeedbackStreams = mFeedbackPointers.empty() ? nullptr : mFeedbackPointers.data();
        block.mNbFeedbackStreams = std::max(info.mNbFeedbacks, 0);
        block.mNbSamples = std::max(info.mBlockSize, 0);
        try {
            handler.GetProcessor()->ProcessV1(&block);
        } catch (...) {
        }
    }
    return result;
}

bool PlugInsManager::BindSlotParameters(PlugInSlot& ioSlot, const SlotParamView& inView)
{
    if (!ioSlot.mNeedsBinding)
        return true;
    ioSlot.mNeedsBinding = false;
    InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindSlot(inView.mSlotId);
    if (!table) {
        VLOG("parameters", LOG_ERROR, "no parameter description for the instrument " << inView.mSlotId);
        return false;
    }
    bool result = true;
    mMarkedNotTransmitted = false;
    const size_t internals = table->GetInternalParamDescriptors().size();
    for (size_t i = 0; i < internals; ++i) {
        const uint32_t local = static_cast<uint32_t>(i) | kInternalParamBit;
        result = InitBindingParamId(ioSlot, MakeGlobalParamId(inView.mSlotIndex, local), inView.mSlotIndex, local,
                                    table->GetInternalParamDescriptors()[i], *table, inView) &&
                 result;
    }
    const size_t hosts = table->GetVstParamDescriptors().size();
    for (size_t i = 0; i < hosts; ++i) {
        const auto local = static_cast<uint32_t>(i);
        result = InitBindingParamId(ioSlot, MakeGlobalParamId(inView.mSlotIndex, local), inView.mSlotIndex, local,
                                    table->GetVstParamDescriptors()[i], *table, inView) &&
                 result;
    }
    // Parameters the engine turned out not to have leave the lists of values to send.
    if (mMarkedNotTransmitted)
        table->UpdateIndexes();
    return result;
}

bool PlugInsManager::InitBindingParamId(PlugInSlot& ioSlot, uint32_t inGlobalId, uint32_t inSlotIndex,
                                        uint32_t inLocalId, const ParamDescriptor& inDescriptor,
                                        InstrumentParamDesc& ioTable, const SlotParamView& inView)
{
    // 1. - 4.
    if (inSlotIndex >= mSlots.size()) {
        VLOG("parameters", LOG_ERROR, "InitBindingParamId: slot id out of range: " << inSlotIndex);
        return false;
    }
    if (!ioSlot.IsOccupied() || inDescriptor.mProcessorId != static_cast<uint32_t>(ioSlot.mProcessorIndex) ||
        inDescriptor.mTransmission == eNotTransmitted)
        return true;
    if (inDescriptor.mProcessorParamName.empty()) {
        VLOG("parameters", LOG_ERROR,
             "the parameter " << inDescriptor.mName
                              << " did not provide processor_paramname informations and can't be connected");
        return true;
    }
    if (inDescriptor.mProcessorParamName == "PresetLoading") {
        mMarkedNotTransmitted = ioTable.SetShouldBeSentToEngine(inLocalId) || mMarkedNotTransmitted;
        return true;
    }

    // 5. The engine identifiers.
    PlugInHandler& handler = *ioSlot.mHandler;
    const Transmission transmission = inDescriptor.mTransmission;
    uint32_t mainId = kUnbound;
    std::optional<uint32_t> secondId;
    if (transmission == eSentToPreProcessor) {
        if (!mPreProcessorHandler) {
            VLOG("internal", LOG_ERROR, "could not set bindinginfo of the descriptor ");
            return false;
        }
        const ParamIdLookup pre = mPreProcessorHandler->LookUpParamId(inDescriptor.mProcessorParamName);
        if (!pre.mFound)
            return ReportUnboundParam(ioTable, inLocalId, inDescriptor, *mPreProcessorHandler);
        mainId = pre.mId;
    } else {
        const ParamIdLookup main = handler.LookUpParamId(inDescriptor.mProcessorParamName);
        if (!main.mFound)
            return ReportUnboundParam(ioTable, inLocalId, inDescriptor, handler);
        mainId = main.mId;
        if (transmission == eSharedByPreAndProcessor && mPreProcessorHandler) {
            const ParamIdLookup pre = mPreProcessorHandler->LookUpParamId(inDescriptor.mProcessorParamName);
            if (!pre.mFound)
                return ReportUnboundParam(ioTable, inLocalId, inDescriptor, *mPreProcessorHandler);
            mPreProcessorHandler->LinkSharedParam(pre.mId, main.mId);
            secondId = pre.mId;
        }
    }

    // 6. Recorded in the descriptor (inDescriptor is the table's own, and follows).
    if (!ioTable.SetDescriptorPlugInsBinding(inLocalId, secondId, mainId)) {
        VLOG("internal", LOG_ERROR, "could not set bindinginfo of the descriptor ");
        return false;
    }
    // 7.
    if (inDescriptor.mSendToPreProcessorDuringTransition)
        handler.AddPreProcessorTransitionParam(secondId ? *secondId : mainId);
    if (inDescriptor.mTriggerTransition) {
        handler.AddTransitionTriggerParam(mainId);
        if (secondId)
            handler.AddTransitionTriggerParam(*secondId);
    }

    if (inDescriptor.HasFlag(eParamIgnoreOnLoad))
        return true;
    if (!inDescriptor.IsDataParameter()) {
        // 8. The value the host parameter has, else (no controller) the default.
        std::optional<float> value;
        if (mParamsModifier)
            value = mParamsModifier->GetParamValue(inGlobalId, &inView);
        else
            value = inDescriptor.mDefaultValue.GetFloat();
        if (!value) {
            VLOG("parameters", LOG_WARNING,
                 "set parameter failed for param " << inDescriptor.mName << " param id " << inGlobalId);
            return false;
        }
        PlugInHandler& packetHandler =
            transmission == eSentToPreProcessor && mPreProcessorHandler ? *mPreProcessorHandler : handler;
        ParameterPacket packet;
        if (!packetHandler.CreateParameterPacket(inDescriptor, *value, packet) ||
            !handler.SetParameter(inDescriptor, packet.mValue)) {
            packetHandler.ReportAudioThreadEvents();
            VLOG("parameters", LOG_WARNING,
                 "set parameter failed for param " << inDescriptor.mName << " param id " << inGlobalId);
            return false;
        }
        return true;
    }

    // 9. Data: the controller's current bytes, else the default's.
    const void* data = inDescriptor.mDefaultValue.GetData();
    uint64_t size = inDescriptor.mDefaultValue.GetSize();
    if (mParamsModifier) {
        const IParametersModifier::ValueData current = mParamsModifier->GetParamValueData(inGlobalId);
        data = current.mData;
        size = current.mSize;
    }
    if (transmission != eSentToPreProcessor) {
        bool sent = true;
        for (const uint32_t id : {mainId, secondId.value_or(kUnbound)}) {
            if (id == kUnbound)
                continue;
            uint32_t length = static_cast<uint32_t>(size);
            sent = handler.SetDataParameter(id, data, length) && sent;
            if (!sent)
                break;
        }
        if (!sent) {
            VLOG("parameters", LOG_WARNING,
                 "set parameter data failed for param " << inDescriptor.mName << " param id " << inGlobalId);
            return false;
        }
    }
    return true;
}

bool PlugInsManager::ReportUnboundParam(InstrumentParamDesc& ioTable, uint32_t inLocalId,
                                        const ParamDescriptor& inDescriptor, const PlugInHandler& inHandler)
{
    if (inDescriptor.mTransmission == eSharedByPreAndProcessor &&
        (!inDescriptor.mHasPreProcessorParamId || inDescriptor.mProcessorParamId == kUnbound)) {
        VLOG("parameters", LOG_ERROR,
             "param `" << inDescriptor.mProcessorParamName << "` with flag `SharedByPreAndProcessor` not found in the engine `"
                       << inHandler.GetName() << "`. PreProcessorParamId is: `"
                       << (inDescriptor.mHasPreProcessorParamId ? std::to_string(inDescriptor.mPreProcessorParamId)
                                                                : std::string("nullop"))
                       << "`. ProcessorParamId is: `" << inDescriptor.mProcessorParamId << "`");
        return false;
    }
    // The reserved parameters of the framework need not exist in every engine.
    const uint32_t index = inLocalId & ~kInternalParamBit;
    bool reserved = false;
    if ((inLocalId & kInternalParamBit) != 0) {
        const size_t internals = ioTable.GetInternalParamDescriptors().size();
        reserved = index + kReservedInternalCount >= internals && index < internals;
    } else {
        // The first MIDI-CC helper, else the end of the host list.
        size_t firstHelper = ioTable.GetVstParamDescriptors().size();
        for (size_t i = 0; i < ioTable.GetVstParamDescriptors().size(); ++i) {
            if (ioTable.GetVstParamDescriptors()[i].mVstFlags & eVstMidiCCHelper) {
                firstHelper = i;
                break;
            }
        }
        reserved = index + kReservedHostCount >= firstHelper;
    }
    if (reserved) {
        mMarkedNotTransmitted = ioTable.SetShouldBeSentToEngine(inLocalId) || mMarkedNotTransmitted;
        return true;
    }
    VLOG("parameters", LOG_ERROR,
         "param `" << inDescriptor.mProcessorParamName << "` not found in the engine `" << inHandler.GetName()
                   << "`. Meaning VST not recognized");
    return false;
}

void PlugInsManager::RebuildParamReadbackTables(const SlotParamView& inView, int32_t inProcessorIndex,
                                                PlugInHandler& inHandler)
{
    const size_t slotCount = mSlots.size();
    TakeGuards(mParamReadGuards, slotCount, 1);
    const uint32_t slotIndex = inView.mSlotIndex;
    if (slotIndex < mParamReadTables.size()) {
        ParamReadbackTable& read = mParamReadTables[slotIndex];
        ParamReadbackTable& shown = mParamShownTables[slotIndex];
        read.Clear();
        shown.Clear();
        read.mProcessorIndex = inProcessorIndex;
        shown.mProcessorIndex = inProcessorIndex;
        if (const InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindSlot(inView.mSlotId)) {
            for (const uint32_t local : table->GetEngineListenerParams()) {
                const ParamDescriptor* descriptor = table->FindDescriptor(local);
                // Only the unbound identifier is left out (engine parameter 0 is a parameter).
                if (!descriptor || descriptor->mProcessorParamName.empty() || descriptor->mProcessorParamId == kUnbound)
                    continue;
                const BaseParameter* parameter = inView.Find(local);
                ParamReadbackEntry entry;
                entry.mLocalId = static_cast<int32_t>(local);
                entry.mEngineId = static_cast<int32_t>(descriptor->mProcessorParamId);
                entry.mValue = parameter ? parameter->GetValue() : descriptor->mDefaultValue;
                entry.mValueCount = descriptor->mTransmission == eSentToPreProcessor
                                        ? inHandler.GetParamValueCount(descriptor->mProcessorParamId)
                                        : inHandler.LookUpValueCount(descriptor->mProcessorParamId);
                if (entry.mValue.IsData()) {
                    // Room for what the engine may answer, made here: the audio thread reads into it.
                    uint64_t room = std::max<uint64_t>(entry.mValue.GetSize(), ParamValue::kInlineCapacity);
                    const ParamInfoMap& infos = inHandler.GetParameterInfoMap(descriptor->mTransmission);
                    const auto info = infos.find(descriptor->mProcessorParamId);
                    if (info != infos.end())
                        room = std::max<uint64_t>(room, info->second.mDataSize);
                    entry.mDataBuffer.resize(static_cast<size_t>(room));
                    entry.mDataSize = static_cast<uint32_t>(entry.mValue.GetSize());
                    std::copy_n(entry.mValue.GetData(), entry.mDataSize, entry.mDataBuffer.begin());
                }
                const bool saved = (descriptor->mFlags & (eParamSavedInState | eParamSavedInPreset | eParamSavedInPrefFile)) != 0;
                (saved ? read.mSaved : read.mUnsaved).push_back(std::move(entry));
            }
        }
        shown.mSaved = read.mSaved;
        shown.mUnsaved = read.mUnsaved;
    }
    ReleaseGuards(mParamReadGuards, slotCount);
}

void PlugInsManager::SendAllParametersToEngine(const SlotParamView& inView, PlugInHandler& inHandler,
                                               bool inSecondVariant, const BindingProgress& inProgress)
{
    inProgress();
    const InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->FindSlot(inView.mSlotId);
    if (!table) {
        inProgress();
        inProgress();
        return;
    }
    const auto variant = inSecondVariant ? InstrumentParamDesc::eSendPreset : InstrumentParamDesc::eSendState;
    auto engineValue = [&](const ParamDescriptor& inDescriptor, float inValue) {
        if (!inDescriptor.mHasItemList)
            return inValue;
        const int32_t count = inDescriptor.mTransmission == eSentToPreProcessor
                                  ? inHandler.GetParamValueCount(inDescriptor.mProcessorParamId)
                                  : inHandler.LookUpValueCount(inDescriptor.mProcessorParamId);
        float scaled = inValue;
        PlugInHandler::ScaleParamValueToIProcessor(inDescriptor, inValue, count, scaled);
        return scaled;
    };

    struct FloatValue {
        const ParamDescriptor* mDescriptor;
        float mValue;
    };
    struct DataValue {
        uint64_t mSize;
        const void* mData;
        uint32_t mId;
    };
    std::vector<FloatValue> floats;
    std::vector<DataValue> data;
    auto collectFloats = [&](InstrumentParamDesc::SendGroup inGroup, uint32_t inBit) {
        for (const uint32_t position : table->GetSendList(inGroup, variant)) {
            const uint32_t local = position | inBit;
            const ParamDescriptor* descriptor = table->FindDescriptor(local);
            const BaseParameter* parameter = inView.Find(local);
            if (!descriptor || !parameter || parameter->GetValue().IsData() || !IsSent(*descriptor))
                continue;
            if (descriptor->HasFlag(eParamOptimizeLoad) && !parameter->HasChanged() && mTransitionKind == 0)
                continue;
            floats.push_back({descriptor, engineValue(*descriptor, parameter->GetValue().GetFloat())});
        }
    };
    collectFloats(InstrumentParamDesc::eSendInternalFloat, kInternalParamBit);
    collectFloats(InstrumentParamDesc::eSendHostFloat, 0);
    for (const uint32_t position : table->GetSendList(InstrumentParamDesc::eSendInternalData, variant)) {
        const uint32_t local = position | kInternalParamBit;
        const ParamDescriptor* descriptor = table->FindDescriptor(local);
        const BaseParameter* parameter = inView.Find(local);
        if (!descriptor || !parameter || !IsSent(*descriptor))
            continue;
        const ParamValue& value = parameter->GetValue();
        data.push_back({value.GetSize(), value.GetData(), descriptor->mProcessorParamId});
    }
    if (mParamsModifier) {
        if (const IParametersModifier::EngineExtras* extras =
                mParamsModifier->GetEngineExtras(static_cast<int32_t>(inView.mSlotIndex))) {
            std::array<int32_t, kSlotCount> keys{};
            if (inView.mSlotIndex < kSlotCount)
                keys[inView.mSlotIndex] = inView.mSlotId;
            const InstrumentParamDescProxy proxy(*InstrumentParamDescArray::GetInstance(), keys);
            for (const IParametersModifier::EngineExtra& extra : extras->mValues) {
                if (!extra.mPresent)
                    continue;
                const ParamDescriptor& descriptor = proxy.GetDescriptorForParamId(extra.mGlobalId);
                if (!IsSent(descriptor))
                    continue;
                floats.push_back({&descriptor, engineValue(descriptor, extra.mValue)});
            }
        }
    }
    inProgress();
    for (const DataValue& value : data) {
        uint32_t size = static_cast<uint32_t>(value.mSize);
        inHandler.SetDataParameter(value.mId, value.mData, size);
    }
    for (const FloatValue& value : floats)
        inHandler.SetParameter(*value.mDescriptor, value.mValue);
    inProgress();
}

bool PlugInsManager::ReadEngineValues(size_t inSlotIndex) noexcept
{
    if (inSlotIndex >= mSlots.size() || inSlotIndex >= kGuardCount || !mSlots[inSlotIndex].IsOccupied())
        return false;
    int32_t expected = 0;
    if (!mParamReadGuards[inSlotIndex].compare_exchange_strong(expected, 1))
        return false;
    PlugInHandler& handler = *mSlots[inSlotIndex].mHandler;
    ParamReadbackTable& table = mParamReadTables[inSlotIndex];
    ReadEntries(table.mSaved, handler);
    if (mParamsModifier && mParamsModifier->ShouldReadAllParams(static_cast<int32_t>(inSlotIndex)))
        ReadEntries(table.mUnsaved, handler);
    mParamValuesRead.store(true);
    mParamReadGuards[inSlotIndex].store(0);
    return true;
}

bool PlugInsManager::TakeEngineValues()
{
    if (!mParamValuesRead.load())
        return false;
    const size_t slotCount = mSlots.size();
    TakeGuards(mParamReadGuards, slotCount, 2);
    std::swap(mParamReadTables, mParamShownTables);
    mParamValuesRead.store(false);
    ReleaseGuards(mParamReadGuards, slotCount);
    return true;
}

} // namespace Volmane::WrapperLib
