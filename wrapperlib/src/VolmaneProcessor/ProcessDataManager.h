#pragma once
// The exchange point between the threads that touch an engine: the message thread (controller,
// editor), the host's audio thread (the mixer and the engine handlers) and, through them, the
// engines. Per processor slot (0 to 3) it owns bounded single-producer single-consumer queues,
// a pool for engine messages and the feedback streams the editor reads; before each engine
// call it fills the slot's engine block record (audio, parameters, data, MIDI), after it empties
// it (engine messages, output parameters, feedback, MIDI output), and a 20 ms message-thread
// timer delivers what the engines produced to the controller.
//
// Threads. The message thread: construction, SetUp, InitSlot, SetFeedbackStreams,
// ClearSlotQueues, PushParamDataToProcessorFromUIThread, the pump, destruction. The audio
// thread (the thread that holds the slot): every operation marked noexcept below; they never
// allocate, lock, wait or log: what they meet is flagged and the pump reports it once per kind.
// The operations that replace what the audio side uses (InitSlot, SetFeedbackStreams,
// ClearSlotQueues) hold the slot's guards against the audio thread themselves: call them
// without holding the guards, or while a controller thread holds them (they then rely on it).
//
// The framework's message loop must run (JUCE initialised by the plug-in's module lifetime):
// the pump is a juce::Timer.
#include "wrapperlib/src/VolmaneProcessor/AudioFaultFlags.h"
#include "wrapperlib/src/VolmaneProcessor/FeedbackStream.h"
#include "wrapperlib/src/VolmaneProcessor/HeldNotes.h"
#include "wrapperlib/src/VolmaneProcessor/MessageOutputPool.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataServices.h"
#include "wrapperlib/src/VolmaneProcessor/SpscRing.h"
#include "wrapperlib/src/Params/ParamIds.h"

#include "processorsdk/ProcessorInterface.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Volmane::WrapperLib {

class InstrumentParamDesc;
class PlugInHandler;
class PlugInsManager;
class ProcessDataWithBuffers;

// Something whose audio-thread faults the pump reports (the mixer registers itself).
class IAudioEventReporter {
public:
    virtual ~IAudioEventReporter() = default;
    virtual void ReportAudioThreadEvents() = 0;
};

class ProcessDataManager : public juce::Timer {
public:
    static constexpr uint32_t kSlotCount = 4;   // slots with queues
    static constexpr uint32_t kPumpedSlots = 3; // slots the pump serves
    static constexpr size_t kParamInputCapacity = 16384;
    static constexpr size_t kMessageInputCapacity = 4096;
    static constexpr size_t kForwardedParamCapacity = 1792;
    static constexpr size_t kUiMidiCapacity = 1024;
    static constexpr size_t kDeferredMidiCapacity = 1024;
    static constexpr size_t kMessageOutputCapacity = 512;
    static constexpr size_t kParamOutputCapacity = 4096;
    static constexpr size_t kUsedMessageCapacity = 4096;
    static constexpr int32_t kPumpBudget = 512;
    static constexpr int kPumpPeriodMs = 20;
    static constexpr int32_t kMaxMidiInputEvents = 1024;

    // A controller change on its way to a slot: the slot's instrument when it was pushed, the
    // global identifier, the value 0..1.
    struct ParamInput {
        int32_t mInstrumentId = 0;
        uint32_t mId = 0;
        float mValue = 0.0f;
    };
    // A change one slot's input made for a parameter of another slot.
    struct ForwardedParam {
        uint32_t mId = 0;
        float mValue = 0.0f;
        int32_t mOffset = 0;
    };
    // An output parameter for the controller: global identifier, sample offset, value.
    struct OutputParam {
        uint32_t mId = 0;
        int32_t mOffset = 0;
        float mValue = 0.0f;
    };
    // The engine-transition states AddMidiEvent knows.
    enum TransitionState : int32_t {
        kTransitionNone = 0,
        kTransitionWaitFirstNote = 1,
        kTransitionHandingOver = 2,
        kTransitionOldFinishing = 4,
    };

    // Builds every queue, pool and table, and starts the 20 ms pump.
    ProcessDataManager();
    // Stops the pump and clears every slot's queues (freeing the data still in them).
    ~ProcessDataManager() override;
    ProcessDataManager(const ProcessDataManager&) = delete;
    ProcessDataManager& operator=(const ProcessDataManager&) = delete;

    // Message thread. Takes the controller and the slot manager and looks up the reserved
    // parameters the MIDI input needs. A second call is logged and replaces the first.
    void SetUp(IProcessDataController* inController, PlugInsManager* inSlotManager);
    // Message thread, after a slot's host parameters were bound to its engine: the slot's
    // value caches, lookup tables and keyboard parameters.
    void InitSlot(uint32_t inSlot);
    // Message thread: the slot's feedback streams, resized and given the rate.
    void SetFeedbackStreams(uint32_t inSlot, uint32_t inCount, float inSampleRate);
    // Message thread: empties the slot's queues (freeing their data); the MIDI queues only with
    // inClearMidi.
    void ClearSlotQueues(uint32_t inSlot, bool inClearMidi);
    // Which host input bus feeds the engines' main input and which their side-chain input
    // (-1: none), as the plug-in declared its buses. Default: main 0, side-chain 1.
    void SetInputBusRoles(int32_t inMainBus, int32_t inAuxBus);

    // Message thread: a controller change for the engine of the parameter's slot.
    bool PushParamDataToProcessorFromUIThread(uint32_t inGlobalId, const void* inData, uint32_t inSize);

    // --- Audio thread ---
    bool SetUpVolmaneProcessData(const Steinberg::Vst::ProcessData& inHost, ProcessDataWithBuffers& ioRecord,
                                 uint32_t inSlot, PlugInHandler& inHandler, bool inWithParams) noexcept;
    void SetUpAudio(const Steinberg::Vst::ProcessData& inHost, ProcessDataWithBuffers& ioRecord,
                    PlugInHandler& inHandler) noexcept;
    bool SetUpParams(Steinberg::Vst::IParameterChanges* inHostChanges, ProcessDataWithBuffers& ioRecord,
                     uint32_t inSlot, PlugInHandler& inHandler) noexcept;
    bool AddParameterPacketOnAudioEngineQueue(ProcessDataWithBuffers& ioRecord, uint32_t inGlobalId, float inValue,
                                              int32_t inOffset, uint32_t inSlot, PlugInHandler& inHandler) noexcept;
    void SetUpMidi(const Steinberg::Vst::ProcessData& inHost, ProcessDataWithBuffers& ioRecord, uint32_t inSlot,
                   PlugInHandler& inHandler, int32_t& ioState) noexcept;
    // Adds an event to the record's MIDI input; answers whether it was a note on.
    bool AddMidiEvent(uint32_t inSlot, PlugInHandler& inHandler, ProcessDataWithBuffers& ioRecord,
                      const Processor::EngineMidiEvent& inEvent, int32_t& ioState, bool inMayDefer) noexcept;
    bool TearDownVolmaneProcessData(ProcessDataWithBuffers& ioRecord, const Steinberg::Vst::ProcessData& inHost,
                                    uint32_t inSlot, PlugInHandler& inHandler, bool inCurrentEngine) noexcept;
    bool AddParameterPacketOnOutputQueue(const OutputParam& inChange, uint32_t inSlot) noexcept;
    // Empties the record's six lists (MIDI in, parameter changes, data changes, output
    // parameters, engine messages, MIDI out).
    static void ClearListCounts(ProcessDataWithBuffers& ioRecord) noexcept;
    // Sends the record's data messages, which an engine has consumed, back to the message
    // thread for freeing, and empties the list (TearDownVolmaneProcessData does it too).
    void ReturnConsumedData(ProcessDataWithBuffers& ioRecord, uint32_t inSlot) noexcept;

    // Conversions between host events and engine MIDI events (false: not converted).
    bool SteinbergToVolmaneMIDIPacket(const Steinberg::Vst::Event& inEvent, Processor::EngineMidiEvent& outEvent) noexcept;
    static bool VolmaneToSteinbergMIDIEvent(const Processor::EngineMidiEvent& inEvent, std::optional<uint8_t> inChannel,
                                            Steinberg::Vst::Event& outEvent) noexcept;

    // The message-thread pump (every 20 ms).
    void timerCallback() override;
    // Logs what the audio side only flagged, once per kind. The pump calls it every tick.
    void ReportAudioThreadEvents();
    // The mixer's faults are reported by the pump too (message thread; null to unregister).
    void SetAudioEventReporter(IAudioEventReporter* inReporter) { mReporter = inReporter; }

    // --- State the controller and the editor read ---
    bool IsSetUp() const noexcept { return mIsSetUp.load(); }
    // Set by the plug-in's initialisation for an Ableton Live host outside any wrapper.
    void SetLiveHost(bool inLive) { mLiveHost = inLive; }
    bool IsLiveHost() const { return mLiveHost; }
    IProcessDataController* GetController() const noexcept { return mController; }
    // Audio thread (the controller copies slot 0's notes when a swap starts).
    const HeldNotes& GetHeldNotes(uint32_t inSlot) const noexcept { return mHeldNotes[inSlot < kSlotCount ? inSlot : 0]; }
    // The slot's feedback stream entry (null beyond the count); the controller hands it to the
    // stream parameter.
    FeedbackStream* GetFeedbackStream(uint32_t inSlot, uint32_t inIndex);
    size_t GetFeedbackStreamCount(uint32_t inSlot) const;
    // The value cache of a slot's local identifier (internal ones with bit 31); 0 when unknown.
    float GetSlotValue(uint32_t inSlot, uint32_t inLocalId) const noexcept;
    // The preset manager keeps the caches current when it applies values.
    void SetSlotValue(uint32_t inSlot, uint32_t inLocalId, float inValue) noexcept;
    std::optional<int32_t> GetMidiChannelParamId() const { return mMidiChannelParamId; }
    // Whether a slot's parameter output overflowed since the pump last drained it.
    bool HasParamOutputOverflow(uint32_t inSlot) const noexcept
    {
        return inSlot < kSlotCount && mSlots[inSlot].mParamOutputOverflow.load();
    }
    // How many elements wait in a slot's output queues (tests, diagnostics).
    size_t GetParamOutputQueueSize(uint32_t inSlot) const { return mSlots[inSlot].mParamOutput.Size(); }
    size_t GetMessageOutputQueueSize(uint32_t inSlot) const { return mSlots[inSlot].mMessageOutput.Size(); }
    const MessageOutputPool& GetMessageOutputPool(uint32_t inSlot) const { return mSlots[inSlot].mPool; }

protected:
    // Hooks; they do nothing here.
    virtual void MidiInputHook(uint32_t inSlot, PlugInHandler& inHandler, const Steinberg::Vst::ProcessData& inHost,
                               Processor::EngineMidiEventList& ioList, int32_t& ioState) noexcept;
    virtual void MidiOutputHook(uint32_t inSlot, ProcessDataWithBuffers& ioRecord,
                                const Steinberg::Vst::ProcessData& inHost) noexcept;
    // Asked for every event that is not a note on or note off; true keeps it.
    virtual bool FilterMidiEvent(uint32_t inSlot, PlugInHandler& inHandler, Processor::EngineMidiEventList& ioList,
                                 const Processor::EngineMidiEvent& inEvent, int32_t inOffset, bool inFlag) noexcept;

private:
    // The audio side's faults and notices; logged by ReportAudioThreadEvents.
    enum AudioEvent : size_t {
        kNotSetUp,
        kWrongThreadSlot,
        kNoOutputBus,
        kUnsupportedInputChannels,
        kUnsupportedOutputChannels,
        kUnsupportedAuxChannels,
        kWrongInstrumentPushed,
        kUnknownHostParam,
        kInvalidSlot,
        kUnconnectedParam,
        kReadPointFailed,
        kMappingOverflow,
        kCreatePacketFailed,
        kParamListOverflow,
        kMidiOverflow,
        kReadEventFailed,
        kSelectedChannel,
        kNoteOn,
        kNoteOff,
        kPolyPressure,
        kDataPolyPressure,
        kDataControlChange,
        kDataProgramChange,
        kDataChannelPressure,
        kDataPitchBend,
        kDataSysex,
        kDataOther,
        kOtherEventType,
        kTearDownWrongSlot,
        kTearDownWrongInstrument,
        kMessageOverflow,
        kUnknownEngineMessage,
        kMessageLost,
        kUnknownEngineParam,
        kParamOutputFull,
        kTooManyFeedbackStreams,
        kEventKinds
    };

    // One slot's queues, pool, caches and MIDI state.
    struct SlotState {
        SlotState();
        SpscRing<ParamInput> mParamInput;
        SpscRing<Processor::DataMessage> mMessageInput;
        SpscRing<ForwardedParam> mForwardedParams;
        SpscRing<Processor::EngineMidiEvent> mUiMidi;
        SpscRing<Processor::EngineMidiEvent> mDeferredMidi;
        SpscRing<OutputQueueMessage> mMessageOutput;
        SpscRing<OutputParam> mParamOutput;
        SpscRing<Processor::DataMessage> mUsedMessages;
        MessageOutputPool mPool;
        std::atomic<bool> mParamOutputOverflow{false};
        std::vector<std::unique_ptr<FeedbackStream>> mFeedbackStreams;
        // Current values by local index (host parameters, internal parameters).
        std::unique_ptr<std::atomic<float>[]> mHostValues;
        std::unique_ptr<std::atomic<float>[]> mInternalValues;
        uint32_t mHostValueCount = 0;
        uint32_t mInternalValueCount = 0;
        std::atomic<int32_t> mInstrumentId{0};
        // The first of the slot's 128 keyboard-note parameters; -1 when unknown.
        std::atomic<int64_t> mKeyboardBaseId{-1};
        // Scratch lists of the macro mapping (one set per slot: slots run on different threads).
        IParamMappingManager::MappedValueList mMappingBaseValues;
        IParamMappingManager::MappedValueList mMappedValues;
    };

    // What the audio side reads of one descriptor table, built on the message thread and never
    // changed once published.
    struct TableView {
        const InstrumentParamDesc* mTable = nullptr;
        // Local identifier of each engine identifier (handler numbering); kUnknown when none.
        std::vector<uint32_t> mLocalOfEngineId;
        uint32_t mFirstMidiHelper = 0xffffffffu;
        std::optional<uint32_t> mPolyPressureLocalId;
        std::optional<uint32_t> mAllNotesOffId;
        std::optional<uint32_t> mAllSoundsOffId;
    };
    static constexpr uint32_t kUnknown = 0xffffffffu;
    static constexpr int32_t kMaxInstrumentId = 128;

    // Holds a slot's current and old guards against the audio thread, unless a controller
    // thread already holds them.
    class SlotHold;

    void RefreshTableView(int32_t inInstrumentId);
    const TableView* ViewOf(int32_t inInstrumentId) const noexcept;
    const ParamDescriptor* FindDescriptor(int32_t inInstrumentId, uint32_t inGlobalId) const noexcept;
    int32_t InstrumentOfSlot(uint32_t inSlot) const noexcept;
    void ClearQueues(SlotState& ioSlot, bool inClearMidi);
    void FreeDataMessages(SpscRing<Processor::DataMessage>& ioRing);
    bool ReleaseOutputMessage(const OutputQueueMessage& inMessage, MessageOutputPool& ioPool, bool inThrow);
    void PumpSlot(uint32_t inSlot);
    void TrackParameterValue(uint32_t inSlot, uint32_t inGlobalId, float inValue) noexcept;
    void StoreSlotValue(uint32_t inGlobalId, float inValue) noexcept;
    std::atomic<float>* SlotValue(uint32_t inGlobalId) const noexcept;
    bool AppendChange(ProcessDataWithBuffers& ioRecord, uint32_t inEngineId, int32_t inOffset, float inValue) noexcept;
    void MirrorKeyboardNotes(ProcessDataWithBuffers& ioRecord, uint32_t inSlot, const TableView* inView) noexcept;

    std::atomic<bool> mIsSetUp{false};
    IProcessDataController* mController = nullptr;
    PlugInsManager* mSlotManager = nullptr;
    IOutputMidiManager* mMidiOutput = nullptr;
    IAudioEventReporter* mReporter = nullptr;
    std::unique_ptr<SlotState[]> mSlots;
    // Published table views by instrument identifier; the retired ones live until destruction.
    std::array<std::atomic<const TableView*>, kMaxInstrumentId> mTableViews{};
    std::vector<std::unique_ptr<TableView>> mAllTableViews;
    std::atomic<int64_t> mKeyboardBaseId0{-1};
    std::optional<int32_t> mMidiChannelParamId;
    // The "MIDI Channel" value, kept by the message thread for the audio thread.
    std::atomic<bool> mMidiChannelKnown{false};
    std::atomic<float> mMidiChannelValue{0.0f};
    std::atomic<int32_t> mMainInputBus{0};
    std::atomic<int32_t> mAuxInputBus{1};
    // The routing of engine MIDI output is fixed: enabled, mode 2, every slot to the host on
    // the engine's own channels.
    bool mMidiOutRoutingEnabled = true;
    int32_t mMidiOutRoutingMode = 2;
    // Scratch table of the keyboard-note mirror: per note the parameter (-1: untouched), value
    // and channel.
    struct KeyboardNoteState {
        int32_t mId = -1;
        float mValue = 0.0f;
        int32_t mChannel = 0;
    };
    std::array<KeyboardNoteState, 128> mKeyboardNoteStates{};
    std::array<HeldNotes, kSlotCount> mHeldNotes{};
    AudioFaultFlags<kEventKinds> mEvents;
    bool mAbsenceLogged = false;
    bool mLiveHost = false;
};

} // namespace Volmane::WrapperLib
