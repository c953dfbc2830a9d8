#pragma once
// A controller for the parameter actions: parameter objects made from descriptor tables built
// in code, one notifier, the change-source counter from 13, every write recorded, and the
// controller's other services (values, preset loading, the message thread) as plain switches.
// Writes notify at once, as the controller does on the message thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testsupport/TempFolder.h"
#include "testsupport/ThrownMessage.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/IParamListener.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ReservedParams.h"
#include "wrapperlib/src/actions/ActionsFile.h"
#include "wrapperlib/src/actions/IActionHost.h"

namespace action_test {

using namespace Volmane::WrapperLib;

// One parameter of a table made in code.
struct Spec {
    std::string mName;
    std::vector<std::string> mItems;
    // Engine values of the items (empty: their positions).
    std::vector<int32_t> mValues;
    float mDefault = 0.f;
    // A data parameter: the byte count of its default.
    uint32_t mDataSize = 0;
    uint32_t mFlags = kDefaultParamFlags;
    // A linear value mapping from mMin to mMax (both 0: the plain 0..1).
    float mMin = 0.f;
    float mMax = 0.f;
};

inline Spec Discrete(std::string inName, std::vector<std::string> inItems, float inDefault = 0.f)
{
    Spec spec;
    spec.mName = std::move(inName);
    spec.mItems = std::move(inItems);
    spec.mDefault = inDefault;
    return spec;
}

inline Spec Continuous(std::string inName, float inDefault = 0.f, float inMin = 0.f, float inMax = 0.f)
{
    Spec spec;
    spec.mName = std::move(inName);
    spec.mDefault = inDefault;
    spec.mMin = inMin;
    spec.mMax = inMax;
    return spec;
}

inline Spec Data(std::string inName, uint32_t inSize)
{
    Spec spec;
    spec.mName = std::move(inName);
    spec.mDataSize = inSize;
    return spec;
}

// Items "1" to "n" (for the reserved limiter parameters).
inline std::vector<std::string> NumberItems(int32_t inFirst, int32_t inLast, std::string inNone = {})
{
    std::vector<std::string> items;
    if (!inNone.empty())
        items.push_back(inNone);
    for (int32_t i = inFirst; i <= inLast; ++i)
        items.push_back(std::to_string(i));
    return items;
}

// A table of host and internal parameters for a key.
inline InstrumentParamDesc& BuildTable(InstrumentParamDescArray& ioArray, int32_t inKey, const std::vector<Spec>& inHost,
                                       const std::vector<Spec>& inInternal)
{
    InstrumentParamDesc& table = ioArray.CreateSlot(inKey);
    auto add = [&table](const Spec& inSpec, uint32_t inId) {
        ParamDescriptor descriptor;
        descriptor.mName = inSpec.mName;
        descriptor.mDisplayName = inSpec.mName;
        descriptor.mFlags = inSpec.mFlags;
        descriptor.mDefaultValue =
            inSpec.mDataSize != 0 ? ParamValue(nullptr, inSpec.mDataSize) : ParamValue(inSpec.mDefault);
        if (!inSpec.mItems.empty()) {
            ItemList& list = table.CreateItemList();
            list.mItems = inSpec.mItems;
            list.mValues = inSpec.mValues;
            list.mAutoValues = inSpec.mValues.empty();
            descriptor.mItemList = &list;
            descriptor.mHasItemList = true;
        }
        if (inSpec.mMin != 0.f || inSpec.mMax != 0.f)
            descriptor.mMapping = Volmane::MappingTools::PotardMappingHolder(inSpec.mMin, inSpec.mMax, 1, 0.f);
        table.AddDescriptor(descriptor, inId);
    };
    uint32_t host = 0;
    for (const Spec& spec : inHost)
        add(spec, host++);
    uint32_t internal = 0;
    for (const Spec& spec : inInternal)
        add(spec, kInternalParamBit | internal++);
    return table;
}

class FakeController : public IParamManager, public IActionHost {
public:
    struct Write {
        int32_t mOrigin;
        uint32_t mId;
        ParamValue mValue;
    };

    explicit FakeController(InstrumentParamDescArray& inArray) : mArray(inArray) {}

    // Makes the parameter objects of a slot from the key's table.
    void SetSlot(uint32_t inSlot, int32_t inKey)
    {
        mKeys[inSlot] = inKey;
        const InstrumentParamDesc& table = mArray.GetSlot(inKey);
        auto make = [&](const std::vector<ParamDescriptor>& inList, uint32_t inBit) {
            for (uint32_t i = 0; i < inList.size(); ++i) {
                const uint32_t id = MakeGlobalParamId(inSlot, inBit | i);
                mParams[id] = std::make_unique<InternalParam>(id, inList[i], &mNotifier);
            }
        };
        make(table.GetVstParamDescriptors(), 0);
        make(table.GetInternalParamDescriptors(), kInternalParamBit);
    }
    uint32_t Id(uint32_t inSlot, const std::string& inName) const
    {
        const std::optional<uint32_t> id = mArray.FindParamIdByName(mKeys[inSlot], inSlot, inName);
        return id ? *id : kParamNotFound;
    }
    ParamNameResolver Resolver(uint32_t inSlot) const
    {
        return [this, inSlot](const std::string& inName) { return Id(inSlot, inName); };
    }
    float Value(uint32_t inId) { return GetParamFloatValue(inId); }
    // A change from elsewhere (a view, the host) with its origin.
    void Change(uint32_t inId, float inValue, int32_t inOrigin = eOriginHost)
    {
        SetParamValue(inOrigin, inId, ParamValue(inValue));
    }
    std::vector<Write> WritesOf(uint32_t inId) const
    {
        std::vector<Write> writes;
        for (const Write& write : mWrites)
            if (write.mId == inId)
                writes.push_back(write);
        return writes;
    }

    // --- IParamManager
    int32_t GetParamIdSelectedForMidiCCAssignment() override { return -1; }
    bool BeginEdit(int32_t inOrigin, uint32_t inParamId) override
    {
        mGestures.emplace_back('b', inParamId, inOrigin);
        return false;
    }
    void EndEdit(int32_t inOrigin, uint32_t inParamId) override { mGestures.emplace_back('e', inParamId, inOrigin); }
    bool SetParamValue(int32_t inOrigin, uint32_t inParamId, const ParamValue& inValue) override
    {
        mWrites.push_back({inOrigin, inParamId, inValue});
        const auto found = mParams.find(inParamId);
        if (found == mParams.end())
            return false;
        found->second->SetValue(inValue, inOrigin, true);
        return true;
    }
    ParamInterface& GetParamInterface(uint32_t inParamId) override { return Require(inParamId); }
    const ParamInterface& GetParamInterface(uint32_t inParamId) const override { return Require(inParamId); }
    ParamInterface& AddParamAction(uint32_t inParamId, IParamListener* inAction) override
    {
        ParamInterface& param = Require(inParamId);
        mNotifier.AddListener(inParamId, inAction);
        return param;
    }
    void RemoveParamAction(uint32_t inParamId, IParamListener* inAction) override
    {
        mNotifier.RemoveListener(inParamId, inAction);
    }
    const ParamDescriptor& GetParamDescriptor(uint32_t inParamId) const override
    {
        const uint32_t slot = GetSlotOfParamId(inParamId);
        if (slot < kSlotCount && mKeys[slot] != 0)
            if (const ParamDescriptor* descriptor = mArray.GetSlot(mKeys[slot]).FindDescriptor(GetLocalParamId(inParamId)))
                return *descriptor;
        return mDefault;
    }
    int32_t NextChangeSource() override { return mNextChangeSource++; }
    bool AddReservedInternalParamAction(uint32_t, uint32_t, IParamListener*) override { return false; }
    bool RemoveReservedInternalParamAction(uint32_t, uint32_t, IParamListener*) override { return false; }
    bool AddReservedSlotParamAction(uint32_t, uint32_t, IParamListener*) override { return false; }
    bool RemoveReservedSlotParamAction(uint32_t, uint32_t, IParamListener*) override { return false; }
    ParamInterface* FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) override
    {
        const std::optional<int32_t> id = GetReservedSlotParamId(inIndex, inSlot);
        return id ? &Require(static_cast<uint32_t>(*id)) : nullptr;
    }
    const ParamInterface* FindReservedSlotParamInterface(uint32_t inIndex, uint32_t inSlot) const override
    {
        return const_cast<FakeController*>(this)->FindReservedSlotParamInterface(inIndex, inSlot);
    }
    ParamInterface& GetReservedVstParamInterface(uint32_t, uint32_t) override { throw std::out_of_range("reserved"); }
    ParamInterface& GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) override
    {
        const std::optional<int32_t> id = GetReservedInternalParamId(inIndex, inSlot);
        if (!id)
            throw std::out_of_range("reserved");
        return Require(static_cast<uint32_t>(*id));
    }
    const ParamInterface& GetReservedVstParamInterface(uint32_t, uint32_t) const override
    {
        throw std::out_of_range("reserved");
    }
    const ParamInterface& GetReservedInternalParamInterface(uint32_t inIndex, uint32_t inSlot) const override
    {
        return const_cast<FakeController*>(this)->GetReservedInternalParamInterface(inIndex, inSlot);
    }
    std::optional<int32_t> GetReservedSlotParamId(uint32_t inIndex, uint32_t inSlot) const override
    {
        return ReservedByName(kReservedSlotParamNames, inIndex, inSlot);
    }
    std::optional<int32_t> GetReservedInternalParamId(uint32_t inIndex, uint32_t inSlot) const override
    {
        return ReservedByName(kReservedInternalParamNames, inIndex, inSlot);
    }
    std::optional<int32_t> GetReservedVstParamId(uint32_t inIndex, uint32_t inSlot) const override
    {
        return ReservedByName(kReservedVstParamNames, inIndex, inSlot);
    }
    bool HasReservedVstParam(uint32_t inIndex, uint32_t inSlot) const override
    {
        return GetReservedVstParamId(inIndex, inSlot).has_value();
    }
    bool HasReservedInternalParam(uint32_t inIndex, uint32_t inSlot) const override
    {
        return GetReservedInternalParamId(inIndex, inSlot).has_value();
    }

    // --- IActionHost
    float GetParamFloatValue(uint32_t inParamId) override
    {
        const auto found = mParams.find(inParamId);
        if (found == mParams.end() || !found->second->GetValue().IsFloat())
            return -1.f;
        return found->second->GetValue().GetFloat();
    }
    std::optional<std::pair<const uint8_t*, uint64_t>> FindParamData(uint32_t inParamId) override
    {
        const auto found = mParams.find(inParamId);
        if (found == mParams.end() || !found->second->GetValue().IsData())
            return std::nullopt;
        return std::make_pair(found->second->GetValue().GetData(), found->second->GetValue().GetSize());
    }
    const InstrumentParamDescArray& GetDescriptorTables() override { return mArray; }
    bool IsPresetManagerLoading() override { return mPresetManagerLoading; }
    bool IsAnySlotPresetLoading() override { return mSlotLoading; }
    void ReportParamEdit(uint32_t inParamId, int32_t inSlot, uint32_t inFlags) override
    {
        mReportedEdits.push_back({inParamId, inSlot, inFlags});
    }
    bool HasPresetManager() override { return mHasPresetManager; }
    std::optional<std::string> FindBrowserContentFolder() override { return mContentFolder; }
    bool IsOnMessageThread() override { return mOnMessageThread; }
    void RunOnMessageThread(std::function<void()> inTask) override
    {
        if (mOnMessageThread)
            inTask();
        else
            mPosted.push_back(std::move(inTask));
    }
    // Runs what was posted to the "message thread".
    void RunPosted()
    {
        std::vector<std::function<void()>> posted;
        posted.swap(mPosted);
        for (auto& task : posted)
            task();
    }

    struct ReportedEdit {
        uint32_t mId;
        int32_t mSlot;
        uint32_t mFlags;
    };

    InstrumentParamDescArray& mArray;
    std::array<int32_t, kSlotCount> mKeys{};
    std::map<uint32_t, std::unique_ptr<InternalParam>> mParams;
    ParameterNotifier mNotifier;
    int32_t mNextChangeSource = eFirstRegisteredOrigin;
    std::vector<Write> mWrites;
    std::vector<std::tuple<char, uint32_t, int32_t>> mGestures;
    bool mPresetManagerLoading = false;
    bool mSlotLoading = false;
    bool mHasPresetManager = true;
    std::optional<std::string> mContentFolder = std::string();
    bool mOnMessageThread = true;
    std::vector<std::function<void()>> mPosted;
    std::vector<ReportedEdit> mReportedEdits;

private:
    InternalParam& Require(uint32_t inParamId) const
    {
        const auto found = mParams.find(inParamId);
        if (found == mParams.end())
            throw std::out_of_range("ParamInterface " + std::to_string(inParamId) + " not found");
        return *found->second;
    }
    // A reserved parameter is the slot's parameter of the reserved name.
    template <size_t N>
    std::optional<int32_t> ReservedByName(const std::array<std::string_view, N>& inNames, uint32_t inIndex,
                                          uint32_t inSlot) const
    {
        if (inIndex >= N || inSlot >= kSlotCount)
            return std::nullopt;
        const uint32_t id = Id(inSlot, std::string(inNames[inIndex]));
        return id == kParamNotFound ? std::nullopt : std::optional<int32_t>(static_cast<int32_t>(id));
    }

    ParamDescriptor mDefault;
};

// Reads an actions file body for a slot of the fake controller; "" when it was read, else the
// text of what was thrown (without its location).
class ActionsReader {
public:
    ActionsReader(FakeController& inController, testsupport::TempFolder& inFolder)
        : mController(inController), mFolder(inFolder)
    {
    }
    std::string Load(const std::string& inBody, uint32_t inSlot = 0)
    {
        const std::string path =
            mFolder.Write("slot" + std::to_string(inSlot) + "_actions.xml", "<rootnode>" + inBody + "</rootnode>").string();
        ActionContext context;
        context.mSlotIndex = inSlot;
        context.mDescriptorKey = mController.mKeys[inSlot];
        context.mController = &mController;
        context.mHost = &mController;
        context.mResolver = mController.Resolver(inSlot);
        for (uint32_t slot = 0; slot < kSlotCount; ++slot)
            context.mSlots[slot] = &mSlots[slot];
        try {
            LoadActionsFile(path, context);
        } catch (const std::exception& e) {
            return testsupport::WithoutLocation(e.what());
        }
        return {};
    }
    SlotActions& Slot(uint32_t inSlot = 0) { return mSlots[inSlot]; }
    template <class T>
    T* First(uint32_t inSlot = 0)
    {
        for (auto& action : mSlots[inSlot].mParamActions)
            if (auto* typed = dynamic_cast<T*>(action.get()))
                return typed;
        for (auto& action : mSlots[inSlot].mPresetLocks)
            if (auto* typed = dynamic_cast<T*>(action.get()))
                return typed;
        for (IParamAction* action :
             {mSlots[inSlot].mSamplesManager.get(), mSlots[inSlot].mPolyLimiter.get(), mSlots[inSlot].mEngineCache.get()})
            if (auto* typed = dynamic_cast<T*>(action))
                return typed;
        return nullptr;
    }

private:
    FakeController& mController;
    testsupport::TempFolder& mFolder;
    std::array<SlotActions, kSlotCount> mSlots;
};

} // namespace action_test
