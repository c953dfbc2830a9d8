#include "wrapperlib/src/VolmaneProcessor/ProcessorFactories.h"

#include "basictools/CLog.h"
#include "basictools/DynamicLibrary.h"
#include "basictools/platform/Platform.h"

#include <cstring>
#include <fstream>

namespace Volmane::WrapperLib {

using namespace Processor;

namespace {

constexpr const char* kCategory = "process";

} // namespace

std::string FactoryText(const char (&inField)[IProcessorFactory::kTextSize])
{
    return std::string(inField, strnlen(inField, IProcessorFactory::kTextSize));
}

ProcessorFactoryPair LoadProcessorFactories(DynamicLibrary& ioLibrary, const std::string& inPath)
{
    if (ioLibrary.IsLoaded())
        ioLibrary.Close();
    try {
        VLOG(kCategory, LOG_NOTICE, "Loading PlugIn " << inPath << "...");
        {
            // The loader is never asked for a file that is not there.
            std::ifstream probe(inPath, std::ios::binary);
            if (!probe.is_open()) {
                VLOG(kCategory, LOG_ERROR, "Library not found - Path = " << inPath);
                return {};
            }
        }
        if (!ioLibrary.Open(inPath.c_str())) {
            VLOG(kCategory, LOG_ERROR,
                 "Library not loaded - Path = " << inPath << " Error : " << ioLibrary.GetLastError());
            return {};
        }
        VLOG(kCategory, LOG_INFO, "Loaded.");

        std::string lookupError;
        auto create = reinterpret_cast<GetProcessorFactoryFunction>(
            platform::LibrarySymbol(ioLibrary.GetHandle(), kGetProcessorFactoryName, lookupError));
        auto createPre = reinterpret_cast<GetProcessorFactoryFunction>(
            platform::LibrarySymbol(ioLibrary.GetHandle(), kGetPreProcessorFactoryName, lookupError));
        if (!create) {
            VLOG(kCategory, LOG_ERROR, "Factory Create Error : " << ioLibrary.GetLastError());
            return {};
        }
        VLOG(kCategory, LOG_INFO, "Factory Create Ptr found.");

        ProcessorFactoryPair factories;
        if (createPre)
            factories.mPreProcessorFactory.reset(createPre());
        factories.mProcessorFactory.reset(create());
        if (!factories.mProcessorFactory) {
            VLOG(kCategory, LOG_ERROR, "ERROR : Factory could not be created");
            return {};
        }
        const IProcessorFactory& factory = *factories.mProcessorFactory;
        VLOG(kCategory, LOG_INFO, "Factory loaded");
        VLOG(kCategory, LOG_INFO, " -- Version : " << FactoryText(factory.mVersion));
        VLOG(kCategory, LOG_INFO, " -- Vendor  : " << FactoryText(factory.mVendor));
        VLOG(kCategory, LOG_INFO, " -- Name    : " << FactoryText(factory.mName));
        return factories;
    } catch (...) {
        try {
            VLOG(kCategory, LOG_ERROR, "ERROR : exception caught");
        } catch (...) {
        }
        return {};
    }
}

} // namespace Volmane::WrapperLib
