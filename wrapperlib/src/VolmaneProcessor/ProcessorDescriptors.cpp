#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

ProcessorDescriptors::ProcessorDescriptors() = default;
ProcessorDescriptors::~ProcessorDescriptors() = default;

bool ProcessorDescriptors::AddDescriptor(const std::string& inType, const std::string& inName, bool inIsMain)
{
    if (inType.empty() || inName.empty()) {
        VLOG("description", LOG_ERROR, "empty id or type of descriptor");
        return false;
    }
    ProcessorDescriptor descriptor;
    descriptor.mType = inType;
    descriptor.mProcessorInstanceName = inName;
    descriptor.mProcessorId = static_cast<int32_t>(mDescriptors.size());
    descriptor.mIsMain = inIsMain ? 1 : 0;
    mDescriptors.push_back(std::move(descriptor));
    return true;
}

const ProcessorDescriptor* ProcessorDescriptors::FindDescriptor(std::string_view inName) const
{
    for (const ProcessorDescriptor& descriptor : mDescriptors)
        if (descriptor.mProcessorInstanceName == inName)
            return &descriptor;
    return nullptr;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptor(std::string_view inName) const
{
    if (const ProcessorDescriptor* found = FindDescriptor(inName))
        return *found;
    VLOG("description", LOG_ERROR, "ProcessorDescriptors: processor not found: " << inName);
    return mDefault;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptorByIndex(int64_t inIndex) const
{
    if (inIndex < 0 || static_cast<uint64_t>(inIndex) >= mDescriptors.size()) {
        VLOG("description", LOG_ERROR, "parameter not found");
        return mDefault;
    }
    return mDescriptors[static_cast<size_t>(inIndex)];
}

const ProcessorDescriptor* ProcessorDescriptors::FindMainDescriptor() const
{
    for (const ProcessorDescriptor& descriptor : mDescriptors)
        if (descriptor.mIsMain != 0)
            return &descriptor;
    return nullptr;
}

std::string ProcessorDescriptors::ToString() const
{
    std::string text;
    for (size_t i = 0; i < mDescriptors.size(); ++i) {
        const ProcessorDescriptor& d = mDescriptors[i];
        text += "ProcessorDescriptor idx" + std::to_string(i) + " Type:" + d.mType + " Name:" +
                d.mProcessorInstanceName + " Id:" + std::to_string(d.mProcessorId) + "\n";
    }
    return text;
}

bool ProcessorDescriptors::IsBareName(std::string_view inName)
{
    if (inName.empty() || inName.find("..") != std::string_view::npos)
        return false;
    for (char c : inName)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

} // namespace Volmane::WrapperLib
