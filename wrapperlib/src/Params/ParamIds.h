#pragma once
// Parameter identifiers.
//
// Within a processor slot, a host-visible parameter's local identifier is its position among
// the slot's host parameters; an internal parameter's local identifier is its position among
// the internal ones with bit 31 set. The global identifier that hosts, presets, MIDI
// assignments and the engine bridge use is slot × 1000000 + the local position, bit 31 kept for
// internal parameters. Slot 0 is the main slot, 1 and 2 the parts.
#include <cstdint>
#include <functional>
#include <string>

namespace Volmane::WrapperLib {

inline constexpr uint32_t kInternalParamBit = 0x80000000u;
inline constexpr uint32_t kParamIdsPerSlot = 1000000u;
inline constexpr uint32_t kSlotCount = 3;
// The descriptor key (instrument identifier) of the product's own instrument.
inline constexpr int32_t kMainInstrumentKey = 27;

struct InternalParamIds {
    static constexpr bool IsInternal(uint32_t inId) { return (inId & kInternalParamBit) != 0; }
    // The identifier without its internal bit.
    static constexpr uint32_t GetParamIndex(uint32_t inId) { return inId & ~kInternalParamBit; }
};

// The slot of a global identifier.
constexpr uint32_t GetSlotOfParamId(uint32_t inGlobalId)
{
    return InternalParamIds::GetParamIndex(inGlobalId) / kParamIdsPerSlot;
}

// The position of a global identifier within its slot's host or internal list.
constexpr uint32_t GetPositionInSlot(uint32_t inGlobalId)
{
    return InternalParamIds::GetParamIndex(inGlobalId) % kParamIdsPerSlot;
}

// The local identifier (position, with bit 31 for internal parameters) of a global identifier.
constexpr uint32_t GetLocalParamId(uint32_t inGlobalId)
{
    return (inGlobalId & kInternalParamBit) | GetPositionInSlot(inGlobalId);
}

// The global identifier of a local identifier in a slot.
constexpr uint32_t MakeGlobalParamId(uint32_t inSlot, uint32_t inLocalId)
{
    return (inLocalId & kInternalParamBit) + inSlot * kParamIdsPerSlot + InternalParamIds::GetParamIndex(inLocalId);
}

// A parameter name to its global identifier in one slot; kParamNotFound when the slot's
// instrument has no parameter of that name. Copies are independent.
inline constexpr uint32_t kParamNotFound = 0xFFFFFFFFu;
using ParamNameResolver = std::function<uint32_t(const std::string&)>;

} // namespace Volmane::WrapperLib
