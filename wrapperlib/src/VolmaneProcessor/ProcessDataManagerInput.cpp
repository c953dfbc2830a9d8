// The road of a parameter value into an engine: controller changes queued on the message
// thread, the host's changes of the block (with the MIDI-CC helper parameters), changes one slot
// made for another, and the macro mappings they drive.
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/LocatedLog.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cstring>

namespace Volmane::WrapperLib {

using namespace Processor;
using namespace Steinberg;

namespace {

constexpr const char* kPushName = "Volmane::WrapperLib::ProcessDataManager::PushParamDataToProcessorFromUIThread";

float FloatAt(const void* inData, uint32_t inSize)
{
    float value = 0.0f;
    if (inData && inSize >= sizeof value)
        std::memcpy(&value, inData, sizeof value);
    return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Message thread.
// ---------------------------------------------------------------------------------------------

bool ProcessDataManager::PushParamDataToProcessorFromUIThread(uint32_t inGlobalId, const void* inData, uint32_t inSize)
{
    // 1.
    if (!mIsSetUp.load())
        VLOG("message", LOG_ERROR, "you need to call setup first to use the base processor ptr");
    if (!mController)
        return false;
    // 2.
    const uint32_t slot = GetSlotOfParamId(inGlobalId);
    if (slot >= kSlotCount) {
        VLOG("internal", LOG_ERROR, "out of range param id " << inGlobalId << LogValueLine("slot_id", slot));
        return false;
    }
    // 3.
    const ParamDescriptor& descriptor = mController->GetParamDescriptor(inGlobalId);
    if (descriptor.mName.empty()) {
        VLOG("internal", LOG_ERROR,
             "message could not be delivered because descriptor does not exist for param " << inGlobalId);
        return false;
    }
    // The audio thread filters MIDI input by this value; it reads it from here.
    if (mMidiChannelParamId && inGlobalId == static_cast<uint32_t>(*mMidiChannelParamId) && inSize == sizeof(float))
        mMidiChannelValue.store(FloatAt(inData, inSize));
    SlotState& state = mSlots[slot];
    // 4.
    if (descriptor.mTransmission == eNotTransmitted) {
        const int64_t base = state.mKeyboardBaseId.load();
        if (base >= 0 && inGlobalId >= base && inGlobalId < base + 128) {
            // A key of the editor's keyboard: a note for the engine.
            const auto velocity = static_cast<uint8_t>(static_cast<int>(FloatAt(inData, inSize) * 127.0f));
            EngineMidiEvent event;
            event.mData[0] = velocity != 0 ? 0x90 : 0x80;
            event.mData[1] = static_cast<uint8_t>((inGlobalId - base) & 0x7f);
            event.mData[2] = velocity & 0x7f;
            event.mOffset = 0;
            event.mSize = 3;
            if (slot == 0) {
                for (uint32_t target = 0; target < kSlotCount; ++target)
                    mSlots[target].mUiMidi.TryPush(event);
            } else {
                state.mUiMidi.TryPush(event);
            }
            return true;
        }
        VLOG("internal", LOG_INFO, VOLMANE_LOCATED_PREFIX() << "this message is not handled yet for param " << descriptor.mName);
        return true;
    }
    // 5.
    if (inSize > descriptor.mDefaultValue.GetSize() && !descriptor.HasFlag(eParamVariableSize)) {
        VLOG("internal", LOG_ERROR, "message and data size are not coherent for param " << descriptor.mName);
        return false;
    }
    PlugInHandler* handler = nullptr;
    bool slotKnown = false;
    if (mSlotManager && slot < mSlotManager->GetSlotCount()) {
        slotKnown = true;
        handler = mSlotManager->GetSlots()[slot].mHandler.get();
    }
    // 7.
    if (descriptor.mDefaultValue.IsFloat()) {
        const float value = FloatAt(inData, inSize);
        if (!mController->IsProcessingActive()) {
            // No audio thread runs the engines: the value goes to the engine at once.
            ParameterPacket packet;
            if (!handler || !handler->CreateParameterPacket(descriptor, value, packet)) {
                VLOG("message", LOG_ERROR, kPushName << " CreateParamPacket failed for param " << descriptor.mName);
                return false;
            }
            return handler->SetParameter(descriptor, packet.mValue);
        }
        if (!state.mParamInput.TryPush({mController->GetSlotInstrumentId(slot), inGlobalId, value})) {
            VLOG("message", LOG_ERROR, kPushName << " Push failed in mParamInputQueue for param " << descriptor.mName);
            return false;
        }
        return true;
    }
    // 8. Data.
    VLOG("parameters", LOG_INFO, "Controller::pushToProcessQueue Data (" << descriptor.mName << ")");
    if (!mController->IsProcessingActive()) {
        if (!slotKnown) {
            VLOG("process", LOG_ERROR, "invalid processor slot id");
            return false;
        }
        if (!handler)
            return false;
        uint32_t size = inSize;
        return handler->SetDataParameter(descriptor.mProcessorParamId, inData, size);
    }
    // The copy is made here and freed here too, once the engine has consumed it.
    auto* copy = new uint8_t[inSize > 0 ? inSize : 1];
    if (inSize > 0 && inData)
        std::memcpy(copy, inData, inSize);
    VLOG("message", LOG_DEBUG, VOLMANE_LOCATED_PREFIX() << " Push on message queue " << descriptor.mName << " : data ");
    if (!state.mMessageInput.TryPush({static_cast<int32_t>(descriptor.mProcessorParamId), inSize, copy})) {
        VLOG("message", LOG_ERROR, kPushName << " Push failed in mMessageInputQueue for param " << descriptor.mName);
        delete[] copy;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Audio thread.
// ---------------------------------------------------------------------------------------------

void ProcessDataManager::ClearListCounts(ProcessDataWithBuffers& ioRecord) noexcept
{
    ioRecord.mMidiInput.mCount = 0;
    ioRecord.mParameterChanges.mCount = 0;
    ioRecord.mDataChanges.mCount = 0;
    ioRecord.mOutputParameters.mCount = 0;
    ioRecord.mOutputMessages.mCount = 0;
    ioRecord.mMidiOutput.mCount = 0;
}

bool ProcessDataManager::SetUpVolmaneProcessData(const Vst::ProcessData& inHost, ProcessDataWithBuffers& ioRecord,
                                                 uint32_t inSlot, PlugInHandler& inHandler, bool inWithParams) noexcept
{
    // 1.
    if (!mIsSetUp.load(std::memory_order_relaxed))
        mEvents.Raise(kNotSetUp);
    if (inSlot >= kSlotCount) {
        mEvents.Raise(kWrongThreadSlot, inSlot);
        return false;
    }
    // 2.
    ClearListCounts(ioRecord);
    // 3. - 4.
    SetUpAudio(inHost, ioRecord, inHandler);
    const bool result = inWithParams ? SetUpParams(inHost.inputParameterChanges, ioRecord, inSlot, inHandler) : true;
    // 5.
    ioRecord.ResetMidiOutputSlots(std::clamp(ioRecord.mNbSlotMidiOutputs, 0, ProcessDataWithBuffers::kMaxMidiOutputSlots));
    return result;
}

void ProcessDataManager::SetUpAudio(const Vst::ProcessData& inHost, ProcessDataWithBuffers& ioRecord,
                                    PlugInHandler& inHandler) noexcept
{
    const Info_V6& info = inHandler.GetInfo();
    ioRecord.mNbSamples = inHost.numSamples;

    // The input buses by the roles the plug-in declared them with; the channel counts are
    // limited to what the engine takes (and to the two-entry pointer arrays).
    auto copyInput = [&](int32_t inBus, int32_t inEngineChannels, float** outPointers, AudioEvent inTooMany) {
        if (info.mInterfaceLevel == 0 || inBus < 0 || inBus >= inHost.numInputs || !inHost.inputs || !outPointers)
            return 0;
        const Vst::AudioBusBuffers& bus = inHost.inputs[inBus];
        if (bus.numChannels > 2)
            mEvents.Raise(inTooMany, bus.numChannels);
        const int32_t count = std::min({bus.numChannels, 2, std::max(inEngineChannels, 0)});
        if (count <= 0 || !bus.channelBuffers32 || !bus.channelBuffers32[0])
            return 0;
        for (int32_t c = 0; c < count; ++c)
            outPointers[c] = bus.channelBuffers32[c];
        return count;
    };
    ioRecord.mNbInputs = copyInput(mMainInputBus.load(std::memory_order_relaxed), info.mNbInputs, ioRecord.mInputs,
                                   kUnsupportedInputChannels);
    ioRecord.mNbAuxInputs = copyInput(mAuxInputBus.load(std::memory_order_relaxed), info.mNbAuxInputs,
                                      ioRecord.mAuxInputs, kUnsupportedAuxChannels);

    // Output bus 0.
    if (inHost.numOutputs <= 0 || !inHost.outputs) {
        mEvents.Raise(kNoOutputBus);
        ioRecord.mNbOutputs = 0;
    } else {
        const Vst::AudioBusBuffers& bus = inHost.outputs[0];
        if (bus.numChannels > 2)
            mEvents.Raise(kUnsupportedOutputChannels, bus.numChannels);
        int32_t count = std::min({bus.numChannels, 2, std::max(info.mNbOutputs, 0)});
        if (count <= 0 || !bus.channelBuffers32 || !ioRecord.mOutputs)
            count = 0;
        for (int32_t c = 0; c < count; ++c)
            ioRecord.mOutputs[c] = bus.channelBuffers32[c];
        ioRecord.mNbOutputs = count;
    }

    // Feedback streams: the handler's buffers.
    const int32_t feedbacks = std::max(info.mNbFeedbacks, 0);
    ioRecord.mNbFeedbackStreams = feedbacks;
    ioRecord.mFeedbackStreams = feedbacks > 0 ? inHandler.GetFeedbackBuffers() : nullptr;
}

bool ProcessDataManager::AppendChange(ProcessDataWithBuffers& ioRecord, uint32_t inEngineId, int32_t inOffset,
                                      float inValue) noexcept
{
    ParameterChangeList& list = ioRecord.mParameterChanges;
    if (FreeRoom(list) == 0)
        return false;
    list.mChanges[list.mCount++] = {inEngineId, inOffset, inValue};
    return true;
}

bool ProcessDataManager::SetUpParams(Vst::IParameterChanges* inHostChanges, ProcessDataWithBuffers& ioRecord,
                                     uint32_t inSlot, PlugInHandler& inHandler) noexcept
{
    if (inSlot >= kSlotCount)
        return false;
    bool result = true;
    SlotState& state = mSlots[inSlot];
    const int32_t instrument = inHandler.GetInstrumentId();

    // 1. Data messages copied on the message thread.
    DataMessageList& data = ioRecord.mDataChanges;
    while (data.mCount < ProcessDataWithBuffers::kMaxDataChanges && state.mMessageInput.TryPop(data.mMessages[data.mCount]))
        ++data.mCount;

    // 2. Controller changes; what does not fit waits for the next block.
    ParameterChangeList& changes = ioRecord.mParameterChanges;
    while (FreeRoom(changes) >= 2) {
        ParamInput input;
        if (!state.mParamInput.TryPop(input))
            break;
        if (input.mInstrumentId != instrument) {
            mEvents.Raise(kWrongInstrumentPushed, input.mId);
            continue;
        }
        const ParamDescriptor* descriptor = FindDescriptor(instrument, input.mId);
        ParameterPacket packet;
        if (!descriptor || !inHandler.CreateParameterPacket(*descriptor, input.mValue, packet))
            continue;
        StoreSlotValue(input.mId, input.mValue);
        AppendChange(ioRecord, descriptor->mProcessorParamId, 0, packet.mValue);
        if (descriptor->mHasPreProcessorParamId)
            AppendChange(ioRecord, descriptor->mPreProcessorParamId, 0, packet.mValue);
    }

    // 3. Changes other slots made for this one.
    while (FreeRoom(changes) >= 2) {
        ForwardedParam forwarded;
        if (!state.mForwardedParams.TryPop(forwarded))
            break;
        const ParamDescriptor* descriptor = FindDescriptor(instrument, forwarded.mId);
        ParameterPacket packet;
        if (!descriptor || !inHandler.CreateParameterPacket(*descriptor, forwarded.mValue, packet))
            continue;
        AppendChange(ioRecord, descriptor->mProcessorParamId, forwarded.mOffset, packet.mValue);
        if (descriptor->mHasPreProcessorParamId)
            AppendChange(ioRecord, descriptor->mPreProcessorParamId, forwarded.mOffset, packet.mValue);
    }

    // 4.
    if (!inHostChanges)
        return result;

    // 5. Once per call. The flag of changed mappings is consumed; its answer is not needed while
    // this manager keeps no cache of the mappings to drop.
    IParamMappingManager* mapping = mController ? mController->GetParamMappingManager() : nullptr;
    if (mapping)
        mapping->ConsumeMappingChanged();
    IMidiAssignmentManager* assignments = mController ? mController->GetMidiAssignmentManager() : nullptr;
    const TableView* mainView = ViewOf(InstrumentOfSlot(0));
    const uint32_t firstHelper = mainView ? mainView->mFirstMidiHelper : kUnknown;
    const TableView* controllerView = ViewOf(kMainInstrumentKey);
    const bool learning = assignments && assignments->IsMidiLearnModeOn();
    const bool offline = ioRecord.mBlockInfo.mOffline == 1;
    int32_t processorIndex = -1;
    if (mSlotManager && inSlot < mSlotManager->GetSlotCount())
        processorIndex = mSlotManager->GetSlots()[inSlot].mProcessorIndex;

    // 6.
    const int32_t queueCount = inHostChanges->getParameterCount();
    for (int32_t q = 0; q < queueCount; ++q) {
        Vst::IParamValueQueue* queue = inHostChanges->getParameterData(q);
        if (!queue)
            continue;
        const uint32_t hostId = queue->getParameterId();
        const int32_t pointCount = queue->getPointCount();
        if (pointCount <= 0)
            continue;

        // The MIDI-CC helper parameters reach the parameter their assignment names.
        const bool helper = firstHelper != kUnknown && InstrumentParamDesc::IsMIDICCHelperIndex(firstHelper, hostId);
        uint32_t target = hostId;
        IMidiAssignmentManager::Assignment assignment;
        int32_t channel = 0;
        int32_t controllerNumber = 0;
        bool assigned = false;
        if (helper && mIsSetUp.load(std::memory_order_relaxed)) {
            channel = static_cast<int32_t>((hostId - firstHelper) / 130);
            controllerNumber = static_cast<int32_t>((hostId - firstHelper) % 130);
            if (!assignments || learning)
                continue;
            assignment = assignments->GetAssignment(controllerNumber, channel, true);
            if (!assignment.mFound || assignment.mParamId == -1)
                continue;
            target = static_cast<uint32_t>(assignment.mParamId);
            if (offline && (assignment.mMode == 1 || assignment.mMode == 2))
                assignment.mMode = 0;
            assigned = true;
        }

        // The descriptor of the target in its own slot.
        const uint32_t targetSlot = GetSlotOfParamId(target);
        const int32_t targetInstrument = targetSlot == inSlot ? instrument : InstrumentOfSlot(targetSlot);
        const ParamDescriptor* descriptor = FindDescriptor(targetInstrument, target);
        if (!descriptor || descriptor->mName.empty()) {
            mEvents.Raise(kUnknownHostParam, target);
            result = false;
            continue;
        }
        if (descriptor->mTransmission != eNotTransmitted) {
            if (!mSlotManager || inSlot >= mSlotManager->GetSlotCount())
                mEvents.Raise(kInvalidSlot, inSlot);
            if (processorIndex != static_cast<int32_t>(descriptor->mProcessorId))
                continue;
            if (descriptor->mProcessorParamId == kUnknown) {
                mEvents.Raise(kUnconnectedParam, target);
                result = false;
                continue;
            }
        } else if (descriptor->mProcessorId == kUnknown && inSlot != 0) {
            continue;
        }

        bool mapped = mapping && (descriptor->mMappingFlags & eMappingMappable) &&
                            ((descriptor->mMappingFlags & eMappingMapAssignable) || helper);
        int32_t mappingBlock = -1; // where this queue's mapped items start in the list
        size_t mappingEntries = 0;

        for (int32_t k = 0; k < pointCount; ++k) {
            int32_t offset = 0;
            Vst::ParamValue point = 0.0;
            if (queue->getPoint(k, offset, point) != kResultOk) {
                mEvents.Raise(kReadPointFailed);
                continue;
            }
            auto value = static_cast<float>(point);
            if (assigned) {
                const float range = assignment.mMaximum - assignment.mMinimum;
                float scaled = assignment.mMinimum + range * value;
                if (assignment.mMode == 3)
                    assignments->ApplyTakeover(controllerNumber, channel, 3, scaled, scaled);
                std::atomic<float>* cached = SlotValue(target);
                const float current = cached ? cached->load(std::memory_order_relaxed) : 0.0f;
                if (assignment.mRelative) {
                    value = std::clamp((value - 64.0f / 127.0f) * range + current, assignment.mMinimum, assignment.mMaximum);
                } else if (assignment.mMode == 3) {
                    value = scaled;
                } else {
                    float taken = current;
                    if (!assignments->ApplyTakeover(controllerNumber, channel, assignment.mMode, scaled, taken))
                        continue;
                    value = taken;
                }
            }
            // All notes off and all sounds off: in the main slot a rising edge first.
            if (controllerView && ((controllerView->mAllNotesOffId && target == *controllerView->mAllNotesOffId) ||
                                   (controllerView->mAllSoundsOffId && target == *controllerView->mAllSoundsOffId))) {
                if (inSlot == 0) {
                    AddParameterPacketOnAudioEngineQueue(ioRecord, target, 1.0f, offset, inSlot, inHandler);
                    value = 0.0f;
                }
            }
            if (!descriptor->mIsChannelParam || descriptor->mTransmission == eNotTransmitted || inSlot == 0) {
                AddParameterPacketOnAudioEngineQueue(ioRecord, target, value, offset, inSlot, inHandler);
                TrackParameterValue(inSlot, target, value);
            }
            if (!mapped)
                continue;

            // Macro mappings: one block of the list per queue, entry e of point k at e × n + k.
            state.mMappingBaseValues.Clear();
            state.mMappedValues.Clear();
            mapping->UpdateBaseValues(state.mMappingBaseValues);
            mapping->ComputeMappedValues(target, value, state.mMappingBaseValues, state.mMappedValues);
            // Keep the entries of this slot that reach an engine.
            size_t kept = 0;
            for (size_t e = 0; e < state.mMappedValues.mCount; ++e) {
                const IParamMappingManager::MappedValue entry = state.mMappedValues.mEntries[e];
                const auto id = static_cast<uint32_t>(entry.mId);
                if (GetSlotOfParamId(id) != inSlot)
                    continue;
                const ParamDescriptor* mappedDescriptor = FindDescriptor(instrument, id);
                if (!mappedDescriptor ||
                    (mappedDescriptor->mTransmission == eNotTransmitted && mappedDescriptor->mMirrorParamId < 0))
                    continue;
                state.mMappedValues.mEntries[kept++] = entry;
            }
            state.mMappedValues.mCount = kept;
            if (k == 0) {
                mappingEntries = kept;
                const size_t needed = kept * static_cast<size_t>(pointCount);
                if (static_cast<size_t>(FreeRoom(changes)) < needed) {
                    mEvents.Raise(kMappingOverflow, target);
                    mapped = false;
                    continue;
                }
                mappingBlock = changes.mCount;
                for (size_t i = 0; i < needed; ++i)
                    changes.mChanges[changes.mCount++] = {kUnknown, offset, 0.0f};
            }
            if (mappingBlock < 0)
                continue;
            for (size_t e = 0; e < kept && e < mappingEntries; ++e) {
                auto id = static_cast<uint32_t>(state.mMappedValues.mEntries[e].mId);
                float mappedValue = state.mMappedValues.mEntries[e].mValue;
                const ParamDescriptor* mappedDescriptor = FindDescriptor(instrument, id);
                if (mappedDescriptor && mappedDescriptor->mTransmission == eNotTransmitted) {
                    id = MakeGlobalParamId(inSlot, static_cast<uint32_t>(mappedDescriptor->mMirrorParamId));
                    mappedValue = 1.0f - mappedValue;
                    mappedDescriptor = FindDescriptor(instrument, id);
                }
                StoreSlotValue(id, mappedValue);
                ParameterPacket packet;
                if (mappedDescriptor && inHandler.CreateParameterPacket(*mappedDescriptor, mappedValue, packet)) {
                    changes.mChanges[mappingBlock + static_cast<int32_t>(e) * pointCount + k] = {
                        mappedDescriptor->mProcessorParamId, offset, packet.mValue};
                }
            }
        }
        // Positions of the block that no point filled are taken out again.
        if (mappingBlock >= 0) {
            int32_t write = mappingBlock;
            for (int32_t read = mappingBlock; read < changes.mCount; ++read) {
                if (changes.mChanges[read].mId != kUnknown)
                    changes.mChanges[write++] = changes.mChanges[read];
            }
            changes.mCount = write;
        }
    }
    // 7.
    return result;
}

bool ProcessDataManager::AddParameterPacketOnAudioEngineQueue(ProcessDataWithBuffers& ioRecord, uint32_t inGlobalId,
                                                              float inValue, int32_t inOffset, uint32_t inSlot,
                                                              PlugInHandler& inHandler) noexcept
{
    // 1.
    if (!mSlotManager)
        return false;
    // 2.
    const uint32_t slot = GetSlotOfParamId(inGlobalId);
    const int32_t instrument = slot == inSlot ? inHandler.GetInstrumentId() : InstrumentOfSlot(slot);
    const ParamDescriptor* descriptor = FindDescriptor(instrument, inGlobalId);
    if (!descriptor)
        return false;
    // 3.
    if (descriptor->mTransmission == eNotTransmitted) {
        if (descriptor->mMirrorParamId >= 0) {
            return AddParameterPacketOnAudioEngineQueue(
                ioRecord, MakeGlobalParamId(slot, static_cast<uint32_t>(descriptor->mMirrorParamId)), 1.0f - inValue,
                inOffset, inSlot, inHandler);
        }
        if ((descriptor->mVstFlags & eVstProgramChange) == 0)
            return false;
        // A program change is echoed to the controller.
        AddParameterPacketOnOutputQueue({inGlobalId, 0, inValue}, inSlot);
    }
    // 4.
    if (slot != inSlot) {
        if (slot < kSlotCount)
            mSlots[slot].mForwardedParams.TryPush({inGlobalId, inValue, inOffset});
        return true;
    }
    // 5.
    ParameterPacket packet;
    if (!inHandler.CreateParameterPacket(*descriptor, inValue, packet)) {
        mEvents.Raise(kCreatePacketFailed, inGlobalId);
        return false;
    }
    // 6.
    bool appended = AppendChange(ioRecord, descriptor->mProcessorParamId, inOffset, packet.mValue);
    if (descriptor->mHasPreProcessorParamId)
        appended = AppendChange(ioRecord, descriptor->mPreProcessorParamId, inOffset, packet.mValue) && appended;
    if (!appended)
        mEvents.Raise(kParamListOverflow, inGlobalId);
    return true;
}

void ProcessDataManager::TrackParameterValue(uint32_t inSlot, uint32_t inGlobalId, float inValue) noexcept
{
    (void) inSlot;
    // 1.
    StoreSlotValue(inGlobalId, inValue);
    // 2. Single mappings are followed to the parameter they finally drive.
    IParamMappingManager* mapping = mController ? mController->GetParamMappingManager() : nullptr;
    if (!mapping)
        return;
    uint32_t id = inGlobalId;
    const ParamDescriptor* descriptor = nullptr;
    for (int hop = 0; hop < 16; ++hop) {
        descriptor = FindDescriptor(InstrumentOfSlot(GetSlotOfParamId(id)), id);
        if (!descriptor || !(descriptor->mMappingFlags & eMappingMappable) || descriptor->mMappedSlot != -1 ||
            descriptor->mNbMapping != 1)
            break;
        const std::optional<uint32_t> target = mapping->GetMappedTarget(id);
        if (!target)
            return;
        id = *target;
        StoreSlotValue(id, inValue);
    }
    // 3. The parameter a single mapping parameter acts on gets the value plus the
    // contributions of every mapping on it.
    if (!descriptor || !(descriptor->mMappingFlags & eMappingMappable) || descriptor->mNbMapping != 1)
        return;
    const std::optional<uint32_t> target = mapping->GetMappedTarget(id);
    if (!target || GetSlotOfParamId(*target) >= 3)
        return;
    StoreSlotValue(*target, std::clamp(inValue + mapping->SumTargetContributions(*target), 0.0f, 1.0f));
}

} // namespace Volmane::WrapperLib
