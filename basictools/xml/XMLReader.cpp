#include "basictools/xml/XMLReader.h"

#include <fstream>
#include <string_view>

#include "basictools/CLog.h"
#include "basictools/stlutils/utils.h"
#include "basictools/xml/xml_tools.h"

namespace {

// The qualified function name after its last colon.
std::string_view ShortFunctionName(std::string_view name)
{
    const size_t colon = name.find_last_of(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace

// "file.cpp:line [function] " before the message.
#define XMLREADER_LOG_ERROR(message)                                                                  \
    VLOG("gui", LOG_ERROR,                                                                            \
         stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << __LINE__ << " ["                       \
                                                      << ShortFunctionName(__func__) << "] " << message)

namespace Volmane {

XMLReader::XMLReader(const std::string& path)
{
    {
        std::ifstream probe(path, std::ios::in | std::ios::binary);
        if (!probe.is_open()) {
            XMLREADER_LOG_ERROR(" File not found : " << path);
            return;
        }
    }
    mDocument = std::make_unique<rapidxml::xml_document<char>>();
    mRoot = xml_tools::LoadRootNode(path, *mDocument, mText);
    mValid = mRoot != nullptr;
    if (!mValid)
        XMLREADER_LOG_ERROR(" Error on opening XML file : " << path);
}

XMLReader::~XMLReader() = default;

} // namespace Volmane
