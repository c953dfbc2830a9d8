#pragma once
// The engines that serve the plug-in: one descriptor per "processor" node of the parameter
// description, in file order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "basictools/CSingleton.h"

namespace Volmane::WrapperLib {

struct ProcessorDescriptor {
    // The engine library's file, relative to the plug-in module's own folder: a bare file
    // name, or one bare folder name, "/" and a bare file name. Never absolute and never
    // leading out of that folder: the description names the engine, the plug-in decides where
    // it is loaded from.
    std::string mType;
    // The name by which parameters, actions and the engine cache refer to the processor.
    std::string mProcessorInstanceName;
    // Position in the list; -1 in the default descriptor.
    int32_t mProcessorId = -1;
    int32_t mIsMain = 0;
};

// Filled while the main description is read, then only read; no lock. Positions never change.
class ProcessorDescriptors : public CSingleton<ProcessorDescriptors> {
public:
    ProcessorDescriptors();
    ~ProcessorDescriptors() override;

    // Appends a descriptor; an empty type or name logs "empty id or type of descriptor"
    // (category "description", error) and answers false.
    bool AddDescriptor(const std::string& inType, const std::string& inName, bool inIsMain);
    // The first descriptor of that exact name; the default descriptor, with "ProcessorDescriptors:
    // processor not found: " + name logged, when there is none.
    const ProcessorDescriptor& GetDescriptor(std::string_view inName) const;
    // The same without the log (null when there is none).
    const ProcessorDescriptor* FindDescriptor(std::string_view inName) const;
    // The descriptor at a position; the default descriptor, with "parameter not found" logged,
    // out of range.
    const ProcessorDescriptor& GetDescriptorByIndex(int64_t inIndex) const;
    // The first main descriptor; null when none is main.
    const ProcessorDescriptor* FindMainDescriptor() const;
    const ProcessorDescriptor& GetDefaultDescriptor() const { return mDefault; }
    size_t GetCount() const { return mDescriptors.size(); }
    // "ProcessorDescriptor idx" + position + " Type:" + type + " Name:" + name + " Id:" + id,
    // one line per descriptor.
    std::string ToString() const;

    // Whether a name from a description file may name a file or folder of the plug-in: not
    // empty, no "/" or "\", no "..", no control character.
    static bool IsBareName(std::string_view inName);

private:
    std::vector<ProcessorDescriptor> mDescriptors;
    ProcessorDescriptor mDefault;
};

} // namespace Volmane::WrapperLib
