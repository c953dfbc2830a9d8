#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <fstream>
#include <stdexcept>

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

namespace {

// Attribute text with the characters XML reserves escaped.
std::string EscapeAttribute(const std::string& inText)
{
    std::string out;
    out.reserve(inText.size());
    for (char c : inText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

InstrumentParamDescArray::InstrumentParamDescArray() = default;
InstrumentParamDescArray::~InstrumentParamDescArray() = default;

InstrumentParamDesc& InstrumentParamDescArray::CreateSlot(int32_t inKey)
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::unique_ptr<InstrumentParamDesc>& table = mTables[inKey];
    if (table)
        mReplaced.push_back(std::move(table));
    table = std::make_unique<InstrumentParamDesc>();
    return *table;
}

InstrumentParamDesc& InstrumentParamDescArray::GetSlot(int32_t inKey) const
{
    InstrumentParamDesc* table = FindSlot(inKey);
    if (table == nullptr)
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return *table;
}

InstrumentParamDesc* InstrumentParamDescArray::FindSlot(int32_t inKey) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mTables.find(inKey);
    return found == mTables.end() ? nullptr : found->second.get();
}

bool InstrumentParamDescArray::HasSlot(int32_t inKey) const
{
    return FindSlot(inKey) != nullptr;
}

std::optional<uint32_t> InstrumentParamDescArray::FindParamIdByName(int32_t inKey, std::string_view inName) const
{
    const InstrumentParamDesc* table = FindSlot(inKey);
    if (table == nullptr)
        return std::nullopt;
    return table->FindParamIdByName(inName);
}

std::optional<uint32_t> InstrumentParamDescArray::FindParamIdByName(int32_t inKey, uint32_t inSlot,
                                                                    std::string_view inName) const
{
    const std::optional<uint32_t> local = FindParamIdByName(inKey, inName);
    if (!local)
        return std::nullopt;
    return MakeGlobalParamId(inSlot, *local);
}

uint32_t InstrumentParamDescArray::GetFirstMIDICCHelperVstIndexOfSlot(int32_t inKey) const
{
    const InstrumentParamDesc* table = FindSlot(inKey);
    return table ? table->GetFirstMIDICCHelperVstIndex() : InstrumentParamDesc::kUnsetIndex;
}

bool InstrumentParamDescArray::IsParamIndexOutOfRange(int32_t inKey, uint32_t inIndex, bool inIsVst) const
{
    const InstrumentParamDesc* table = FindSlot(inKey);
    if (table == nullptr)
        return true;
    const size_t count =
        inIsVst ? table->GetVstParamDescriptors().size() : table->GetInternalParamDescriptors().size();
    if (inIndex < count)
        return false;
    VLOG("parameters", LOG_ERROR,
         (inIsVst ? "InstrumentParamDescProxy: out of range vst param index "
                  : "InstrumentParamDescProxy: out of range internal param index ")
             << "\n[LOG] ## inSlotParamIdx = " << inIndex << "\n[LOG] ## inInstrumentId = " << inKey);
    return true;
}

bool InstrumentParamDescArray::WriteParamNamesXml(const std::string& inPath, int32_t inKey) const
{
    const InstrumentParamDesc* table = FindSlot(inKey);
    if (table == nullptr)
        return false;
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    auto writeParams = [&out](const std::vector<ParamDescriptor>& inList, bool inSkipHelpers) {
        for (const ParamDescriptor& d : inList) {
            if (inSkipHelpers && d.mVstFlags == eVstMidiCCHelper)
                continue;
            out << "<param name=\"" << EscapeAttribute(d.mName) << "\" display_name=\""
                << EscapeAttribute(d.mDisplayName) << "\"/>\n";
        }
    };
    out << "<rootnode>\n<vst>\n";
    writeParams(table->GetVstParamDescriptors(), true);
    out << "</vst>\n<internal>\n";
    writeParams(table->GetInternalParamDescriptors(), false);
    out << "</internal>\n</rootnode>\n";
    out.flush();
    return static_cast<bool>(out);
}

// --- Proxy ----------------------------------------------------------------------------------

InstrumentParamDescProxy::InstrumentParamDescProxy(const InstrumentParamDescArray& inArray,
                                                   const std::array<int32_t, kSlotCount>& inKeys)
    : mArray(inArray), mKeys(inKeys)
{
}

bool InstrumentParamDescProxy::GetSlotIdFromParamId(uint32_t inGlobalId, uint32_t& outSlot) const
{
    const uint32_t slot = GetSlotOfParamId(inGlobalId);
    if (slot >= mKeys.size()) {
        VLOG("internal", LOG_ERROR, "out of range param id " << inGlobalId << ". Deduced slot id :" << slot);
        return false;
    }
    outSlot = slot;
    return true;
}

const ParamDescriptor& InstrumentParamDescProxy::GetDescriptorOfSlot(uint32_t inSlot, uint32_t inLocalId) const
{
    if (inSlot >= mKeys.size())
        return mDefaultDescriptor;
    const InstrumentParamDesc* table = mArray.FindSlot(mKeys[inSlot]);
    const ParamDescriptor* descriptor = table ? table->FindDescriptor(inLocalId) : nullptr;
    return descriptor ? *descriptor : mDefaultDescriptor;
}

const ParamDescriptor& InstrumentParamDescProxy::GetDescriptorForParamId(uint32_t inGlobalId) const
{
    const uint32_t slot = GetSlotOfParamId(inGlobalId);
    const InstrumentParamDesc* table = slot < mKeys.size() ? mArray.FindSlot(mKeys[slot]) : nullptr;
    const ParamDescriptor* descriptor = table ? table->FindDescriptor(GetLocalParamId(inGlobalId)) : nullptr;
    if (descriptor == nullptr) {
        VLOG("internal", LOG_ERROR, "out of range param id " << inGlobalId << ". Deduced slot id :" << slot);
        return mDefaultDescriptor;
    }
    return *descriptor;
}

} // namespace Volmane::WrapperLib
