#pragma once
#include <memory>
#include <string>

#include <rapidxml.hpp>

namespace Volmane {

// One XML file, read and parsed at construction, with its "rootnode" element. A missing or
// unreadable file, or one without "rootnode", leaves the reader invalid (and logged under
// "gui"); malformed XML throws.
class XMLReader {
public:
    explicit XMLReader(const std::string& path);
    virtual ~XMLReader();

    // The nodes point into mText: the reader can be neither copied nor moved.
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    bool mValid = false;
    std::unique_ptr<rapidxml::xml_document<char>> mDocument;
    std::string mText;
    rapidxml::xml_node<char>* mRoot = nullptr;
};

} // namespace Volmane
