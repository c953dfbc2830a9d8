#pragma once
// What the engine bridge's data manager and mixer use of the plug-in object and of the
// subsystems beside it, as narrow faces. The plug-in object implements IProcessDataController;
// the MIDI assignment, hardware MIDI output and macro mapping services are optional: while the
// controller answers null for one of them, the bridge runs without it (logging once that it is
// absent).
//
// Operations marked "audio thread" are called while a block is processed: their
// implementations must not allocate, lock, wait, log or throw.
#include "wrapperlib/src/VolmaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/Params/ParamDescriptor.h"
#include "wrapperlib/src/Params/ParamValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Volmane::WrapperLib {

class IInstrumentTable;

// The MIDI assignment manager: CC, RPN and NRPN assignments of the MIDI-CC helper parameters,
// its pick-up rule, the MIDI-learn state and its controller-value tables.
class IMidiAssignmentManager {
public:
    struct Assignment {
        int32_t mParamId = -1; // -1: the assignment names no parameter
        bool mFound = false;
        float mMinimum = 0.0f;
        float mMaximum = 1.0f;
        int32_t mMode = 0;
        bool mRelative = false;
    };

    virtual ~IMidiAssignmentManager() = default;
    // Audio thread: the assignment of a controller on a MIDI channel.
    virtual Assignment GetAssignment(int32_t inController, int32_t inChannel, bool inUseFallback) noexcept = 0;
    // Audio thread: the pick-up rule for a received value already scaled to the assignment's
    // range; ioValue holds the target's current value and receives the value to apply. False
    // when the rule refuses the value.
    virtual bool ApplyTakeover(int32_t inController, int32_t inChannel, int32_t inMode, float inScaledValue,
                               float& ioValue) noexcept = 0;
    // Audio thread.
    virtual bool IsMidiLearnModeOn() const noexcept = 0;
    // Audio thread: the transport-start flag and the reset of both controller-value tables.
    virtual bool IsTransportStartSet() const noexcept = 0;
    virtual void SetTransportStart(bool inSet) noexcept = 0;
    virtual void ResetControllerValueTables() noexcept = 0;
};

// The hardware controllers' MIDI output: parameter packets and notes echoed to the maker's
// keyboards, sent by the manager's own thread.
class IOutputMidiManager {
public:
    // A parameter value for the hardware: global identifier, sample offset, value, and the
    // MIDI channel (keyboard notes) or the note (poly pressure).
    struct Packet {
        int32_t mId = 0;
        int32_t mOffset = 0;
        float mValue = 0.0f;
        int32_t mExtra = 0;
    };

    virtual ~IOutputMidiManager() = default;
    virtual bool IsActive() const noexcept = 0;
    // 1: notes are echoed as notes too; 2: all-notes-off is sent when slot 0 is initialised.
    virtual int32_t GetMode() const noexcept = 0;
    // Audio thread (fixed-size queues; a full queue drops).
    virtual void AddParameterPacketOnAudioMidiOutputQueue(const Packet& inPacket) noexcept = 0;
    virtual void AddMidiNoteOnAudioMidiOutputQueue(int32_t inNote, int32_t inVelocity, bool inOn, int32_t inSlot,
                                                   int32_t inChannel) noexcept = 0;
    // Message thread.
    virtual void SendAllNotesOffOnAudioMidiOutputQueue(int32_t inOutput) = 0;
    // Audio thread: whether packets or notes wait, and waking the sender (its flag and
    // condition, without taking its mutex).
    virtual bool HasQueuedOutput() const noexcept = 0;
    virtual void WakeSender() noexcept = 0;
};

// The macro mapping manager, as far as the parameter input uses it.
class IParamMappingManager {
public:
    struct MappedValue {
        int32_t mId = 0;
        float mValue = 0.0f;
    };
    // A fixed-size list, so that the audio thread never grows it.
    struct MappedValueList {
        static constexpr size_t kCapacity = 128;
        MappedValue mEntries[kCapacity];
        size_t mCount = 0;
        void Clear() noexcept { mCount = 0; }
    };

    virtual ~IParamMappingManager() = default;
    // Audio thread: answers and clears the flag raised when mappings changed.
    virtual bool ConsumeMappingChanged() noexcept = 0;
    // Audio thread: {id, base value} of the mapped parameters.
    virtual void UpdateBaseValues(MappedValueList& outBaseValues) noexcept = 0;
    // Audio thread: {target id, value} of every parameter mapped on inId for its new value.
    virtual void ComputeMappedValues(uint32_t inId, float inValue, const MappedValueList& inBaseValues,
                                     MappedValueList& outValues) noexcept = 0;
    // Audio thread: the target of a single mapping parameter in the current mapping slot.
    virtual std::optional<uint32_t> GetMappedTarget(uint32_t inId) noexcept = 0;
    // Audio thread: the sum of the mapping contributions that act on a target.
    virtual float SumTargetContributions(uint32_t inTarget) noexcept = 0;
};

// The plug-in object as the data manager sees it.
class IProcessDataController : public IParametersModifier {
public:
    // Message thread: the descriptor of a global identifier, from the current or incoming
    // processor of its slot; a default descriptor with an empty name when none is known.
    virtual const ParamDescriptor& GetParamDescriptor(uint32_t inGlobalId) = 0;
    // Message thread: an entry of the slot's reserved internal parameters (5 is "MIDI
    // Channel") and of its keyboard table (0 is the first of its 128 keyboard notes).
    virtual std::optional<int32_t> GetReservedInternalParamId(int32_t inIndex, int32_t inSlot) = 0;
    virtual std::optional<int32_t> GetKeyboardReservedParamId(int32_t inIndex, int32_t inSlot) = 0;
    // Message thread: performs the edit with the change source (3: the engine); false for an
    // unknown identifier. The CPU load arrives as the value of identifier -1 (0xffffffff).
    virtual bool SetParamValueFromSource(int32_t inSource, uint32_t inGlobalId, const ParamValue& inValue) = 0;
    // Message thread, at the end of every pump tick: applies the engine values the slot
    // manager read back.
    virtual void ApplyEngineParamValues() = 0;
    // While false no audio thread runs the engines: changes are set on them directly.
    virtual bool IsProcessingActive() const = 0;
    // The instrument identifier (descriptor key) of the slot's engine as the controller
    // reports it to the calling thread (the incoming one during a swap on the preset thread);
    // 0 without an engine.
    virtual int32_t GetSlotInstrumentId(uint32_t inSlot) = 0;

    virtual IMidiAssignmentManager* GetMidiAssignmentManager() { return nullptr; }
    virtual IOutputMidiManager* GetOutputMidiManager() { return nullptr; }
    virtual IParamMappingManager* GetParamMappingManager() { return nullptr; }
    virtual const IInstrumentTable* GetInstrumentTable() { return nullptr; }
};

// The change source of values coming from the engines.
inline constexpr int32_t kChangeSourceEngine = 3;
// The parameter identifier under which the mixer reports the smoothed CPU load.
inline constexpr uint32_t kCpuLoadParamId = 0xffffffffu;

} // namespace Volmane::WrapperLib
