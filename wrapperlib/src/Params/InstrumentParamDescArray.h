#pragma once
// The descriptor tables of the process, keyed by descriptor key (the instrument identifier of
// a slot's engine; 27 for the product's own instrument), and the proxy that finds the
// descriptor of a global parameter identifier through the keys of the three processor slots.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/CSingleton.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ParamIds.h"

namespace Volmane::WrapperLib {

// Tables are created while descriptions are read and never removed: a table replaced by a
// new reading of its key stays allocated until the array goes, so references handed out
// earlier stay valid. The map of tables is guarded; a table itself is written only by the
// reading that created it.
class InstrumentParamDescArray : public CSingleton<InstrumentParamDescArray> {
public:
    InstrumentParamDescArray();
    ~InstrumentParamDescArray() override;

    // A new, empty table for the key (replacing the key's earlier table).
    InstrumentParamDesc& CreateSlot(int32_t inKey);
    // The key's table; throws std::out_of_range ("invalid unordered_map<K, T> key") for a key
    // without one.
    InstrumentParamDesc& GetSlot(int32_t inKey) const;
    InstrumentParamDesc* FindSlot(int32_t inKey) const;
    bool HasSlot(int32_t inKey) const;

    // The local identifier of the named parameter in the key's table; nothing for an unknown
    // key or name. Never throws.
    std::optional<uint32_t> FindParamIdByName(int32_t inKey, std::string_view inName) const;
    // The global identifier of the named parameter for a slot holding the key's instrument.
    std::optional<uint32_t> FindParamIdByName(int32_t inKey, uint32_t inSlot, std::string_view inName) const;
    // The key's first MIDI-CC helper host index; -1 (all bits set) for an unknown key.
    uint32_t GetFirstMIDICCHelperVstIndexOfSlot(int32_t inKey) const;
    static bool IsMIDICCHelperVstIndex(uint32_t inFirst, uint32_t inId)
    {
        return InstrumentParamDesc::IsMIDICCHelperIndex(inFirst, inId);
    }
    // False when inIndex is a position of the key's host list (inIsVst) or internal list;
    // otherwise logs "InstrumentParamDescProxy: out of range vst param index " (or "...
    // internal param index ") with the index and the key (category "parameters") and answers
    // true. An unknown key answers true without a message.
    bool IsParamIndexOutOfRange(int32_t inKey, uint32_t inIndex, bool inIsVst) const;
    // Writes the parameter-names file of the key's table: one "param" element with "name"
    // and "display_name" per host descriptor (MIDI-CC helpers left out) under "vst", and per
    // internal descriptor under "internal". False when the key is unknown or the file cannot be
    // written.
    bool WriteParamNamesXml(const std::string& inPath, int32_t inKey) const;

private:
    mutable std::mutex mMutex;
    std::map<int32_t, std::unique_ptr<InstrumentParamDesc>> mTables;
    std::vector<std::unique_ptr<InstrumentParamDesc>> mReplaced;
};

// The descriptors of global identifiers, through the descriptor keys of the three slots.
class InstrumentParamDescProxy {
public:
    // inKeys: the descriptor key of slots 0, 1 and 2 (0: no instrument).
    InstrumentParamDescProxy(const InstrumentParamDescArray& inArray, const std::array<int32_t, kSlotCount>& inKeys);

    // The slot of a global identifier; false, with an error log (category "internal"), when
    // it is not a slot of the proxy.
    bool GetSlotIdFromParamId(uint32_t inGlobalId, uint32_t& outSlot) const;
    // The descriptor of a slot's local identifier; the default descriptor (empty name) when
    // the slot or the parameter is unknown.
    const ParamDescriptor& GetDescriptorOfSlot(uint32_t inSlot, uint32_t inLocalId) const;
    // The descriptor of a global identifier; logs "out of range param id " + id + ". Deduced
    // slot id :" + slot (category "internal") and answers the default descriptor when there is
    // none.
    const ParamDescriptor& GetDescriptorForParamId(uint32_t inGlobalId) const;

private:
    const InstrumentParamDescArray& mArray;
    std::array<int32_t, kSlotCount> mKeys;
    ParamDescriptor mDefaultDescriptor;
};

} // namespace Volmane::WrapperLib
