#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"

#include "basictools/CLog.h"

#include <sstream>

namespace Volmane::WrapperLib {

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

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptor(const std::string& inName) const
{
    for (const ProcessorDescriptor& descriptor : mDescriptors) {
        if (descriptor.mProcessorInstanceName == inName)
            return descriptor;
    }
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

const ProcessorDescriptor& ProcessorDescriptors::GetMainDescriptor() const
{
    for (const ProcessorDescriptor& descriptor : mDescriptors) {
        if (descriptor.mIsMain)
            return descriptor;
    }
    VLOG("description", LOG_ERROR, "ProcessorDescriptors: main processor not found.");
    return mDefault;
}

std::string ProcessorDescriptors::ToString() const
{
    std::ostringstream text;
    for (size_t i = 0; i < mDescriptors.size(); ++i) {
        const ProcessorDescriptor& descriptor = mDescriptors[i];
        text << "ProcessorDescriptor idx" << i << " Type:" << descriptor.mType
             << " Name:" << descriptor.mProcessorInstanceName << " Id:" << descriptor.mProcessorId << "\n";
    }
    return text.str();
}

} // namespace Volmane::WrapperLib
