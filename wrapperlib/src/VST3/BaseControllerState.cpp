// The state chunk: the text archive of one PresetData (the current preset's values and
// identity, with the reserved "__STATE__RESERVED__" entries) written by getState and read by
// setState, and the application of a received state on the message thread.
#include <cmath>
#include <cstring>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "jucevolmanelib/src/Preset/StateDebugFiles.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "wrapperlib/src/VST3/BaseController.h"
#include "wrapperlib/src/VST3/HostIdentification.h"
#include "wrapperlib/src/VST3/StateStreams.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;
using JuceVolmaneLib::PresetData;

namespace {

constexpr const char* kCategory = "state";
constexpr const char* kModifiedKey = "__STATE__RESERVED__MODIFIED";
constexpr const char* kMidiConfigKey = "__STATE__RESERVED__MIDICONFIG";

void LogFailedCondition(const char* inCondition, const std::string& inText)
{
    VLOG(kCategory, LOG_ERROR,
         "Condition failed  => " << inCondition << "\nin file : " << stlutils::FileNameFromPath(__FILE__, "/\\")
                                 << "\n" << inText);
}

// Saved controller names and the names their models have now.
std::string CurrentControllerName(const std::string& inSaved)
{
    if (inSaved == "Tessel 25" || inSaved == "Tessel 49" || inSaved == "Tessel 61" || inSaved == "Tessel 88")
        return "Tessel";
    if (inSaved == "Tessel 3" || inSaved == "Tessel mk3")
        return "Tessel mk3";
    if (inSaved == "Tessel mkII 88")
        return "Tessel mkII";
    if (inSaved == "Larkspan MKII")
        return "Larkspan mkII";
    return inSaved;
}

// Clears the applying-state flag on every path out of an application.
struct ApplyingStateScope {
    explicit ApplyingStateScope(ControllerServices& inOwner) : mOwner(inOwner) { mOwner.SetApplyingState(true); }
    ~ApplyingStateScope() { mOwner.SetApplyingState(false); }
    ControllerServices& mOwner;
};

} // namespace

// --- getState --------------------------------------------------------------------------------

tresult PLUGIN_API BaseController::getState(IBStream* outState)
{
    VLOG(kCategory, LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[getState] ");
    if (outState == nullptr)
        return kInvalidArgument;
    std::string bytes;
    tresult result = kResultFalse;
    GuiLibrary::CallOnMessageThread([&] { result = GetStateOnMessageThread(bytes); });
    if (result != kResultOk)
        return result;
    // A host whose stream takes less than the whole chunk would store a state that cannot be read.
    return WriteStateToStream(outState, bytes) ? kResultOk : kResultFalse;
}

tresult BaseController::GetStateOnMessageThread(std::string& outBytes)
{
    try {
        JuceVolmaneLib::PresetManager* manager = GetPresetManager();
        if (manager == nullptr)
            throw std::runtime_error("no preset manager: the object is not initialised");
        PresetData data = manager->GetCurrentPreset();
        data.mParameters.clear();
        CapturePresetValues(data, 0, eParamSavedInState);
        data.mId = manager->GetCurrentPresetId();
        if (data.mId.mName.empty() || data.mId.mBank.empty()) {
            data.mId.mName = "STATE";
            data.mId.mBank = "STATE";
        }
        AddReservedStateEntries(data);
        VLOG(kCategory, LOG_INFO, "[getState] Bank:" << data.mId.mBank << " Preset:" << data.mId.mName);
        outBytes = JuceVolmaneLib::WritePresetArchive(data);
        JuceVolmaneLib::WriteDebugStateFile(data, "debug_getStateController.bin");
        return kResultOk;
    } catch (const std::exception& e) {
        LogFailedCondition("getState", e.what());
        return kResultFalse;
    } catch (...) {
        LogFailedCondition("getState", "unknown exception");
        return kResultFalse;
    }
}

void BaseController::AddReservedStateEntries(PresetData& ioData)
{
    JuceVolmaneLib::PresetManager* manager = GetPresetManager();
    if (manager == nullptr)
        return;
    ioData.mTexts[kModifiedKey].assign(1, manager->IsModified() ? '1' : '0');
    // The browser's context (liked filter, playlist, stage view) is saved once a preset
    // browser exists; a project saved without one keeps whatever context it already carried.
    if (manager->FindPresetBrowserController() == nullptr)
        LogAbsent("the preset browser controller");
    // The MIDI configuration is serialised by the MIDI configuration manager; without it, a
    // configuration received with a state stays in the preset's texts and is saved again.
    LogAbsent("the MIDI configuration manager");
}

// --- setState --------------------------------------------------------------------------------

tresult PLUGIN_API BaseController::setState(IBStream* inState)
{
    VLOG(kCategory, LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[setState] ");
    try {
        if (inState == nullptr) {
            VLOG(kCategory, LOG_NOTICE, VOLMANE_LOCATED_PREFIX() << "Empty state");
            return kResultOk;
        }
        const int32_t n = ++mSetStateCounter;
        DebugStreamAdapter debugStream(inState);
        JuceVolmaneLib::WriteDebugStreamFile(&debugStream, "debug_setStateControllerIBStream" + std::to_string(n) + ".bin");
        // Read into a record of its own: a failed read leaves the pending state as it was.
        PresetData received;
        const tresult read = readState(inState, received);
        {
            const PresetData& named = read == kResultOk ? received : mPendingState;
            std::lock_guard<std::mutex> lock(mPendingStateMutex);
            VLOG(kCategory, LOG_INFO, "[setState] Bank:" << named.mId.mBank << " Preset:" << named.mId.mName);
        }
        if (read != kResultOk) {
            VLOG(kCategory, LOG_WARNING, "setState error" << read);
            return read == kInvalidArgument ? kResultOk : kResultFalse;
        }
        mStateReceived.store(true);
        JuceVolmaneLib::WriteDebugStateFile(received, "debug_setStateController" + std::to_string(n) + ".bin");
        {
            std::lock_guard<std::mutex> lock(mPendingStateMutex);
            if (mComponentState.mId.mFromState) {
                for (const auto& [name, value] : mComponentState.mParameters)
                    received.mParameters[name] = value;
                mComponentState = PresetData();
            }
            mPendingState = std::move(received);
        }
        // On the message thread the state is applied before this call returns.
        PostControllerMessage(ControllerMessage::eApplyReceivedState, 2, 0.0f);
        return kResultOk;
    } catch (const std::exception& e) {
        LogFailedCondition("setState", e.what());
        return kResultFalse;
    } catch (...) {
        LogFailedCondition("setState", "unknown exception");
        return kResultFalse;
    }
}

tresult PLUGIN_API BaseController::setComponentState(IBStream* inState)
{
    if (!IsAuWrapper() || mHostCode != eHostFruityLoops)
        return kResultOk;
    PresetData received;
    const tresult read = readState(inState, received);
    if (read == kResultOk) {
        std::lock_guard<std::mutex> lock(mPendingStateMutex);
        mComponentState = std::move(received);
    }
    return read;
}

PresetData BaseController::GetPendingState() const
{
    std::lock_guard<std::mutex> lock(mPendingStateMutex);
    return mPendingState;
}

tresult BaseController::readState(IBStream* inStream, PresetData& ioTarget)
{
    try {
        if (inStream == nullptr) {
            CLog::LogText(kCategory, LOG_NOTICE, "Empty component state");
            return kInvalidArgument;
        }
        int64 start = 0;
        inStream->tell(&start);
        char first = 0;
        int32 count = 0;
        if (inStream->read(&first, 1, &count) != kResultOk || count != 1) {
            CLog::LogText(kCategory, LOG_NOTICE, "Size null");
            return kInvalidArgument;
        }
        inStream->seek(start, IBStream::kIBSeekSet, nullptr);
        // The stream is read once; the wrapper, the header test and the header search work
        // on the bytes.
        const std::string bytes = ReadRestOfStream(inStream);

        PresetData candidate;
        bool read = false;
        std::string chunk;
        const Vst2StateRead wrapped = ReadVst2StateWrapper(bytes, chunk);
        if (wrapped != Vst2StateRead::eNotWrapped) {
            if (wrapped != Vst2StateRead::eChunk || chunk.empty())
                return kResultFalse;
            try {
                JuceVolmaneLib::ReadPresetArchive(chunk, candidate);
                read = true;
            } catch (const std::exception& e) {
                LogFailedCondition("ReadPresetArchive", e.what());
            }
        } else {
            try {
                JuceVolmaneLib::ReadPresetArchive(bytes, candidate);
                read = true;
            } catch (const std::exception&) {
                // Bytes that start with the header and still fail are refused whole; an
                // archive that starts further on is tried once more from its header.
                if (!StartsWithArchiveHeader(bytes)) {
                    const size_t offset = FindArchiveHeader(bytes);
                    candidate = PresetData();
                    try {
                        JuceVolmaneLib::ReadPresetArchive(std::string_view(bytes).substr(offset), candidate);
                        read = true;
                    } catch (const std::exception& e) {
                        LogFailedCondition("ReadStateFromStream", e.what());
                    }
                }
            }
        }
        if (!read)
            return kResultFalse;
        candidate.mId.mFromState = true;
        candidate.mId.mStateText = candidate.mId.mInstrumentVersion;
        candidate.mId.mTransient1 = 0;
        candidate.mId.mTransient2 = 0;
        candidate.UpdateAfterLoad();
        ioTarget = std::move(candidate);
        return kResultOk;
    } catch (const std::exception& e) {
        LogFailedCondition("readState", e.what());
        return kResultFalse;
    } catch (...) {
        LogFailedCondition("readState", "unknown exception");
        return kResultFalse;
    }
}

// --- Applying a state ------------------------------------------------------------------------

bool BaseController::setStateFromPresetData(PresetData inData, bool inApplyModified)
{
    VLOG(kCategory, LOG_DEBUG, "In : " << VOLMANE_LOCATED_PREFIX() << "[setStateFromPresetData] ");
    JuceVolmaneLib::PresetManager* manager = GetPresetManager();
    if (manager == nullptr)
        return false;
    if (manager->GetLoader().IncludesForbiddenInstrument(inData))
        return false;
    const ApplyingStateScope applying(*this);
    if (manager->FindPresetBrowserController() == nullptr)
        LogAbsent("the preset browser controller");
    bool modified = false;
    const auto entry = inData.mTexts.find(kModifiedKey);
    if (inApplyModified && entry != inData.mTexts.end() && entry->second == "1" && IsInitialised()) {
        inData.mTexts.erase(entry);
        modified = true;
    }
    JuceVolmaneLib::PresetLoadRequest request;
    request.mPath.clear();
    request.mSlot = 0;
    request.mReadFlags = 0;
    const bool result = manager->LoadPresetIntoSlot(inData, request);
    if (modified)
        manager->MarkCurrentPresetModified();
    VLOG(kCategory, LOG_DEBUG, "Out : " << VOLMANE_LOCATED_PREFIX() << "[setStateFromPresetData] ");
    return result;
}

bool BaseController::ApplyReceivedState()
{
    mApplyingReceivedState.store(true);
    const PresetData pending = GetPendingState();
    const bool result = setStateFromPresetData(pending, true);
    if (!IsStandaloneHost()) {
        if (const std::optional<int32_t> id = GetReservedInternalParamId(8, 0)) { // "MidiControllerName"
            std::string saved;
            if (const auto data = FindParamData(static_cast<uint32_t>(*id)))
                saved.assign(reinterpret_cast<const char*>(data->first), strnlen(reinterpret_cast<const char*>(data->first), data->second));
            CLog::LogTextAndString(kCategory, LOG_NOTICE, "Midi controller saved in state ", saved);
            SelectMidiControllerByName(CurrentControllerName(saved));
        }
    }
    if (pending.mTexts.count(kMidiConfigKey) != 0)
        LogAbsent("the MIDI configuration manager");
    mApplyingReceivedState.store(false);
    LogAbsent("the parameter mapping manager");
    return result;
}

// --- Values of a preset ----------------------------------------------------------------------

void BaseController::CapturePresetValues(PresetData& ioPreset, uint32_t inSlot, uint32_t inFlagMask)
{
    if (inSlot >= kSlotCount)
        return;
    // The slot's parameter objects exist only where its registration found a table, and
    // that table is the record's.
    const SlotRecord& slot = SlotForThisThread(inSlot);
    const InstrumentParamDesc* table = slot.mTable;
    if (table == nullptr)
        return;
    auto capture = [&](const ParamDescriptor& inDescriptor, const BaseParameter* inParam) {
        // A stream parameter's data is the address of the engine's stream record: it means
        // nothing in another process and is never stored.
        if (inParam == nullptr || (inDescriptor.mFlags & inFlagMask) == 0 || inDescriptor.mIsStream)
            return;
        const ParamValue& value = inParam->GetValue();
        if (value.IsFloat())
            ioPreset.mParameters[inDescriptor.mName] = value.GetFloat();
        else
            ioPreset.mTexts[inDescriptor.mName].assign(reinterpret_cast<const char*>(value.GetData()), value.GetSize());
    };
    const std::vector<ParamDescriptor>& host = table->GetVstParamDescriptors();
    for (size_t i = 0; i < host.size() && i < slot.mHostParameters.size(); ++i)
        capture(host[i], slot.mHostParameters[i]);
    const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
    for (size_t i = 0; i < internal.size() && i < slot.mInternalParameters.size(); ++i)
        capture(internal[i], slot.mInternalParameters[i].get());
}

void BaseController::ApplyPresetValue(const ParamDescriptor& inDescriptor, uint32_t inGlobalId, const PresetData& inPreset)
{
    BaseParameter* param = FindParam(inGlobalId, GetSlotView(GetSlotOfParamId(inGlobalId)));
    if (param == nullptr)
        return;
    if (inDescriptor.mDefaultValue.IsFloat()) {
        float value = inDescriptor.mDefaultValue.GetFloat();
        const auto found = inPreset.mParameters.find(inDescriptor.mName);
        // A value that is not a number in 0..1 cannot come from this system: the default stands.
        if (found != inPreset.mParameters.end() && std::isfinite(found->second))
            value = std::clamp(found->second, 0.0f, 1.0f);
        param->SetValue(ParamValue(value), eOriginPresetLock, false);
        if (mProcessDataManager)
            mProcessDataManager->SetSlotValue(GetSlotOfParamId(inGlobalId), GetLocalParamId(inGlobalId), value);
        return;
    }
    const auto found = inPreset.mTexts.find(inDescriptor.mName);
    const uint64_t size = inDescriptor.mDefaultValue.GetSize();
    if (found != inPreset.mTexts.end() &&
        (found->second.size() == size || inDescriptor.HasFlag(eParamVariableSize)))
        param->SetValue(ParamValue(found->second.data(), found->second.size()), eOriginPresetLock, false);
    else
        param->SetValue(inDescriptor.mDefaultValue, eOriginPresetLock, false);
}

bool BaseController::GetCurrentPresetData(PresetData& ioPreset, int32_t inSlot)
{
    if (inSlot < 0 || inSlot >= static_cast<int32_t>(kSlotCount))
        return false;
    CapturePresetValues(ioPreset, static_cast<uint32_t>(inSlot), eParamSavedInPreset);
    return true;
}

} // namespace Volmane::WrapperLib
