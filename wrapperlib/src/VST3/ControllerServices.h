#pragma once
// The controller services of the plug-in object: its parameter objects per processor slot,
// the reserved parameter identifiers, host parameter input (values and MIDI controllers
// through the MIDI-CC helper parameters), every edit towards the host, the engines and the
// undo history, the actions file of each slot, and the message-thread channel of edits made on
// other threads.
//
// The plug-in object (BaseController) derives from this class, which implements its faces
// IParamManager, IProcessDataController with its IParametersModifier (the parameter and
// reserved-identifier part; the plug-in object adds processing), IUndoSystemGetter and the
// services part of IBaseController. It sets the peers the services
// talk to (the host's edit sink, the engines' parameter queue, the preset manager, the MIDI
// configuration, the preset browser, the mapping manager, the hardware output) and overrides
// the product hooks. Every peer may be absent; the services then do without it and log once
// that it is missing.
//
// Threads: setParamNormalized, getParamNormalized, SetParamValue, SetParamValueFromAnyThread,
// PostControllerMessage, PublishAllSlots and SetSlotPresetLoading may be called on any thread;
// SetParamValue and SetParamValueFromAnyThread move to the message thread by themselves.
// Everything else runs on the message thread, except the lookups that the preset loader's
// thread makes while it prepares the pending slot records (GetSlotSetMode chooses them there).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <public.sdk/source/vst/vstparameters.h>

#include "jucevolmanelib/src/Preset/PresetData.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/IParamListener.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/Params/VstParam.h"
#include "wrapperlib/src/VST3/ControllerPeers.h"
#include "wrapperlib/src/VST3/IBaseController.h"
#include "wrapperlib/src/VST3/IUndoSystemGetter.h"
#include "wrapperlib/src/VST3/MidiRPN.h"
#include "wrapperlib/src/VST3/UndoSystem.h"
#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataServices.h"
#include "wrapperlib/src/VolmaneProcessor/SlotParamView.h"
#include "wrapperlib/src/actions/ActionsFile.h"
#include "wrapperlib/src/actions/IActionHost.h"
#include "wrapperlib/src/actions/SampleExportHelper.h"
#include "wrapperlib/src/actions/SlotActions.h"

namespace Volmane::JuceVolmaneLib {
class PresetManager;
}

namespace Volmane::WrapperLib {

class ControllerMessageChannel;
class EncoderSteps;
class EngineCache;
class PartEdits;
class PlugInsManager;
class PolyLimiter;
class SamplesManager;

// One processor slot's record: its instrument, its parameter objects and its actions.
struct SlotRecord {
    SlotRecord() = default;
    SlotRecord(const SlotRecord&) = delete;
    SlotRecord& operator=(const SlotRecord&) = delete;

    // The descriptor key of the slot's instrument; 0 for an empty slot.
    int32_t mInstrumentId = 0;
    // The descriptor table of that key when the slot was registered (tables are never freed),
    // so that edits find descriptors without the descriptor array's lock.
    const InstrumentParamDesc* mTable = nullptr;
    // The slot's instrument text, shown by the lookup diagnostics.
    std::string mInstrumentUI;
    std::vector<std::unique_ptr<InternalParam>> mInternalParameters;
    // Slots 1 and 2 own their host-visible parameters (the host never sees them); slot 0's
    // belong to the host parameter container.
    std::vector<Steinberg::IPtr<VstParam>> mOwnedVstParameters;
    // The slot's host-visible parameters by position (not owned).
    std::vector<VstParam*> mHostParameters;
    SlotActions mActions;
    // Set while the slot's values are being (re)loaded; cleared when they were published.
    std::atomic<bool> mPresetLoading{false};
    std::atomic<bool> mEditHold{false};
};

// A slot's record as one set (live or pending) shows it.
struct SlotView {
    SlotRecord* mSlot = nullptr;
    // The host parameter container of the set (used for slot 0).
    Steinberg::Vst::ParameterContainer* mHostContainer = nullptr;
    ParameterNotifier* mNotifier = nullptr;
    uint32_t mSlotId = 0;
    bool mPending = false;
};

// A request for the message thread (types of the controller's message queue).
struct ControllerMessage {
    enum Type : int32_t {
        eSetParamValue = 0,
        eSetParamValueFromAnyThread = 1,
        eApplyReceivedState = 2,
        eSetPresetLoading = 3,
        eShowUnsupportedSampleRate = 4,
        eLoadMonoStereoDefaultPreset = 5,
        eUpdatePurchasablePacks = 6,
    };
    int32_t mType = 0;
    int32_t mFirst = 0;
    int32_t mSecond = -1;
    ParamValue mValue;
};

class ControllerServices : public IBaseController,
                           public IParamManager,
                           public IProcessDataController,
                           public IUndoSystemGetter,
                           public IActionHost {
public:
    // The host family under which host values of the pitch-bend and modulation-wheel
    // parameters are forwarded, and the one whose engine program changes go to the program
    // change handler.
    static constexpr int32_t kHostFamilyForwardingAutomation = 3;
    static constexpr int32_t kHostFamilyProgramChangeOutput = 7;
    // The relative-encoder centre, 64/127.
    static constexpr float kRelativeCentre = 0.503937f;
    // Option bits of a descriptor that only the edit path reads: never undoable, always
    // forwarded to host or engine, not undoable from views (origins 11 and up), not undoable
    // from engine output.
    static constexpr uint32_t kParamNeverUndoable = 0x20;
    static constexpr uint32_t kParamAlwaysForwarded = 0x80;
    static constexpr uint32_t kParamNoUndoFromViews = 0x2000;
    static constexpr uint32_t kParamNoUndoFromEngine = 0x4000;

    // inHostParams: the edit controller's parameter container, what the host sees as slot 0.
    ControllerServices(Steinberg::Vst::ParameterContainer& inHostParams,
                       InstrumentParamDescArray& inDescriptors = *InstrumentParamDescArray::GetInstance());
    ~ControllerServices() override;
    ControllerServices(const ControllerServices&) = delete;
    ControllerServices& operator=(const ControllerServices&) = delete;

    // --- Peers (not owned; null when absent) ------------------------------------------------
    void SetHostEditSink(IHostEditSink* inSink) { mHostSink = inSink; }
    void SetEngineParamSink(IEngineParamSink* inSink) { mEngineSink = inSink; }
    void SetPresetManager(JuceVolmaneLib::PresetManager* inManager) { mPresetManager = inManager; }
    JuceVolmaneLib::PresetManager* GetPresetManager() const { return mPresetManager; }
    void SetMidiAssignmentSource(IMidiAssignmentSource* inSource) { mMidi = inSource; }
    void SetPresetBrowserHooks(IPresetBrowserHooks* inBrowser) { mBrowser = inBrowser; }
    void SetParamMappingHooks(IParamMappingHooks* inMapping) { mMapping = inMapping; }
    void SetHardwareFeedback(IHardwareFeedback* inHardware) { mHardware = inHardware; }

    // --- Lifecycle flags, set by the plug-in object ----------------------------------------
    void SetInitialised(bool inValue) { mInitialised.store(inValue); }
    bool IsInitialised() const { return mInitialised.load(); }
    void SetTerminating(bool inValue) { mTerminating.store(inValue); }
    bool IsTerminating() const { return mTerminating.load(); }
    void SetApplyingState(bool inValue) { mApplyingState.store(inValue); }
    bool IsApplyingState() const { return mApplyingState.load(); }
    void SetMappingLoad(bool inValue) { mMappingLoad = inValue; }
    void SetHostFamily(int32_t inFamily) { mHostFamily = inFamily; }
    int32_t GetHostFamily() const { return mHostFamily; }
    // While set, the preset loader's thread prepares the pending slot records (load kind 1).
    void SetStagedLoadActive(bool inActive) { mStagedLoadActive.store(inActive); }
    // The module's actions file (slot 0's), found at construction.
    void SetActionsFilePath(std::string inPath) { mActionsFilePath = std::move(inPath); }
    const std::string& GetActionsFilePath() const { return mActionsFilePath; }
    // The accessibility-state file (one line, "1" or "0").
    void SetAccessibilityFilePath(std::string inPath) { mAccessibilityFilePath = std::move(inPath); }

    // --- Slots and parameter registration -----------------------------------------------
    SlotView GetLiveSlotView(uint32_t inSlot);
    SlotView GetPendingSlotView(uint32_t inSlot);
    // The view of the set GetSlotSetMode chooses on the calling thread.
    SlotView GetSlotView(uint32_t inSlot);
    // The view of the slot of a global identifier (empty record for a slot above 2).
    SlotView GetParamTableForId(uint32_t inParamId);
    // The binding view the engine bridge reads a slot's parameters through.
    SlotParamView MakeBindingView(const SlotView& inView) const;
    // Creates the slot's parameter objects from the descriptors of inKey (0 empties the slot)
    // and refills its rows of the reserved tables (the staging set for a pending view). The
    // same key with parameters already made keeps them.
    bool AddParameters(const SlotView& inView, int32_t inKey);
    InstrumentParamDescArray& GetDescriptors() const { return mDescriptors; }

    // --- Lookups --------------------------------------------------------------------------
    // The parameter object of an identifier in the view's tables; null, with the lookup
    // diagnostic (category "internal"), when there is none.
    BaseParameter* FindParam(uint32_t inParamId, const SlotView& inView) const;
    VstParam* FindHostParam(uint32_t inParamId, const SlotView& inView) const;
    // In the tables of the identifier's slot; -1 gives null without a lookup.
    BaseParameter* FindParamOrNull(uint32_t inParamId);
    InternalParam* GetInternalParam(uint32_t inParamId);
    // The float value; -1.0 when the identifier is -1, unknown, or holds data.
    float GetParamFloatValue(uint32_t inParamId) override;
    // The bytes of a data parameter; none for -1, unknown identifiers and floats.
    std::optional<std::pair<const uint8_t*, uint64_t>> FindParamData(uint32_t inParamId) override;
    std::optional<float> GetParamFloatValueInTable(uint32_t inParamId, const SlotView& inView) const;
    // The value and the changed mark; -1.0 for -1 or an unknown identifier.
    float GetParamValueAndFlag(uint32_t inParamId, bool& outFlag);
    // The descriptor of a global identifier in its slot (slots above 2: the default).
    const ParamDescriptor& GetDescriptorForId(uint32_t inParamId) const;

    // --- IParametersModifier (the engine bridge's reads)
    std::optional<float> GetParamValue(uint32_t inGlobalId, const SlotParamView* inView) override;
    ValueData GetParamValueData(uint32_t inGlobalId) override;
    // Staging set on the preset loader's thread while a staged load is active.
    int32_t GetSlotSetMode() const override;

    // --- IProcessDataController (the data manager's calls; the plug-in object adds processing)
    const ParamDescriptor& GetParamDescriptor(uint32_t inGlobalId) override { return GetDescriptorForId(inGlobalId); }
    std::optional<int32_t> GetReservedInternalParamId(int32_t inIndex, int32_t inSlot) override;
    // Entry inIndex of the slot's reserved slot parameters (0: the first keyboard note).
    std::optional<int32_t> GetKeyboardReservedParamId(int32_t inIndex, int32_t inSlot) override;
    // The edit with the change source, posted from other threads; the CPU load (identifier
    // kCpuLoadParamId) goes to slot 0's reserved internal "CPU".
    bool SetParamValueFromSource(int32_t inSource, uint32_t inGlobalId, const ParamValue& inValue) override;
    int32_t GetSlotInstrumentId(uint32_t inSlot) override;

    // --- Parameter name resolver: a name to its global identifier in the slot's current
    // instrument (the pending record on the loader's thread during a staged load).
    ParamNameResolver MakeParamNameResolver(uint32_t inSlot);

    // --- IParamManager
    int32_t GetParamIdSelectedForMidiCCAssignment() override;
    bool BeginEdit(int32_t inOrigin, uint32_t inParamId) override;
    void EndEdit(int32_t inOrigin, uint32_t inParamId) override;
    bool SetParamValue(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue) override;
    ParamInterface& GetParamInterface(uint32_t inParamId) override;
    const ParamInterface& GetParamInterface(uint32_t inParamId) const override;
    ParamInterface& AddParamAction(uint32_t inParamId, IParamListener* inAction) override;
    void RemoveParamAction(uint32_t inParamId, IParamListener* inAction) override;
    const ParamDescriptor& GetParamDescriptor(uint32_t inParamId) const override { return GetDescriptorForId(inParamId); }
    int32_t NextChangeSource() override { return mNextChangeSource++; }
    bool AddReservedInternalParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) override;
    bool RemoveReservedInternalParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) override;
    bool AddReservedSlotParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) override;
    bool RemoveReservedSlotParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) override;
    ParamInterface* FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) override;
    const ParamInterface* FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) const override;
    ParamInterface& GetReservedVstParamInterface(uint32_t inIndex, uint32_t inSlot) override;
    ParamInterface& GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) override;
    const ParamInterface& GetReservedVstParamInterface(uint32_t inIndex, uint32_t inSlot) const override;
    const ParamInterface& GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) const override;
    std::optional<int32_t> GetReservedSlotParamId(uint32_t inIndex, uint32_t inSlot) const override;
    std::optional<int32_t> GetReservedInternalParamId(uint32_t inIndex, uint32_t inSlot) const override;
    std::optional<int32_t> GetReservedVstParamId(uint32_t inIndex, uint32_t inSlot) const override;
    bool HasReservedVstParam(uint32_t inIndex, uint32_t inSlot) const override;
    bool HasReservedInternalParam(uint32_t inIndex, uint32_t inSlot) const override;
    // Registered controllers: as IParamManager's, and a parameter that does not exist is
    // logged (category "internal") when a controller leaves it.
    int32_t RegisterController(int32_t inParamId, IParamListener* inListener) override;
    void UnregisterController(int32_t inParamId, IParamListener* inListener) override;
    void ChangeRegisteredController(IParamListener* inListener, int32_t inOldParamId, int32_t inNewParamId) override;
    // Removes the listener from the notifier it was added to for the identifier; nothing when
    // it never listened to it.
    void RemoveParamListener(uint32_t inParamId, IParamListener* inListener);

    // --- IBaseController (services part)
    bool SetMonoMode(bool inMonoInput, bool inMonoOutput) override;
    void ResetMidiController() override;
    bool IsAnyMacroEdited() override;
    bool HasEditedMacro() override { return IsAnyMacroEdited(); }
    JuceVolmaneLib::PresetData GetCurrentPresetData() override;
    bool WriteParamNamesFile(const std::string& inPath, uint32_t inSlot) override;
    bool GetHostParamInfo(int32_t inParamId, bool& outIsList, int32_t& outItemCount, std::string& outName) override;
    void SetUndoRecording(bool inEnabled, bool inClear) override;
    bool IsUndoRecording() const override { return mRecordEditsForUndo; }
    // Slot 0's internal "Variations" parameters and the current preset's variation.
    void SetVariationsParam(float inValue);
    // The accessibility-state file: saving writes "1" or "0"; loading answers (value, found).
    void SaveAccessibilityState(bool inOn);
    std::pair<bool, bool> LoadAccessibilityState() const;

    // --- Messages and slot publication (any thread)
    bool SetParamValueFromAnyThread(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue);
    virtual void PostControllerMessage(int32_t inType, int32_t inFirst, float inValue);
    void PublishAllSlots(int32_t inOrigin);
    virtual void SetSlotPresetLoading(int32_t inSlot, int32_t inOrigin, const std::function<void()>& inCallback);
    void PublishSlots(int32_t inSlot, int32_t inOrigin, const std::function<void()>& inCallback);
    void PublishSlotParameters(uint32_t inSlot, int32_t inOrigin, const std::function<void()>& inCallback);
    // A message delivered on the message thread. Types 0, 1 and 3 are handled here; others go
    // to HandleOtherControllerMessage.
    void HandleControllerMessage(const ControllerMessage& inMessage);

    // --- Host parameter input (any thread)
    // 0 accepted, 1 refused. Never throws.
    int32_t setParamNormalized(uint32_t inParamId, double inValue);
    double getParamNormalized(uint32_t inParamId);
    bool ConvertRpnToParamValue(int32_t& outParamId, ParamValue& outValue, const MidiRpnMessage& inMessage);
    bool HandleProgramChange(uint32_t inParamId, float inValue, int32_t inChannelFilter);
    void LearnMidiCC(int32_t inController, int32_t inChannel);
    int32_t GetParamIdAssignedToMidiCC(int32_t inController, int32_t inChannel, bool inUseFallback) const;
    void NotifyMidiConfigChanged();
    void NotifyMidiAssignmentChanged(int32_t inParamId, int32_t inController, int32_t inChannel, float inMin,
                                     float inMax, bool inFlag);
    // The first MIDI-CC helper host index of slot 0; kUnsetIndex when none.
    uint32_t GetFirstMidiHelperId() const;

    // --- Edits (message thread)
    bool PerformEdit(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue, BaseParameter* inParam,
                     uint32_t inSlot);
    virtual void SendParamToProcessor(uint32_t inParamId, const ParamValue& inValue);
    int32_t GetEditedParamId() const { return mEditedParamId; }
    int32_t GetParamIdAutomation() const { return mParamIdAutomation; }

    // --- Undo recording
    bool ShouldRecordUndo(int32_t inOrigin, uint32_t inParamId) const;
    bool UpdateUndoSnapshot(uint32_t inParamId, ParamValue& ioBefore, const ParamValue& inAfter);
    void RecordParameterChange(int32_t inOrigin, uint32_t inParamId, const ParamValue& inAfter, bool inForce);
    bool UndoLabelForParameterChange(int32_t inOrigin, uint32_t inParamId, const ParamValue& inAfter);
    // Around a preset load (the preset manager's hooks); both restore recording on every path.
    void BeginPresetChangeUndo(int32_t inArgument);
    void EndPresetChangeUndo();
    void AddUndoListener(JuceVolmaneLib::IUndoSystem::Listener* inListener) override;
    void RemoveUndoListener(JuceVolmaneLib::IUndoSystem::Listener* inListener) override;
    JuceVolmaneLib::IUndoSystem& GetUndoSystem() override { return *mUndoSystem; }
    UndoSystem& GetUndoHistory() { return *mUndoSystem; }
    // Replaces the history (tests give it a clock and a timer of their own).
    void SetUndoSystem(std::unique_ptr<UndoSystem> inUndoSystem);
    const JuceVolmaneLib::PresetData& GetUndoSnapshot() const { return mUndoSnapshot; }
    // Preset undo steps: a temporary preset file of this instance, loaded as the browser does.
    bool WriteUndoPresetFile(std::string& outPath, const JuceVolmaneLib::PresetData& inPreset);
    bool LoadUndoPresetFile(const std::string& inPath);
    void RemoveUndoPresetFile(const std::string& inPath);

    // --- Actions files
    // Reads the slot's actions file: slot 0 the module's, slots 1 and 2 engine name +
    // "_actions.xml" from the resource folders (their former actions are destroyed first).
    void LoadActionsFile(const SlotView& inView, const std::string& inEngineName);
    // The product's action types (none in this product).
    virtual std::unique_ptr<IParamAction> CreateProductAction(const ActionCreateArgs& inArgs);

    // --- Hardware encoder steps and the part edits of the multi-part slots (owned; their
    // peers, the hardware identity, the mapping manager's state and the hardware display, are
    // set on them by the plug-in object)
    EncoderSteps& GetEncoderSteps() { return *mEncoderSteps; }
    PartEdits& GetPartEdits() { return *mPartEdits; }
    // The descriptor table of the controller's own instrument (slot 0's key); null before the
    // description was read.
    const InstrumentParamDesc* GetParamDescriptors() const;

    // --- The slots' actions at work (ControllerActions.cpp; live records)
    PolyLimiter* GetSlotPolyLimiter(uint32_t inSlot);
    SamplesManager* GetSlotSamplesManager(uint32_t inSlot);
    EngineCache* GetSlotEngineCache(uint32_t inSlot);
    // Completing a preset load: the samples of a slot (-1: of every slot) applied again, the
    // slot's preset locks restored (true when one wrote a value), the slots' instruments applied
    // to their polyphony limiters (multi when slots 1 and 2 both hold one).
    void ReloadSlotSamples(int32_t inSlot);
    bool RestoreSlotLocks(int32_t inSlot);
    void ApplyInstrumentsToSlotPolyLimiters();
    // Processing initialisation: slot 0's limiter takes the product's instrument in single mode,
    // and slot 0's engine-cache action (when there is one) goes to the slot manager; false
    // without one.
    void ApplyMainPolyLimiter();
    bool ApplyEngineCacheTo(PlugInsManager& ioManager);
    // A slot being emptied (termination): its limiter applies no instrument any more.
    void ReleaseSlotPolyLimiter(uint32_t inSlot);
    // Every slot's samples manager takes the folder as its extra root.
    void SetSamplesExtraRoot(const std::string& inFolder);
    // The samples-manager settings of an instrument: from the samples manager of a slot that
    // holds it, else from its actions file in the resource folders (internal name +
    // "_actions.xml"); false when neither has one.
    bool FindSampleSettings(int32_t inInstrumentId, SampleExportInfo& outInfo);

    // Logs once per peer that it is missing (the services' peers and those of their parts).
    static void LogAbsent(const char* inPeer);

    // --- IActionHost
    bool IsPresetManagerLoading() override;
    bool IsAnySlotPresetLoading() override;
    void ReportParamEdit(uint32_t inParamId, int32_t inSlot, uint32_t inDescriptorFlags) override;
    bool HasPresetManager() override { return mPresetManager != nullptr; }
    const InstrumentParamDescArray& GetDescriptorTables() override { return mDescriptors; }
    std::optional<std::string> FindBrowserContentFolder() override;
    bool IsOnMessageThread() override { return IsMessageThread(); }
    void RunOnMessageThread(std::function<void()> inTask) override;

protected:
    // --- Product hooks (the plug-in object overrides what it has)
    // Parameters to set with the same origin after a float edit of inParamId.
    virtual std::vector<std::pair<uint32_t, float>> GetLinkedParams(uint32_t inParamId, float inValue);
    // The part edits' slot transfer and keyboard note (PartEdits).
    virtual void ApplySlotTransfer(uint32_t inParamId, float inValue);
    virtual void ShowKeyboardNote(int32_t inNote, bool inNoteOn, bool inForce);
    virtual void SaveSlotPreferences(uint32_t inParamId);
    virtual void OnSlotPresetChanged(int32_t inSlot);
    // A substitute value a slot's polyphony limiter sends instead of the edited one (the
    // limiter's effective value of its polyphony, unison and unison-switch parameters).
    virtual std::optional<float> GetPolyLimiterSubstitute(uint32_t inSlot, uint32_t inParamId);
    virtual bool IsLearnableController(int32_t inController, int32_t inChannel);
    // Controller messages of the types this class does not handle.
    virtual void HandleOtherControllerMessage(const ControllerMessage& inMessage);
    // Called after each recorded parameter change (nothing in this product).
    virtual void AfterUndoRecord() {}
    // Whether the calling thread is the message thread (the JUCE message thread; every
    // thread when there is no message manager).
    virtual bool IsMessageThread() const;
    // Delivers a message on the message thread later (in posting order).
    virtual void PostToMessageThread(const ControllerMessage& inMessage);


    SlotRecord& LiveSlot(uint32_t inSlot) { return mLiveSlots[inSlot]; }
    SlotRecord& PendingSlot(uint32_t inSlot) { return mPendingSlots[inSlot]; }

private:
    struct ParamEditScope;

    ParamInterface& RequireParam(uint32_t inParamId) const;
    ParamInterface* FindReserved(int32_t inId) const;
    std::optional<int32_t> ReservedLookup(uint32_t inFamily, uint32_t inIndex, uint32_t inSlot) const;
    int32_t ResolveGestureId(uint32_t inParamId) const;
    bool IsGestureUndoable(int32_t inOrigin, uint32_t inParamId) const;
    void RunMidiHelper(uint32_t inParamId, double inValue, VstParam& inHelper, uint32_t inRelativeId);
    int32_t HandleHostValue(uint32_t inParamId, double inValue);
    int32_t GetMidiChannelFilter();
    void MirrorHelper(VstParam& inHelper, double inValue);

    Steinberg::Vst::ParameterContainer& mHostParams;
    Steinberg::Vst::ParameterContainer mPendingHostParams;
    InstrumentParamDescArray& mDescriptors;
    std::array<SlotRecord, kSlotCount> mLiveSlots;
    std::array<SlotRecord, kSlotCount> mPendingSlots;
    // Per set (live, pending) and slot.
    std::array<std::array<ParameterNotifier, kSlotCount>, 2> mNotifiers;

    IHostEditSink* mHostSink = nullptr;
    IEngineParamSink* mEngineSink = nullptr;
    JuceVolmaneLib::PresetManager* mPresetManager = nullptr;
    IMidiAssignmentSource* mMidi = nullptr;
    IPresetBrowserHooks* mBrowser = nullptr;
    IParamMappingHooks* mMapping = nullptr;
    IHardwareFeedback* mHardware = nullptr;

    std::atomic<bool> mInitialised{false};
    std::atomic<bool> mTerminating{false};
    std::atomic<bool> mApplyingState{false};
    std::atomic<bool> mStagedLoadActive{false};
    bool mMappingLoad = false;
    int32_t mHostFamily = 0;
    int32_t mNextChangeSource = eFirstRegisteredOrigin;
    std::string mActionsFilePath;
    std::string mAccessibilityFilePath;

    // Edit state.
    int32_t mParamIdAutomation = -1;
    int32_t mEditedParamId = -1;
    MidiRPN mRpn;
    // Slot 0's first MIDI-CC helper host index, found once per instrument of the slot.
    mutable int32_t mHelperKey = -1;
    mutable uint32_t mFirstMidiHelper = InstrumentParamDesc::kUnsetIndex;

    // Undo recording.
    std::unique_ptr<UndoSystem> mUndoSystem;
    bool mRecordEditsForUndo = true;
    JuceVolmaneLib::PresetData mUndoSnapshot;
    bool mPresetChangePending = false;
    bool mSavedAcceptsRecords = true;
    int32_t mPresetChangeArgument = 0;
    bool mModifiedBefore = false;
    JuceVolmaneLib::PresetData mBeforeLoadPreset;
    std::string mBeforeLoadPlaylistText;
    std::set<int32_t> mSkipSet;
    bool mVoiceConversionGroupOpen = false;

    std::unique_ptr<ControllerMessageChannel> mMessages;
    std::unique_ptr<EncoderSteps> mEncoderSteps;
    std::unique_ptr<PartEdits> mPartEdits;
};

} // namespace Volmane::WrapperLib
