#include "basictools/xml/XmlTextDocument.h"

#include "basictools/xml/xml_tools.h"

namespace Volmane {

XmlTextDocument::XmlTextDocument(std::string text, bool keepAllNodes, const std::string& sourceName)
    : mText(std::move(text))
{
    try {
        if (keepAllNodes)
            mDocument.parse<rapidxml::parse_full>(mText.data());
        else
            mDocument.parse<rapidxml::parse_default>(mText.data());
    } catch (const rapidxml::parse_error& error) {
        xml_tools::RaiseParseError(error, mText, sourceName);
    }
    mFirstNode = mDocument.first_node();
    if (mFirstNode && mFirstNode->type() == rapidxml::node_declaration)
        mFirstNode = mFirstNode->next_sibling();
}

XmlTextDocument::~XmlTextDocument() = default;

} // namespace Volmane
