// The plug-in object's initialisation and termination, and the slot preferences.
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "basictools/CLog.h"
#include "basictools/CTiming.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/Preset/DefaultPreset.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/VST3/BaseController.h"
#include "wrapperlib/src/VST3/BaseControllerMessageListener.h"
#include "wrapperlib/src/VST3/ControllerSupport.h"
#include "wrapperlib/src/VST3/HostIdentification.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// An empty message keeps the listener's first delivery in step with initialize.
class EmptyMessage : public juce::Message {
};

void LogAssertFail(const char* inText)
{
    VLOG("internal", LOG_ERROR,
         "assert fail  => " << inText << "\nat file : " << stlutils::FileNameFromPath(__FILE__, "/\\") << ":"
                            << __LINE__ << "\n");
}

// The user's writable folder of the product's working files ("tmp"), never the installation.
std::string UserTempFolder()
{
    const std::string product = JuceVolmaneLib::GetProductUserFolder();
    return product.empty() ? std::string() : product + "/" + TempFolderName();
}

} // namespace

// --- initialize ------------------------------------------------------------------------------

tresult PLUGIN_API BaseController::initialize(FUnknown* inContext)
{
    tresult result = kResultFalse;
    GuiLibrary::CallOnMessageThread([&] { result = InitializeOnMessageThread(inContext); });
    return result;
}

tresult BaseController::InitializeOnMessageThread(FUnknown* inContext)
{
    // An object already set up is not set up again, whatever the host or wrapper: a second
    // call through the other face (or from a wrapper) would otherwise replace its managers.
    if (IsInitialised())
        return kResultOk;
    VLOG("init", LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[initialize] ");
    CLog::LogText("description", LOG_NOTICE, "VST3 64 bits");
    try {
        GuiLibrary::RegisterRunningInstance(this);
        {
            std::lock_guard<std::mutex> lock(mListenerMutex);
            mListener = std::make_unique<BaseControllerMessageListener>(this);
            mListener->postMessage(new EmptyMessage());
        }
        LogAbsent("the output MIDI manager");
        mInstrumentId = kProductInstrumentId;
        if (mHostContextSet)
            return kResultFalse;
        SingleComponentEffect::initialize(inContext);
        mHostContextSet = true;
        ReadHostName(inContext);
        // The host application is the process's executable: found once per initialize.
        mHostCode = DetectHostApplication();
        if (IsInDirectHost())
            LogAbsent("the NKS host integration");

        const std::string temp = UserTempFolder();
        if (!temp.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(temp, ignored);
        }

        mOwnedPresetManager = std::make_unique<JuceVolmaneLib::PresetManager>(this);
        mOwnedPresetManager->AddListener(this);
        SetPresetManager(mOwnedPresetManager.get());

        // Slot 0's preferences live with the user's data, beside the working files.
        const std::string product = JuceVolmaneLib::GetProductUserFolder();
        if (!product.empty())
            mSlotPreferences[0].SetFilePath(product + "/resources");
        mSlotPreferences[0].Load();

        LogAbsent("the preset browser and preset index");
        LogAbsent("the hardware controller manager");

        if (LiveSlot(0).mInstrumentId == 0)
            LiveSlot(0).mInstrumentId = kProductInstrumentId;
        PendingSlot(0).mInstrumentId = LiveSlot(0).mInstrumentId;
        mContentLoader = std::make_unique<ContentLoader>(kProductInstrumentId, true, std::vector<std::string>{});

        if (!ReadParameterDescription())
            return kResultFalse;

        JuceVolmaneLib::InitDefaultPreset("", mDefaultPresetData);

        // The slot's record was marked with the instrument above; registration starts afresh.
        LiveSlot(0).mInstrumentId = 0;
        if (!AddParameters(GetLiveSlotView(0), kProductInstrumentId))
            return kResultFalse;
        LogAbsent("the parameter mapping manager");
        AddUnitsAndProgramLists();
        LoadActionsFile(GetLiveSlotView(0), "");
        if (!InitProcessing())
            return kResultFalse;

        if (!mDefaultPresetData.mId.mName.empty() && !mDefaultPresetData.mId.mBank.empty())
            mDefaultPresetResult = setStateFromPresetData(mDefaultPresetData, true);
        else
            BindSlotZeroToEngines();

        LockSlotsForController(true, 0);
        ApplySlotPreferences(0);
        LockSlotsForController(false, 0);

        // The controller's reactions to its reserved parameters come with the hardware and
        // mapping layers that drive them.
        if (const std::optional<uint32_t> panic = GetDescriptors().FindParamIdByName(kProductInstrumentId, 0, "Panic"))
            mPanicId = static_cast<int32_t>(*panic);
        if (const std::optional<uint32_t> midiEvent =
                GetDescriptors().FindParamIdByName(kProductInstrumentId, 0, "MidiEvent"))
            mMidiEventParamId.store(static_cast<int32_t>(*midiEvent));
        SetHostFamily(WrapperLib::GetHostFamily(mHostCode));
        LogAbsent("the MIDI configuration manager");

        SetInitialised(true);
        SetTerminating(false);
        mOwnedPresetManager->NotifyCurrentPresetChanged();
        SetSlotActive(1, LiveSlot(1).mInstrumentId);
        SetSlotActive(2, LiveSlot(2).mInstrumentId);
        LogAbsent("the companion channel");
        ApplyAccessibilityState();
        VLOG("init", LOG_DEBUG, "Out : " << VOLMANE_LOCATED_PREFIX() << "[initialize] ");
        return kResultOk;
    } catch (const std::exception& e) {
        LogAssertFail(e.what());
        return kResultFalse;
    } catch (...) {
        LogAssertFail("false");
        return kResultFalse;
    }
}

bool BaseController::ReadParameterDescription()
{
    const CTiming timing("Read Parameter XML " + stlutils::GetFileName(mParamXml), LOG_NOTICE, "timing");
    if (mParamXml.empty())
        return false;
    mContentLoader->SetHostApplicationName(GetHostApplicationName(mHostCode));
    if (mContentLoader->Load(mParamXml, nullptr) == 2)
        return false;
    if (const InstrumentParamDesc* table = GetDescriptors().FindSlot(kProductInstrumentId))
        mResourcesVersion = table->mVersionGenerated;
    return true;
}

void BaseController::AddUnitsAndProgramLists()
{
    String128 name{};
    CopyToString128("Root", name);
    addUnit(new Unit(name, kRootUnitId, kNoParentUnitId, kNoProgramListId));
    const std::optional<int32_t> programChange = GetReservedVstParamId(3, 0); // "VST_ProgramChange_0"
    if (!programChange)
        return;
    for (int32 n = 1; n <= 16; ++n) {
        CopyToString128("Program Ch" + std::to_string(n), name);
        addUnit(new Unit(name, n, kRootUnitId, n - 1));
        if (Parameter* param = parameters.getParameterByIndex(*programChange + n - 1))
            param->getInfo().unitId = n;
        CopyToString128(("ProgramList Ch" + std::to_string(n)).substr(0, 15), name);
        auto* list = new ProgramList(name, n - 1, n);
        for (int32 program = 1; program <= 128; ++program) {
            CopyToString128("ProgramChange " + std::to_string(program), name);
            list->addProgram(name);
        }
        addProgramList(list);
    }
    // The parameter sections of the NKS pages would add their units here.
}

void BaseController::BindSlotZeroToEngines()
{
    mPresetLoadingFlag.store(true);
    LockSlotsForController(true, 0);
    RebindSlots(0);
    mPresetLoadingFlag.store(false);
    LockSlotsForController(false, 0);
}

void BaseController::ApplyAccessibilityState()
{
    const std::optional<int32_t> id = GetReservedInternalParamId(20, 0); // "EnableAccessibility"
    if (!id)
        return;
    const auto [on, found] = LoadAccessibilityState();
    if (found) {
        SetAccessibilityFlag(on);
        SetParamValue(eOriginController, static_cast<uint32_t>(*id), ParamValue(on ? 1.0f : 0.0f));
        return;
    }
    const float value = GetParamFloatValue(static_cast<uint32_t>(*id));
    SaveAccessibilityState(value > 0.5f);
}

// --- terminate -------------------------------------------------------------------------------

tresult PLUGIN_API BaseController::terminate()
{
    tresult result = kResultFalse;
    GuiLibrary::CallOnMessageThread([&] { result = TerminateOnMessageThread(); });
    return result;
}

tresult BaseController::TerminateOnMessageThread()
{
    VLOG("exit", LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[terminate] ");
    SetTerminating(true);
    try {
        if (mOwnedPresetManager)
            mOwnedPresetManager->Terminate();
        // The mixer goes first: it stops its worker and leaves the data manager's pump, which it
        // still uses; then the data manager, then the slots and their engines.
        if (mMixer)
            mMixer->SetProcessing(false);
        mProcessingActive.store(false);
        UnbindEngineStreams(0);
        mEngineSink.SetManagers(nullptr, nullptr);
        mMixer.reset();
        mProcessDataManager.reset();
        mPlugInsManager.reset();

        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            SaveSlotPreferences(slot, std::nullopt);

        SetPresetManager(nullptr);
        if (mOwnedPresetManager) {
            mOwnedPresetManager->RemoveListener(this);
            mOwnedPresetManager.reset();
        }
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
            ReleaseSlotPolyLimiter(slot);
            AddParameters(GetLiveSlotView(slot), 0);
            AddParameters(GetPendingSlotView(slot), 0);
            mSlotStates[slot].mLoadState.store(eLoadIdle);
            mSlotStates[slot].mSwapState.store(eSwapIdle);
        }
        VLOG("exit", LOG_DEBUG, "Out : " << VOLMANE_LOCATED_PREFIX() << "[terminate] ");
        ClearUnitsAndProgramLists();
        const tresult result = mHostContextSet ? SingleComponentEffect::terminate() : kResultOk;
        mHostContextSet = false;
        mHostName.clear();
        mHostCode = eHostUnknown;
        mDefaultPresetData = JuceVolmaneLib::PresetData();
        SetInitialised(false);
        GuiLibrary::ReleaseRunningInstance(this);
        return result;
    } catch (const std::exception& e) {
        CLog::LogTextAndString("internal", LOG_ERROR, "could not terminate with exception : ", e.what());
        return kResultFalse;
    } catch (...) {
        CLog::LogText("internal", LOG_ERROR, "could not terminate");
        return kResultFalse;
    }
}

// --- Slot preferences ------------------------------------------------------------------------

bool BaseController::ApplySlotPreferences(uint32_t inSlot)
{
    if (inSlot >= kSlotCount || (inSlot != 0 && LiveSlot(inSlot).mInstrumentId == 0))
        return true;
    const int32_t key = LiveSlot(inSlot).mInstrumentId;
    Preferences& preferences = mSlotPreferences[inSlot];
    auto apply = [&](const std::string& inName, const ParamValue& inValue) {
        const std::optional<uint32_t> id = GetDescriptors().FindParamIdByName(key, inSlot, inName);
        if (!id)
            return;
        const ParamDescriptor& descriptor = GetDescriptorForId(*id);
        if (!descriptor.HasFlag(eParamSavedInPrefFile) || descriptor.mDefaultValue.IsFloat() != inValue.IsFloat())
            return;
        BaseParameter* param = FindParamOrNull(*id);
        if (param == nullptr)
            return;
        param->SetValue(inValue, eOriginController, true);
        if (inSlot == 0 && !IsInitialised() && mPlugInsManager && !mPlugInsManager->GetSlots().empty())
            SendParamToProcessor(*id, inValue);
    };
    for (const auto& [name, value] : preferences.mFloatPreferences)
        apply(name, ParamValue(value));
    for (const auto& [name, bytes] : preferences.mDataPreferences)
        apply(name, ParamValue(bytes.data(), bytes.size()));
    return true;
}

bool BaseController::SaveSlotPreferences(uint32_t inSlot, std::optional<uint32_t> inParamId)
{
    if (inSlot >= kSlotCount || (inSlot != 0 && LiveSlot(inSlot).mInstrumentId == 0))
        return true;
    const int32_t key = LiveSlot(inSlot).mInstrumentId;
    const InstrumentParamDesc* table = key != 0 ? GetDescriptors().FindSlot(key) : nullptr;
    if (table == nullptr || mSlotPreferences[inSlot].GetFilePath().empty())
        return true;
    Preferences& preferences = mSlotPreferences[inSlot];
    auto store = [&](uint32_t inId) {
        const ParamDescriptor& descriptor = GetDescriptorForId(inId);
        const BaseParameter* param = FindParamOrNull(inId);
        if (param == nullptr)
            return;
        const ParamValue& value = param->GetValue();
        if (value.IsFloat()) {
            if (descriptor.HasFlag(eParamOptimizeSave) && descriptor.mDefaultValue.IsFloat() &&
                descriptor.mDefaultValue.GetFloat() == value.GetFloat())
                return;
            auto found = std::find_if(preferences.mFloatPreferences.begin(), preferences.mFloatPreferences.end(),
                                      [&](const auto& inEntry) { return inEntry.first == descriptor.mName; });
            if (found != preferences.mFloatPreferences.end())
                found->second = value.GetFloat();
            else
                preferences.mFloatPreferences.emplace_back(descriptor.mName, value.GetFloat());
        } else {
            std::vector<uint8_t> bytes(value.GetData(), value.GetData() + value.GetSize());
            auto found = std::find_if(preferences.mDataPreferences.begin(), preferences.mDataPreferences.end(),
                                      [&](const auto& inEntry) { return inEntry.first == descriptor.mName; });
            if (found != preferences.mDataPreferences.end())
                found->second = std::move(bytes);
            else
                preferences.mDataPreferences.emplace_back(descriptor.mName, std::move(bytes));
        }
    };
    if (inParamId) {
        store(*inParamId);
    } else {
        // Only the parameters that live in the preferences file are kept there.
        const std::vector<ParamDescriptor>& host = table->GetVstParamDescriptors();
        for (uint32_t i = 0; i < host.size(); ++i)
            if (host[i].HasFlag(eParamSavedInPrefFile))
                store(MakeGlobalParamId(inSlot, i));
        const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
        for (uint32_t i = 0; i < internal.size(); ++i)
            if (internal[i].HasFlag(eParamSavedInPrefFile))
                store(MakeGlobalParamId(inSlot, kInternalParamBit | i));
    }
    return preferences.Save();
}

void BaseController::SaveSlotPreferences(uint32_t inParamId)
{
    SaveSlotPreferences(GetSlotOfParamId(inParamId), inParamId);
}

} // namespace Volmane::WrapperLib
