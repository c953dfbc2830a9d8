#pragma once
#include <string>

#include <rapidxml.hpp>

namespace Volmane {

// A parsed XML document that owns the text it was parsed from. rapidxml parses in place, so
// node names and values point into mText: the object can be neither copied nor moved.
class XmlTextDocument {
public:
    // keepAllNodes keeps declaration, comment, DOCTYPE and processing-instruction nodes and
    // checks closing tags; otherwise they are skipped. A parse error throws the exception built
    // by xml_tools::RaiseParseError, naming sourceName.
    XmlTextDocument(std::string text, bool keepAllNodes, const std::string& sourceName);
    virtual ~XmlTextDocument();

    XmlTextDocument(const XmlTextDocument&) = delete;
    XmlTextDocument& operator=(const XmlTextDocument&) = delete;

    rapidxml::xml_document<char>& GetDocument() { return mDocument; }
    const rapidxml::xml_document<char>& GetDocument() const { return mDocument; }
    // The first top-level node, skipping a leading XML declaration; null for an empty document.
    rapidxml::xml_node<char>* GetFirstNode() const { return mFirstNode; }
    const std::string& GetText() const { return mText; }

private:
    std::string mText;
    rapidxml::xml_document<char> mDocument;
    rapidxml::xml_node<char>* mFirstNode = nullptr;
};

} // namespace Volmane
