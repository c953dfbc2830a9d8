#include "jucevolmanelib/src/Utils/DefinitionLookup.h"

#include <set>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/Utils/MacroLanguage.h"

namespace XMLUtils {

namespace {

using Volmane::JuceVolmaneLib::BasicShared;

Node* FirstElementChild(Node* inNode, std::string_view inTag)
{
    for (Node* child = inNode->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element && (inTag.empty() || NameOf(child) == inTag))
            return child;
    return nullptr;
}

// The file parsed into ioDocument; null when it cannot be read or parsed.
Node* LoadRoot(const std::string& inPath, std::unique_ptr<Volmane::XmlTextDocument>& ioDocument)
{
    ioDocument.reset();
    std::string text = xml_tools::ReadFileToString(inPath);
    if (text.empty())
        return nullptr;
    try {
        ioDocument = std::make_unique<Volmane::XmlTextDocument>(std::move(text), false, inPath);
    } catch (const Volmane::CException& e) {
        VLOG("gui", LOG_NOTICE, "[XML] Definition lookup can't parse " << inPath << ": " << e.what());
        return nullptr;
    }
    for (Node* node = ioDocument->GetDocument().first_node(); node; node = node->next_sibling())
        if (node->type() == rapidxml::node_element && NameOf(node) == "rootnode")
            return node;
    return nullptr;
}

} // namespace

ComponentDefinitionLocation::ComponentDefinitionLocation(ComponentDefinitionLocation&& inOther) noexcept
    : node(inOther.node), fileName(std::move(inOther.fileName))
{
    loopValues.swap(inOther.loopValues);
}

ComponentDefinitionLocation& ComponentDefinitionLocation::operator=(ComponentDefinitionLocation&& inOther) noexcept
{
    node = inOther.node;
    fileName.swap(inOther.fileName);
    loopValues.swap(inOther.loopValues);
    return *this;
}

namespace {

// The first node of the subtree, in pre-order, for which inVisit answers true; with an explicit
// stack, so that a description's nesting does not decide how deep this recurses.
template <class Visit>
Node* WalkPreOrder(Node* inNode, Visit inVisit)
{
    if (inNode == nullptr)
        return nullptr;
    std::vector<Node*> pending{inNode};
    std::vector<Node*> children;
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (inVisit(node))
            return node;
        children.clear();
        for (Node* child = node->first_node(); child; child = child->next_sibling())
            if (child->type() == rapidxml::node_element)
                children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

} // namespace

Node* FindNodeByTitle(Node* inNode, const std::string& inTitle, const BasicShared& inRegistry)
{
    return WalkPreOrder(inNode, [&](const Node* inCandidate) {
        const Attribute* title = FindAttribute("title", inCandidate);
        const std::string text = inRegistry.SubstituteConstants(title ? std::string(ValueOf(title)) : std::string());
        return text.substr(0, text.find(':')) == inTitle;
    });
}

std::vector<Node*> CollectNodesByTag(Node* inNode, std::string_view inTag)
{
    std::vector<Node*> found;
    WalkPreOrder(inNode, [&](Node* inCandidate) {
        if (NameOf(inCandidate) == inTag)
            found.push_back(inCandidate);
        return false;
    });
    return found;
}

namespace {

// The search, with the files whose includes were already searched: a file that includes itself,
// directly or not, is searched once.
ComponentDefinitionLocation Search(const std::string& inFolder, const std::string& inFileName,
                                   const std::string& inTitle, const std::string& inSectionTag,
                                   std::unique_ptr<Volmane::XmlTextDocument>& ioDocument, BasicShared& inRegistry,
                                   bool inSkipOwnSearch, bool inSearchIncludes, std::set<std::string>& ioExpanded)
{
    ComponentDefinitionLocation result;
    Node* root = LoadRoot(inFolder + inFileName, ioDocument);
    if (root == nullptr)
        return result;
    Node* scope = inSectionTag.empty() ? FirstElementChild(root, "") : FirstElementChild(root, inSectionTag);
    if (scope == nullptr)
        scope = inSectionTag.empty() ? nullptr : root;
    if (scope == nullptr)
        return result;

    if (!inSkipOwnSearch) {
        if (Node* found = FindNodeByTitle(scope, inTitle, inRegistry)) {
            result.node = found;
            result.fileName = inFileName;
            return result;
        }
        for (Node* forNode : CollectNodesByTag(scope, "for")) {
            std::vector<Volmane::JuceVolmaneLib::ForLoopSource> sources =
                Volmane::JuceVolmaneLib::GetForNodeValues(forNode, inRegistry);
            for (;;) {
                bool exhausted = false;
                for (auto& source : sources)
                    exhausted = !source.Step(inRegistry, true) || exhausted;
                if (exhausted)
                    break;
                Node* found = FindNodeByTitle(scope, inTitle, inRegistry);
                if (found == nullptr)
                    continue;
                result.node = found;
                result.fileName = inFileName;
                for (auto& source : sources)
                    result.loopValues[source.GetName()] = source.GetCurrent();
                for (auto& source : sources) {
                    source.JumpToEnd();
                    source.Step(inRegistry, true);
                }
                return result;
            }
        }
    }

    if (!inSearchIncludes || !ioExpanded.insert(inFileName).second)
        return result;
    Node* components = inSectionTag == "components" ? scope : FirstElementChild(root, "components");
    std::vector<std::string> includes;
    for (Node* include : CollectNodesByTag(components, "xmlfile_component")) {
        const Attribute* filename = FindAttribute("filename", include);
        if (filename == nullptr)
            continue; // nothing to search
        const std::string name(ValueOf(filename));
        if (!Volmane::IsResourceRelativeName(name)) {
            VLOG("gui", LOG_ERROR,
                 "[XML] Definition lookup skips " << name << ": only relative names inside the folder are read");
            continue;
        }
        includes.push_back(name);
    }
    // The document is parsed again by every search below: the names were copied out first.
    for (const std::string& name : includes) {
        result = Search(inFolder, name, inTitle, inSectionTag, ioDocument, inRegistry, false, false, ioExpanded);
        if (result.node != nullptr)
            return result;
    }
    for (const std::string& name : includes) {
        result = Search(inFolder, name, inTitle, inSectionTag, ioDocument, inRegistry, true, true, ioExpanded);
        if (result.node != nullptr)
            return result;
    }
    return result;
}

} // namespace

ComponentDefinitionLocation FindComponentDefinition(const std::string& inFolder, const std::string& inFileName,
                                                    const std::string& inTitle, const std::string& inSectionTag,
                                                    std::unique_ptr<Volmane::XmlTextDocument>& ioDocument,
                                                    BasicShared& inRegistry, bool inSkipOwnSearch,
                                                    bool inSearchIncludes)
{
    std::set<std::string> expanded;
    return Search(inFolder, inFileName, inTitle, inSectionTag, ioDocument, inRegistry, inSkipOwnSearch,
                  inSearchIncludes, expanded);
}

} // namespace XMLUtils
