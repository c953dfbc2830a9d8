#pragma once
// The plug-in object's parameter-manager face: how views, parameter actions, the mapping layer,
// the hardware layer and the undo history reach parameter objects, write values and bracket
// edit gestures. Parameter identifiers are global (slot × 1000000 + position, bit 31 for
// internal parameters).
//
// Edit origins (the int32 that comes with every write and every notification): 0 host value,
// 1 quiet store, 2 the controller's own code, 3 engine output, 4 preset-parameter lock, 5 MIDI
// assignment, 6 raw MIDI value before takeover, 7 and 9 reserved, 8 mapping manager and macros,
// 10 one-shot edit, 11 mapping manager, 12 RPN/NRPN assignment; 13 and up are handed out by
// NextChangeSource to parameter actions and registered parameter controllers, which ignore
// notifications carrying their own number.
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/ParamDescriptor.h"
#include "wrapperlib/src/Params/ParamValue.h"

namespace Volmane::WrapperLib {

class IParamListener;

// The fixed edit origins.
enum EditOrigin : int32_t {
    eOriginHost = 0,
    eOriginQuiet = 1,
    eOriginController = 2,
    eOriginEngine = 3,
    eOriginPresetLock = 4,
    eOriginMidiAssignment = 5,
    eOriginRawMidi = 6,
    eOriginUnused7 = 7,
    eOriginMapping = 8,
    eOriginNoMappingForwarded = 9,
    eOriginOneShot = 10,
    eOriginMappingManager = 11,
    eOriginRpnAssignment = 12,
    eFirstRegisteredOrigin = 13,
};

class IParamManager {
public:
    virtual ~IParamManager() = default;

    // The parameter selected for MIDI learn; -1 for none.
    virtual int32_t GetParamIdSelectedForMidiCCAssignment() = 0;

    // --- Edit gestures: the host's begin/end edit of the parameter that carries the edit, and
    // the undo history's open-gesture set. BeginEdit answers whether the edit is undoable.
    virtual bool BeginEdit(int32_t inOrigin, uint32_t inParamId) = 0;
    virtual void EndEdit(int32_t inOrigin, uint32_t inParamId) = 0;

    // Writes a value. Off the message thread the write is posted to the message thread and the
    // answer is true; on it the edit is made at once and its result answered (false for an
    // identifier of no slot).
    virtual bool SetParamValue(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue) = 0;

    // --- Parameter objects. The two getters throw std::out_of_range "ParamInterface " + id +
    // " not found" for an identifier without a parameter.
    virtual ParamInterface& GetParamInterface(uint32_t inParamId) = 0;
    virtual const ParamInterface& GetParamInterface(uint32_t inParamId) const = 0;
    // Registers the action for the parameter's changes and answers the parameter; throws like
    // GetParamInterface.
    virtual ParamInterface& AddParamAction(uint32_t inParamId, IParamListener* inAction) = 0;
    // Unregisters the action from the parameter; nothing when it was not registered there.
    virtual void RemoveParamAction(uint32_t inParamId, IParamListener* inAction) = 0;
    // The descriptor of a parameter (the default descriptor, with an empty name, for an
    // identifier of no slot).
    virtual const ParamDescriptor& GetParamDescriptor(uint32_t inParamId) const = 0;
    // The next edit origin of a parameter action or controller (13 and up).
    virtual int32_t NextChangeSource() = 0;

    // --- Registered parameter controllers (a view's parameter controller, an action): each
    // gets an origin of its own for its edits and hears the changes of its parameter.
    // The new controller's origin; with a parameter (not -1) that exists, the listener is
    // registered with it.
    virtual int32_t RegisterController(int32_t inParamId, IParamListener* inListener)
    {
        const int32_t origin = NextChangeSource();
        if (inParamId != -1) {
            try {
                AddParamAction(static_cast<uint32_t>(inParamId), inListener);
            } catch (const std::out_of_range&) {
            }
        }
        return origin;
    }
    // Unregisters the listener from the parameter (-1: nothing).
    virtual void UnregisterController(int32_t inParamId, IParamListener* inListener)
    {
        if (inParamId != -1)
            RemoveParamAction(static_cast<uint32_t>(inParamId), inListener);
    }
    // Moves the listener from one parameter to another (-1 for none on either side).
    virtual void ChangeRegisteredController(IParamListener* inListener, int32_t inOldParamId, int32_t inNewParamId)
    {
        UnregisterController(inOldParamId, inListener);
        if (inNewParamId != -1) {
            try {
                AddParamAction(static_cast<uint32_t>(inNewParamId), inListener);
            } catch (const std::out_of_range&) {
            }
        }
    }

    // --- Reserved parameters, by family and index (see ReservedParams.h): slot parameters
    // (69), host parameters (34) and internal parameters (25), slots 0 to 2.
    virtual bool AddReservedInternalParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) = 0;
    virtual bool RemoveReservedInternalParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) = 0;
    virtual bool AddReservedSlotParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) = 0;
    virtual bool RemoveReservedSlotParamAction(uint32_t inIndex, uint32_t inSlot, IParamListener* inAction) = 0;
    // Null when the slot has no such parameter.
    virtual ParamInterface* FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) = 0;
    virtual const ParamInterface* FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) const = 0;
    // Throw std::out_of_range "ParamInterface for reserved vst " (or "internal ") + the name +
    // " not found" when the slot has no such parameter.
    virtual ParamInterface& GetReservedVstParamInterface(uint32_t inIndex, uint32_t inSlot) = 0;
    virtual ParamInterface& GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) = 0;
    virtual const ParamInterface& GetReservedVstParamInterface(uint32_t inIndex, uint32_t inSlot) const = 0;
    virtual const ParamInterface& GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) const = 0;
    virtual std::optional<int32_t> GetReservedSlotParamId(uint32_t inIndex, uint32_t inSlot) const = 0;
    virtual std::optional<int32_t> GetReservedInternalParamId(uint32_t inIndex, uint32_t inSlot) const = 0;
    virtual std::optional<int32_t> GetReservedVstParamId(uint32_t inIndex, uint32_t inSlot) const = 0;
    virtual bool HasReservedVstParam(uint32_t inIndex, uint32_t inSlot) const = 0;
    virtual bool HasReservedInternalParam(uint32_t inIndex, uint32_t inSlot) const = 0;
};

} // namespace Volmane::WrapperLib
