#pragma once
// Finding the node of a description file that defines a built component (or a predefined style)
// by its title: in which file, at which node, and with which values of the "for" loop variables
// that produced it. The developer's widget editor uses it to show the definition of the
// component under the mouse; it reads the files again and never looks at the built tree.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basictools/BasicShared.h"
#include "basictools/xml/XmlTextDocument.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace XMLUtils {

struct ComponentDefinitionLocation {
    // The defining node, in the caller's document; null when not found.
    Node* node = nullptr;
    // The file that holds it, as given to the search (relative to the folder).
    std::string fileName;
    // Loop variable to its text when the node matched; empty outside loops.
    std::map<std::string, std::string> loopValues;

    ComponentDefinitionLocation() = default;
    ComponentDefinitionLocation(ComponentDefinitionLocation&& inOther) noexcept;
    ComponentDefinitionLocation& operator=(ComponentDefinitionLocation&& inOther) noexcept;
    ComponentDefinitionLocation(const ComponentDefinitionLocation&) = delete;
    ComponentDefinitionLocation& operator=(const ComponentDefinitionLocation&) = delete;
};

// inNode itself when its "title" (constants applied, the part before the first ":") is inTitle,
// else the first such node among its descendants, depth first; null for none.
Node* FindNodeByTitle(Node* inNode, const std::string& inTitle, const Volmane::JuceVolmaneLib::BasicShared& inRegistry);

// The nodes of the subtree tagged inTag, in pre-order.
std::vector<Node*> CollectNodesByTag(Node* inNode, std::string_view inTag);

// Searches inFolder + inFileName (parsed into ioDocument, which then holds the answer's node) in
// its section inSectionTag ("components", "predefined-styles"), replaying its "for" loops, then,
// with inSearchIncludes, the files its "xmlfile_component" nodes include: the direct ones first,
// then theirs. An unreadable file, one without "rootnode" and an include name that is absolute
// or climbs out of the folder give nothing; loop and substitution errors propagate.
ComponentDefinitionLocation FindComponentDefinition(const std::string& inFolder, const std::string& inFileName,
                                                    const std::string& inTitle, const std::string& inSectionTag,
                                                    std::unique_ptr<Volmane::XmlTextDocument>& ioDocument,
                                                    Volmane::JuceVolmaneLib::BasicShared& inRegistry,
                                                    bool inSkipOwnSearch, bool inSearchIncludes);

} // namespace XMLUtils
