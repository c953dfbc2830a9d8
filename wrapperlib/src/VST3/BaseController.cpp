// The plug-in object: construction and destruction, its interface query, the small faces
// (editor, units, MIDI mapping), host identification, the message-thread channel and the small
// operations other parts lean on.
#include "wrapperlib/src/VST3/BaseController.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <pluginterfaces/base/ustring.h>

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/Preset/PresetFolders.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/VST3/BaseControllerMessageListener.h"
#include "wrapperlib/src/VST3/ControllerSupport.h"
#include "wrapperlib/src/VST3/HostIdentification.h"
#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The module's own file name, without its folder and a leading "lib".
std::string ModuleFileName()
{
    std::string name = stlutils::GetFileName(GetDyLibFullPath());
    if (name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    return name;
}

// The internal-check report of a description file that was not found.
void LogFileNotFound(const char* inFile, int inLine, const char* inNameVariable, const std::string& inName,
                     const char* inPathVariable, const std::string& inPath)
{
    VLOG("description", LOG_ERROR,
         "Condition failed  => fileStatus\nin file : " << stlutils::FileNameFromPath(inFile, "/\\") << ":" << inLine
                                                      << "\n[XML] File not found, unlock and exit."
                                                      << LogValueLine(inNameVariable, inName)
                                                      << LogValueLine(inPathVariable, inPath));
}

} // namespace

// --- The module's shared objects ------------------------------------------------------------

namespace {

std::mutex gObjectsMutex;
int32_t gObjects = 0; // plug-in objects alive, guarded by gObjectsMutex

// The parameter and engine descriptions and the resource folders live as long as the module:
// objects made later find them read (and the engine factories loaded). They go when the module
// is unloaded, once no object is left; a host that unloads the module leaves nothing behind.
struct ModuleSharedObjects {
    ~ModuleSharedObjects()
    {
        std::lock_guard<std::mutex> lock(gObjectsMutex);
        if (gObjects > 0)
            return;
        InstrumentParamDescArray::DestroyInstance();
        ProcessorDescriptors::DestroyInstance();
        Resources::DestroyInstance();
    }
};
ModuleSharedObjects gModuleSharedObjects;

} // namespace

BaseControllerInitFirst::BaseControllerInitFirst()
{
    std::lock_guard<std::mutex> lock(gObjectsMutex);
    ++gObjects;
    InitLogOnFirstInstance();
}

BaseControllerInitFirst::~BaseControllerInitFirst()
{
    std::lock_guard<std::mutex> lock(gObjectsMutex);
    ReleaseLogOnLastInstance();
    --gObjects;
}

// --- Construction --------------------------------------------------------------------------

BaseController::BaseController() : ControllerServices(parameters)
{
    mHostEditSink = std::make_unique<EditControllerHostSink>(*this);
    SetHostEditSink(mHostEditSink.get());
    SetEngineParamSink(&mEngineSink);
    mSwapRecord.mFadeStep1 = 200.0f / 44100.0f;
    mSwapRecord.mFadeStep2 = 0.5f / 44100.0f;
    mSlotStates[0].mCurrentInstrument.store(kProductInstrumentId);

    VLOG("init", LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[BaseController] " << static_cast<void*>(this));
    // The developer tools' performance recorder would receive the boot time here.
    ResolveDescriptionFiles(ModuleFileName());

    std::string programData;
    if (platform::GetKnownFolder(platform::KnownFolder::ProgramData, programData))
        SetAccessibilityFilePath(programData + "/Volmane/AccessibilityState.txt");
}

BaseController::~BaseController()
{
    VLOG("exit", LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[~BaseController] " << static_cast<void*>(this));
    // A host that never terminated the object still gets its managers stopped in order, on the
    // message thread that runs their timers.
    if (mPlugInsManager || mOwnedPresetManager)
        GuiLibrary::CallOnMessageThread([this] { TerminateOnMessageThread(); });
    std::unique_ptr<BaseControllerMessageListener> listener;
    {
        std::lock_guard<std::mutex> lock(mListenerMutex);
        listener = std::move(mListener);
    }
    if (listener) {
        listener->ForgetController();
        // Its timers belong to the message thread.
        GuiLibrary::CallOnMessageThread([&listener] { listener.reset(); });
    }
    // The parameter objects go before the edit controller's container that holds slot 0's.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        AddParameters(GetLiveSlotView(slot), 0);
        AddParameters(GetPendingSlotView(slot), 0);
    }
    ClearUnitsAndProgramLists();
    SetEngineParamSink(nullptr);
    SetHostEditSink(nullptr);
}

void BaseController::ResolveDescriptionFiles(const std::string& inModuleName)
{
    std::string stem = inModuleName;
    const size_t dot = stem.find_last_of('.');
    const size_t slash = stem.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);

    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    std::string folder;
    const std::string paramFile = stem + ".xml";
    mParamXml.clear();
    if (resources->FindFile(paramFile, folder, true))
        mParamXml = folder + paramFile;
    else
        LogFileNotFound(__FILE__, __LINE__, "filename", paramFile, "mParamXml", mParamXml);

    const std::string actionsFile = stem + "_actions.xml";
    std::string actionsPath;
    if (resources->FindFile(actionsFile, folder, false))
        actionsPath = folder + actionsFile;
    else
        CLog::LogText("description", LOG_NOTICE, "There's no parameter actions XML.");
    SetActionsFilePath(actionsPath);

    std::string descriptionFolder = mParamXml.empty() ? std::string() : stlutils::GetParentFolder(mParamXml) + "/";
    mControllersXml.clear();
    if (!descriptionFolder.empty()) {
        for (const char* name : {"controllers/controllers.prefmidi.xml", "controllers/controllers-common.prefmidi.xml"}) {
            if (FileExists(descriptionFolder + name)) {
                mControllersXml = descriptionFolder + name;
                break;
            }
        }
    }

    const std::string guiFile = stem + "_gui.xml";
    mGuiXml.clear();
    if (resources->FindFile(guiFile, folder, false))
        mGuiXml = folder + guiFile;
    else
        LogFileNotFound(__FILE__, __LINE__, "filename_gui", guiFile, "mGUIXML", mGuiXml);

    CLog::LogTextAndString("description", LOG_NOTICE, "Set Resources Folder to : ", descriptionFolder);
    if (!descriptionFolder.empty())
        resources->SetResourcesFolder(descriptionFolder);
}

// --- FUnknown ------------------------------------------------------------------------------

tresult PLUGIN_API BaseController::queryInterface(const TUID inIid, void** outObject)
{
    if (outObject == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(inIid, IMidiMapping::iid)) {
        addRef();
        *outObject = static_cast<IMidiMapping*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(inIid, IVst2WrapperPeer::iid)) {
        addRef();
        *outObject = static_cast<IVst2WrapperPeer*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(inIid, outObject);
}

void BaseController::SetVst2Host(Vst2::Effect* /*inEffect*/, Vst2::HostCallback /*inCallback*/)
{
    LogAbsent("the NKS host integration");
}

intptr_t BaseController::OnVendorSpecific(int32_t /*inIndex*/, intptr_t /*inValue*/, void* /*inPtr*/, float /*inOpt*/)
{
    return 0;
}

// --- The standalone application ------------------------------------------------------------

namespace {

// The link's notifications go out through the object's own notifier.
class NotifierNotifications final : public IStandaloneNotifications {
public:
    explicit NotifierNotifications(StandaloneHostNotifier& inNotifier) : mNotifier(inNotifier) {}
    void NotifyCode1(const std::string& inPort) override { mNotifier.NotifyCode1(inPort); }
    void NotifyCode2(const std::string& inPort) override { mNotifier.NotifyCode2(inPort); }
    void NotifyCode4(bool inEnabled) override { mNotifier.NotifyCode4(inEnabled); }
    void NotifyCode5(const std::string& inPort) override { mNotifier.NotifyCode5(inPort); }
    void NotifyCode6(const std::string& inPort) override { mNotifier.NotifyCode6(inPort); }
    void NotifyCode8(uint8_t inInputs, uint8_t inOutputs) override { mNotifier.NotifyCode8(inInputs, inOutputs); }

private:
    StandaloneHostNotifier& mNotifier;
};

} // namespace

void BaseController::AttachReceiver(IStandaloneHostReceiver* inReceiver)
{
    StandaloneHostNotifier::AttachReceiver(inReceiver);
    if (inReceiver == nullptr)
        return;
    NotifierNotifications notifications(*this);
    mStandaloneLink.SendPortSettings(notifications);
    if (!GetPendingValues().empty()) {
        if (GetReceiver() != nullptr)
            NotifyCode16(GetPendingValues());
        ClearPendingValues();
    }
    NotifySampleRateRange(static_cast<int32_t>(mMinSampleRate), static_cast<int32_t>(mMaxSampleRate));
}

void BaseController::OnStandaloneHostMessage(int32_t inType, const void* inData, size_t inSize)
{
    mStandaloneLink.OnStandaloneHostMessage(inType, inData, inSize);
}

// --- Parameter values from the host ---------------------------------------------------------

tresult PLUGIN_API BaseController::setParamNormalized(ParamID inId, Vst::ParamValue inValue)
{
    int32_t result = 1;
    GuiLibrary::CallOnMessageThread([&] { result = ControllerServices::setParamNormalized(inId, inValue); });
    return result == 0 ? kResultOk : kResultFalse;
}

namespace {

double WithinUnitRange(double inValue)
{
    return inValue >= 0.0 ? std::min(inValue, 1.0) : 0.0;
}

} // namespace

Vst::ParamValue PLUGIN_API BaseController::getParamNormalized(ParamID inId)
{
    double value = 0.0;
    GuiLibrary::CallOnMessageThread([&] { value = ControllerServices::getParamNormalized(inId); });
    return WithinUnitRange(value);
}

tresult PLUGIN_API BaseController::getParameterInfo(int32 inIndex, ParameterInfo& outInfo)
{
    const tresult result = SingleComponentEffect::getParameterInfo(inIndex, outInfo);
    if (result == kResultTrue || result == kResultOk)
        outInfo.defaultNormalizedValue = WithinUnitRange(outInfo.defaultNormalizedValue);
    return result;
}

tresult PLUGIN_API BaseController::setComponentHandler(IComponentHandler* inHandler)
{
    tresult result = kResultFalse;
    GuiLibrary::CallOnMessageThread([&] { result = SingleComponentEffect::setComponentHandler(inHandler); });
    return result;
}

// --- Editor, units, MIDI mapping -----------------------------------------------------------

IPlugView* PLUGIN_API BaseController::createView(FIDString /*inName*/)
{
    // The editor comes with the GUI builder; until then the host gets no view, as VST3 allows.
    LogAbsent("the GUI builder and editor");
    return nullptr;
}

tresult PLUGIN_API BaseController::setKnobMode(KnobMode /*inMode*/)
{
    return kResultOk;
}

tresult PLUGIN_API BaseController::openHelp(TBool /*inOnlyCheck*/)
{
    return kResultFalse;
}

tresult PLUGIN_API BaseController::openAboutBox(TBool /*inOnlyCheck*/)
{
    // Without an editor there is no about box to show.
    return kResultOk;
}

tresult PLUGIN_API BaseController::getUnitByBus(MediaType inType, BusDirection inDirection, int32 inBusIndex,
                                                int32 inChannel, UnitID& outUnitId)
{
    if (inType == kEvent && inDirection == kInput && inBusIndex == 0 && inChannel >= 0 && inChannel <= 15) {
        outUnitId = inChannel + 1;
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API BaseController::setUnitProgramData(int32 /*inListOrUnitId*/, int32 /*inProgramIndex*/,
                                                      IBStream* /*inData*/)
{
    return kResultFalse;
}

tresult PLUGIN_API BaseController::getMidiControllerAssignment(int32 inBusIndex, int16 inChannel,
                                                               CtrlNumber inController, ParamID& outId)
{
    // No MIDI configuration manager yet: MPE and learnt assignments wait for it, the channel
    // filter of "MIDI Channel" applies.
    if (inChannel < 0 || inChannel > 15 || inBusIndex != 0)
        return kResultFalse;
    const std::optional<int32_t> channelParam = GetReservedInternalParamId(5, 0); // "MIDI Channel"
    if (channelParam) {
        const float value = GetParamFloatValue(static_cast<uint32_t>(*channelParam));
        const BaseParameter* param = FindParamOrNull(static_cast<uint32_t>(*channelParam));
        if (param != nullptr && param->IsDiscrete() && value >= 0.0f) {
            const uint32_t filter = param->GetItemIndex(value);
            if (filter != 0 && static_cast<int32>(filter) - 1 != inChannel)
                return kResultFalse;
        }
    }
    // The instrument's own controller parameters (mod wheel, pitch bend, ...).
    for (uint32_t name = 0; name < kVst3ControllerParams.size(); ++name) {
        if (kVst3ControllerParams[name].mController != inController)
            continue;
        const ReservedParamIdTables& set = GetReservedParamIdSets().GetActive();
        if (const std::optional<int32_t> id =
                set.GetVst3ControllerEntry(0, Vst3ControllerEntryIndex(name, static_cast<uint32_t>(inChannel) + 1)).Get()) {
            outId = static_cast<ParamID>(*id);
            return kResultOk;
        }
        if (const std::optional<int32_t> id = set.GetVst3ControllerEntry(0, Vst3ControllerEntryIndex(name, 0)).Get()) {
            outId = static_cast<ParamID>(*id);
            return kResultOk;
        }
    }
    if (inController < 0 || inController > 129)
        return kResultFalse;
    const uint32_t first = GetFirstMidiHelperId();
    if (first == InstrumentParamDesc::kUnsetIndex)
        return kResultFalse;
    outId = static_cast<ParamID>(static_cast<uint32_t>(inController) + first + static_cast<uint32_t>(inChannel) * 130u);
    VLOG("midi", LOG_DEBUG,
         VOLMANE_LOCATED_PREFIX() << "get midi assignment : cc %u, chan %u, tag %u\n" << inController << " "
                                  << inChannel << " " << outId);
    return kResultOk;
}

// --- Small operations ----------------------------------------------------------------------

bool BaseController::IsSlotStateBusy()
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        if (LiveSlot(slot).mEditHold.load())
            return true;
    return mPresetLoadingFlag.load() || IsApplyingState();
}

bool BaseController::HasSlotParameter(const std::string& inName, uint32_t inSlot) const
{
    if (inSlot >= kSlotCount)
        return false;
    const int32_t key = const_cast<BaseController*>(this)->LiveSlot(inSlot).mInstrumentId;
    return key != 0 && GetDescriptors().FindParamIdByName(key, inName).has_value();
}

bool BaseController::TestSlotParameterFlag(uint32_t inBit, const std::string& inName, float* outDefault,
                                           uint32_t inSlot) const
{
    if (inSlot >= kSlotCount)
        return false;
    const int32_t key = const_cast<BaseController*>(this)->LiveSlot(inSlot).mInstrumentId;
    const std::optional<uint32_t> local = key != 0 ? GetDescriptors().FindParamIdByName(key, inName) : std::nullopt;
    if (!local)
        return false;
    const ParamDescriptor& descriptor = GetDescriptorForId(MakeGlobalParamId(inSlot, *local));
    if (outDefault != nullptr && descriptor.mDefaultValue.IsFloat())
        *outDefault = descriptor.mDefaultValue.GetFloat();
    return (descriptor.mFlags & (1u << inBit)) != 0;
}

void BaseController::SetParameterTitle(int32_t inParamId, const std::string& inText)
{
    if (inParamId == -1)
        return;
    VstParam* param = FindHostParam(static_cast<uint32_t>(inParamId), GetLiveSlotView(GetSlotOfParamId(inParamId)));
    if (param == nullptr)
        return;
    const std::string current = FromString128(param->getInfo().title);
    const std::string title = inText.empty() ? GetDescriptorForId(static_cast<uint32_t>(inParamId)).mName : inText;
    if (current == inText || current == title)
        return;
    CopyToString128(title, param->getInfo().title);
    if (componentHandler != nullptr && IsInitialised() && !mPresetLoadingFlag.load() && !IsApplyingState())
        componentHandler->restartComponent(kParamTitlesChanged);
}

void BaseController::ClearUnitsAndProgramLists()
{
    // The object follows its program lists through the framework's update handler, which keys
    // them by address: a list that went without its dependency removed would hand this object's
    // stale entry to whatever object is made at that address next.
    for (const auto& list : programLists)
        if (list)
            list->removeDependent(static_cast<Steinberg::Vst::EditControllerEx1*>(this));
    units.clear();
    programLists.clear();
    programIndexMap.clear();
}

bool BaseController::ShouldReadAllParams(int32_t /*inSlotIndex*/)
{
    return false;
}

const IParametersModifier::EngineExtras* BaseController::GetEngineExtras(int32_t /*inSlotIndex*/)
{
    return nullptr;
}

// --- Host identification -------------------------------------------------------------------

bool BaseController::IsAuWrapper() const
{
    return IsAuWrapperName(mHostName);
}

bool BaseController::IsVst2Wrapper() const
{
    return IsVst2WrapperName(mHostName);
}

bool BaseController::IsStandaloneHost() const
{
    return IsStandaloneHostName(mHostName);
}

bool BaseController::IsAaxModuleHost() const
{
    return IsAaxModuleHostName(mHostName);
}

bool BaseController::IsInDirectHost() const
{
    return IsDirectHostName(mHostName);
}

void BaseController::ReadHostName(FUnknown* inContext)
{
    mHostName.clear();
    if (inContext == nullptr)
        return;
    IHostApplication* application = nullptr;
    if (inContext->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&application)) != kResultOk ||
        application == nullptr)
        return;
    String128 name{};
    if (application->getName(name) == kResultOk) {
        name[127] = 0;
        mHostName = FromString128(name);
    }
    application->release();
}

// --- The message-thread channel ------------------------------------------------------------

void BaseController::PostToMessageThread(std::function<void()> inTask)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) {
        inTask();
        return;
    }
    juce::MessageManager::callAsync(std::move(inTask));
}

void BaseController::PostToMessageThread(const ControllerMessage& inMessage)
{
    std::lock_guard<std::mutex> lock(mListenerMutex);
    if (!mListener) {
        // Before the first initialize: the services' own channel.
        ControllerServices::PostToMessageThread(inMessage);
        return;
    }
    mListener->postMessage(new BaseControllerMessageListener::PostMessageToMessageQueue(
        inMessage.mType, inMessage.mFirst, inMessage.mSecond, inMessage.mValue));
}

void BaseController::HandleListenerMessage(int32_t inType, int32_t inFirst, int32_t inSecond, const ParamValue& inValue)
{
    HandleControllerMessage({inType, inFirst, inSecond, inValue});
}

void BaseController::HandleOtherControllerMessage(const ControllerMessage& inMessage)
{
    switch (inMessage.mType) {
    case ControllerMessage::eApplyReceivedState:
        ApplyReceivedState();
        break;
    case ControllerMessage::eShowUnsupportedSampleRate:
        // The warning is shown by the editor's message popup.
        LogAbsent("the editor (unsupported sample rate warning)");
        break;
    case ControllerMessage::eLoadMonoStereoDefaultPreset:
        LogAbsent("the mono/stereo default presets");
        break;
    case ControllerMessage::eUpdatePurchasablePacks:
        LogAbsent("the pack store");
        break;
    default:
        break;
    }
}

void BaseController::OnListenerTimer(int inTimerId)
{
    switch (inTimerId) {
    case BaseControllerMessageListener::eEngineSwapTimer:
        FinishEngineSwaps();
        break;
    case BaseControllerMessageListener::eHardwareBrowseTimer:
    case BaseControllerMessageListener::ePartTabTimer:
        LogAbsent("the hardware controller manager");
        break;
    case BaseControllerMessageListener::eEditorFocusTimer:
        LogAbsent("the GUI builder and editor");
        break;
    case BaseControllerMessageListener::ePreviewReleaseTimer:
        LogAbsent("the preset preview player");
        break;
    default:
        break;
    }
}

BaseControllerMessageListener::BaseControllerMessageListener(BaseController* inController) : mController(inController)
{
}

BaseControllerMessageListener::~BaseControllerMessageListener()
{
    for (int timer = eEngineSwapTimer; timer <= ePreviewReleaseTimer; ++timer)
        stopTimer(timer);
}

void BaseControllerMessageListener::handleMessage(const juce::Message& inMessage)
{
    if (mController == nullptr)
        return;
    if (const auto* message = dynamic_cast<const PostMessageToMessageQueue*>(&inMessage))
        mController->HandleListenerMessage(message->mType, message->mFirst, message->mSecond, message->mValue);
}

void BaseControllerMessageListener::timerCallback(int inTimerId)
{
    if (mController != nullptr)
        mController->OnListenerTimer(inTimerId);
}

// --- Slot views and small slot operations --------------------------------------------------

bool BaseController::IsOnLoaderThread() const
{
    return GetSlotSetMode() == 1;
}

int32_t BaseController::GetLoaderStateOnThisThread() const
{
    return GetSlotSetMode();
}

SlotRecord& BaseController::SlotForThisThread(uint32_t inSlot)
{
    return IsOnLoaderThread() ? PendingSlot(inSlot) : LiveSlot(inSlot);
}

bool BaseController::SlotHasInstrument(uint32_t inSlot)
{
    return inSlot < kSlotCount && SlotForThisThread(inSlot).mInstrumentId != 0;
}

std::string BaseController::CleanControllerName(const std::string& inDeviceName)
{
    // Each " dd " (two digits 1 to 9 between blanks) becomes one blank, left to right; a match
    // takes its closing blank with it.
    auto isDigit = [](char inChar) { return inChar >= '1' && inChar <= '9'; };
    std::string cleaned;
    cleaned.reserve(inDeviceName.size());
    for (size_t i = 0; i < inDeviceName.size();) {
        if (i + 3 < inDeviceName.size() && inDeviceName[i] == ' ' && isDigit(inDeviceName[i + 1]) &&
            isDigit(inDeviceName[i + 2]) && inDeviceName[i + 3] == ' ') {
            cleaned.push_back(' ');
            i += 4;
        } else {
            cleaned.push_back(inDeviceName[i++]);
        }
    }
    for (char& c : cleaned)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return cleaned;
}

void BaseController::SelectMidiControllerByName(const std::string& inDeviceName)
{
    const std::optional<int32_t> id = GetReservedInternalParamId(7, 0); // "MIDI Controller"
    if (id) {
        SetParamValue(eOriginController, static_cast<uint32_t>(*id), ParamValue(0.0f));
        const std::string cleaned = CleanControllerName(inDeviceName);
        const ParamDescriptor& descriptor = GetDescriptorForId(static_cast<uint32_t>(*id));
        const std::vector<std::string>& items = descriptor.GetItemList().mItems;
        for (size_t i = 0; i < items.size(); ++i) {
            std::string upper = items[i];
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper != cleaned)
                continue;
            const float value = items.size() > 1 ? static_cast<float>(i) / static_cast<float>(items.size() - 1) : 0.0f;
            SetParamValue(eOriginController, static_cast<uint32_t>(*id), ParamValue(value));
            break;
        }
    }
    // The preset browser also learns the device's name once it exists.
    LogAbsent("the preset browser controller");
}

void BaseController::QueueDeferredEditorCall(std::function<void(BaseController&)> inCall)
{
    mDeferredEditorCalls.push_back(std::move(inCall));
}

void BaseController::CreateSlotUIBuilder(int32_t /*inSlot*/, const std::string& /*inInstrumentName*/)
{
    LogAbsent("the GUI builder and editor");
}

void BaseController::OnCurrentPresetChanged()
{
    // The hardware controllers show the preset's modified state once they exist.
}

} // namespace Volmane::WrapperLib
