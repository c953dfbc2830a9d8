#include "wrapperlib/src/Params/ReservedParamIdTables.h"

#include <thread>
#include <utility>

#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

namespace Volmane::WrapperLib {

std::string Vst3ControllerEntryName(uint32_t inNameIndex, uint32_t inChannel)
{
    const std::string name(kVst3ControllerParams[inNameIndex].mName);
    if (inChannel == 0)
        return name;
    return "Channel" + std::to_string(inChannel) + "_" + name;
}

// --- Published VST3 controller rows ----------------------------------------------------------

// Holds the buffer a set publishes for a slot while it is read. A writer replaces a buffer only
// when no reader holds it, and a reader counts itself in before it checks that the buffer is
// still the published one, so it never reads a buffer being rewritten.
class Vst3ControllerRows::ReadScope {
public:
    ReadScope(const std::atomic<Buffer*>& inPublished)
    {
        for (;;) {
            mBuffer = inPublished.load();
            mBuffer->mReaders.fetch_add(1);
            if (inPublished.load() == mBuffer)
                return;
            mBuffer->mReaders.fetch_sub(1);
        }
    }
    ~ReadScope() { mBuffer->mReaders.fetch_sub(1); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    const Vst3ControllerRow& Row() const { return mBuffer->mRow; }

private:
    Buffer* mBuffer = nullptr;
};

Vst3ControllerRows::Vst3ControllerRows()
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        mPublished[0][slot].store(&mBuffers[slot][0]);
        mPublished[1][slot].store(&mBuffers[slot][1]);
    }
}

Vst3ControllerEntry Vst3ControllerRows::GetEntry(int32_t inSet, uint32_t inSlot, uint32_t inEntry) const
{
    if (inSet < 0 || inSet > 1 || inSlot >= kSlotCount || inEntry >= kVst3ControllerEntries)
        return {};
    const ReadScope scope(mPublished[inSet][inSlot]);
    return scope.Row()[inEntry];
}

bool Vst3ControllerRows::Contains(int32_t inSet, uint32_t inSlot, int32_t inId) const
{
    if (inSet < 0 || inSet > 1 || inSlot >= kSlotCount)
        return false;
    const ReadScope scope(mPublished[inSet][inSlot]);
    for (const Vst3ControllerEntry& entry : scope.Row())
        if (entry.mPresent && entry.mId == inId)
            return true;
    return false;
}

Vst3ControllerRow Vst3ControllerRows::CopyRow(int32_t inSet, uint32_t inSlot) const
{
    if (inSet < 0 || inSet > 1 || inSlot >= kSlotCount)
        return {};
    const ReadScope scope(mPublished[inSet][inSlot]);
    return scope.Row();
}

void Vst3ControllerRows::Publish(int32_t inSet, uint32_t inSlot, const Vst3ControllerRow& inRow)
{
    if (inSet < 0 || inSet > 1 || inSlot >= kSlotCount)
        return;
    const std::lock_guard<std::mutex> lock(mWriterMutex);
    const Buffer* first = mPublished[0][inSlot].load();
    const Buffer* second = mPublished[1][inSlot].load();
    Buffer* spare = nullptr;
    for (Buffer& buffer : mBuffers[inSlot])
        if (&buffer != first && &buffer != second)
            spare = &buffer;
    // A reader that took the spare while it was still published finishes within its scan.
    while (spare->mReaders.load() != 0)
        std::this_thread::yield();
    spare->mRow = inRow;
    mPublished[inSet][inSlot].store(spare);
}

void Vst3ControllerRows::Swap(uint32_t inSlot)
{
    if (inSlot >= kSlotCount)
        return;
    const std::lock_guard<std::mutex> lock(mWriterMutex);
    Buffer* first = mPublished[0][inSlot].load();
    mPublished[0][inSlot].store(mPublished[1][inSlot].load());
    mPublished[1][inSlot].store(first);
}

// --- One set ---------------------------------------------------------------------------------

ReservedParamIdTables::ReservedParamIdTables(int32_t inTag, Vst3ControllerRows& inRows)
    : mTag(inTag), mVst3Rows(inRows)
{
    for (auto& row : mReserved)
        row.fill(-1);
    for (auto& row : mReservedVst)
        row.fill(-1);
    for (auto& row : mReservedInternal)
        row.fill(-1);
}

int32_t ReservedParamIdTables::GetReservedId(uint32_t inSlot, uint32_t inIndex) const
{
    return inSlot < kSlotRows && inIndex < kReservedCount ? mReserved[inSlot][inIndex] : -1;
}

int32_t ReservedParamIdTables::GetReservedVstId(uint32_t inSlot, uint32_t inIndex) const
{
    return inSlot < kSlotRows && inIndex < kReservedVstCount ? mReservedVst[inSlot][inIndex] : -1;
}

int32_t ReservedParamIdTables::GetReservedInternalId(uint32_t inSlot, uint32_t inIndex) const
{
    return inSlot < kSlotRows && inIndex < kReservedInternalCount ? mReservedInternal[inSlot][inIndex] : -1;
}

Vst3ControllerEntry ReservedParamIdTables::GetVst3ControllerEntry(uint32_t inSlot, uint32_t inEntry) const
{
    return mVst3Rows.GetEntry(mTag, inSlot, inEntry);
}

bool ReservedParamIdTables::IsVst3ControllerParam(uint32_t inSlot, int32_t inId) const
{
    return mVst3Rows.Contains(mTag, inSlot, inId);
}

void ReservedParamIdTables::SetReservedRow(uint32_t inSlot, const std::array<int32_t, kReservedCount>& inRow)
{
    if (inSlot < kSlotRows)
        mReserved[inSlot] = inRow;
}

void ReservedParamIdTables::SetReservedVstRow(uint32_t inSlot, const std::array<int32_t, kReservedVstCount>& inRow)
{
    if (inSlot < kSlotRows)
        mReservedVst[inSlot] = inRow;
}

void ReservedParamIdTables::SetReservedInternalRow(uint32_t inSlot,
                                                   const std::array<int32_t, kReservedInternalCount>& inRow)
{
    if (inSlot < kSlotRows)
        mReservedInternal[inSlot] = inRow;
}

void ReservedParamIdTables::SetVst3ControllerRow(uint32_t inSlot, const Vst3ControllerRow& inRow)
{
    mVst3Rows.Publish(mTag, inSlot, inRow);
}

void ReservedParamIdTables::SwapSlot(ReservedParamIdTables& ioOther, uint32_t inSlot)
{
    if (inSlot >= kSlotRows || &ioOther == this)
        return;
    std::swap(mReserved[inSlot], ioOther.mReserved[inSlot]);
    std::swap(mReservedVst[inSlot], ioOther.mReservedVst[inSlot]);
    std::swap(mReservedInternal[inSlot], ioOther.mReservedInternal[inSlot]);
    // Both sets share the row store; one exchange swaps the two sets' rows.
    if (&mVst3Rows == &ioOther.mVst3Rows)
        mVst3Rows.Swap(inSlot);
}

// --- Filling ---------------------------------------------------------------------------------

namespace {

template <size_t Count>
std::array<int32_t, Count> ResolveRow(const InstrumentParamDesc* inTable, uint32_t inSlot,
                                      const std::array<std::string_view, Count>& inNames)
{
    std::array<int32_t, Count> row;
    row.fill(-1);
    if (inTable == nullptr)
        return row;
    for (size_t i = 0; i < Count; ++i)
        if (const std::optional<uint32_t> local = inTable->FindParamIdByName(inNames[i]))
            row[i] = static_cast<int32_t>(MakeGlobalParamId(inSlot, *local));
    return row;
}

} // namespace

void FillReservedParamIds(int32_t inDescriptorKey, ReservedParamIdTables& ioSet, uint32_t inSlot,
                          const InstrumentParamDescArray& inDescriptors)
{
    if (inSlot >= ReservedParamIdTables::kSlotRows)
        return;
    // Key 0 (no processor) and a key without descriptors both resolve nothing.
    const InstrumentParamDesc* table = inDescriptorKey == 0 ? nullptr : inDescriptors.FindSlot(inDescriptorKey);
    ioSet.SetReservedRow(inSlot, ResolveRow(table, inSlot, kReservedSlotParamNames));
    ioSet.SetReservedVstRow(inSlot, ResolveRow(table, inSlot, kReservedVstParamNames));
    ioSet.SetReservedInternalRow(inSlot, ResolveRow(table, inSlot, kReservedInternalParamNames));
    if (inSlot == 0)
        FillVst3ControllerIds(inDescriptorKey, ioSet, inSlot, inDescriptors);
}

void FillVst3ControllerIds(int32_t inDescriptorKey, ReservedParamIdTables& ioSet, uint32_t inSlot,
                           const InstrumentParamDescArray& inDescriptors)
{
    if (inSlot >= ReservedParamIdTables::kSlotRows)
        return;
    const InstrumentParamDesc* table = inDescriptorKey == 0 ? nullptr : inDescriptors.FindSlot(inDescriptorKey);
    Vst3ControllerRow row{};
    if (table != nullptr) {
        for (uint32_t name = 0; name < kVst3ControllerParams.size(); ++name)
            for (uint32_t channel = 0; channel < kVst3ControllerChannels; ++channel)
                if (const std::optional<uint32_t> local =
                        table->FindParamIdByName(Vst3ControllerEntryName(name, channel)))
                    row[Vst3ControllerEntryIndex(name, channel)] = {
                        static_cast<int32_t>(MakeGlobalParamId(inSlot, *local)), true};
    }
    ioSet.SetVst3ControllerRow(inSlot, row);
}

} // namespace Volmane::WrapperLib
