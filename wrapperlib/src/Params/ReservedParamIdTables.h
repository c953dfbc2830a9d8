#pragma once
// The global identifiers of the parameters the framework refers to by fixed name, resolved once
// per processor slot when the slot's parameters are registered, so that later lookups by
// reserved index cost one array read.
//
// Two sets exist: the active set, which every lookup uses, and the staging set, filled while a
// preset load prepares new processors; a slot's rows of the two sets are exchanged when that
// load completes. Each set holds, per slot (0 main, 1 and 2 parts), a row of the reserved slot
// parameters (kReservedSlotParamNames), of the reserved host parameters
// (kReservedVstParamNames) and of the reserved internal parameters
// (kReservedInternalParamNames), -1 where the slot has no parameter of that name; and per slot a
// row of the VST3 controller parameters: entry h × 17 + k holds the parameter named after VST3
// controller h (kVst3ControllerParams) for k = 0, and "Channel" + k + "_" + that name for k = 1
// to 16.
//
// Threads: identifier rows are written on the message thread (active set) or the preset
// loader's thread (staging set) and read by those threads. The VST3 controller rows are also
// read on the audio thread, so they are published: a writer fills a spare buffer and publishes
// it with one atomic store, and never rewrites a buffer that a reader still holds. Readers never
// wait and never allocate; writers are serialised among themselves.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/Params/ReservedParams.h"

namespace Volmane::WrapperLib {

class InstrumentParamDescArray;

inline constexpr uint32_t kVst3ControllerChannels = 17;
inline constexpr uint32_t kVst3ControllerEntries =
    static_cast<uint32_t>(kVst3ControllerParams.size()) * kVst3ControllerChannels;

// The entry of a VST3 controller parameter of one row.
constexpr uint32_t Vst3ControllerEntryIndex(uint32_t inNameIndex, uint32_t inChannel)
{
    return inNameIndex * kVst3ControllerChannels + inChannel;
}

// The parameter name of an entry: the controller's name, or "Channel" + k + "_" + name.
std::string Vst3ControllerEntryName(uint32_t inNameIndex, uint32_t inChannel);

// An optional global identifier.
struct Vst3ControllerEntry {
    int32_t mId = -1;
    bool mPresent = false;

    std::optional<int32_t> Get() const { return mPresent ? std::optional<int32_t>(mId) : std::nullopt; }
    bool operator==(const Vst3ControllerEntry&) const = default;
};
using Vst3ControllerRow = std::array<Vst3ControllerEntry, kVst3ControllerEntries>;

// The VST3 controller rows of both sets, published for readers on any thread.
class Vst3ControllerRows {
public:
    Vst3ControllerRows();
    Vst3ControllerRows(const Vst3ControllerRows&) = delete;
    Vst3ControllerRows& operator=(const Vst3ControllerRows&) = delete;

    // A copy of an entry of a set's row (set 0 active, 1 staging); absent out of range.
    Vst3ControllerEntry GetEntry(int32_t inSet, uint32_t inSlot, uint32_t inEntry) const;
    // Whether a present entry of the set's row holds the identifier. Safe on the audio thread.
    bool Contains(int32_t inSet, uint32_t inSlot, int32_t inId) const;
    // A copy of a whole row, as one writer published it (not for the audio thread: it copies).
    Vst3ControllerRow CopyRow(int32_t inSet, uint32_t inSlot) const;
    // Replaces the set's row of the slot.
    void Publish(int32_t inSet, uint32_t inSlot, const Vst3ControllerRow& inRow);
    // Exchanges the two sets' rows of the slot.
    void Swap(uint32_t inSlot);

private:
    struct Buffer {
        Vst3ControllerRow mRow{};
        mutable std::atomic<int32_t> mReaders{0};
    };
    class ReadScope;

    // Three buffers per slot: one per set and one spare that the next writer fills.
    std::array<std::array<Buffer, 3>, kSlotCount> mBuffers;
    std::array<std::array<std::atomic<Buffer*>, kSlotCount>, 2> mPublished;
    std::mutex mWriterMutex;
};

// One set of rows.
class ReservedParamIdTables {
public:
    static constexpr uint32_t kSlotRows = kSlotCount;
    static constexpr uint32_t kReservedCount = static_cast<uint32_t>(kReservedSlotParamNames.size());
    static constexpr uint32_t kReservedVstCount = static_cast<uint32_t>(kReservedVstParamNames.size());
    static constexpr uint32_t kReservedInternalCount = static_cast<uint32_t>(kReservedInternalParamNames.size());

    // inTag: 0 for the active set, 1 for the staging set; the set's VST3 controller rows live
    // in inRows. Every identifier starts at -1 and every VST3 controller entry absent.
    ReservedParamIdTables(int32_t inTag, Vst3ControllerRows& inRows);
    ReservedParamIdTables(const ReservedParamIdTables&) = delete;
    ReservedParamIdTables& operator=(const ReservedParamIdTables&) = delete;

    int32_t GetTag() const { return mTag; }

    // The identifier at a slot's entry; -1 out of range.
    int32_t GetReservedId(uint32_t inSlot, uint32_t inIndex) const;
    int32_t GetReservedVstId(uint32_t inSlot, uint32_t inIndex) const;
    int32_t GetReservedInternalId(uint32_t inSlot, uint32_t inIndex) const;
    Vst3ControllerEntry GetVst3ControllerEntry(uint32_t inSlot, uint32_t inEntry) const;
    // Whether the slot's VST3 controller row holds the identifier (any thread).
    bool IsVst3ControllerParam(uint32_t inSlot, int32_t inId) const;

    // Row writers (slot below 3).
    void SetReservedRow(uint32_t inSlot, const std::array<int32_t, kReservedCount>& inRow);
    void SetReservedVstRow(uint32_t inSlot, const std::array<int32_t, kReservedVstCount>& inRow);
    void SetReservedInternalRow(uint32_t inSlot, const std::array<int32_t, kReservedInternalCount>& inRow);
    void SetVst3ControllerRow(uint32_t inSlot, const Vst3ControllerRow& inRow);

    // Exchanges the slot's four rows with the other set; the tags stay.
    void SwapSlot(ReservedParamIdTables& ioOther, uint32_t inSlot);

private:
    int32_t mTag;
    Vst3ControllerRows& mVst3Rows;
    std::array<std::array<int32_t, kReservedCount>, kSlotRows> mReserved;
    std::array<std::array<int32_t, kReservedVstCount>, kSlotRows> mReservedVst;
    std::array<std::array<int32_t, kReservedInternalCount>, kSlotRows> mReservedInternal;
};

// Both sets.
class ReservedParamIdSets {
public:
    ReservedParamIdSets() = default;

    ReservedParamIdTables& GetActive() { return mActive; }
    ReservedParamIdTables& GetStaging() { return mStaging; }
    const ReservedParamIdTables& GetActive() const { return mActive; }
    const ReservedParamIdTables& GetStaging() const { return mStaging; }
    // The staging set for mode 1, else the active set.
    ReservedParamIdTables& ForMode(int32_t inMode) { return inMode == 1 ? mStaging : mActive; }
    const ReservedParamIdTables& ForMode(int32_t inMode) const { return inMode == 1 ? mStaging : mActive; }

private:
    Vst3ControllerRows mVst3Rows;
    ReservedParamIdTables mActive{0, mVst3Rows};
    ReservedParamIdTables mStaging{1, mVst3Rows};
};

// Resolves every reserved name of the slot in the descriptors of inDescriptorKey (the slot's
// instrument identifier) and writes the slot's rows of the set: the global identifier found, or
// -1. Key 0 sets the three identifier rows to -1 and, for slot 0, every VST3 controller entry
// absent. Slot 0 also gets its VST3 controller row. Slots of 3 and more are left alone.
void FillReservedParamIds(int32_t inDescriptorKey, ReservedParamIdTables& ioSet, uint32_t inSlot,
                          const InstrumentParamDescArray& inDescriptors);
// The VST3 controller step of FillReservedParamIds (slot 0's own names).
void FillVst3ControllerIds(int32_t inDescriptorKey, ReservedParamIdTables& ioSet, uint32_t inSlot,
                           const InstrumentParamDescArray& inDescriptors);

} // namespace Volmane::WrapperLib
