// Undo recording: which edits and preset loads become undo steps, their changes, and the
// snapshot of preset values the steps' previous values come from.
#include "wrapperlib/src/VST3/ControllerServices.h"

#include <charconv>
#include <filesystem>
#include <string_view>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/VST3/UndoableChanges.h"

namespace Volmane::WrapperLib {

namespace {

// Restores the history's recording switch and the pending mark of a preset load, however
// the load's hook leaves.
class PresetChangeGuard {
public:
    PresetChangeGuard(UndoSystem& inUndo, bool inSavedEnabled, bool& ioPending)
        : mUndo(inUndo), mSavedEnabled(inSavedEnabled), mPending(ioPending)
    {
    }
    ~PresetChangeGuard()
    {
        if (mArmed) {
            mUndo.SetEnabled(mSavedEnabled);
            mPending = false;
        }
    }
    PresetChangeGuard(const PresetChangeGuard&) = delete;
    PresetChangeGuard& operator=(const PresetChangeGuard&) = delete;
    void Dismiss() { mArmed = false; }

private:
    UndoSystem& mUndo;
    bool mSavedEnabled;
    bool& mPending;
    bool mArmed = true;
};

bool StartsWith(std::string_view inText, std::string_view inPrefix)
{
    return inText.substr(0, inPrefix.size()) == inPrefix;
}

} // namespace

// --- The changes ------------------------------------------------------------------------------

ParameterUndoableChange::ParameterUndoableChange(int32_t inParamId, const ParamValue& inBefore,
                                                 const ParamValue& inAfter, ControllerServices& inController)
    : mParamId(inParamId), mBefore(inBefore), mAfter(inAfter), mController(inController)
{
    UpdateDescription();
}

std::string ParameterUndoableChange::ValueText(float inValue) const
{
    const uint32_t id = static_cast<uint32_t>(mParamId);
    const ParamDescriptor& descriptor = mController.GetParamDescriptor(id);
    const ItemList& items = descriptor.GetItemList();
    // A descriptor that says it has value names but lists none shows the number instead.
    if (descriptor.IsDiscrete() && !items.mItems.empty()) {
        const size_t count = items.mItems.size();
        const float scaled = static_cast<float>(count) * inValue;
        const size_t index = scaled > 0.f ? std::min(static_cast<size_t>(scaled), count - 1) : 0;
        return items.mItems[index];
    }
    if (InternalParamIds::IsInternal(id)) {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof(text), inValue, std::chars_format::fixed, 6);
        std::string fixed(text, result.ptr);
        fixed.resize(fixed.size() > 3 ? fixed.size() - 3 : 0);
        return fixed;
    }
    const ParamInterface& param = mController.GetParamInterface(id);
    if (const auto* host = dynamic_cast<const VstParam*>(&param)) {
        Steinberg::Vst::String128 display{};
        host->toString(inValue, display);
        std::string text = FromString128(display);
        if (!host->GetUnits().empty())
            text += " " + host->GetUnits();
        return text;
    }
    return ParamValue::FormatFloat(inValue, -1);
}

void ParameterUndoableChange::UpdateDescription()
{
    const std::string name = mController.GetParamInterface(static_cast<uint32_t>(mParamId)).GetName();
    if (mBefore.IsData()) {
        mDescription = name + " modified";
        return;
    }
    const float after = mAfter.IsFloat() ? mAfter.GetFloat() : 0.f;
    mDescription = name + " : " + ValueText(mBefore.GetFloat()) + " > " + ValueText(after);
}

bool ParameterUndoableChange::MergeWith(const UndoableChange& inNext)
{
    const auto* next = dynamic_cast<const ParameterUndoableChange*>(&inNext);
    if (next == nullptr || next->mParamId != mParamId)
        return false;
    mAfter = next->mAfter;
    UpdateDescription();
    return true;
}

bool ParameterUndoableChange::Apply(const ParamValue& inValue)
{
    const uint32_t id = static_cast<uint32_t>(mParamId);
    mController.BeginEdit(eOriginController, id);
    mController.SetParamValue(eOriginController, id, inValue);
    mController.EndEdit(eOriginController, id);
    if (JuceVolmaneLib::PresetManager* manager = mController.GetPresetManager())
        manager->MarkCurrentPresetModified();
    return true;
}

bool ParameterUndoableChange::Redo()
{
    return Apply(mAfter);
}

bool ParameterUndoableChange::Undo()
{
    return Apply(mBefore);
}

PresetUndoableChange::PresetUndoableChange(ControllerServices& inController, bool inModifiedOnUndo,
                                           const JuceVolmaneLib::PresetData& inBefore,
                                           const JuceVolmaneLib::PresetData& inAfter, int32_t inPart,
                                           std::string inDescription, bool inModifiedOnRedo,
                                           std::string inBeforePlaylistText, std::string inAfterPlaylistText)
    : mController(inController), mBefore(inBefore), mAfter(inAfter), mModifiedOnUndo(inModifiedOnUndo),
      mModifiedOnRedo(inModifiedOnRedo), mPart(inPart), mBeforePlaylistText(std::move(inBeforePlaylistText)),
      mAfterPlaylistText(std::move(inAfterPlaylistText))
{
    mDescription = std::move(inDescription);
    if (!mDescription.empty())
        return;
    if (mPart <= 0) {
        mDescription = "Preset Load : " + mAfter.mId.mName;
    } else {
        const size_t part = static_cast<size_t>(mPart) - 1;
        mDescription = "Preset Load (Part " + std::to_string(mPart) + ") : " +
                       (part < mAfter.mPartIds.size() ? mAfter.mPartIds[part].mName : std::string());
    }
}

bool PresetUndoableChange::Load(const JuceVolmaneLib::PresetData& inPreset, bool inMarkModified)
{
    std::string path;
    if (!mController.WriteUndoPresetFile(path, inPreset)) {
        CLog::LogTextAndString("internal", LOG_ERROR, "Undo history: could not write the temporary preset for ",
                               mDescription);
        return false;
    }
    const bool loaded = mController.LoadUndoPresetFile(path);
    mController.RemoveUndoPresetFile(path);
    if (!loaded) {
        CLog::LogTextAndString("internal", LOG_ERROR, "Undo history: could not load the temporary preset ", path);
        return false;
    }
    if (inMarkModified)
        if (JuceVolmaneLib::PresetManager* manager = mController.GetPresetManager())
            manager->MarkCurrentPresetModified();
    return true;
}

// --- Temporary preset files of preset steps ----------------------------------------------------

bool ControllerServices::WriteUndoPresetFile(std::string& outPath, const JuceVolmaneLib::PresetData& inPreset)
{
    if (mPresetManager == nullptr) {
        LogAbsent("the preset manager");
        return false;
    }
    return mPresetManager->WriteTemporaryPresetFile(outPath, inPreset);
}

bool ControllerServices::LoadUndoPresetFile(const std::string& inPath)
{
    if (mBrowser != nullptr)
        return mBrowser->LoadPresetFromPath(inPath);
    LogAbsent("the preset browser controller");
    if (mPresetManager == nullptr)
        return false;
    JuceVolmaneLib::PresetLoadRequest request;
    request.mPath = inPath;
    request.mReadFlags = JuceVolmaneLib::PresetData::eReadNormalise;
    return mPresetManager->RequestPresetLoad(request);
}

void ControllerServices::RemoveUndoPresetFile(const std::string& inPath)
{
    // Only this step's own file: the instance's temporary folder may hold other working files.
    std::error_code error;
    std::filesystem::remove(inPath, error);
}

// --- Recording ----------------------------------------------------------------------------------

void ControllerServices::SetUndoSystem(std::unique_ptr<UndoSystem> inUndoSystem)
{
    if (inUndoSystem)
        mUndoSystem = std::move(inUndoSystem);
}

void ControllerServices::SetUndoRecording(bool inEnabled, bool inClear)
{
    mRecordEditsForUndo = inEnabled;
    if (!inEnabled && inClear)
        mUndoSystem->Clear();
}

void ControllerServices::AddUndoListener(JuceVolmaneLib::IUndoSystem::Listener* inListener)
{
    mUndoSystem->AddListener(inListener);
}

void ControllerServices::RemoveUndoListener(JuceVolmaneLib::IUndoSystem::Listener* inListener)
{
    mUndoSystem->RemoveListener(inListener);
}

bool ControllerServices::ShouldRecordUndo(int32_t inOrigin, uint32_t inParamId) const
{
    if (!mRecordEditsForUndo || mUndoSystem->IsBusy() || !mUndoSystem->IsEnabled() || IsApplyingState())
        return false;
    const uint32_t flags = GetDescriptorForId(inParamId).mFlags;
    if ((flags & kParamNeverUndoable) != 0 || (flags & (eParamSavedInPreset | kParamAlwaysForwarded)) == 0)
        return false;
    if (inOrigin == eOriginEngine)
        return (flags & kParamNoUndoFromEngine) == 0;
    if (inOrigin >= eOriginMappingManager)
        return (flags & kParamNoUndoFromViews) == 0;
    return inOrigin == eOriginMidiAssignment || inOrigin == eOriginNoMappingForwarded || inOrigin == eOriginOneShot;
}

bool ControllerServices::UpdateUndoSnapshot(uint32_t inParamId, ParamValue& ioBefore, const ParamValue& inAfter)
{
    const std::string& key = GetDescriptorForId(inParamId).mName;
    if (inAfter.IsData()) {
        const std::string bytes(reinterpret_cast<const char*>(inAfter.GetData()), inAfter.GetSize());
        const auto found = mUndoSnapshot.mTexts.find(key);
        if (found != mUndoSnapshot.mTexts.end()) {
            ioBefore = ParamValue(found->second.data(), found->second.size());
            found->second = bytes;
            return true;
        }
        mUndoSnapshot.mTexts.emplace(key, bytes);
        return false;
    }
    const float after = inAfter.GetFloat();
    const auto found = mUndoSnapshot.mParameters.find(key);
    if (found != mUndoSnapshot.mParameters.end()) {
        ioBefore = ParamValue(found->second);
        found->second = after;
        return true;
    }
    mUndoSnapshot.mParameters.emplace(key, after);
    return false;
}

void ControllerServices::RecordParameterChange(int32_t inOrigin, uint32_t inParamId, const ParamValue& inAfter,
                                               bool inForce)
{
    if (IsTerminating() || !mRecordEditsForUndo || inOrigin == eOriginRawMidi)
        return;
    const ParamDescriptor& descriptor = GetDescriptorForId(inParamId);
    if (descriptor.mName.empty())
        return;
    const int32_t id = static_cast<int32_t>(inParamId);
    std::optional<uint32_t> driven;
    if (inOrigin == eOriginHost && mMapping != nullptr)
        driven = mMapping->GetDrivenTarget(inParamId);
    if (driven) {
        mSkipSet.insert(static_cast<int32_t>(*driven));
    } else if (mSkipSet.erase(id) != 0) {
        return;
    }
    const bool record = UndoLabelForParameterChange(inOrigin, inParamId, inAfter);
    const BaseParameter* param = FindParamOrNull(inParamId);
    if (param == nullptr)
        return;
    ParamValue before = param->GetValue();
    if ((descriptor.mFlags & eParamSavedInPreset) != 0)
        UpdateUndoSnapshot(inParamId, before, inAfter);
    if (record && (inForce || ShouldRecordUndo(inOrigin, inParamId)) && before != inAfter) {
        mUndoSystem->AddChange(std::make_unique<ParameterUndoableChange>(id, before, inAfter, *this));
        AfterUndoRecord();
    }
}

bool ControllerServices::UndoLabelForParameterChange(int32_t inOrigin, uint32_t inParamId, const ParamValue& inAfter)
{
    const uint32_t slot = GetSlotOfParamId(inParamId);
    if (!mRecordEditsForUndo || slot >= kSlotCount)
        return true;
    const int32_t instrument = (GetSlotSetMode() == 1 ? mPendingSlots : mLiveSlots)[slot].mInstrumentId;
    if (instrument != 22 && instrument != 26)
        return true;
    const std::string& name = GetDescriptorForId(inParamId).mName;
    const bool afterIsOne = inAfter.IsFloat() && inAfter.GetFloat() == 1.f;
    const float afterFloat = inAfter.IsFloat() ? inAfter.GetFloat() : 0.f;
    if (instrument == 26) {
        for (int voice = 1; voice <= 10; ++voice) {
            const std::string prefix = "Voice" + std::to_string(voice);
            if (name == prefix + "_Brackwen_Voice_Analyse" && afterIsOne) {
                mUndoSystem->BeginTransaction("Track " + std::to_string(voice) + " Convert To Synthesis", false);
                mVoiceConversionGroupOpen = true;
                break;
            }
            if (mVoiceConversionGroupOpen && name == prefix + "_WavetableVoicePath") {
                mUndoSystem->EndTransaction(true);
                mVoiceConversionGroupOpen = false;
                break;
            }
        }
        return true;
    }
    if (instrument != 22 || !StartsWith(name, "ArpSeq_"))
        return true;
    static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
        {"ArpSeq_GeneratePitch", "Pitch Random Generation"},
        {"ArpSeq_GenerateOnOff", "OnOff Random Generation"},
        {"ArpSeq_GenerateOctave", "Octave Random Generation"},
        {"ArpSeq_GenerateVelocity", "Velocity Random Generation"},
        {"ArpSeq_GenerateGateLength", "Gate Length Random Generation"},
        {"ArpSeq_GenerateSlide", "Slide Random Generation"},
        {"ArpSeq_ClearPitch", "Sequencer Reset Pitch"},
    };
    static constexpr std::string_view kStepPrefixes[] = {"ArpSeq_Pitch",      "ArpSeq_Octave", "ArpSeq_Velocity",
                                                         "ArpSeq_TrigProba",  "ArpSeq_OnOff",  "ArpSeq_GateLength",
                                                         "ArpSeq_Slide"};
    if (name == "ArpSeq_Randomize" && afterFloat > 0.5f) {
        mUndoSystem->SetNextTransactionName("Sequencer Regen");
        return true;
    }
    if (name == "ArpSeq_Apply" && afterFloat > 0.5f) {
        mUndoSystem->SetNextTransactionName("Sequencer Apply Random Values");
    } else {
        for (const auto& [command, label] : kCommands)
            if (name == command)
                mUndoSystem->SetNextTransactionName(std::string(label));
    }
    for (const std::string_view prefix : kStepPrefixes)
        if (StartsWith(name, prefix) && inOrigin == eOriginEngine && !mUndoSystem->HasPendingTransactionName() &&
            mUndoSystem->WouldStartNewTransaction())
            return false;
    return true;
}

// --- Preset loads ---------------------------------------------------------------------------------

void ControllerServices::BeginPresetChangeUndo(int32_t inArgument)
{
    if (mPresetChangePending || mUndoSystem->IsBusy() || IsApplyingState() || !IsInitialised() ||
        !mRecordEditsForUndo)
        return;
    mSavedAcceptsRecords = mUndoSystem->IsEnabled();
    mUndoSystem->SetEnabled(false);
    mPresetChangePending = true;
    PresetChangeGuard guard(*mUndoSystem, mSavedAcceptsRecords, mPresetChangePending);
    mPresetChangeArgument = inArgument;
    if (mPresetManager != nullptr) {
        mBeforeLoadPreset = mPresetManager->GetCurrentPresetData(0);
        mModifiedBefore = mPresetManager->IsModified();
    } else {
        LogAbsent("the preset manager");
        mBeforeLoadPreset = {};
        mModifiedBefore = false;
    }
    mBeforeLoadPlaylistText.clear();
    if (mBrowser != nullptr)
        mBeforeLoadPlaylistText = mBrowser->GetCurrentPlaylistEntryText();
    guard.Dismiss();
}

void ControllerServices::EndPresetChangeUndo()
{
    if (!mRecordEditsForUndo)
        return;
    // Whatever happens below, recording is back on as it was before the load.
    PresetChangeGuard guard(*mUndoSystem, mPresetChangePending ? mSavedAcceptsRecords : mUndoSystem->IsEnabled(),
                            mPresetChangePending);
    if (IsApplyingState() || !IsInitialised()) {
        mUndoSystem->Clear();
        return;
    }
    if (!mPresetChangePending || mUndoSystem->IsBusy())
        return;
    if (mPresetManager != nullptr)
        mUndoSnapshot = mPresetManager->GetCurrentPresetData(0);
    std::string afterText;
    if (mBrowser != nullptr)
        afterText = mBrowser->GetCurrentPlaylistEntryText();
    mUndoSystem->SetEnabled(mSavedAcceptsRecords);
    mPresetChangePending = false;
    guard.Dismiss();
    mUndoSystem->AddChange(std::make_unique<PresetUndoableChange>(*this, mModifiedBefore, mBeforeLoadPreset,
                                                                  mUndoSnapshot, mPresetChangeArgument, std::string(),
                                                                  false, mBeforeLoadPlaylistText, afterText));
    mPresetChangeArgument = 0;
}

} // namespace Volmane::WrapperLib
