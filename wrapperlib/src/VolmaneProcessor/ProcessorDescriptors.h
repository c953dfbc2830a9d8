#pragma once
// The processor descriptors: one per engine library that serves the plug-in, in the order the
// parameter description declares them. Filled once while the description is read, never
// cleared afterwards, so a descriptor's position (its processor id) stays valid for the life of
// the module. Lookups never fail hard: they log and hand back the default entry (empty name,
// processor id -1).
#include "basictools/CSingleton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Volmane::WrapperLib {

struct ProcessorDescriptor {
    std::string mType;                 // the engine library's file, as the description names it
    std::string mProcessorInstanceName; // the name parameters, actions and the cache use
    int32_t mProcessorId = -1;          // position in the list
    int32_t mIsMain = 0;
};

class ProcessorDescriptors : public CSingleton<ProcessorDescriptors> {
public:
    // Appends {type, name, isMain} with the next position as its processor id. Empty texts are
    // refused ("empty id or type of descriptor"); duplicate names are the reader's to refuse.
    bool AddDescriptor(const std::string& inType, const std::string& inName, bool inIsMain);
    // The first entry of exactly that name; else logged, and the default entry.
    const ProcessorDescriptor& GetDescriptor(const std::string& inName) const;
    // The entry at a position; else logged ("parameter not found"), and the default entry.
    const ProcessorDescriptor& GetDescriptorByIndex(int64_t inIndex) const;
    // The first main entry; else logged ("ProcessorDescriptors: main processor not found."),
    // and the default entry.
    const ProcessorDescriptor& GetMainDescriptor() const;
    // One line per entry: "ProcessorDescriptor idx<i> Type:<type> Name:<name> Id:<id>\n".
    std::string ToString() const;

    size_t GetCount() const { return mDescriptors.size(); }
    const std::vector<ProcessorDescriptor>& GetDescriptors() const { return mDescriptors; }
    const ProcessorDescriptor& GetDefault() const { return mDefault; }

private:
    std::vector<ProcessorDescriptor> mDescriptors;
    ProcessorDescriptor mDefault;
};

} // namespace Volmane::WrapperLib
