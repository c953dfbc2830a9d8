#pragma once
// Loading an engine library and taking its factories.
//
// The plug-in never links an engine: it loads the library at run time and asks its export
// "GetProcessorFactory" (required) and "GetPreProcessorFactory" (optional) for the factories
// that create engine instances. The factory objects belong to the engine library; they are
// destroyed through their own (deleting) destructor, before the library is freed.
#include "processorsdk/ProcessorInterface.h"

#include <memory>
#include <string>

class DynamicLibrary;

namespace Volmane::WrapperLib {

// The factories of one engine library; either may be null. Owns both.
struct ProcessorFactoryPair {
    std::unique_ptr<Processor::IProcessorFactory> mPreProcessorFactory;
    std::unique_ptr<Processor::IProcessorFactory> mProcessorFactory;
};

// Loads the library file inPath into ioLibrary (freeing what it held) and returns the
// factories it exports. Two nulls mean failure; every failure is logged (category "process")
// and nothing is thrown. After a failure past the loading itself the library stays loaded until
// the holder is closed, reloaded or destroyed.
ProcessorFactoryPair LoadProcessorFactories(DynamicLibrary& ioLibrary, const std::string& inPath);

// A factory's text field (version, vendor, name), read up to its terminator or its end.
std::string FactoryText(const char (&inField)[Processor::IProcessorFactory::kTextSize]);

} // namespace Volmane::WrapperLib
