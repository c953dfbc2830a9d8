// The data manager's life: construction, set-up, the per-slot tables, clearing, the pump and the
// report of what the audio side flagged.
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

#include "wrapperlib/src/VolmaneProcessor/InstrumentTable.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/LocatedLog.h"

#include "basictools/CLog.h"

#include <cstring>
#include <stdexcept>

namespace Volmane::WrapperLib {

using namespace Processor;

// ---------------------------------------------------------------------------------------------
// Holding a slot against the audio thread.
// ---------------------------------------------------------------------------------------------

class ProcessDataManager::SlotHold {
public:
    SlotHold(PlugInsManager* inManager, uint32_t inSlot) : mManager(inManager), mSlot(inSlot)
    {
        if (!mManager || mSlot >= PlugInsManager::kGuardCount)
            return;
        // A guard at 2 is already held by a controller thread, which then has the slot.
        if (mManager->GetSlotGuard(mSlot) != 2) {
            mManager->SetSlotLocked(true, mSlot);
            mCurrent = true;
        }
        if (mManager->GetOldSlotGuard(mSlot) != 2) {
            mManager->SetOldSlotLocked(true, mSlot);
            mOld = true;
        }
    }
    ~SlotHold()
    {
        if (mOld)
            mManager->SetOldSlotLocked(false, mSlot);
        if (mCurrent)
            mManager->SetSlotLocked(false, mSlot);
    }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

private:
    PlugInsManager* mManager;
    uint32_t mSlot;
    bool mCurrent = false;
    bool mOld = false;
};

// ---------------------------------------------------------------------------------------------

ProcessDataManager::SlotState::SlotState()
    : mParamInput(kParamInputCapacity), mMessageInput(kMessageInputCapacity),
      mForwardedParams(kForwardedParamCapacity), mUiMidi(kUiMidiCapacity), mDeferredMidi(kDeferredMidiCapacity),
      mMessageOutput(kMessageOutputCapacity), mParamOutput(kParamOutputCapacity), mUsedMessages(kUsedMessageCapacity)
{
}

ProcessDataManager::ProcessDataManager() : mSlots(std::make_unique<SlotState[]>(kSlotCount))
{
    startTimer(kPumpPeriodMs);
}

ProcessDataManager::~ProcessDataManager()
{
    VLOG("exit", LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX());
    stopTimer();
    // No audio thread runs any more: nothing to hold, and nothing here may throw.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        ClearQueues(mSlots[slot], true);
    VLOG("exit", LOG_DEBUG, "Out : " << VOLMANE_LOCATED_PREFIX());
}

void ProcessDataManager::SetUp(IProcessDataController* inController, PlugInsManager* inSlotManager)
{
    if (!inController)
        return;
    if (mIsSetUp.load())
        VLOG("internal", LOG_ERROR, "second call to this function processDataManager::SetUp should not happen");
    mController = inController;
    mMidiOutput = inController->GetOutputMidiManager();
    mIsSetUp.store(true);
    mMidiChannelParamId = inController->GetReservedInternalParamId(5, 0);
    if (!mMidiChannelParamId) {
        VLOG("internal", LOG_ERROR, "Couldn't find \"MIDI Channel\" reserved param.");
        mMidiChannelKnown.store(false);
    } else {
        const std::optional<float> value =
            inController->GetParamValue(static_cast<uint32_t>(*mMidiChannelParamId), nullptr);
        mMidiChannelValue.store(value.value_or(0.0f));
        mMidiChannelKnown.store(true);
    }
    const std::optional<int32_t> keyboard = inController->GetKeyboardReservedParamId(0, 0);
    mKeyboardBaseId0.store(keyboard ? static_cast<int64_t>(static_cast<uint32_t>(*keyboard)) : -1);
    mSlotManager = inSlotManager;
    if (!mAbsenceLogged) {
        // Services built by later parts of the plug-in; until they exist the bridge runs
        // without them.
        mAbsenceLogged = true;
        if (!inController->GetMidiAssignmentManager())
            VLOG("midi", LOG_NOTICE, "No MIDI assignment manager: MIDI-CC helper parameters reach no parameter");
        if (!mMidiOutput)
            VLOG("midi", LOG_NOTICE, "No hardware MIDI output manager: notes and values are not echoed");
        if (!inController->GetParamMappingManager())
            VLOG("parameters", LOG_NOTICE, "No parameter mapping manager: macro mappings are not applied");
    }
}

// ---------------------------------------------------------------------------------------------
// Table views: what the audio side reads of a descriptor table.
// ---------------------------------------------------------------------------------------------

void ProcessDataManager::RefreshTableView(int32_t inInstrumentId)
{
    if (inInstrumentId <= 0 || inInstrumentId >= kMaxInstrumentId)
        return;
    auto view = std::make_unique<TableView>();
    const InstrumentParamDescArray& tables = *InstrumentParamDescArray::GetInstance();
    view->mTable = tables.FindSlot(inInstrumentId);
    if (const InstrumentParamDesc* table = view->mTable) {
        auto index = [&](const std::vector<ParamDescriptor>& inList, uint32_t inBit) {
            for (size_t i = 0; i < inList.size(); ++i) {
                const ParamDescriptor& descriptor = inList[i];
                if (descriptor.mTransmission == eNotTransmitted)
                    continue;
                const uint32_t local = static_cast<uint32_t>(i) | inBit;
                for (const uint32_t engineId : {descriptor.mProcessorParamId,
                                                descriptor.mHasPreProcessorParamId ? descriptor.mPreProcessorParamId
                                                                                   : kUnknown}) {
                    if (engineId == kUnknown || engineId > 0x00ffffffu)
                        continue;
                    if (engineId >= view->mLocalOfEngineId.size())
                        view->mLocalOfEngineId.resize(engineId + 1, kUnknown);
                    view->mLocalOfEngineId[engineId] = local;
                }
            }
        };
        index(table->GetVstParamDescriptors(), 0);
        index(table->GetInternalParamDescriptors(), kInternalParamBit);
        const std::vector<ParamDescriptor>& hostList = table->GetVstParamDescriptors();
        // Unset tables (descriptions without MIDI-CC helpers) keep the sentinel, quietly.
        view->mFirstMidiHelper = kUnknown;
        for (size_t i = 0; i < hostList.size(); ++i) {
            if (hostList[i].mVstFlags == eVstMidiCCHelper) {
                view->mFirstMidiHelper = table->GetFirstMIDICCHelperVstIndex();
                break;
            }
        }
        const auto& controllers = table->GetMidiChannelParams();
        if (const auto found = controllers.find(131); found != controllers.end() && found->second[0])
            view->mPolyPressureLocalId = *found->second[0];
        view->mAllNotesOffId = table->FindParamIdByName("VST3_CtrlAllNotesOff");
        view->mAllSoundsOffId = table->FindParamIdByName("VST3_CtrlAllSoundsOff");
    }
    // Unchanged views are not republished, so that repeated bindings do not pile up views.
    const TableView* current = mTableViews[inInstrumentId].load();
    if (current && current->mTable == view->mTable && current->mLocalOfEngineId == view->mLocalOfEngineId &&
        current->mFirstMidiHelper == view->mFirstMidiHelper && current->mPolyPressureLocalId == view->mPolyPressureLocalId &&
        current->mAllNotesOffId == view->mAllNotesOffId && current->mAllSoundsOffId == view->mAllSoundsOffId)
        return;
    mTableViews[inInstrumentId].store(view.get());
    mAllTableViews.push_back(std::move(view));
}

const ProcessDataManager::TableView* ProcessDataManager::ViewOf(int32_t inInstrumentId) const noexcept
{
    if (inInstrumentId <= 0 || inInstrumentId >= kMaxInstrumentId)
        return nullptr;
    return mTableViews[inInstrumentId].load(std::memory_order_acquire);
}

const ParamDescriptor* ProcessDataManager::FindDescriptor(int32_t inInstrumentId, uint32_t inGlobalId) const noexcept
{
    const TableView* view = ViewOf(inInstrumentId);
    if (!view || !view->mTable)
        return nullptr;
    return view->mTable->FindDescriptor(GetLocalParamId(inGlobalId));
}

int32_t ProcessDataManager::InstrumentOfSlot(uint32_t inSlot) const noexcept
{
    return inSlot < kSlotCount ? mSlots[inSlot].mInstrumentId.load(std::memory_order_acquire) : 0;
}

// ---------------------------------------------------------------------------------------------
// Per-slot set-up.
// ---------------------------------------------------------------------------------------------

void ProcessDataManager::InitSlot(uint32_t inSlot)
{
    if (inSlot >= kSlotCount || !mController)
        return;
    // 1.
    if (inSlot == 0 && mMidiOutput && mMidiOutput->IsActive() && mMidiOutput->GetMode() == 2) {
        mMidiOutput->SendAllNotesOffOnAudioMidiOutputQueue(0);
        mMidiOutput->SendAllNotesOffOnAudioMidiOutputQueue(1);
        mMidiOutput->WakeSender();
    }
    SlotState& slot = mSlots[inSlot];
    // 2.
    const int32_t instrument = mController->GetSlotInstrumentId(inSlot);
    if (instrument == 0) {
        slot.mInstrumentId.store(0);
        return;
    }
    RefreshTableView(instrument);
    RefreshTableView(kMainInstrumentKey);
    // 3. The value caches, built aside and swapped in while the audio thread is kept out.
    const TableView* view = ViewOf(instrument);
    const InstrumentParamDesc* table = view ? view->mTable : nullptr;
    const auto hostCount = static_cast<uint32_t>(table ? table->GetVstParamDescriptors().size() : 0);
    const auto internalCount = static_cast<uint32_t>(table ? table->GetInternalParamDescriptors().size() : 0);
    auto hostValues = std::make_unique<std::atomic<float>[]>(hostCount);
    auto internalValues = std::make_unique<std::atomic<float>[]>(internalCount);
    for (uint32_t i = 0; i < hostCount; ++i)
        hostValues[i].store(mController->GetParamValue(MakeGlobalParamId(inSlot, i), nullptr).value_or(0.0f));
    for (uint32_t i = 0; i < internalCount; ++i) {
        float value = 0.0f;
        const IParametersModifier::ValueData data = mController->GetParamValueData(MakeGlobalParamId(inSlot, i | kInternalParamBit));
        if (data.mSize == sizeof(float) && data.mData)
            std::memcpy(&value, data.mData, sizeof value);
        internalValues[i].store(value);
    }
    // 5.
    const std::optional<int32_t> keyboard = mController->GetKeyboardReservedParamId(0, static_cast<int32_t>(inSlot));
    {
        SlotHold hold(mSlotManager, inSlot);
        slot.mHostValues.swap(hostValues);
        slot.mInternalValues.swap(internalValues);
        slot.mHostValueCount = hostCount;
        slot.mInternalValueCount = internalCount;
        slot.mInstrumentId.store(instrument);
        slot.mKeyboardBaseId.store(keyboard ? static_cast<int64_t>(static_cast<uint32_t>(*keyboard)) : -1);
    }
}

void ProcessDataManager::SetFeedbackStreams(uint32_t inSlot, uint32_t inCount, float inSampleRate)
{
    if (inSlot >= kSlotCount)
        return;
    std::vector<std::unique_ptr<FeedbackStream>>& streams = mSlots[inSlot].mFeedbackStreams;
    std::vector<std::unique_ptr<FeedbackStream>> removed;
    SlotHold hold(mSlotManager, inSlot);
    while (streams.size() > inCount) {
        removed.push_back(std::move(streams.back()));
        streams.pop_back();
    }
    while (streams.size() < inCount)
        streams.push_back(std::make_unique<FeedbackStream>());
    for (auto& stream : streams)
        stream->SetSampleRate(inSampleRate);
}

FeedbackStream* ProcessDataManager::GetFeedbackStream(uint32_t inSlot, uint32_t inIndex)
{
    if (inSlot >= kSlotCount || inIndex >= mSlots[inSlot].mFeedbackStreams.size())
        return nullptr;
    return mSlots[inSlot].mFeedbackStreams[inIndex].get();
}

size_t ProcessDataManager::GetFeedbackStreamCount(uint32_t inSlot) const
{
    return inSlot < kSlotCount ? mSlots[inSlot].mFeedbackStreams.size() : 0;
}

void ProcessDataManager::SetInputBusRoles(int32_t inMainBus, int32_t inAuxBus)
{
    mMainInputBus.store(inMainBus);
    mAuxInputBus.store(inAuxBus);
}

// ---------------------------------------------------------------------------------------------
// Value caches.
// ---------------------------------------------------------------------------------------------

std::atomic<float>* ProcessDataManager::SlotValue(uint32_t inGlobalId) const noexcept
{
    const uint32_t slot = GetSlotOfParamId(inGlobalId);
    if (slot >= kSlotCount)
        return nullptr;
    const SlotState& state = mSlots[slot];
    const uint32_t position = GetPositionInSlot(inGlobalId);
    if (InternalParamIds::IsInternal(inGlobalId))
        return position < state.mInternalValueCount ? &state.mInternalValues[position] : nullptr;
    return position < state.mHostValueCount ? &state.mHostValues[position] : nullptr;
}

void ProcessDataManager::StoreSlotValue(uint32_t inGlobalId, float inValue) noexcept
{
    if (std::atomic<float>* value = SlotValue(inGlobalId))
        value->store(inValue, std::memory_order_relaxed);
}

float ProcessDataManager::GetSlotValue(uint32_t inSlot, uint32_t inLocalId) const noexcept
{
    const std::atomic<float>* value = SlotValue(MakeGlobalParamId(inSlot, inLocalId));
    return value ? value->load(std::memory_order_relaxed) : 0.0f;
}

void ProcessDataManager::SetSlotValue(uint32_t inSlot, uint32_t inLocalId, float inValue) noexcept
{
    StoreSlotValue(MakeGlobalParamId(inSlot, inLocalId), inValue);
}

// ---------------------------------------------------------------------------------------------
// Clearing.
// ---------------------------------------------------------------------------------------------

void ProcessDataManager::FreeDataMessages(SpscRing<DataMessage>& ioRing)
{
    while (DataMessage* message = ioRing.Front()) {
        delete[] static_cast<uint8_t*>(message->mData);
        ioRing.Pop();
    }
}

bool ProcessDataManager::ReleaseOutputMessage(const OutputQueueMessage& inMessage, MessageOutputPool& ioPool,
                                              bool inThrow)
{
    const MessageOutputPool::Fault fault = ioPool.Release(inMessage);
    if (fault == MessageOutputPool::kNone)
        return true;
    if (inThrow)
        throw std::logic_error(MessageOutputPool::FaultText(fault));
    VLOG("message", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << MessageOutputPool::FaultText(fault));
    return false;
}

void ProcessDataManager::ClearQueues(SlotState& ioSlot, bool inClearMidi)
{
    FreeDataMessages(ioSlot.mMessageInput);
    FreeDataMessages(ioSlot.mUsedMessages);
    ioSlot.mParamInput.Clear();
    ioSlot.mForwardedParams.Clear();
    if (inClearMidi) {
        ioSlot.mUiMidi.Clear();
        ioSlot.mDeferredMidi.Clear();
    }
    // The clearing path logs the pool's faults instead of throwing: it also runs in the
    // destructor.
    OutputQueueMessage message;
    while (ioSlot.mMessageOutput.TryPop(message)) {
        const MessageOutputPool::Fault fault = ioSlot.mPool.Check(message);
        if (fault != MessageOutputPool::kNone)
            VLOG("message", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << MessageOutputPool::FaultText(fault));
        ReleaseOutputMessage(message, ioSlot.mPool, false);
    }
    ioSlot.mParamOutput.Clear();
}

void ProcessDataManager::ClearSlotQueues(uint32_t inSlot, bool inClearMidi)
{
    if (inSlot >= kSlotCount)
        return;
    SlotHold hold(mSlotManager, inSlot);
    ClearQueues(mSlots[inSlot], inClearMidi);
}

// ---------------------------------------------------------------------------------------------
// The message-thread pump.
// ---------------------------------------------------------------------------------------------

void ProcessDataManager::PumpSlot(uint32_t inSlot)
{
    SlotState& slot = mSlots[inSlot];
    try {
        FreeDataMessages(slot.mUsedMessages);

        // Engine messages: at most 514 per tick, the rest waits.
        int32_t budget = kPumpBudget;
        OutputQueueMessage message;
        while (slot.mMessageOutput.TryPop(message)) {
            const MessageOutputPool::Fault fault = slot.mPool.Check(message);
            if (fault != MessageOutputPool::kNone)
                throw std::logic_error(MessageOutputPool::FaultText(fault));
            if (!mIsSetUp.load()) {
                ReleaseOutputMessage(message, slot.mPool, true);
                break;
            }
            mController->SetParamValueFromSource(kChangeSourceEngine, static_cast<uint32_t>(message.mId),
                                                 ParamValue(message.mData, message.mSize));
            ReleaseOutputMessage(message, slot.mPool, true);
            const bool exhausted = budget < 0;
            --budget;
            if (exhausted)
                break;
        }
        if (budget < 0) {
            VLOG("message", LOG_ERROR,
                 "Condition failed  => nb_messages_max >= 0\nin file : "
                     << stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << __LINE__ << "\n"
                     << VOLMANE_LOCATED_PREFIX() << "too many messages pushed on mMessageOutputQueue by audioengine");
        }

        // Output parameters, with the same budget.
        budget = kPumpBudget;
        OutputParam change;
        while (slot.mParamOutput.TryPop(change)) {
            if (!mIsSetUp.load())
                break;
            mController->SetParamValueFromSource(kChangeSourceEngine, change.mId, ParamValue(change.mValue));
            const bool exhausted = budget < 0;
            --budget;
            if (exhausted)
                break;
        }
        slot.mParamOutputOverflow.store(false);
    } catch (const std::exception& error) {
        VLOG("message", LOG_ERROR, "ProcessDataManager::timerCallback working quit unexpectedly (" << error.what() << ")");
    } catch (...) {
        VLOG("message", LOG_ERROR, "ProcessDataManager::timerCallback working quit unexpectedly");
    }
}

void ProcessDataManager::timerCallback()
{
    if (!mIsSetUp.load())
        VLOG("message", LOG_ERROR, "you need to call setup first");
    VLOG("message", LOG_DEBUG, "run ProcessDataManager::timerCallback");
    if (!mController)
        return;
    for (uint32_t slot = 0; slot < kPumpedSlots; ++slot)
        PumpSlot(slot);
    if (mIsSetUp.load())
        mController->ApplyEngineParamValues();
    ReportAudioThreadEvents();
    if (mReporter)
        mReporter->ReportAudioThreadEvents();
    if (mSlotManager)
        mSlotManager->ReportAudioThreadEvents();
}

// ---------------------------------------------------------------------------------------------
// What the audio side flagged.
// ---------------------------------------------------------------------------------------------

void ProcessDataManager::ReportAudioThreadEvents()
{
    const IInstrumentTable* instruments = mController ? mController->GetInstrumentTable() : nullptr;
    mEvents.ReportNew([&](size_t inKind, int64_t inFirst, int64_t inSecond) {
        switch (inKind) {
        case kNotSetUp:
            VLOG("message", LOG_ERROR, "you need to call setup first");
            break;
        case kWrongThreadSlot:
            VLOG("process", LOG_ERROR,
                 "This function be called from the audio thread, OR the audio thread ID is wrong which means another "
                 "functions has been called from the wrong thread");
            break;
        case kNoOutputBus:
            VLOG("process", LOG_INFO, "no output bus ...");
            break;
        case kUnsupportedInputChannels:
            VLOG("process", LOG_INFO, "nb of channels not supported: " << inFirst);
            break;
        case kUnsupportedOutputChannels:
            VLOG("process", LOG_INFO, "nb of channels not supported: " << inFirst);
            break;
        case kUnsupportedAuxChannels:
            VLOG("process", LOG_INFO, "nb of aux channels not supported: " << inFirst);
            break;
        case kWrongInstrumentPushed:
            VLOG("message", LOG_ERROR, " GUI pushed an internal parameter for the wrong instrument");
            break;
        case kUnknownHostParam:
            VLOG("process", LOG_ERROR, "error paramid unknown" << LogValueLine("paramid", inFirst));
            break;
        case kInvalidSlot:
            VLOG("process", LOG_ERROR, "invalid processor slot id" << LogValueLine("slot_id", inFirst));
            break;
        case kUnconnectedParam: {
            std::string name;
            if (mController)
                name = mController->GetParamDescriptor(static_cast<uint32_t>(inFirst)).mName;
            VLOG("process", LOG_ERROR,
                 "can't forward parameter " << name << " as it was not connected to a processor param "
                                            << VOLMANE_LOCATED_PREFIX());
            break;
        }
        case kReadPointFailed:
        case kReadEventFailed:
            VLOG("process", LOG_ERROR, "error when reading event");
            break;
        case kMappingOverflow:
            VLOG("process", LOG_ERROR,
                 "too many param messages in input, overflow, mappable param "
                     << (mController ? mController->GetParamDescriptor(static_cast<uint32_t>(inFirst)).mName : "")
                     << " ignored");
            break;
        case kCreatePacketFailed:
            VLOG("parameters", LOG_ERROR,
                 "Failed to CreateParameterPacket for param : "
                     << (mController ? mController->GetParamDescriptor(static_cast<uint32_t>(inFirst)).mName : ""));
            break;
        case kParamListOverflow:
            VLOG("", LOG_ERROR,
                 "too many param messages in input, overflow, param "
                     << (mController ? mController->GetParamDescriptor(static_cast<uint32_t>(inFirst)).mName : "")
                     << " ignored");
            break;
        case kMidiOverflow:
            VLOG("process", LOG_ERROR, "too many midi messages in input, overflow, some message are ignored");
            break;
        case kSelectedChannel:
            VLOG("midi", LOG_INFO, "Note on channel " << inFirst << " - selected channel = " << inSecond);
            break;
        case kNoteOn:
            VLOG("midi", LOG_NOTICE,
                 "Volmane::WrapperLib::ProcessDataManager::SteinbergToVolmaneMIDIPacket"
                     << __LINE__ << " send note ON " << inFirst << " vel " << inSecond);
            break;
        case kNoteOff:
            VLOG("midi", LOG_NOTICE,
                 "Volmane::WrapperLib::ProcessDataManager::SteinbergToVolmaneMIDIPacket" << __LINE__ << " send note OFF");
            break;
        case kPolyPressure:
            VLOG("midi", LOG_NOTICE,
                 "Volmane::WrapperLib::ProcessDataManager::SteinbergToVolmaneMIDIPacket"
                     << __LINE__ << " send PolyPressure " << inFirst << " vel " << inSecond);
            break;
        case kDataPolyPressure:
            VLOG("midi", LOG_NOTICE, "Receive Polyphonic aftertouch event : ignored");
            break;
        case kDataControlChange:
            VLOG("midi", LOG_NOTICE, "Receive CC event : ignored");
            break;
        case kDataProgramChange:
            VLOG("midi", LOG_NOTICE, "Receive Program change event : already processed in processor");
            break;
        case kDataChannelPressure:
            VLOG("midi", LOG_NOTICE, "Receive Channel Aftertouch event : ignored");
            break;
        case kDataPitchBend:
            VLOG("midi", LOG_NOTICE, "Receive Pitchbend event : ignored");
            break;
        case kDataSysex:
            VLOG("midi", LOG_NOTICE, "Receive Sysex Data : ignored");
            break;
        case kDataOther:
            VLOG("midi", LOG_NOTICE, "send data event not implemented");
            break;
        case kOtherEventType:
            VLOG("midi", LOG_INFO,
                 VOLMANE_LOCATED_PREFIX() << "This case is not handled here, steinberg event type is " << inFirst);
            break;
        case kTearDownWrongSlot:
            VLOG("process", LOG_ERROR, "Wrong slot id in TearDownVolmaneProcessData: " << inFirst);
            break;
        case kTearDownWrongInstrument:
            VLOG("process", LOG_ERROR,
                 "Wrong InstrumentId in TearDownVolmaneProcessData: "
                     << (instruments ? instruments->GetInstrumentName(static_cast<int32_t>(inFirst)) : std::string()));
            break;
        case kMessageOverflow:
            VLOG("process", LOG_ERROR, "overflow too many output messages");
            break;
        case kUnknownEngineMessage:
        case kUnknownEngineParam:
            VLOG("parameters", LOG_ERROR,
                 VOLMANE_LOCATED_PREFIX() << "Audio Engine parameter not found on processor (ProcessorParamId =" << inFirst
                                          << ")");
            break;
        case kMessageLost:
            VLOG("process", LOG_ERROR,
                 "engine message of " << inFirst << " bytes for parameter " << inSecond
                                      << " dropped: it does not fit the message pool");
            break;
        case kParamOutputFull:
            VLOG("parameters", LOG_ERROR, "No more space available in the parameter output queue");
            break;
        case kTooManyFeedbackStreams:
            VLOG("param", LOG_ERROR, "Too many feedback streams in the engine");
            break;
        default:
            break;
        }
    });
}

// Hooks that do nothing here.
void ProcessDataManager::MidiInputHook(uint32_t, PlugInHandler&, const Steinberg::Vst::ProcessData&,
                                       EngineMidiEventList&, int32_t&) noexcept
{
}

void ProcessDataManager::MidiOutputHook(uint32_t, ProcessDataWithBuffers&, const Steinberg::Vst::ProcessData&) noexcept {}

bool ProcessDataManager::FilterMidiEvent(uint32_t, PlugInHandler&, EngineMidiEventList&, const EngineMidiEvent&,
                                         int32_t, bool) noexcept
{
    return true;
}

} // namespace Volmane::WrapperLib
