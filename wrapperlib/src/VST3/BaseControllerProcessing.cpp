// Processing set-up, buses and activation; the engines' slots as the preset manager uses them;
// engine outputs applied to the parameters.
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_set>

#include <pluginterfaces/base/ustring.h>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/VST3/BaseController.h"
#include "wrapperlib/src/VST3/BaseControllerFaces.h"
#include "wrapperlib/src/VST3/BaseControllerMessageListener.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/VolmaneProcessor/Rebufferizer.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

CatalogueInstrumentTable gInstrumentTable;

// How long the controller waits for an engine's module order when it settles the engine.
constexpr auto kSettleTimeLimit = std::chrono::seconds(2);

void LogProcessingFailure(const char* inWhat, int inLine)
{
    VLOG("init", LOG_ERROR,
         inWhat << stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << inLine << " [ "
                << "Volmane::WrapperLib::BaseController::InitProcessing" << " ] ");
}

} // namespace

const IInstrumentTable* BaseController::GetInstrumentTable()
{
    return &gInstrumentTable;
}

// --- Processing initialisation ---------------------------------------------------------------

std::unique_ptr<ProcessDataManager> BaseController::CreateProcessDataManager()
{
    return std::make_unique<ProcessDataManager>();
}

bool BaseController::InitProcessing()
{
    bool result = true;
    String128 name{};
    CopyToString128("Stereo Out", name);
    AddAudioOutput(name, SpeakerArr::kStereo);
    CopyToString128("Midi In", name);
    AddEventInput(name, 16);

    mPlugInsManager = std::make_unique<PlugInsManager>();
    mProcessDataManager = CreateProcessDataManager();
    mMixer = std::make_unique<PlugInsMixer>(*mPlugInsManager, *mProcessDataManager);
    // The developer tools' performance recorder attaches here once it exists.
    mMixer->SetPerformanceRecorder(nullptr);
    mPlugInsManager->SetInstrumentTable(&gInstrumentTable);
    ApplyMainPolyLimiter();

    if (!mPlugInsManager->Init(static_cast<IParametersModifier*>(this), nullptr)) {
        result = false;
        LogProcessingFailure("mPlugInsManager->Init(this) failed: ", __LINE__);
    }
    if (!mPlugInsManager->LoadPlugInsFactories()) {
        result = false;
        LogProcessingFailure("mPlugInsManager->LoadPlugInsFactories() failed: ", __LINE__);
    }
    // The engine cache is an action of the actions file; without one no engine is made ahead.
    if (!ApplyEngineCacheTo(*mPlugInsManager))
        LogAbsent("the engine cache action");
    mProcessDataManager->SetUp(this, mPlugInsManager.get());
    mEngineSink.SetManagers(mPlugInsManager.get(), mProcessDataManager.get());

    mPlugInsManager->SetSlotLocked(true, 0);
    std::vector<PlugInSlot>& slots = mPlugInsManager->GetSlots();
    if (!slots.empty() && slots[0].mHandler) {
        const Processor::Info_V6& info = slots[0].mHandler->GetInfo();
        mProcessDataManager->SetFeedbackStreams(0, static_cast<uint32_t>(std::max(info.mNbFeedbacks, 0)),
                                                mMixer->GetSampleRate());
        if (info.mInterfaceLevel >= 9) {
            mMinSampleRate = info.mMinSampleRate;
            mMaxSampleRate = info.mMaxSampleRate;
        }
        NotifySampleRateRange(static_cast<int32_t>(mMinSampleRate), static_cast<int32_t>(mMaxSampleRate));

        int32_t mainInput = -1;
        int32_t auxInput = -1;
        if (info.mNbInputs > 0) {
            CopyToString128("Stereo In", name);
            AddAudioInput(name, SpeakerArr::kStereo);
            mainInput = 0;
        }
        if (info.mInterfaceLevel >= 4 && info.mNbAuxInputs > 0) {
            const bool mainBus = IsVst2Wrapper() || (IsStandaloneHost() && info.mNbInputs <= 0);
            CopyToString128("Sidechain", name);
            AddAudioInput(name, IsAaxModuleHost() ? SpeakerArr::kMono : SpeakerArr::kStereo, mainBus ? kMain : kAux);
            auxInput = static_cast<int32_t>(GetAudioInputs().size()) - 1;
        }
        if (info.mInterfaceLevel >= 6 && info.mNbMidiOutputSlots > 0 && info.mNoOutputEvents == 0) {
            CopyToString128("Midi Out", name);
            AddEventOutput(name, 0);
        }
        mProcessDataManager->SetInputBusRoles(mainInput, auxInput);
    }
    mPlugInsManager->SetSlotLocked(false, 0);
    return result;
}

// --- Host set-up calls -----------------------------------------------------------------------

tresult PLUGIN_API BaseController::setupProcessing(ProcessSetup& inSetup)
{
    tresult result = kResultFalse;
    GuiLibrary::CallOnMessageThread([&] { result = SetupProcessingOnMessageThread(inSetup); });
    return result;
}

tresult BaseController::SetupProcessingOnMessageThread(ProcessSetup& inSetup)
{
    VLOG("init", LOG_NOTICE, VOLMANE_LOCATED_PREFIX() << "[setupProcessing] ");
    tresult result = kResultOk;
    if (!StoreProcessSetup(inSetup)) {
        result = kResultFalse;
        VLOG("init", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << "[setupProcessing] AudioEffect::setupProcessing failed ");
    }
    const float rate = static_cast<float>(inSetup.sampleRate);
    if (rate >= mMinSampleRate && rate <= mMaxSampleRate) {
        mSampleRateSupported.store(true);
    } else if (mSampleRateSupported.exchange(false)) {
        PostControllerMessage(ControllerMessage::eShowUnsupportedSampleRate, 3, 0.0f);
    }
    // NaN compares false both ways: it takes the minimum.
    const float clamped = rate > mMaxSampleRate ? mMaxSampleRate : (rate >= mMinSampleRate ? rate : mMinSampleRate);
    if (mMixer) {
        std::optional<int32_t> blockSize;
        if (IsStandaloneHost() && inSetup.maxSamplesPerBlock >= 1 &&
            inSetup.maxSamplesPerBlock <= static_cast<int32>(Rebufferizer::kMaxBlockSize))
            blockSize = inSetup.maxSamplesPerBlock;
        mMixer->SetSampleRate(clamped, blockSize);
    } else {
        VLOG("init", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << "[setupProcessing] No plugin mixer at this stage ");
    }
    if (mProcessDataManager) {
        mProcessDataManager->SetFeedbackStreams(0, static_cast<uint32_t>(mProcessDataManager->GetFeedbackStreamCount(0)),
                                                clamped);
        try {
            BindEngineStreams(0);
            for (uint32_t slot = 1; slot < kSlotCount; ++slot)
                if (LiveSlot(slot).mInstrumentId != 0)
                    BindEngineStreams(slot);
        } catch (const std::exception& e) {
            CLog::LogTextAndString("parameters", LOG_ERROR, "Binding the engine's streams failed: ", e.what());
        }
    }
    // Copies of in-place input channels: sized here, so that the audio thread never allocates.
    const size_t samples = static_cast<size_t>(std::max(inSetup.maxSamplesPerBlock, 0));
    for (std::vector<float>& scratch : mScratchInputs)
        scratch.assign(samples, 0.0f);
    mSwapRecord.mFadeStep1 = 200.0f / clamped;
    mSwapRecord.mFadeStep2 = 0.5f / clamped;
    return result;
}

tresult PLUGIN_API BaseController::setActive(TBool inState)
{
    GuiLibrary::CallOnMessageThread([&] { SetActiveOnMessageThread(inState != 0); });
    return kResultOk;
}

void BaseController::SetActiveOnMessageThread(bool inState)
{
    if (mMixer) {
        mMixer->SetProcessing(inState);
        mProcessingActive.store(inState);
        if (!inState && mPlugInsManager) {
            for (uint32_t slot = 0; slot < mPlugInsManager->GetSlotCount() && slot < kSlotCount; ++slot) {
                mSwapRecord.mSlotSwap[slot] = EngineSwapState::kNormal;
                mSwapRecord.mFadeState[slot] = 0;
                mSlotStates[slot].mLoadState.exchange(eLoadIdle);
                mSlotStates[slot].mSwapState.exchange(eSwapDone);
            }
        }
    }
    if (inState && IsAaxModuleHost() && mPanicId != -1) {
        SetParamValue(eOriginController, static_cast<uint32_t>(mPanicId), ParamValue(1.0f));
        SetParamValue(eOriginController, static_cast<uint32_t>(mPanicId), ParamValue(0.0f));
    }
}

uint32 PLUGIN_API BaseController::getLatencySamples()
{
    // The engine interface reports no latency: its blocks are re-blocked without delay.
    return 0;
}

// --- Engine output streams -------------------------------------------------------------------

void BaseController::BindEngineStreams(uint32_t inSlot)
{
    const InstrumentParamDesc* table = LiveSlot(inSlot).mTable;
    if (table == nullptr || !mProcessDataManager)
        return;
    std::unordered_set<uint32_t> used;
    auto bind = [&](uint32_t inLocalId, const ParamDescriptor& inDescriptor) -> bool {
        if (!inDescriptor.mIsStream)
            return true;
        const uint32_t stream = static_cast<uint32_t>(inDescriptor.mStreamId);
        if (!used.insert(stream).second)
            VOLMANE_THROW("Multiple streams define the same id for their \"stream\" attribute.");
        const uint32_t id = MakeGlobalParamId(inSlot, inLocalId);
        if (FindParamOrNull(id) == nullptr) {
            VLOG("parameters", LOG_ERROR,
                 "Can't send engine value to controller: param " << inLocalId << " doesn't exist in slot " << inSlot);
            return false;
        }
        if (stream < mProcessDataManager->GetFeedbackStreamCount(inSlot)) {
            const FeedbackStream* record = mProcessDataManager->GetFeedbackStream(inSlot, stream);
            const uint64_t address = reinterpret_cast<uintptr_t>(record);
            SetParamValue(eOriginEngine, id, ParamValue(&address, sizeof(address)));
        }
        return true;
    };
    const std::vector<ParamDescriptor>& host = table->GetVstParamDescriptors();
    for (uint32_t i = 0; i < host.size(); ++i)
        if (!bind(i, host[i]))
            return;
    const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
    for (uint32_t i = 0; i < internal.size(); ++i)
        if (!bind(kInternalParamBit | i, internal[i]))
            return;
}

void BaseController::UnbindEngineStreams(uint32_t inSlot)
{
    const InstrumentParamDesc* table = LiveSlot(inSlot).mTable;
    if (table == nullptr)
        return;
    const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
    for (uint32_t i = 0; i < internal.size(); ++i) {
        if (!internal[i].mIsStream)
            continue;
        const uint32_t id = MakeGlobalParamId(inSlot, kInternalParamBit | i);
        const uint64_t none = 0;
        if (FindParamOrNull(id) != nullptr)
            SetParamValue(eOriginEngine, id, ParamValue(&none, sizeof(none)));
    }
}

// --- Slots and the preset manager --------------------------------------------------------------

void BaseController::LockSlotsForController(bool inLock, uint32_t inSlot)
{
    if (!inLock && inSlot == 0) {
        if (const ParamInterface* multiCore = FindReservedSlotParamInterface(18, 0)) // "MultiCore"
            mMultiCore.exchange(multiCore->GetValue().IsFloat() && multiCore->GetValue().GetFloat() > 0.5f ? 1 : 0);
    }
    if (!mMixer || !mPlugInsManager)
        return;
    const size_t count = mPlugInsManager->GetSlotCount();
    if (inSlot >= count)
        return;
    mPlugInsManager->SetSlotLocked(inLock, inSlot);
    if (inSlot == 0)
        for (size_t slot = 1; slot < count; ++slot)
            mPlugInsManager->SetSlotLocked(inLock, slot);
}

bool BaseController::RebindSlots(uint32_t inSlot)
{
    if (!mPlugInsManager)
        return true;
    ApplyInstrumentsToSlotPolyLimiters();
    bool result = true;
    std::vector<PlugInSlot>& engines = mPlugInsManager->GetSlots();
    auto bind = [&](uint32_t inIndex) {
        if (inIndex >= kSlotCount)
            return;
        const SlotView view = GetSlotView(inIndex);
        if (view.mSlot != nullptr && view.mSlot->mInstrumentId != 0 && inIndex < engines.size() &&
            engines[inIndex].IsOccupied()) {
            const SlotParamView binding = MakeBindingView(view);
            result = mPlugInsManager->BindVst3ToEngineParameters(engines[inIndex], !IsApplyingState(), binding, {}) &&
                     result;
            SettleEngine(inIndex);
        }
        if (mProcessDataManager && inIndex < ProcessDataManager::kSlotCount)
            mProcessDataManager->InitSlot(inIndex);
    };
    if (inSlot == 0) {
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            bind(slot);
    } else {
        bind(inSlot);
    }
    return result;
}

void BaseController::SettleEngine(uint32_t inSlot)
{
    std::vector<PlugInSlot>& engines = mPlugInsManager->GetSlots();
    if (inSlot >= engines.size() || !engines[inSlot].mHandler)
        return;
    PlugInHandler& handler = *engines[inSlot].mHandler;
    if (!handler.IsInitialized() || handler.GetInfo().mInterfaceLevel < 7 || handler.GetProcessor() == nullptr)
        return;
    // The binding's warm-up block asked the engine for its module order, which its worker
    // builds; adopting it here (the slot is the controller's) lets the first notes sound.
    auto* engine = static_cast<Processor::IProcessor_V7*>(handler.GetProcessor());
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeLimit;
    while (engine->IsAsyncLoadPending()) {
        if (engine->FinishAsyncLoad())
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            VLOG("audio_engine", LOG_WARNING, "The engine of slot " << inSlot << " has no module order yet");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BaseController::RebindSlotParameters(int32_t inSlot)
{
    RebindSlots(inSlot < 0 ? 0u : static_cast<uint32_t>(inSlot));
}

void BaseController::NotifySlotListeners(int32_t inSlot)
{
    if (inSlot < 0 || inSlot >= static_cast<int32_t>(kSlotCount))
        return;
    const SlotView view = GetSlotView(static_cast<uint32_t>(inSlot));
    if (view.mSlot == nullptr || view.mNotifier == nullptr)
        return;
    auto notify = [&](const BaseParameter* inParam) {
        if (inParam != nullptr && view.mNotifier->GetListenerCount(inParam->GetId()) != 0) {
            const float value = inParam->GetValue().IsFloat() ? inParam->GetValue().GetFloat() : -1.0f;
            view.mNotifier->Notify(inParam->GetId(), ParamValue(value), eOriginPresetLock);
        }
    };
    for (const VstParam* param : view.mSlot->mHostParameters)
        notify(param);
    for (const auto& param : view.mSlot->mInternalParameters)
        notify(param.get());
}

bool BaseController::ApplyPresetToSlot(const JuceVolmaneLib::PresetData& inPreset, int32_t inSlot)
{
    if (inSlot != 0) {
        // The product plays one instrument: part slots never receive one.
        VLOG("preset", LOG_ERROR, "Preset " << inPreset.mId.mName << " asks for slot " << inSlot << ", which this product does not have");
        return false;
    }
    const SlotRecord& slot = SlotForThisThread(0);
    const InstrumentParamDesc* table = slot.mInstrumentId != 0 ? GetDescriptors().FindSlot(slot.mInstrumentId) : nullptr;
    if (table == nullptr)
        return false;
    // A received state restores what the state holds; a preset what presets hold.
    const uint32_t mask = IsApplyingState() ? eParamSavedInState : eParamSavedInPreset;
    auto apply = [&](const ParamDescriptor& inDescriptor, uint32_t inLocalId) {
        if ((inDescriptor.mFlags & mask) == 0 || inDescriptor.HasFlag(eParamIgnoreOnLoad) || inDescriptor.mIsStream)
            return;
        ApplyPresetValue(inDescriptor, MakeGlobalParamId(0, inLocalId), inPreset);
    };
    const std::vector<ParamDescriptor>& host = table->GetVstParamDescriptors();
    for (uint32_t i = 0; i < host.size(); ++i)
        apply(host[i], i);
    const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
    for (uint32_t i = 0; i < internal.size(); ++i)
        apply(internal[i], kInternalParamBit | i);
    mSlotStates[0].mCurrentInstrument.store(kProductInstrumentId);
    return true;
}

void BaseController::ResetSlotLoadState(int32_t inSlot)
{
    if (inSlot >= 0 && inSlot < static_cast<int32_t>(kSlotCount))
        mSlotStates[static_cast<size_t>(inSlot)].mLoadState.exchange(eLoadIdle);
}

void BaseController::ReloadAllSamples(int32_t inSlot)
{
    ReloadSlotSamples(inSlot);
}

bool BaseController::RestoreLockedValues(int32_t inSlot)
{
    return RestoreSlotLocks(inSlot);
}

void BaseController::ApplyInstrumentsToPolyphonyLimiters()
{
    ApplyInstrumentsToSlotPolyLimiters();
}

void BaseController::SetPresetLoading(bool inLoading, int32_t inSlot)
{
    mPresetLoadingFlag.store(inLoading);
    if (inSlot >= 0 && inSlot < static_cast<int32_t>(kSlotCount))
        LiveSlot(static_cast<uint32_t>(inSlot)).mPresetLoading.store(inLoading);
    // Nothing more to tell the engine: it hears of the load through the reserved
    // "PresetLoading" parameter, which the binding raises and lowers itself.
}

bool BaseController::IsPresetLoading() const
{
    return mPresetLoadingFlag.load();
}

int32_t BaseController::GetTransitionKind() const
{
    return mPlugInsManager ? mPlugInsManager->GetTransitionKind() : 0;
}

void BaseController::ExportSampleFiles(const JuceVolmaneLib::PresetData& /*inPreset*/,
                                       std::vector<JuceVolmaneLib::FileToExport>& /*ioFiles*/, int32_t /*inFlag*/)
{
    LogAbsent("the slot's samples manager");
}

void BaseController::ImportSampleFiles(const JuceVolmaneLib::PresetData& /*inPreset*/,
                                       std::vector<JuceVolmaneLib::FileToImport>& /*ioFiles*/, int32_t /*inFlag*/)
{
    LogAbsent("the slot's samples manager");
}

// --- Slot activity and the engine hand-over of a slot ------------------------------------------

void BaseController::SetSlotActive(uint32_t inSlot, int32_t inActive)
{
    const std::optional<int32_t> first = GetReservedSlotParamId(2, 0); // "SlotActive1"
    if (!first || inSlot < 1 || inSlot > 2)
        return;
    VLOG("audio_engine", LOG_NOTICE, "[Controller] set param SlotActive to " << inActive << " on slot " << inSlot);
    SetParamValue(eOriginController, static_cast<uint32_t>(*first + static_cast<int32_t>(inSlot) - 1),
                  ParamValue(inActive != 0 ? 1.0f : 0.0f));
}

void BaseController::EndEngineSwap(uint32_t inSlot, bool inSwapTables)
{
    if (inSlot >= kSlotCount)
        return;
    const bool transition = GetTransitionKind() != 0;
    if (mProcessDataManager && inSlot == 0)
        mProcessDataManager->ClearSlotQueues(0, !transition);
    if (inSwapTables)
        SwapSlotParamIds(inSlot, true);
    SlotState& state = mSlotStates[inSlot];
    if (state.mSwapNeeded.exchange(0) != 0 && mPlugInsManager && !(transition && mProcessed.load())) {
        std::vector<PlugInSlot>& slots = mPlugInsManager->GetSlots();
        std::vector<PlugInSlot>& pending = mPlugInsManager->GetPendingSlots();
        if (inSlot < slots.size() && inSlot < pending.size() && pending[inSlot].IsOccupied()) {
            mPlugInsManager->SetSlotLocked(true, inSlot);
            PlugInSlot retired = std::move(slots[inSlot]);
            slots[inSlot] = std::move(pending[inSlot]);
            mPlugInsManager->SetSlotLocked(false, inSlot);
            if (retired.IsOccupied())
                mPlugInsManager->AddToCacheOrDestroy(std::move(retired));
            if (slots[inSlot].mHandler && mProcessDataManager) {
                mProcessDataManager->SetFeedbackStreams(
                    inSlot, static_cast<uint32_t>(std::max(slots[inSlot].mHandler->GetInfo().mNbFeedbacks, 0)),
                    mMixer ? mMixer->GetSampleRate() : 44100.0f);
                BindEngineStreams(inSlot);
            }
        }
    }
    if (inSlot != 0) {
        if (mProcessDataManager)
            mProcessDataManager->ClearSlotQueues(inSlot, !transition);
        SetSlotActive(inSlot, LiveSlot(inSlot).mInstrumentId);
    }
}

// --- Engine outputs ----------------------------------------------------------------------------

void BaseController::ApplyEngineParamValues()
{
    // The audio thread's note notification, raised without posting anything.
    if (mNoteEventSeen.exchange(false)) {
        const int32_t midiEvent = mMidiEventParamId.load();
        if (midiEvent != -1)
            SetParamValue(eOriginMidiAssignment, static_cast<uint32_t>(midiEvent), ParamValue(1.0f));
    }
    if (mEngineOutputsPaused.load() || !mPlugInsManager || !mPlugInsManager->TakeEngineValues())
        return;
    const std::vector<ParamReadbackTable>& tables = mPlugInsManager->GetParamShownTables();
    for (uint32_t slot = 0; slot < tables.size() && slot < kSlotCount; ++slot) {
        if (LiveSlot(slot).mInstrumentId == 0)
            continue;
        for (const ParamReadbackEntry& entry : tables[slot].mSaved)
            ApplyEngineOutput(slot, static_cast<uint32_t>(entry.mLocalId), entry.mValue, entry.mValueCount);
        if (ShouldReadAllParams(static_cast<int32_t>(slot)))
            for (const ParamReadbackEntry& entry : tables[slot].mUnsaved)
                ApplyEngineOutput(slot, static_cast<uint32_t>(entry.mLocalId), entry.mValue, entry.mValueCount);
    }
}

void BaseController::ApplyEngineOutput(uint32_t inSlot, uint32_t inLocalId, const ParamValue& inValue,
                                       int32_t inValueCount)
{
    const uint32_t id = MakeGlobalParamId(inSlot, inLocalId);
    if (inValue.IsData()) {
        SetParamValue(eOriginEngine, id, inValue);
        return;
    }
    const ParamDescriptor& descriptor = GetDescriptorForId(id);
    const float value = PlugInHandler::ScaleIProcessorValueToParam(descriptor, inValue.GetFloat(), inValueCount);
    const BaseParameter* param = FindParamOrNull(id);
    if (param != nullptr && param->GetValue().IsFloat() && param->GetValue().GetFloat() != value)
        SetParamValue(eOriginEngine, id, ParamValue(value));
}

} // namespace Volmane::WrapperLib
