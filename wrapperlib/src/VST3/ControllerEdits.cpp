// Edits towards the host, the engines and the parameter listeners; the message-thread channel;
// publishing a slot's values after a load.
#include "wrapperlib/src/VST3/ControllerServices.h"

#include <mutex>

#include <juce_events/juce_events.h>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/VST3/EncoderSteps.h"
#include "wrapperlib/src/VST3/GuiLibrary.h"
#include "wrapperlib/src/VST3/PartEdits.h"

namespace Volmane::WrapperLib {

// --- The message-thread channel ----------------------------------------------------------

// Delivers controller messages on the JUCE message thread, in posting order. Messages still in
// flight when the channel goes are dropped (the listener's weak reference).
class ControllerMessageChannel : public juce::MessageListener {
public:
    explicit ControllerMessageChannel(ControllerServices& inOwner) : mOwner(inOwner) {}

    struct Message : public juce::Message {
        explicit Message(const ControllerMessage& inMessage) : mMessage(inMessage) {}
        ControllerMessage mMessage;
    };

    void Post(const ControllerMessage& inMessage) { postMessage(new Message(inMessage)); }

    void handleMessage(const juce::Message& inMessage) override
    {
        if (const auto* message = dynamic_cast<const Message*>(&inMessage))
            mOwner.HandleControllerMessage(message->mMessage);
    }

private:
    ControllerServices& mOwner;
};

// --- Construction (here, where the channel type is complete) ---------------------------

ControllerServices::ControllerServices(Steinberg::Vst::ParameterContainer& inHostParams,
                                       InstrumentParamDescArray& inDescriptors)
    : mHostParams(inHostParams),
      mDescriptors(inDescriptors),
      mUndoSystem(std::make_unique<UndoSystem>()),
      mEncoderSteps(std::make_unique<EncoderSteps>(*this, *this)),
      mPartEdits(std::make_unique<PartEdits>(*this, *mEncoderSteps))
{
}

ControllerServices::~ControllerServices()
{
    // Actions unregister from the parameters they listen to; the parameters go with the
    // records after them.
    for (auto* slots : {&mLiveSlots, &mPendingSlots})
        for (SlotRecord& slot : *slots)
            slot.mActions = SlotActions{};
}

bool ControllerServices::IsMessageThread() const
{
    return GuiLibrary::IsMessageThread();
}

void ControllerServices::PostToMessageThread(const ControllerMessage& inMessage)
{
    static std::mutex creation;
    {
        const std::lock_guard<std::mutex> lock(creation);
        if (!mMessages)
            mMessages = std::make_unique<ControllerMessageChannel>(*this);
    }
    mMessages->Post(inMessage);
}

void ControllerServices::HandleControllerMessage(const ControllerMessage& inMessage)
{
    switch (inMessage.mType) {
    case ControllerMessage::eSetParamValue:
        SetParamValue(inMessage.mFirst, static_cast<uint32_t>(inMessage.mSecond), inMessage.mValue);
        break;
    case ControllerMessage::eSetParamValueFromAnyThread:
        SetParamValueFromAnyThread(inMessage.mFirst, static_cast<uint32_t>(inMessage.mSecond), inMessage.mValue);
        break;
    case ControllerMessage::eSetPresetLoading:
        PublishSlots(inMessage.mSecond, inMessage.mFirst, {});
        break;
    default:
        HandleOtherControllerMessage(inMessage);
        break;
    }
}

void ControllerServices::HandleOtherControllerMessage(const ControllerMessage& inMessage)
{
    LogAbsent(("the handler of controller message " + std::to_string(inMessage.mType)).c_str());
}

// --- Writing values ---------------------------------------------------------------------------

bool ControllerServices::SetParamValue(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue)
{
    if (!IsMessageThread()) {
        PostToMessageThread({ControllerMessage::eSetParamValue, inOrigin, static_cast<int32_t>(inParamId), inValue});
        return true;
    }
    const uint32_t slot = GetSlotOfParamId(inParamId);
    if (slot >= kSlotCount) {
        CLog::LogTextAndNumber("internal", LOG_ERROR, "out of range param id ", inParamId);
        return false;
    }
    BaseParameter* param = FindParam(inParamId, GetLiveSlotView(slot));
    return PerformEdit(inOrigin, inParamId, inValue, param, slot);
}

bool ControllerServices::SetParamValueFromAnyThread(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue)
{
    if (!IsMessageThread()) {
        PostToMessageThread(
            {ControllerMessage::eSetParamValueFromAnyThread, inOrigin, static_cast<int32_t>(inParamId), inValue});
        return true;
    }
    const uint32_t slot = GetSlotOfParamId(inParamId);
    if (slot >= kSlotCount)
        return false;
    BaseParameter* param = FindParam(inParamId, GetLiveSlotView(slot));
    if (param == nullptr || param->GetValue().IsFloat() != inValue.IsFloat())
        return false;
    if (param->GetValue() == inValue)
        return true;
    return PerformEdit(inOrigin, inParamId, inValue, param, slot);
}

bool ControllerServices::SetParamValueFromSource(int32_t inSource, uint32_t inGlobalId, const ParamValue& inValue)
{
    if (inGlobalId == kCpuLoadParamId) {
        const std::optional<int32_t> cpu = GetReservedInternalParamId(6, 0); // "CPU"
        if (!cpu)
            return false;
        inGlobalId = static_cast<uint32_t>(*cpu);
    }
    return SetParamValue(inSource, inGlobalId, inValue);
}

void ControllerServices::PostControllerMessage(int32_t inType, int32_t inFirst, float inValue)
{
    if (inType == ControllerMessage::eSetPresetLoading) {
        PublishAllSlots(inFirst);
        return;
    }
    const ControllerMessage message{inType, inFirst, -1, ParamValue(inValue)};
    if (IsMessageThread())
        HandleControllerMessage(message);
    else
        PostToMessageThread(message);
}

// --- Publishing a slot's values -----------------------------------------------------------------

void ControllerServices::PublishAllSlots(int32_t inOrigin)
{
    for (SlotRecord& slot : mLiveSlots)
        slot.mPresetLoading.store(true);
    const ControllerMessage message{ControllerMessage::eSetPresetLoading, inOrigin, 0, ParamValue()};
    if (IsMessageThread())
        HandleControllerMessage(message);
    else
        PostToMessageThread(message);
}

void ControllerServices::SetSlotPresetLoading(int32_t inSlot, int32_t inOrigin, const std::function<void()>& inCallback)
{
    if (inSlot <= 0) {
        for (SlotRecord& slot : mLiveSlots)
            slot.mPresetLoading.store(true);
    } else if (inSlot < static_cast<int32_t>(kSlotCount)) {
        mLiveSlots[inSlot].mPresetLoading.store(true);
    }
    PublishSlots(inSlot, inOrigin, inCallback);
}

void ControllerServices::PublishSlots(int32_t inSlot, int32_t inOrigin, const std::function<void()>& inCallback)
{
    if (inSlot <= 0) {
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
            if (!mLiveSlots[slot].mPresetLoading.load() || mLiveSlots[slot].mInstrumentId == 0)
                continue;
            PublishSlotParameters(slot, inOrigin, {});
            if (inCallback)
                inCallback();
        }
    } else if (inSlot < static_cast<int32_t>(kSlotCount) && mLiveSlots[inSlot].mPresetLoading.load()) {
        PublishSlotParameters(static_cast<uint32_t>(inSlot), inOrigin, {});
        if (inCallback)
            inCallback();
    }
    if (inOrigin == eOriginPresetLock) {
        OnSlotPresetChanged(inSlot);
        if (mPresetManager != nullptr)
            mPresetManager->SetPresetLoading(false, inSlot);
    }
}

void ControllerServices::PublishSlotParameters(uint32_t inSlot, int32_t inOrigin, const std::function<void()>& inCallback)
{
    if (inSlot >= kSlotCount)
        return;
    SlotRecord& slot = mLiveSlots[inSlot];
    std::optional<int32_t> presetLoading;
    if (inSlot != 0 && !IsApplyingState()) {
        presetLoading = GetReservedSlotParamId(4, inSlot); // "PresetLoading"
        if (presetLoading) {
            CLog::LogText("gui", LOG_NOTICE, "[Controller] set param PresetLoading to 1");
            SetParamValue(eOriginMapping, static_cast<uint32_t>(*presetLoading), ParamValue(1.f));
        }
    }
    slot.mPresetLoading.store(false);
    const InstrumentParamDesc* table = slot.mTable;
    ParameterNotifier& notifier = mNotifiers[0][inSlot];
    if (table != nullptr) {
        const bool presetLoad = inOrigin == eOriginPresetLock;
        const bool stateApplied = IsInitialised() && IsApplyingState();
        const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
        for (size_t i = 0; i < slot.mInternalParameters.size() && i < internal.size(); ++i) {
            const BaseParameter& param = *slot.mInternalParameters[i];
            const uint32_t flags = internal[i].mFlags;
            if ((flags & eParamIgnoreOnLoad) != 0)
                continue;
            if ((flags & eParamOptimizeLoad) != 0 && !param.HasChanged())
                continue;
            if (presetLoad && (flags & eParamSavedInPreset) == 0 &&
                !((flags & eParamSavedInState) != 0 && stateApplied))
                continue;
            notifier.Notify(param.GetId(), param.GetValue(), inOrigin);
        }
        if (inCallback)
            inCallback();
        const std::vector<ParamDescriptor>& host = table->GetVstParamDescriptors();
        for (size_t i = 0; i < slot.mHostParameters.size() && i < host.size(); ++i) {
            const BaseParameter& param = *slot.mHostParameters[i];
            const uint32_t flags = host[i].mFlags;
            if ((flags & eParamIgnoreOnLoad) != 0)
                continue;
            const bool optimised = (flags & eParamOptimizeLoad) != 0;
            if (presetLoad && ((flags & eParamSavedInPreset) == 0 || (optimised && !param.HasChanged())))
                continue;
            if (inOrigin == eOriginQuiet && optimised && !param.HasChanged())
                continue;
            notifier.Notify(param.GetId(), param.GetValue(), inOrigin);
        }
    }
    if (presetLoading) {
        CLog::LogText("gui", LOG_NOTICE, "[Controller] set param PresetLoading to 0");
        SetParamValue(eOriginMapping, static_cast<uint32_t>(*presetLoading), ParamValue(0.f));
    }
}

// --- PerformEdit -----------------------------------------------------------------------------

namespace {

bool IsOneOf(int32_t inOrigin, std::initializer_list<int32_t> inOrigins)
{
    for (const int32_t origin : inOrigins)
        if (origin == inOrigin)
            return true;
    return false;
}

bool IsHostParamId(uint32_t inParamId)
{
    return inParamId < kParamIdsPerSlot;
}

// A macro parameter: its edits are carried by the host parameter the mapping layer names, and
// its own value goes nowhere.
bool IsMacroParameter(const ParamDescriptor& inDescriptor)
{
    return (inDescriptor.mMappingFlags & eMappingMappable) != 0 && inDescriptor.mNbMapping == 1 &&
           inDescriptor.mMappableParam.empty();
}

} // namespace

// Ends the mark of the host automation in progress however the edit leaves.
struct ControllerServices::ParamEditScope {
    ControllerServices& mOwner;
    uint32_t mParamId;
    bool mActive = false;

    ~ParamEditScope()
    {
        if (mActive && mOwner.mParamIdAutomation == static_cast<int32_t>(mParamId)) {
            CLog::LogText("parameters", LOG_INFO, "Reset mParamIdAutomation to -1");
            mOwner.mParamIdAutomation = -1;
        }
    }
};

bool ControllerServices::PerformEdit(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue,
                                     BaseParameter* inParam, uint32_t inSlot)
{
    if (inParam == nullptr)
        return false;
    if (inOrigin == eOriginOneShot && IsHostParamId(inParamId)) {
        if (mHostSink != nullptr)
            mHostSink->BeginEdit(inParamId);
        else
            LogAbsent("the host's edit controller");
    }
    if (!IsOneOf(inOrigin, {eOriginQuiet, eOriginPresetLock, eOriginMapping}))
        RecordParameterChange(inOrigin, inParamId, inValue, false);

    const ParamDescriptor& descriptor = GetDescriptorForId(inParamId);
    const uint64_t capacity = descriptor.mDefaultValue.GetSize();
    const bool kindDiffers = descriptor.mDefaultValue.IsFloat() != inValue.IsFloat();
    const bool tooBig = inValue.GetSize() > capacity;
    if (kindDiffers || ((descriptor.mFlags & eParamVariableSize) == 0 && tooBig)) {
        if (tooBig)
            CLog::LogStringAndText("parameters", LOG_ERROR,
                                   "parameter value size set (" + std::to_string(inValue.GetSize()) +
                                       ") is bigger than the param data descriptor size (" + std::to_string(capacity) +
                                       ")",
                                   descriptor.mName);
        if (kindDiffers)
            CLog::LogStringAndText("parameters", LOG_ERROR, "Invalid parameter type", descriptor.mName);
        return false;
    }
    if (mHostFamily == kHostFamilyProgramChangeOutput && (descriptor.mVstFlags & eVstProgramChange) != 0 &&
        inOrigin == eOriginEngine) {
        HandleProgramChange(inParamId, inValue.IsFloat() ? inValue.GetFloat() : 0.f, GetMidiChannelFilter());
        return true;
    }

    ParamEditScope scope{*this, inParamId};
    if (inOrigin == eOriginHost) {
        scope.mActive = true;
        if (!InternalParamIds::IsInternal(inParamId) && mParamIdAutomation == -1) {
            mParamIdAutomation = static_cast<int32_t>(inParamId);
            CLog::LogTextAndNumber("parameters", LOG_INFO, "Set mParamIdAutomation to ", inParamId);
        }
    }

    if (mPresetManager != nullptr && !IsOneOf(inOrigin, {eOriginQuiet, eOriginPresetLock, eOriginMapping}) &&
        (inOrigin != eOriginEngine || descriptor.mUpdatePresetChangeFromEngine)) {
        const uint32_t flags = descriptor.mFlags;
        const bool inPreset = (flags & (eParamSavedInState | eParamSavedInPreset | eParamSavedInPrefFile)) != 0 &&
                              (flags & eParamNotSetModified) == 0;
        bool held = false;
        for (const SlotRecord& slot : mLiveSlots)
            held = held || slot.mEditHold.load();
        if (inPreset && !mPresetManager->IsPresetLoading() && !held && !(mMapping != nullptr && mMapping->IsBusy()) &&
            !mMappingLoad && (inOrigin == eOriginHost || !(inParam->GetValue() == inValue)))
            mPresetManager->ReportParamEdit(inParamId, static_cast<int32_t>(inSlot), flags);
    }

    if (inOrigin == eOriginRawMidi)
        inParam->SetValueSilently(inValue);
    else
        inParam->SetValue(inValue, inOrigin, !IsOneOf(inOrigin, {eOriginQuiet, eOriginPresetLock}));
    const ParamValue value = inParam->GetValue();
    const float floatValue = value.IsFloat() ? value.GetFloat() : 0.f;

    if (mMapping != nullptr && mMapping->IsMappingSlotFlagSet(0)) {
        // The hardware shows the main part: nothing is transferred or linked.
    } else if (mMapping != nullptr && (mMapping->IsMappingSlotFlagSet(1) || mMapping->IsMappingSlotFlagSet(2))) {
        ApplySlotTransfer(inParamId, floatValue);
    } else if (value.IsFloat()) {
        for (const auto& [linkedId, linkedValue] : GetLinkedParams(inParamId, floatValue))
            SetParamValue(inOrigin, linkedId, ParamValue(linkedValue));
    }

    if (inOrigin >= eOriginMappingManager) {
        const std::optional<int32_t> midiChannel = GetReservedInternalParamId(5, 0); // "MIDI Channel"
        if (midiChannel && static_cast<uint32_t>(*midiChannel) == inParamId) {
            const InstrumentParamDesc* table = mLiveSlots[0].mTable;
            if (const std::optional<uint32_t> allSoundsOff =
                    table ? table->FindParamIdByName("VST3_CtrlAllSoundsOff") : std::nullopt) {
                const uint32_t id = MakeGlobalParamId(0, *allSoundsOff);
                SetParamValue(eOriginController, id, ParamValue(1.f));
                SetParamValue(eOriginController, id, ParamValue(0.f));
                for (int32_t note = 0; note < 128; ++note)
                    ShowKeyboardNote(note, false, false);
            }
        }
    }

    if (descriptor.mMappingFlags != 0 &&
        !IsOneOf(inOrigin, {eOriginQuiet, eOriginPresetLock, eOriginMapping, eOriginNoMappingForwarded})) {
        if (inOrigin == eOriginRawMidi)
            return false;
        if (mMapping != nullptr)
            mMapping->ApplyMappingLayer(inOrigin, inParamId, floatValue, descriptor.mMappingFlags);
        else
            LogAbsent("the parameter mapping manager");
    }
    if (inOrigin == eOriginRawMidi)
        return false;

    bool wanted = inOrigin >= eOriginNoMappingForwarded || inOrigin == eOriginController;
    if (mHostFamily == kHostFamilyForwardingAutomation) {
        if (inOrigin == eOriginMidiAssignment) {
            wanted = true;
        } else if (inOrigin == eOriginHost && (descriptor.mVstFlags & eVstCanAutomate) == 0) {
            const ReservedParamIdTables& set = mReservedParamIds.ForMode(GetSlotSetMode());
            const int32_t id = static_cast<int32_t>(inParamId);
            for (uint32_t channel = 0; channel < kVst3ControllerChannels && !wanted; ++channel)
                for (const uint32_t name : {0u, 6u}) // "VST3_PitchBend", "VST3_CtrlModWheel"
                    if (set.GetVst3ControllerEntry(0, Vst3ControllerEntryIndex(name, channel)).Get() == id)
                        wanted = true;
        }
    }
    const bool forward =
        (wanted && IsInitialised() && !IsTerminating()) || (descriptor.mFlags & kParamAlwaysForwarded) != 0;
    if (forward || inOrigin == eOriginEngine) {
        if ((descriptor.mFlags & eParamSavedInPrefFile) != 0 && IsInitialised())
            SaveSlotPreferences(inParamId);
    }
    if (forward) {
        if (InternalParamIds::IsInternal(inParamId) || inSlot != 0) {
            const bool mappedElsewhere = inOrigin >= eOriginMappingManager && inSlot != 0 && mMapping != nullptr &&
                                         mMapping->HasMappingEntries(inParamId);
            const bool reachable = mEngineSink == nullptr || !mEngineSink->IsReady() || mEngineSink->CanReachSlot(inSlot);
            if (!mappedElsewhere && reachable) {
                if (const std::optional<float> substitute = GetPolyLimiterSubstitute(inSlot, inParamId))
                    SendParamToProcessor(inParamId, ParamValue(*substitute));
                else
                    SendParamToProcessor(inParamId, value);
            }
        } else if (mHostFamily == kHostFamilyProgramChangeOutput && mParamIdAutomation != -1 &&
                   mParamIdAutomation != static_cast<int32_t>(inParamId)) {
            VLOG("parameters", LOG_WARNING,
                 "dont performEdit " << inParamId << " (" << descriptor.mName << ") during parameter "
                                     << mParamIdAutomation << " automation. Send directly to the processor.");
            SendParamToProcessor(inParamId, value);
        } else if (!IsMacroParameter(descriptor)) {
            VLOG("parameters", LOG_NOTICE, "[performEdit] " << inParamId << " " << descriptor.mName);
            if (mHostSink == nullptr) {
                LogAbsent("the host's edit controller");
            } else if (mHostSink->PerformEdit(inParamId, floatValue) != Steinberg::kResultOk) {
                VLOG("parameters", LOG_WARNING,
                     "could not send vst param perform edit : id " << inParamId << " name " << descriptor.mName
                                                                   << " value " << floatValue);
            }
        }
    }
    if (inOrigin == eOriginOneShot && IsHostParamId(inParamId) && mHostSink != nullptr)
        mHostSink->EndEdit(inParamId);
    return true;
}

void ControllerServices::SendParamToProcessor(uint32_t inParamId, const ParamValue& inValue)
{
    const ParamDescriptor& descriptor = GetDescriptorForId(inParamId);
    if (mEngineSink == nullptr || !mEngineSink->IsReady()) {
        VLOG("parameters", LOG_ERROR,
             "Processor: could not process internal paramdata (id:"
                 << inParamId << ", name:" << descriptor.mName << ") PluginManager or ProcessDataMgr not initialized");
        return;
    }
    if (!mEngineSink->PushParamData(inParamId, inValue.GetData(), static_cast<uint32_t>(inValue.GetSize())))
        VLOG("parameters", LOG_ERROR,
             "Processor: could not process internal paramdata (id:" << inParamId << ", name:" << descriptor.mName
                                                                   << ")");
}

// --- Edit gestures -------------------------------------------------------------------------------

int32_t ControllerServices::ResolveGestureId(uint32_t inParamId) const
{
    const ParamDescriptor& descriptor = GetDescriptorForId(inParamId);
    int64_t base = inParamId;
    int64_t result = -1;
    if (IsMacroParameter(descriptor) && mMapping != nullptr)
        if (const std::optional<uint32_t> carrier = mMapping->GetMacroHostParam(inParamId))
            result = *carrier;
    if ((descriptor.mMappingFlags & (eMappingAmountEnv | eMappingMinValue | eMappingMaxValue)) != 0) {
        if (mMapping != nullptr) {
            if (const std::optional<uint32_t> target = mMapping->ResolveNamedTarget(
                    descriptor.mMappingParam, descriptor.mMappedSlot, GetSlotOfParamId(inParamId) >= 1))
                result = *target;
        }
        base = result;
    }
    if (base != -1 && InternalParamIds::GetParamIndex(static_cast<uint32_t>(base)) >= kParamIdsPerSlot &&
        mMapping != nullptr)
        for (const auto& [entry, owner] : mMapping->ListMappingEntries(static_cast<uint32_t>(base)))
            if (entry != -1 && owner == -1)
                result = entry;
    return static_cast<int32_t>(result != -1 ? result : base);
}

bool ControllerServices::IsGestureUndoable(int32_t inOrigin, uint32_t inParamId) const
{
    return ShouldRecordUndo(inOrigin, inParamId);
}

bool ControllerServices::BeginEdit(int32_t inOrigin, uint32_t inParamId)
{
    const int32_t gesture = ResolveGestureId(inParamId);
    if (gesture >= 0 && IsHostParamId(static_cast<uint32_t>(gesture)) && gesture != mEditedParamId) {
        if (mEditedParamId != -1)
            VLOG("parameters", LOG_ERROR,
                 "[BeginEdit] Currently editing param " << mEditedParamId << " while receiving another param "
                                                        << gesture);
        mEditedParamId = gesture;
        VLOG("parameters", LOG_NOTICE, "[BeginEdit] " << gesture);
        if (mHostSink != nullptr)
            mHostSink->BeginEdit(static_cast<uint32_t>(gesture));
        else
            LogAbsent("the host's edit controller");
    }
    if (!IsGestureUndoable(inOrigin, inParamId))
        return false;
    mUndoSystem->AddActiveGesture(inParamId);
    return true;
}

void ControllerServices::EndEdit(int32_t inOrigin, uint32_t inParamId)
{
    const int32_t gesture = ResolveGestureId(inParamId);
    if (gesture >= 0 && IsHostParamId(static_cast<uint32_t>(gesture)) && mEditedParamId != -1) {
        if (gesture != mEditedParamId)
            VLOG("parameters", LOG_ERROR,
                 "[EndEdit] Trying to end parameter " << gesture << " while the edited parameter is "
                                                      << mEditedParamId);
        VLOG("parameters", LOG_NOTICE, "[EndEdit] " << gesture);
        if (mHostSink != nullptr)
            mHostSink->EndEdit(static_cast<uint32_t>(gesture));
        mEditedParamId = -1;
    }
    if (!IsGestureUndoable(inOrigin, inParamId))
        return;
    mUndoSystem->RemoveActiveGesture(inParamId);
    if (!mUndoSystem->IsGestureJustBegan())
        mUndoSystem->RefreshLastChangeTime();
    mUndoSystem->RemoveEmptyTransactions();
}

// --- Product hooks (defaults) ---------------------------------------------------------------------

std::vector<std::pair<uint32_t, float>> ControllerServices::GetLinkedParams(uint32_t, float)
{
    return {};
}

void ControllerServices::ApplySlotTransfer(uint32_t inParamId, float inValue)
{
    mPartEdits->ApplySlotTransfer(inParamId, inValue);
}

void ControllerServices::ShowKeyboardNote(int32_t inNote, bool inNoteOn, bool inForce)
{
    mPartEdits->ShowKeyboardNote(inNote, inNoteOn, inForce);
}

void ControllerServices::SaveSlotPreferences(uint32_t)
{
    LogAbsent("the slot preferences");
}

void ControllerServices::OnSlotPresetChanged(int32_t) {}

bool ControllerServices::IsLearnableController(int32_t, int32_t)
{
    return true;
}

} // namespace Volmane::WrapperLib
