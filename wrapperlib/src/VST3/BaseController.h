#pragma once
// The one object behind a plug-in instance: VST3 component, audio processor and edit controller
// at once, and the framework faces through which the rest of the plug-in reaches it (the
// controller services it derives from: parameters, edits, undo; the preset manager's controller
// face; the standalone host's notifier).
//
// It starts and stops every manager of the plug-in (initialize / terminate), saves and restores
// the host's state chunk, sets up processing and runs the audio callback through the engine
// bridge (slot manager, process-data manager, multi-slot mixer).
//
// Threads. Host calls arrive on the host's threads; the controller's part of each (initialize,
// terminate, state, parameter values, processing set-up, activation) runs on the module's
// message thread, the caller waiting for it (GuiLibrary::CallOnMessageThread), so that the
// controller's objects are touched by one thread only. Reading a state chunk from the host's
// stream happens on the calling thread; the received state is handed to the message thread
// under a lock. process runs on the host's audio thread and never allocates, locks, logs or
// waits. The preset loader's thread calls the slot operations of the preset manager's
// controller face (never waiting for the message thread).
//
// Subsystems that later work builds are reached through narrow faces; until they exist the
// object runs without them and logs once that each is absent (see LogAbsent): the preset
// browser and index, MIDI configurations, the output MIDI and hardware managers, the mapping
// manager, NKS, the companion channel, the GUI builder and editor, the remote console, the
// performance recorder, the slot actions' samples manager, polyphony limiter and engine cache.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include "jucevolmanelib/src/Preset/IPresetManager.h"
#include "jucevolmanelib/src/Preset/IPresetManagerController.h"
#include "jucevolmanelib/src/Preset/PresetData.h"
#include "wrapperlib/src/Params/Preferences.h"
#include "wrapperlib/src/VST3/ControllerServices.h"
#include "wrapperlib/src/VST3/GuiLibrary.h"
#include "wrapperlib/src/VST3/HostIdentification.h"
#include "wrapperlib/src/VST3/SingleComponentEffect.h"
#include "wrapperlib/src/VST3/StandaloneHostNotifier.h"
#include "wrapperlib/src/VST3/StandaloneLink.h"
#include "wrapperlib/src/VST3/Vst2Wrapper.h"
#include "wrapperlib/src/VolmaneProcessor/EngineSwapState.h"

namespace Volmane::JuceVolmaneLib {
class PresetManager;
}

namespace Volmane::WrapperLib {

class BaseControllerMessageListener;
class ContentLoader;
class PlugInsManager;
class PlugInsMixer;
class ProcessDataManager;

// Runs before every other base of the plug-in object and ends after them: the object holds the
// module's GUI framework (and its message thread) and the log for its whole life (the first
// object of the module sets the log up, the last one takes it with it).
class BaseControllerInitFirst {
protected:
    BaseControllerInitFirst();
    ~BaseControllerInitFirst();

private:
    GuiLibrary::User mGuiUser;
};

class BaseController : public BaseControllerInitFirst,
                       public SingleComponentEffect,
                       public Steinberg::Vst::IMidiMapping,
                       public IVst2WrapperPeer,
                       public ControllerServices,
                       public StandaloneHostNotifier,
                       public JuceVolmaneLib::IPresetManager::IListener,
                       public JuceVolmaneLib::IPresetManagerController {
public:
    // The product's row of the framework's instrument table.
    static constexpr int32_t kProductInstrumentId = 27;
    // Output samples pass a soft clipper: magnitudes up to +8 dB unchanged, from the upper
    // join on the +12 dB ceiling, a parabola between (single-precision constants).
    static constexpr float kClipLowerJoin = 2.5118864f;
    static constexpr float kClipUpperJoin = 5.4502573f;
    static constexpr float kClipCeiling = 3.9810717f;
    static constexpr float kClipCurveA = 1.8548568f;
    static constexpr float kClipCurveB = 0.17016234f;
    static constexpr float kClipCurveC = 1.0736517f;
    // Per-slot load and swap states of the engine hand-over.
    enum LoadState : int32_t { eLoadIdle = 0, eLoadFadeRequested = 1, eLoadFading = 2, eLoadSilent = 3 };
    enum SwapState : int32_t { eSwapIdle = 0, eSwapRequested = 1, eSwapInProgress = 2, eSwapDone = 3 };

    BaseController();
    ~BaseController() override;
    BaseController(const BaseController&) = delete;
    BaseController& operator=(const BaseController&) = delete;

    // --- FUnknown: the MIDI mapping face, then the single component's faces.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return SingleComponentEffect::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return SingleComponentEffect::release(); }

    // --- IPluginBase (component and controller faces alike)
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* inContext) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // --- State (component and controller faces alike)
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* inState) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* outState) override;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* inState) override;

    // --- IEditController
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID inId) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* inHandler) override;
    // Normalised values reach the host within 0..1: the MIDI-CC helpers keep -1 inside, which
    // marks a controller that never arrived.
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 inIndex, Steinberg::Vst::ParameterInfo& outInfo) override;
    // No editor yet: the host is answered no view.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString inName) override;
    // --- IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode inMode) override;
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool inOnlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool inOnlyCheck) override;
    // --- IUnitInfo: event input bus 0 channel c is unit c + 1.
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType inType, Steinberg::Vst::BusDirection inDirection,
                                               Steinberg::int32 inBusIndex, Steinberg::int32 inChannel,
                                               Steinberg::Vst::UnitID& outUnitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 inListOrUnitId, Steinberg::int32 inProgramIndex,
                                                     Steinberg::IBStream* inData) override;
    // --- IMidiMapping: a MIDI controller of a channel drives its MIDI-CC helper parameter.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 inBusIndex, Steinberg::int16 inChannel,
                                                              Steinberg::Vst::CtrlNumber inController,
                                                              Steinberg::Vst::ParamID& outId) override;

    // --- The VST2 wrapper's peer: the NKS host integration receives the VST2 host once it
    // exists; until then the wrapper is told there is none.
    void SetVst2Host(Vst2::Effect* inEffect, Vst2::HostCallback inCallback) override;
    bool HasNksNotifier() override { return false; }
    bool HostSupportsNks() override { return false; }
    intptr_t OnVendorSpecific(int32_t inIndex, intptr_t inValue, void* inPtr, float inOpt) override;

    // --- IComponent / IAudioProcessor
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool inState) override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& inSetup) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& ioData) override;

    // --- Construction and description files
    // The product's description files named after the module (without a leading "lib").
    void ResolveDescriptionFiles(const std::string& inModuleName);
    const std::string& GetParamDescriptionPath() const { return mParamXml; }
    const std::string& GetActionsPath() const { return GetActionsFilePath(); }
    const std::string& GetControllerDefinitionsPath() const { return mControllersXml; }
    const std::string& GetGuiDescriptionPath() const { return mGuiXml; }

    // --- Small queries
    bool IsDefaultPresetLoaded() const { return mDefaultPresetResult; }
    // Whether audio was processed since the last call (cleared by the call).
    bool TakeProcessedFlag() { return mProcessed.exchange(false); }
    // This product has no in-plug-in store.
    virtual bool IsStoreSupported() const { return false; }
    bool IsSlotStateBusy();
    bool HasSlotParameter(const std::string& inName, uint32_t inSlot) const;
    // The named parameter's option bit; its float default into outDefault when there is one.
    bool TestSlotParameterFlag(uint32_t inBit, const std::string& inName, float* outDefault, uint32_t inSlot) const;
    // Renames a parameter for the host (empty: its descriptor's name back) and tells the host.
    void SetParameterTitle(int32_t inParamId, const std::string& inText);
    void ClearUnitsAndProgramLists();
    const JuceVolmaneLib::PresetData& GetDefaultPresetData() const { return mDefaultPresetData; }

    // --- Host identification
    const std::string& GetHostName() const { return mHostName; }
    bool IsAuWrapper() const;
    bool IsVst2Wrapper() const;
    bool IsStandaloneHost() const;
    virtual bool IsAaxModuleHost() const;
    bool IsInDirectHost() const;

    // --- State chunk
    // Reads one chunk into the target; the target is changed only when the read succeeded.
    Steinberg::tresult readState(Steinberg::IBStream* inStream, JuceVolmaneLib::PresetData& ioTarget);
    // Adds the reserved "__STATE__RESERVED__" entries of the current context.
    void AddReservedStateEntries(JuceVolmaneLib::PresetData& ioData);
    // Applies a state to the running plug-in (message thread); the preset manager's load result.
    bool setStateFromPresetData(JuceVolmaneLib::PresetData inData, bool inApplyModified);
    // Applies the pending state (message type 2).
    bool ApplyReceivedState();
    // A copy of the pending state (taken under its lock).
    JuceVolmaneLib::PresetData GetPendingState() const;
    bool IsStateReceived() const { return mStateReceived.load(); }

    // --- Messages to the message thread
    // The listener's timers (timer 0 finishes engine hand-overs).
    void OnListenerTimer(int inTimerId);
    void HandleListenerMessage(int32_t inType, int32_t inFirst, int32_t inSecond, const ParamValue& inValue);

    // --- Processing set-up
    virtual bool InitProcessing();
    virtual std::unique_ptr<ProcessDataManager> CreateProcessDataManager();
    // The engine's output streams of a live slot's parameters, found in the slot's registered
    // descriptor table.
    void BindEngineStreams(uint32_t inSlot);
    void UnbindEngineStreams(uint32_t inSlot);
    // Binds the slot's parameters (slot 0: every slot in use) to its engine; true when it did.
    bool RebindSlots(uint32_t inSlot);
    // Takes (or gives back) a slot from the audio thread; slot 0 stands for every slot.
    void LockSlotsForController(bool inLock, uint32_t inSlot);
    float GetMinSampleRate() const { return mMinSampleRate; }
    float GetMaxSampleRate() const { return mMaxSampleRate; }
    bool IsSampleRateSupported() const { return mSampleRateSupported.load(); }
    PlugInsManager* GetPlugInsManager() const { return mPlugInsManager.get(); }
    ProcessDataManager* GetProcessDataManager() const { return mProcessDataManager.get(); }
    PlugInsMixer* GetMixer() const { return mMixer.get(); }

    // --- The audio callback and the engine hand-over
    static void SoftClipOutputs(Steinberg::Vst::ProcessData& ioData) noexcept;
    static float SoftClip(float inSample) noexcept;
    void WaitForSlotSilence(int32_t inSlot) override;
    void WaitEndOfEngineSwap(const std::array<int32_t, 3>& inInstrumentIds, bool inPending) override;
    void WaitEndOfSlotEngineSwap(int32_t inSlot, int32_t inInstrumentId, bool inPending) override;
    void FinishEngineSwaps();
    int32_t GetLoadState(uint32_t inSlot) const { return mSlotStates[inSlot].mLoadState.load(); }
    int32_t GetSwapState(uint32_t inSlot) const { return mSlotStates[inSlot].mSwapState.load(); }
    const EngineSwapState& GetSwapRecord() const { return mSwapRecord; }

    // --- Slot preferences
    // Applies the values kept in a slot's preferences to its parameters ("savedinpreffile").
    bool ApplySlotPreferences(uint32_t inSlot);
    // Stores one parameter (or every "savedinpreffile" parameter) and saves the file.
    bool SaveSlotPreferences(uint32_t inSlot, std::optional<uint32_t> inParamId);
    Preferences& GetSlotPreferences(uint32_t inSlot) { return mSlotPreferences[inSlot]; }

    // --- Slot operations
    void SetSlotActive(uint32_t inSlot, int32_t inActive);
    void EndEngineSwap(uint32_t inSlot, bool inSwapTables);
    int32_t GetLoaderStateOnThisThread() const;
    bool SlotHasInstrument(uint32_t inSlot);
    // Selects the MIDI controller model whose name matches a device name.
    void SelectMidiControllerByName(const std::string& inDeviceName);
    // A device name with " <digit><digit> " runs (digits 1 to 9) made one space, upper-cased.
    static std::string CleanControllerName(const std::string& inDeviceName);
    // Calls that need the editor wait in a queue until one exists.
    void QueueDeferredEditorCall(std::function<void(BaseController&)> inCall);
    size_t GetDeferredEditorCallCount() const { return mDeferredEditorCalls.size(); }

    // --- IPresetManagerController (the preset manager's view of the object)
    // One answer for the preset manager and the controller services (both bases declare it).
    bool IsMessageThread() const override { return ControllerServices::IsMessageThread(); }
    void PostToMessageThread(std::function<void()> inTask) override;
    void SetPresetLoading(bool inLoading, int32_t inSlot) override;
    bool IsPresetLoading() const override;
    int32_t GetTransitionKind() const override;
    bool HasProcessed() const override { return mProcessed.load(); }
    void DisposeRetiredEngines() override { FinishEngineSwaps(); }
    void SetEngineOutputsPaused(bool inPaused) override { mEngineOutputsPaused.store(inPaused); }
    void LockSlotsForController() override { LockSlotsForController(true, 0); }
    void ReleaseSlotsForController() override { LockSlotsForController(false, 0); }
    bool ApplyPresetToSlot(const JuceVolmaneLib::PresetData& inPreset, int32_t inSlot) override;
    void NotifySlotListeners(int32_t inSlot) override;
    void RebindSlotParameters(int32_t inSlot) override;
    void ResetSlotLoadState(int32_t inSlot) override;
    void ReloadAllSamples(int32_t inSlot) override;
    bool RestoreLockedValues(int32_t inSlot) override;
    void ApplyInstrumentsToPolyphonyLimiters() override;
    bool GetCurrentPresetData(JuceVolmaneLib::PresetData& ioPreset, int32_t inSlot) override;
    JuceVolmaneLib::IPresetPreviewPlayer* GetPreviewPlayer() override { return nullptr; }
    void ExportSampleFiles(const JuceVolmaneLib::PresetData& inPreset, std::vector<JuceVolmaneLib::FileToExport>& ioFiles,
                           int32_t inFlag) override;
    void ImportSampleFiles(const JuceVolmaneLib::PresetData& inPreset, std::vector<JuceVolmaneLib::FileToImport>& ioFiles,
                           int32_t inFlag) override;
    using ControllerServices::GetCurrentPresetData;

    // --- IParametersModifier: the engine bridge reads only the saved parameters back, and
    // this product sends no extra values.
    bool ShouldReadAllParams(int32_t inSlotIndex) override;
    const EngineExtras* GetEngineExtras(int32_t inSlotIndex) override;

    // The parameters' values by name into a preset: every parameter of the slot whose option
    // word has one of the bits (floats into the parameters, data into the texts); parameters
    // whose data carries a memory address are never written.
    void CapturePresetValues(JuceVolmaneLib::PresetData& ioPreset, uint32_t inSlot, uint32_t inFlagMask);

    // --- IPresetManager::IListener: the object follows the current preset's modified state.
    void OnCurrentPresetChanged() override;

    // --- The maker's standalone application, when it hosts the plug-in (message thread).
    // Attaching replays what was kept, then tells the application the MIDI ports of the current
    // controller definition, the kept values and the supported sample-rate range.
    void AttachReceiver(IStandaloneHostReceiver* inReceiver) override;
    void OnStandaloneHostMessage(int32_t inType, const void* inData, size_t inSize);

protected:
    // --- ControllerServices hooks
    void PostToMessageThread(const ControllerMessage& inMessage) override;
    void SaveSlotPreferences(uint32_t inParamId) override;
    void HandleOtherControllerMessage(const ControllerMessage& inMessage) override;

    // The product's per-slot user-interface builder (the product class makes its own). No
    // builder exists yet: the editor comes with the GUI builder.
    virtual void CreateSlotUIBuilder(int32_t inSlot, const std::string& inInstrumentName);

private:
    friend class BaseControllerMessageListener;

    // The bodies of the host calls, run on the message thread.
    Steinberg::tresult InitializeOnMessageThread(Steinberg::FUnknown* inContext);
    Steinberg::tresult TerminateOnMessageThread();
    Steinberg::tresult GetStateOnMessageThread(std::string& outBytes);
    Steinberg::tresult SetupProcessingOnMessageThread(Steinberg::Vst::ProcessSetup& inSetup);
    void SetActiveOnMessageThread(bool inState);

    // initialize's steps.
    void ReadHostName(Steinberg::FUnknown* inContext);
    bool ReadParameterDescription();
    void AddUnitsAndProgramLists();
    void BindSlotZeroToEngines();
    void ApplyAccessibilityState();

    // The audio callback's steps.
    void ProcessAudio(Steinberg::Vst::ProcessData& ioData) noexcept;
    void StartEngineHandOvers(EngineSwapState& ioRecord, int32_t inKind) noexcept;
    void ActivatePreparedEngine(uint32_t inSlot) noexcept;
    void UpdateSlotFades(EngineSwapState& ioRecord) noexcept;
    void AdvanceSlotFades(EngineSwapState& ioRecord, int32_t inSamples) noexcept;
    void ShiftInstruments(uint32_t inSlot) noexcept;

    // The engine's first module order, adopted while the controller holds the slot.
    void SettleEngine(uint32_t inSlot);
    // --- IProcessDataController: what the plug-in object adds for the process-data manager.
    // Message thread, every pump tick: engine values read back, and the note notification the
    // audio thread raised.
    void ApplyEngineParamValues() override;
    bool IsProcessingActive() const override { return mProcessingActive.load(); }
    const IInstrumentTable* GetInstrumentTable() override;
    void ApplyEngineOutput(uint32_t inSlot, uint32_t inLocalId, const ParamValue& inValue, int32_t inValueCount);
    // Sets a descriptor's parameter of slot 0 from a preset entry (or its default).
    void ApplyPresetValue(const ParamDescriptor& inDescriptor, uint32_t inGlobalId,
                          const JuceVolmaneLib::PresetData& inPreset);
    bool IsOnLoaderThread() const;
    SlotRecord& SlotForThisThread(uint32_t inSlot);

    // Description files.
    std::string mParamXml;
    std::string mControllersXml;
    std::string mGuiXml;

    // Host identification.
    std::string mHostName;
    // The host application's code (HostIdentification.h), found at initialize.
    int32_t mHostCode = eHostUnknown;
    int32_t mInstrumentId = 0;
    bool mHostContextSet = false;

    // The default preset.
    JuceVolmaneLib::PresetData mDefaultPresetData;
    bool mDefaultPresetResult = true;
    std::string mResourcesVersion;
    int32_t mPanicId = -1;
    std::atomic<bool> mPresetLoadingFlag{false};

    // State chunk.
    mutable std::mutex mPendingStateMutex;
    JuceVolmaneLib::PresetData mPendingState; // guarded by mPendingStateMutex
    JuceVolmaneLib::PresetData mComponentState;
    std::atomic<bool> mStateReceived{false};
    std::atomic<int32_t> mSetStateCounter{0};
    std::atomic<bool> mApplyingReceivedState{false};

    // Managers (owned).
    std::unique_ptr<JuceVolmaneLib::PresetManager> mOwnedPresetManager;
    std::unique_ptr<ContentLoader> mContentLoader;
    std::unique_ptr<PlugInsManager> mPlugInsManager;
    std::unique_ptr<ProcessDataManager> mProcessDataManager;
    std::unique_ptr<PlugInsMixer> mMixer;
    ProcessDataEngineSink mEngineSink;
    std::unique_ptr<IHostEditSink> mHostEditSink;
    std::mutex mListenerMutex;
    std::unique_ptr<BaseControllerMessageListener> mListener; // guarded by mListenerMutex for posting

    // Processing.
    float mMinSampleRate = 44100.0f;
    float mMaxSampleRate = 384000.0f;
    StandaloneLink mStandaloneLink{*this};
    std::atomic<bool> mSampleRateSupported{true};
    std::atomic<bool> mProcessingActive{false};
    std::atomic<bool> mProcessed{false};
    std::atomic<bool> mEngineOutputsPaused{false};
    std::atomic<uint8_t> mMultiCore{0};
    std::atomic<bool> mNoteEventSeen{false};
    std::atomic<int32_t> mMidiEventParamId{-1};
    bool mInAudioBlock = false;
    std::atomic<bool> mEngineActivity{false};
    std::vector<float> mScratchInputs[2];
    EngineSwapState mSwapRecord;
    // Per slot: load, swap and instrument states shared with the audio thread.
    struct SlotState {
        std::atomic<int32_t> mLoadState{eLoadIdle};
        std::atomic<int32_t> mSwapState{eSwapIdle};
        std::atomic<int32_t> mPreviousInstrument{0};
        std::atomic<int32_t> mCurrentInstrument{0};
        std::atomic<int32_t> mRequestedInstrument{0};
        std::atomic<uint8_t> mSwapNeeded{0};
        std::atomic<uint8_t> mPendingSwapNeeded{0};
    };
    std::array<SlotState, kSlotCount> mSlotStates;

    // Slot preferences (slot 0's file lives in the user's data folder).
    std::array<Preferences, kSlotCount> mSlotPreferences;

    // Deferred editor calls (message thread).
    std::deque<std::function<void(BaseController&)>> mDeferredEditorCalls;
};

} // namespace Volmane::WrapperLib
