#pragma once
// The description of one parameter of a processor slot, as the parameter description file
// declares it: names, value kind and default, value mapping and items, host flags, persistence
// rules and the engine parameter it drives. Copyable; item lists and table mappings are shared
// by reference with the slot's descriptor table, which owns them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "basictools/mapping/PotardMappingUtils.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParamValue.h"

namespace Volmane::WrapperLib {

// Bits of ParamDescriptor::mFlags.
enum ParamFlag : uint32_t {
    eParamSavedInState = 1u << 0,
    eParamSavedInPreset = 1u << 1,
    eParamSavedInPrefFile = 1u << 2,
    // A change does not mark the preset modified.
    eParamNotSetModified = 1u << 3,
    eParamIgnoreOnLoad = 1u << 4,
    eParamAudioSampleObject = 1u << 6,
    eParamAudioSamplePath = 1u << 7,
    eParamResetOnLoad = 1u << 8,
    // A data value of any size is accepted.
    eParamVariableSize = 1u << 9,
    eParamOptimizeSave = 1u << 10,
    eParamOptimizeLoad = 1u << 11,
    eParamHideOnMono = 1u << 12,
    // The undo history ignores changes from the editor / from the engine.
    eParamHistoryIgnoreFromUI = 1u << 13,
    eParamHistoryIgnoreFromProcessor = 1u << 14,
    eParamSavedInPresetIfUserChangeMacro = 1u << 15,
    eParamMidiAssignable = 1u << 16,
    eParamRealtimeMidi = 1u << 17,
    eParamTransferTarget = 1u << 18,
};
inline constexpr uint32_t kDefaultParamFlags = eParamSavedInState | eParamSavedInPreset | eParamMidiAssignable;

// Values of ParamDescriptor::mVstFlags (the VST3 parameter flags plus two of the system's own).
enum VstParamFlag : uint32_t {
    eVstNoFlag = 0,
    eVstCanAutomate = 0x1,
    eVstReadOnly = 0x2,
    eVstMidiCCHelper = 0x400,
    eVstMeter = 0x800,
    eVstProgramChange = 0x8000,
    eVstBypass = 0x10000,
};

// Bits of ParamDescriptor::mMappingFlags.
enum MappingFlag : uint32_t {
    eMappingMappable = 1u << 0,
    eMappingMapAssignable = 1u << 1,
    eMappingIsMappingParam = 1u << 2,
    eMappingAmount = 1u << 3,
    eMappingAmountEnv = 1u << 4,
    eMappingBaseValue = 1u << 5,
    eMappingTotalValue = 1u << 6,
    eMappingMinValue = 1u << 7,
    eMappingMaxValue = 1u << 8,
    eMappingMacroName = 1u << 9,
};
// Any of the mapping roles a parameter may have.
inline constexpr uint32_t kAnyMappingRole = 0x3FFu;

// Where a parameter's changes go.
enum Transmission : int32_t {
    eSentToProcessor = 0,
    eSentToPreProcessor = 1,
    eSharedByPreAndProcessor = 2,
    eNotTransmitted = 3,
};

// An item list or a value mapping that holds from a version of the description on.
struct VersionedEntry {
    std::array<int32_t, 3> mVersion{};
    // Null for mapping entries.
    const ItemList* mItemList = nullptr;
    MappingTools::PotardMappingHolder mMapping;
};

struct ParamDescriptor {
    // The parameter's name: the key of the slot's name table.
    std::string mName;
    std::string mDisplayName;
    std::string mShortDisplayName;
    std::string mUnit;
    std::string mTextDesc;
    std::string mParentGroupName;
    std::string mGroupName;
    std::string mMidiPrefixName;

    uint32_t mMappingFlags = 0;
    std::string mMappingParam;
    std::string mMappableParam;
    uint64_t mNbMapping = 1;
    int32_t mMappedSlot = -1;
    int32_t mMappingIndex = 0;
    float mRpnScaleFactor = 1.f;

    // A float (normalised 0..1) or the initial bytes of a data parameter.
    ParamValue mDefaultValue{0.5f};
    bool mResetable = false;
    float mResetValue = 0.5f;
    uint32_t mVstFlags = eVstCanAutomate;
    int32_t mSingleId = -1;
    uint32_t mFlags = kDefaultParamFlags;

    bool mEngineListener = false;
    bool mCanLoseMessageFromProcessor = false;
    bool mIsStream = false;
    int32_t mStreamId = -1;

    // Position of the processor descriptor of the engine this parameter drives.
    uint32_t mProcessorId = static_cast<uint32_t>(-1);
    // The engine's name of the parameter.
    std::string mProcessorParamName;
    Transmission mTransmission = eSentToProcessor;
    bool mSendToPreProcessorDuringTransition = false;
    bool mTriggerTransition = false;
    bool mUpdatePresetChangeFromEngine = false;
    // Engine identifiers, found when the slot's engine is bound.
    uint32_t mProcessorParamId = static_cast<uint32_t>(-1);
    uint32_t mPreProcessorParamId = static_cast<uint32_t>(-1);
    bool mHasPreProcessorParamId = false;
    // The parameter that receives 1 - value when this not-transmitted parameter changes.
    int32_t mMirrorParamId = -1;
    // A member of a family of per-MIDI-channel parameters.
    bool mIsChannelParam = false;

    bool mHasItemList = false;
    // Null: the shared empty list.
    const ItemList* mItemList = nullptr;
    MappingTools::PotardMappingHolder mMapping;
    // In version order (never decreasing).
    std::vector<VersionedEntry> mVersionedEntries;

    const ItemList& GetItemList() const { return mItemList ? *mItemList : ItemList::Empty(); }
    // A discrete parameter: one with items.
    bool IsDiscrete() const { return mHasItemList; }
    size_t GetItemCount() const { return GetItemList().GetItemCount(); }
    // The host's step count: items - 1, 0 for a continuous parameter.
    int32_t GetStepCount() const
    {
        const size_t count = GetItemCount();
        return count > 1 ? static_cast<int32_t>(count - 1) : 0;
    }
    bool IsDataParameter() const { return mDefaultValue.IsData(); }
    bool IsAutomatable() const { return (mVstFlags & eVstCanAutomate) != 0; }
    bool HasFlag(uint32_t inFlag) const { return (mFlags & inFlag) == inFlag; }
};

} // namespace Volmane::WrapperLib
