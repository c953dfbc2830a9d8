#pragma once
// The descriptor table of one processor slot: every host-visible and internal parameter
// descriptor in declaration order, the name table, the item lists and table mappings the
// descriptors share, and indexes of the parameters by the rules their flags select.
//
// Local identifiers: a host parameter's position in the host list; an internal parameter's
// position in the internal list with bit 31 set.
//
// The table is filled on one thread (the reading of the parameter description) and read
// afterwards; it has no lock of its own.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

#include "basictools/mapping/TablePotardMapping.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParamDescriptor.h"

namespace Volmane::WrapperLib {

class InstrumentParamDesc {
public:
    // The groups of parameters sent to the engine when a state or a preset is applied.
    enum SendGroup : int32_t {
        eSendHostFloat = 0,
        eSendInternalFloat = 1,
        eSendInternalData = 2,
    };
    // Each group has a list for states and a list for presets.
    enum SendVariant : int32_t {
        eSendState = 0,
        eSendPreset = 1,
    };
    // Number of MIDI-CC helper parameters: 16 channels × 130 controllers.
    static constexpr uint32_t kMidiCCHelperCount = 16 * 130;
    static constexpr uint32_t kUnsetIndex = static_cast<uint32_t>(~0u);
    // Per controller number: the parameter for any channel, then those of MIDI channels 1 to 16.
    using ChannelParams = std::array<std::optional<uint32_t>, 17>;

    InstrumentParamDesc();
    ~InstrumentParamDesc();
    InstrumentParamDesc(const InstrumentParamDesc&) = delete;
    InstrumentParamDesc& operator=(const InstrumentParamDesc&) = delete;

    // --- Version of the description ---
    uint8_t mVersionMajor = 0;
    uint8_t mVersionMinor = 0;
    uint8_t mVersionBugfix = 0;
    std::string mVersionGenerated;

    // --- Descriptors ---
    const std::vector<ParamDescriptor>& GetVstParamDescriptors() const { return mVstParamDescriptors; }
    const std::vector<ParamDescriptor>& GetInternalParamDescriptors() const { return mInternalParamDescriptors; }
    // Room for the counts, and for their sum in the name table.
    void Reserve(size_t inVstCount, size_t inInternalCount);

    // Registers the descriptor's name for inId, then appends it to the host list (bit 31 clear)
    // or the internal list (bit 31 set) and indexes it. inId must be the next position of its
    // list. A name already registered throws name + ": duplicate parameter name." and leaves
    // the table unchanged.
    void AddDescriptor(const ParamDescriptor& inDescriptor, uint32_t inId);
    void AddDescriptor(ParamDescriptor&& inDescriptor, uint32_t inId);
    // Registers a name; a name already registered throws name + ": duplicate parameter name.".
    void AddParamName(const std::string& inName, uint32_t inId);

    // The local identifier of the parameter of that name.
    std::optional<uint32_t> FindParamIdByName(std::string_view inName) const;
    // The host parameter at inIndex; the table's default descriptor (empty name) when there is
    // none.
    const ParamDescriptor& GetDescriptor(uint32_t inIndex) const;
    // The descriptor of a local identifier (host or internal); null when out of range.
    const ParamDescriptor* FindDescriptor(uint32_t inLocalId) const;
    // The descriptor of a local identifier, writable, for the reader's adjustments of the
    // reserved parameters. Throws std::out_of_range for an identifier out of range. Call
    // UpdateIndexes after changing flags.
    ParamDescriptor& GetDescriptorForVolmaneMandatoryParameter(uint32_t inLocalId);
    // Rebuilds every index from the descriptors (after descriptors were changed in place).
    void UpdateIndexes();

    // --- Engine binding ---
    // Stores the engine identifiers of the descriptor at inLocalId; false when out of range.
    bool SetDescriptorPlugInsBinding(uint32_t inLocalId, std::optional<uint32_t> inPreProcessorId,
                                     uint32_t inProcessorId);
    // Marks the descriptor not transmitted; false, with an error log, when out of range.
    bool SetShouldBeSentToEngine(uint32_t inLocalId);

    // --- MIDI controllers ---
    // Records that the parameter named inName carries controller inController on MIDI channel
    // inChannel (-1: any channel). An unknown name is ignored.
    void SetMidiControllerParam(std::string_view inName, int32_t inChannel, int32_t inController);
    // The parameter carrying a controller on a channel (-1: any channel).
    std::optional<uint32_t> FindMidiControllerParam(int32_t inChannel, int32_t inController) const;
    // Records under inController the host parameter named inName and its per-channel
    // counterparts "Channel" + k + "_" + name (k = 1..16). An unknown name records nothing;
    // a missing counterpart is logged "A MIDI channel VST3 param is missing: " + its name.
    void FindMidiChannelParams(std::string_view inName, int32_t inController);
    const std::map<int32_t, ChannelParams>& GetMidiChannelParams() const { return mMidiChannelParams; }

    // Host index of the first MIDI-CC helper parameter. Unset: logs the failed check
    // (category "internal", level error) and answers kUnsetIndex.
    uint32_t GetFirstMIDICCHelperVstIndex() const;
    void SetFirstMIDICCHelperVstIndex(uint32_t inIndex) { mFirstMIDIHelper = inIndex; }
    static bool IsMIDICCHelperIndex(uint32_t inFirst, uint32_t inId)
    {
        return inFirst <= inId && inId - inFirst < kMidiCCHelperCount;
    }

    // --- Shared item lists and table mappings ---
    // A new empty list owned by the table (automatic values), alive as long as the table.
    ItemList& CreateItemList();
    // A table mapping through the values; throws "Custom mapping '" + name + "' already
    // defined" for a second mapping of one name, and the table's own error for an empty or
    // not strictly increasing list.
    void AddCustomMapping(const std::string& inName, std::vector<float> inValues);
    const MappingTools::TablePotardMapping* FindCustomMapping(const std::string& inName) const;

    // --- Indexes (local identifiers, in declaration order) ---
    // Parameters with any mapping role.
    const std::vector<uint32_t>& GetMappingParams() const { return mMappingParams; }
    // Parameters kept in the preferences file.
    const std::vector<uint32_t>& GetPrefFileParams() const { return mPrefFileParams; }
    // Saved in the state but not in presets.
    const std::vector<uint32_t>& GetStateOnlyParams() const { return mStateOnlyParams; }
    // Neither saved nor reset on load.
    const std::vector<uint32_t>& GetUnsavedParams() const { return mUnsavedParams; }
    const std::vector<uint32_t>& GetLoadOptimisedParams() const { return mLoadOptimisedParams; }
    const std::vector<uint32_t>& GetVersionedItemListParams() const { return mVersionedItemListParams; }
    // Transmitted parameters whose engine value is read back.
    const std::vector<uint32_t>& GetEngineListenerParams() const { return mEngineListenerParams; }
    // Positions (without bit 31) of the transmitted parameters of a group to send with a state
    // or a preset.
    const std::vector<uint32_t>& GetSendList(SendGroup inGroup, SendVariant inVariant) const
    {
        return mSendLists[inGroup][inVariant];
    }
    // Local identifiers of stream parameters.
    const std::set<uint32_t>& GetStreamParams() const { return mStreamParams; }

private:
    void Index(const ParamDescriptor& inDescriptor, uint32_t inId);
    void ClearIndexes();
    template <class Descriptor>
    void Add(Descriptor&& inDescriptor, uint32_t inId);

    std::vector<ParamDescriptor> mVstParamDescriptors;
    std::vector<ParamDescriptor> mInternalParamDescriptors;
    tsl::robin_map<std::string, uint32_t> mNameTable;
    uint32_t mFirstMIDIHelper = kUnsetIndex;
    tsl::robin_map<std::string, std::unique_ptr<MappingTools::TablePotardMapping>> mCustomMappings;
    std::vector<std::unique_ptr<ItemList>> mItemLists;
    ParamDescriptor mDefaultDescriptor;

    std::vector<uint32_t> mMappingParams;
    std::vector<uint32_t> mPrefFileParams;
    std::vector<uint32_t> mStateOnlyParams;
    std::vector<uint32_t> mUnsavedParams;
    std::vector<uint32_t> mLoadOptimisedParams;
    std::vector<uint32_t> mVersionedItemListParams;
    std::vector<uint32_t> mEngineListenerParams;
    std::array<std::array<std::vector<uint32_t>, 2>, 3> mSendLists;
    std::set<uint32_t> mStreamParams;

    std::map<int32_t, ChannelParams> mMidiChannelParams;
    std::map<std::pair<int32_t, int32_t>, uint32_t> mControllerParams;
};

} // namespace Volmane::WrapperLib
