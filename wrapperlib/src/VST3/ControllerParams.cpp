// Parameter registration, lookups, reserved parameters and the small services of the
// controller face.
#include "wrapperlib/src/VST3/ControllerServices.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "basictools/CLog.h"
#include "basictools/CTiming.h"
#include "basictools/Resources.h"
#include "basictools/platform/Platform.h"
#include "wrapperlib/src/Params/LocatedLog.h"
#include "jucevolmanelib/src/Preset/AsyncPresetLoader.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/Params/ReservedParams.h"
#include "wrapperlib/src/VST3/ControllerSupport.h"

namespace Volmane::WrapperLib {

namespace {

enum ReservedFamily : uint32_t {
    eFamilySlot = 0,
    eFamilyVst = 1,
    eFamilyInternal = 2,
};

std::string IdText(uint32_t inParamId)
{
    return inParamId == kParamNotFound ? std::string("-1") : std::to_string(inParamId);
}

} // namespace

void ControllerServices::LogAbsent(const char* inPeer)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    if (reported.emplace(inPeer).second)
        CLog::LogTextAndString("internal", LOG_WARNING, "Controller runs without ", inPeer);
}

// --- Slot views -----------------------------------------------------------------------------

SlotView ControllerServices::GetLiveSlotView(uint32_t inSlot)
{
    if (inSlot >= kSlotCount)
        return {};
    return {&mLiveSlots[inSlot], &mHostParams, &mNotifiers[0][inSlot], inSlot, false};
}

SlotView ControllerServices::GetPendingSlotView(uint32_t inSlot)
{
    if (inSlot >= kSlotCount)
        return {};
    return {&mPendingSlots[inSlot], &mPendingHostParams, &mNotifiers[1][inSlot], inSlot, true};
}

SlotView ControllerServices::GetSlotView(uint32_t inSlot)
{
    return GetSlotSetMode() == 1 ? GetPendingSlotView(inSlot) : GetLiveSlotView(inSlot);
}

SlotView ControllerServices::GetParamTableForId(uint32_t inParamId)
{
    return GetSlotView(GetSlotOfParamId(inParamId));
}

SlotParamView ControllerServices::MakeBindingView(const SlotView& inView) const
{
    SlotParamView view;
    if (inView.mSlot == nullptr)
        return view;
    view.mSlotId = inView.mSlot->mInstrumentId;
    view.mSlotIndex = inView.mSlotId;
    for (const auto& param : inView.mSlot->mInternalParameters)
        view.mInternalParams.push_back(param.get());
    for (VstParam* param : inView.mSlot->mHostParameters)
        view.mHostParams.push_back(param);
    return view;
}

int32_t ControllerServices::GetSlotSetMode() const
{
    return mStagedLoadActive.load() && JuceVolmaneLib::AsyncPresetLoader::IsLoaderThread() ? 1 : 0;
}

// --- Registration ---------------------------------------------------------------------------

bool ControllerServices::AddParameters(const SlotView& inView, int32_t inKey)
{
    if (inView.mSlot == nullptr)
        return true;
    SlotRecord& slot = *inView.mSlot;
    const uint32_t slotId = inView.mSlotId;
    if (inKey != 0 && inKey == slot.mInstrumentId && !slot.mInternalParameters.empty())
        return true;
    // Part slots start over; slot 0's listeners (the controller's own reactions) stay.
    if (slotId != 0 && inView.mNotifier != nullptr)
        inView.mNotifier->Clear();
    slot.mInternalParameters.clear();
    const InstrumentParamDesc* table = inKey != 0 ? mDescriptors.FindSlot(inKey) : nullptr;
    if (table != nullptr) {
        const CTiming timer("Add internal params", LOG_INFO, "timing");
        const std::vector<ParamDescriptor>& internal = table->GetInternalParamDescriptors();
        slot.mInternalParameters.reserve(internal.size());
        for (uint32_t i = 0; i < internal.size(); ++i)
            slot.mInternalParameters.push_back(std::make_unique<InternalParam>(
                MakeGlobalParamId(slotId, kInternalParamBit | i), internal[i], inView.mNotifier));
    }
    if (slotId == 0 && inView.mHostContainer != nullptr)
        inView.mHostContainer->removeAll();
    slot.mOwnedVstParameters.clear();
    slot.mHostParameters.clear();
    if (table != nullptr) {
        const CTiming timer("Add vst params", LOG_INFO, "timing");
        const std::vector<ParamDescriptor>& host = table->GetVstParamDescriptors();
        slot.mHostParameters.reserve(host.size());
        for (uint32_t i = 0; i < host.size(); ++i) {
            auto* param = new VstParam(MakeGlobalParamId(slotId, i), host[i], inView.mNotifier);
            slot.mHostParameters.push_back(param);
            if (slotId == 0 && inView.mHostContainer != nullptr)
                inView.mHostContainer->addParameter(param); // the container takes the reference
            else
                slot.mOwnedVstParameters.emplace_back(param, false);
        }
    }
    ReservedParamIdTables& set =
        inView.mPending ? mReservedParamIds.GetStaging() : mReservedParamIds.GetActive();
    FillReservedParamIds(inKey, set, slotId, mDescriptors);
    slot.mInstrumentId = inKey;
    slot.mTable = table;
    return true;
}

// --- Lookups ----------------------------------------------------------------------------------

VstParam* ControllerServices::FindHostParam(uint32_t inParamId, const SlotView& inView) const
{
    if (inView.mSlot == nullptr || InternalParamIds::IsInternal(inParamId))
        return nullptr;
    const uint64_t base = static_cast<uint64_t>(inView.mSlotId) * kParamIdsPerSlot;
    if (inParamId < base)
        return nullptr;
    const uint64_t index = inParamId - base;
    const std::vector<VstParam*>& list = inView.mSlot->mHostParameters;
    return index < list.size() ? list[index] : nullptr;
}

BaseParameter* ControllerServices::FindParam(uint32_t inParamId, const SlotView& inView) const
{
    if (inView.mSlot == nullptr)
        return nullptr;
    BaseParameter* found = nullptr;
    if (InternalParamIds::IsInternal(inParamId)) {
        const uint64_t base = static_cast<uint64_t>(inView.mSlotId) * kParamIdsPerSlot;
        const uint64_t local = InternalParamIds::GetParamIndex(inParamId);
        if (local >= base && local - base < inView.mSlot->mInternalParameters.size())
            found = inView.mSlot->mInternalParameters[local - base].get();
    } else {
        found = FindHostParam(inParamId, inView);
    }
    if (found == nullptr)
        CLog::LogNamedValues(
            "internal", "Param not found (wrong id) ",
            {NamedValue("inParamId", inParamId),
             NamedValue("InternalParamIds::GetParamIndex(inParamId)", InternalParamIds::GetParamIndex(inParamId)),
             NamedValue("inSlotData.mSlot->mInternalParameters.size()", inView.mSlot->mInternalParameters.size()),
             NamedValue("inSlotData.mVstParameters->getParameterCount()", inView.mSlot->mHostParameters.size()),
             NamedValue("inSlotData.mSlot->mInstrumentUI", inView.mSlot->mInstrumentUI),
             NamedValue("inSlotData.mSlotId", inView.mSlotId)});
    return found;
}

BaseParameter* ControllerServices::FindParamOrNull(uint32_t inParamId)
{
    if (inParamId == kParamNotFound)
        return nullptr;
    return FindParam(inParamId, GetParamTableForId(inParamId));
}

InternalParam* ControllerServices::GetInternalParam(uint32_t inParamId)
{
    if (inParamId == kParamNotFound || !InternalParamIds::IsInternal(inParamId))
        return nullptr;
    const SlotView view = GetParamTableForId(inParamId);
    if (view.mSlot == nullptr)
        return nullptr;
    const uint32_t index = InternalParamIds::GetParamIndex(inParamId) - view.mSlotId * kParamIdsPerSlot;
    return index < view.mSlot->mInternalParameters.size() ? view.mSlot->mInternalParameters[index].get() : nullptr;
}

float ControllerServices::GetParamFloatValue(uint32_t inParamId)
{
    const BaseParameter* param = FindParamOrNull(inParamId);
    if (param == nullptr || !param->GetValue().IsFloat())
        return -1.f;
    return param->GetValue().GetFloat();
}

std::optional<std::pair<const uint8_t*, uint64_t>> ControllerServices::FindParamData(uint32_t inParamId)
{
    const BaseParameter* param = FindParamOrNull(inParamId);
    if (param == nullptr || param->GetValue().IsFloat())
        return std::nullopt;
    return std::make_pair(param->GetValue().GetData(), param->GetValue().GetSize());
}

std::optional<float> ControllerServices::GetParamFloatValueInTable(uint32_t inParamId, const SlotView& inView) const
{
    const BaseParameter* param = FindParam(inParamId, inView);
    if (param == nullptr || !param->GetValue().IsFloat())
        return std::nullopt;
    return param->GetValue().GetFloat();
}

float ControllerServices::GetParamValueAndFlag(uint32_t inParamId, bool& outFlag)
{
    outFlag = false;
    const BaseParameter* param = FindParamOrNull(inParamId);
    if (param == nullptr)
        return -1.f;
    outFlag = param->HasChanged();
    return param->GetValue().IsFloat() ? param->GetValue().GetFloat() : -1.f;
}

const ParamDescriptor& ControllerServices::GetDescriptorForId(uint32_t inParamId) const
{
    static const ParamDescriptor defaultDescriptor = [] {
        ParamDescriptor descriptor;
        descriptor.mName.clear();
        return descriptor;
    }();
    const uint32_t slot = GetSlotOfParamId(inParamId);
    if (slot >= kSlotCount)
        return defaultDescriptor;
    const std::array<SlotRecord, kSlotCount>& records = GetSlotSetMode() == 1 ? mPendingSlots : mLiveSlots;
    const InstrumentParamDesc* table = records[slot].mTable;
    if (table == nullptr)
        return defaultDescriptor;
    const ParamDescriptor* descriptor = table->FindDescriptor(GetLocalParamId(inParamId));
    return descriptor != nullptr ? *descriptor : defaultDescriptor;
}

std::optional<float> ControllerServices::GetParamValue(uint32_t inGlobalId, const SlotParamView* inView)
{
    if (inView != nullptr) {
        const BaseParameter* param = inView->Find(GetLocalParamId(inGlobalId));
        if (param == nullptr || !param->GetValue().IsFloat())
            return std::nullopt;
        return param->GetValue().GetFloat();
    }
    const BaseParameter* param = FindParamOrNull(inGlobalId);
    if (param == nullptr || !param->GetValue().IsFloat())
        return std::nullopt;
    return param->GetValue().GetFloat();
}

IParametersModifier::ValueData ControllerServices::GetParamValueData(uint32_t inGlobalId)
{
    const BaseParameter* param = FindParamOrNull(inGlobalId);
    if (param == nullptr)
        return {};
    return {static_cast<uint32_t>(param->GetValue().GetSize()), param->GetValue().GetData(), param->HasChanged()};
}

// --- Parameter objects of the face ----------------------------------------------------------

ParamInterface& ControllerServices::RequireParam(uint32_t inParamId) const
{
    auto& self = const_cast<ControllerServices&>(*this);
    BaseParameter* param = inParamId == kParamNotFound ? nullptr : self.FindParamOrNull(inParamId);
    if (param == nullptr) {
        CLog::LogNamedValues("internal", "paraminterface is null ",
                             {NamedValue("inParamId", IdText(inParamId)),
                              NamedValue("InternalParamIds::IsInternalParam(inParamId)",
                                         InternalParamIds::IsInternal(inParamId))});
        throw std::out_of_range("ParamInterface " + IdText(inParamId) + " not found");
    }
    return *param;
}

ParamInterface& ControllerServices::GetParamInterface(uint32_t inParamId)
{
    return RequireParam(inParamId);
}

const ParamInterface& ControllerServices::GetParamInterface(uint32_t inParamId) const
{
    return RequireParam(inParamId);
}

ParamInterface& ControllerServices::AddParamAction(uint32_t inParamId, IParamListener* inAction)
{
    ParamInterface& param = RequireParam(inParamId);
    const SlotView view = GetParamTableForId(inParamId);
    if (view.mNotifier != nullptr)
        view.mNotifier->AddListener(inParamId, inAction);
    return param;
}

int32_t ControllerServices::RegisterController(int32_t inParamId, IParamListener* inListener)
{
    const int32_t origin = NextChangeSource();
    if (inParamId != -1 && FindParamOrNull(static_cast<uint32_t>(inParamId)) != nullptr)
        AddParamAction(static_cast<uint32_t>(inParamId), inListener);
    return origin;
}

namespace {

void LogUnknownControllerParam(const char* inName, const char* inIndexName, int32_t inParamId, const char* inFunction,
                               int inLine)
{
    const uint32_t id = static_cast<uint32_t>(inParamId);
    CLog::LogErrorString("internal", LogValueLine(inName, id) + LogValueLine(inIndexName, InternalParamIds::GetParamIndex(id)) +
                                         stlutils::FileNameFromPath(__FILE__, "/\\") + ":" + std::to_string(inLine) +
                                         " [ " + inFunction + " ] ");
}

} // namespace

void ControllerServices::UnregisterController(int32_t inParamId, IParamListener* inListener)
{
    if (inParamId == -1)
        return;
    if (FindParamOrNull(static_cast<uint32_t>(inParamId)) == nullptr) {
        LogUnknownControllerParam("inParamId", "InternalParamIds::GetParamIndex(inParamId)", inParamId,
                                  "Volmane::WrapperLib::BaseController::UnregisterController", __LINE__);
        return;
    }
    RemoveParamListener(static_cast<uint32_t>(inParamId), inListener);
}

void ControllerServices::ChangeRegisteredController(IParamListener* inListener, int32_t inOldParamId,
                                                    int32_t inNewParamId)
{
    if (inOldParamId != -1) {
        if (FindParamOrNull(static_cast<uint32_t>(inOldParamId)) == nullptr)
            LogUnknownControllerParam("inOldParamId", "InternalParamIds::GetParamIndex(inOldParamId)", inOldParamId,
                                      "Volmane::WrapperLib::BaseController::ChangeRegisteredController", __LINE__);
        else
            RemoveParamListener(static_cast<uint32_t>(inOldParamId), inListener);
    }
    if (inNewParamId != -1 && FindParamOrNull(static_cast<uint32_t>(inNewParamId)) != nullptr)
        AddParamAction(static_cast<uint32_t>(inNewParamId), inListener);
}

const InstrumentParamDesc* ControllerServices::GetParamDescriptors() const
{
    return mDescriptors.FindSlot(mLiveSlots[0].mInstrumentId != 0 ? mLiveSlots[0].mInstrumentId : kMainInstrumentKey);
}

void ControllerServices::RemoveParamAction(uint32_t inParamId, IParamListener* inAction)
{
    RemoveParamListener(inParamId, inAction);
}

void ControllerServices::RemoveParamListener(uint32_t inParamId, IParamListener* inListener)
{
    if (inListener == nullptr)
        return;
    for (const auto& [notifier, id] : inListener->GetRegistrations())
        if (id == inParamId) {
            notifier->RemoveListener(inParamId, inListener);
            return;
        }
}

// --- Reserved parameters --------------------------------------------------------------------

std::optional<int32_t> ControllerServices::ReservedLookup(uint32_t inFamily, uint32_t inIndex, uint32_t inSlot) const
{
    const ReservedParamIdTables& set = mReservedParamIds.ForMode(GetSlotSetMode());
    int32_t id = -1;
    switch (inFamily) {
    case eFamilySlot:
        id = set.GetReservedId(inSlot, inIndex);
        break;
    case eFamilyVst:
        id = set.GetReservedVstId(inSlot, inIndex);
        break;
    default:
        id = set.GetReservedInternalId(inSlot, inIndex);
        break;
    }
    return id == -1 ? std::nullopt : std::optional<int32_t>(id);
}

std::optional<int32_t> ControllerServices::GetReservedSlotParamId(uint32_t inIndex, uint32_t inSlot) const
{
    return ReservedLookup(eFamilySlot, inIndex, inSlot);
}

std::optional<int32_t> ControllerServices::GetReservedInternalParamId(uint32_t inIndex, uint32_t inSlot) const
{
    return ReservedLookup(eFamilyInternal, inIndex, inSlot);
}

std::optional<int32_t> ControllerServices::GetReservedVstParamId(uint32_t inIndex, uint32_t inSlot) const
{
    return ReservedLookup(eFamilyVst, inIndex, inSlot);
}

std::optional<int32_t> ControllerServices::GetReservedInternalParamId(int32_t inIndex, int32_t inSlot)
{
    if (inIndex < 0 || inSlot < 0)
        return std::nullopt;
    return ReservedLookup(eFamilyInternal, static_cast<uint32_t>(inIndex), static_cast<uint32_t>(inSlot));
}

std::optional<int32_t> ControllerServices::GetKeyboardReservedParamId(int32_t inIndex, int32_t inSlot)
{
    if (inIndex < 0 || inSlot < 0)
        return std::nullopt;
    return ReservedLookup(eFamilySlot, static_cast<uint32_t>(inIndex), static_cast<uint32_t>(inSlot));
}

int32_t ControllerServices::GetSlotInstrumentId(uint32_t inSlot)
{
    if (inSlot >= kSlotCount)
        return 0;
    return (GetSlotSetMode() == 1 ? mPendingSlots : mLiveSlots)[inSlot].mInstrumentId;
}

bool ControllerServices::HasReservedVstParam(uint32_t inIndex, uint32_t inSlot) const
{
    return GetReservedVstParamId(inIndex, inSlot).has_value();
}

bool ControllerServices::HasReservedInternalParam(uint32_t inIndex, uint32_t inSlot) const
{
    return GetReservedInternalParamId(inIndex, inSlot).has_value();
}

ParamInterface* ControllerServices::FindReserved(int32_t inId) const
{
    auto& self = const_cast<ControllerServices&>(*this);
    const uint32_t id = static_cast<uint32_t>(inId);
    return self.FindParam(id, self.GetParamTableForId(id));
}

bool ControllerServices::AddReservedInternalParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction)
{
    const std::optional<int32_t> id = ReservedLookup(eFamilyInternal, inIndex, inSlot);
    if (!id)
        return false;
    AddParamAction(static_cast<uint32_t>(*id), inAction);
    return true;
}

bool ControllerServices::RemoveReservedInternalParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction)
{
    const std::optional<int32_t> id = ReservedLookup(eFamilyInternal, inIndex, inSlot);
    if (!id)
        return false;
    RemoveParamListener(static_cast<uint32_t>(*id), inAction);
    return true;
}

bool ControllerServices::AddReservedSlotParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction)
{
    const std::optional<int32_t> id = GetReservedSlotParamId(inIndex, inSlot);
    if (!id)
        return false;
    AddParamAction(static_cast<uint32_t>(*id), inAction);
    return true;
}

bool ControllerServices::RemoveReservedSlotParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction)
{
    const std::optional<int32_t> id = GetReservedSlotParamId(inIndex, inSlot);
    if (!id)
        return false;
    RemoveParamListener(static_cast<uint32_t>(*id), inAction);
    return true;
}

ParamInterface* ControllerServices::FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot)
{
    const std::optional<int32_t> id = GetReservedSlotParamId(inIndex, inSlot);
    return id ? FindReserved(*id) : nullptr;
}

const ParamInterface* ControllerServices::FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) const
{
    const std::optional<int32_t> id = GetReservedSlotParamId(inIndex, inSlot);
    return id ? FindReserved(*id) : nullptr;
}

ParamInterface& ControllerServices::GetReservedVstParamInterface(uint32_t inIndex, uint32_t inSlot)
{
    const std::optional<int32_t> id = GetReservedVstParamId(inIndex, inSlot);
    ParamInterface* param = id ? FindReserved(*id) : nullptr;
    if (param == nullptr)
        throw std::out_of_range("ParamInterface for reserved vst " +
                                std::string(inIndex < kReservedVstParamNames.size() ? kReservedVstParamNames[inIndex]
                                                                                     : std::string_view{}) +
                                " not found");
    return *param;
}

ParamInterface& ControllerServices::GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot)
{
    const std::optional<int32_t> id = ReservedLookup(eFamilyInternal, inIndex, inSlot);
    ParamInterface* param = id ? FindReserved(*id) : nullptr;
    if (param == nullptr)
        throw std::out_of_range(
            "ParamInterface for reserved internal " +
            std::string(inIndex < kReservedInternalParamNames.size() ? kReservedInternalParamNames[inIndex]
                                                                     : std::string_view{}) +
            " not found");
    return *param;
}

const ParamInterface& ControllerServices::GetReservedVstParamInterface(uint32_t inIndex, uint32_t inSlot) const
{
    return const_cast<ControllerServices&>(*this).GetReservedVstParamInterface(inIndex, inSlot);
}

const ParamInterface& ControllerServices::GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) const
{
    return const_cast<ControllerServices&>(*this).GetReservedInternalParamInterface(inIndex, inSlot);
}

// --- Name resolver --------------------------------------------------------------------------

ParamNameResolver ControllerServices::MakeParamNameResolver(uint32_t inSlot)
{
    return [this, inSlot](const std::string& inName) -> uint32_t {
        if (inSlot >= kSlotCount)
            return kParamNotFound;
        const SlotRecord& record = GetSlotSetMode() == 1 ? mPendingSlots[inSlot] : mLiveSlots[inSlot];
        const std::optional<uint32_t> id = mDescriptors.FindParamIdByName(record.mInstrumentId, inSlot, inName);
        return id ? *id : kParamNotFound;
    };
}

// --- Controller face services ---------------------------------------------------------------

bool ControllerServices::SetMonoMode(bool inMonoInput, bool inMonoOutput)
{
    bool any = false;
    const std::pair<uint32_t, float> values[] = {
        {9, inMonoInput && inMonoOutput ? 1.f : 0.f}, // "Mono"
        {10, inMonoInput ? 1.f : 0.f},                // "MonoInput"
        {11, inMonoOutput ? 1.f : 0.f},               // "MonoOutput"
    };
    for (const auto& [index, value] : values) {
        if (const std::optional<int32_t> id = GetReservedSlotParamId(index, 0)) {
            any = true;
            SetParamValue(eOriginEngine, static_cast<uint32_t>(*id), ParamValue(value));
        }
    }
    return any;
}

void ControllerServices::ResetMidiController()
{
    if (const std::optional<int32_t> id = GetReservedInternalParamId(7, 0)) // "MIDI Controller"
        SetParamValue(eOriginController, static_cast<uint32_t>(*id), ParamValue(0.f));
}

bool ControllerServices::IsAnyMacroEdited()
{
    const ParamInterface* edited = FindReservedSlotParamInterface(14, 0); // "Macro Edited"
    if (edited == nullptr)
        return false;
    if (mMapping == nullptr) {
        LogAbsent("the parameter mapping manager");
        return false;
    }
    for (uint32_t macro = 0; macro < edited->GetItemCount(); ++macro)
        if (mMapping->IsMacroEdited(macro))
            return true;
    return false;
}

JuceVolmaneLib::PresetData ControllerServices::GetCurrentPresetData()
{
    if (mPresetManager == nullptr)
        return {};
    return mPresetManager->GetCurrentPresetData(0);
}

bool ControllerServices::WriteParamNamesFile(const std::string& inPath, uint32_t inSlot)
{
    if (inSlot >= kSlotCount)
        return false;
    const int32_t key = mLiveSlots[inSlot].mInstrumentId;
    std::string path = inPath;
    if (path.empty()) {
        std::string desktop;
        if (!platform::GetKnownFolder(platform::KnownFolder::Desktop, desktop))
            return false;
        path = desktop + "/" + JuceVolmaneLib::GetInstrumentDisplayName(key, true) + "_ParamNames.xml";
    }
    return mDescriptors.WriteParamNamesXml(path, key);
}

bool ControllerServices::GetHostParamInfo(int32_t inParamId, bool& outIsList, int32_t& outItemCount,
                                          std::string& outName)
{
    if (inParamId == -1)
        return false;
    const uint32_t id = static_cast<uint32_t>(inParamId);
    const VstParam* param = FindHostParam(id, GetParamTableForId(id));
    if (param == nullptr)
        return false;
    outIsList = param->IsDiscrete();
    outItemCount = static_cast<int32_t>(param->GetItemCount());
    outName = param->GetName();
    return true;
}

void ControllerServices::SetVariationsParam(float inValue)
{
    SlotRecord& slot = mLiveSlots[0];
    for (const auto& param : slot.mInternalParameters)
        if (param->GetName() == "Variations")
            param->SetValue(ParamValue(inValue), eOriginController, true);
    if (mPresetManager == nullptr)
        return;
    const JuceVolmaneLib::InstrumentVariations* variations =
        JuceVolmaneLib::FindInstrumentVariations(JuceVolmaneLib::kProductInstrumentId);
    if (variations == nullptr || variations->mNames.empty())
        return;
    JuceVolmaneLib::PresetDataId id = mPresetManager->GetCurrentPresetId();
    const float count = static_cast<float>(variations->mNames.size());
    id.mInstrumentVariation = static_cast<int32_t>((count - 1.f) * inValue);
    mPresetManager->SetCurrentPresetId(id);
}

void ControllerServices::SaveAccessibilityState(bool inOn)
{
    // On a first run the file's folder does not exist yet.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(mAccessibilityFilePath).parent_path(), ignored);
    std::ofstream file(mAccessibilityFilePath, std::ios::trunc);
    if (file)
        file << (inOn ? "1" : "0") << "\n";
    SetAccessibilityFlag(inOn);
}

std::pair<bool, bool> ControllerServices::LoadAccessibilityState() const
{
    std::ifstream file(mAccessibilityFilePath);
    if (!file)
        return {false, false};
    std::string line;
    std::getline(file, line);
    return {line == "1", true};
}

// --- Actions files ----------------------------------------------------------------------------

std::unique_ptr<IParamAction> ControllerServices::CreateProductAction(const ActionCreateArgs& /*inArgs*/)
{
    return nullptr;
}

void ControllerServices::LoadActionsFile(const SlotView& inView, const std::string& inEngineName)
{
    if (inView.mSlot == nullptr)
        return;
    std::string path;
    if (inView.mSlotId == 0) {
        path = mActionsFilePath;
    } else {
        inView.mSlot->mActions.ClearForReload();
        std::string folder;
        const std::string name = inEngineName + "_actions.xml";
        Resources* resources = Resources::GetInstance();
        resources->Initialise();
        if (resources->FindFile(name, folder, true))
            path = folder + name;
    }
    if (path.empty())
        return;
    ActionContext context;
    context.mSlotIndex = inView.mSlotId;
    context.mDescriptorKey = inView.mSlot->mInstrumentId;
    context.mController = this;
    context.mHost = this;
    context.mResolver = MakeParamNameResolver(inView.mSlotId);
    std::array<SlotRecord, kSlotCount>& records = inView.mPending ? mPendingSlots : mLiveSlots;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        context.mSlots[slot] = &records[slot].mActions;
    context.mProductHook = [this](const ActionCreateArgs& inArgs) { return CreateProductAction(inArgs); };
    WrapperLib::LoadActionsFile(path, context);
}

} // namespace Volmane::WrapperLib
