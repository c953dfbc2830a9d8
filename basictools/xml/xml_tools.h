#pragma once
// Reading, attribute access, building and printing of the system's XML files, over rapidxml.
//
// Failure conventions:
// - whole-file readers return the empty text (and log at level error) when the file is
//   missing, cannot be sized, or cannot be read completely;
// - malformed XML and bad attributes throw Volmane::CException;
// - writers return false when anything goes wrong; files are written to a temporary file in
//   the same folder and renamed over the target, so a failed write leaves the old file as it
//   was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <rapidxml.hpp>

#include "basictools/xml/XmlTextDocument.h"

namespace xml_tools {

using Document = rapidxml::xml_document<char>;
using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// Which node or attribute identifies an entry in list files.
enum IdKind : int32_t {
    eIdKindItem = 0, // "item"
    eIdKindPath = 1, // "path"
    eIdKindId = 2,   // "id"
    eIdKindName = 3, // "name"
};

// --- Reading and parsing ------------------------------------------------------------------

// The whole file; empty when it cannot be opened, sized (2 GiB or more) or fully read. A
// short read or a read error is logged under "description".
std::string ReadFileToString(const std::string& path);
// The same for a UTF-16 path.
std::string ReadWideFileToString(const std::u16string& path);
std::string Utf16ToUtf8(const std::u16string& text);

// Reads the file into text and parses it in place into document (default flags); text must
// outlive the document. False for a missing, unreadable or empty file; malformed XML throws.
bool ParseFile(const std::string& path, Document& document, std::string& text);
// ParseFile, then the first top-level element named exactly "rootnode"; null when the file
// could not be read or has no such element.
Node* LoadRootNode(const std::string& path, Document& document, std::string& text);
// Parses a text into a document that owns it; keepAllNodes keeps declaration, comment,
// DOCTYPE and processing-instruction nodes and checks closing tags. Errors name "<string>".
std::unique_ptr<Volmane::XmlTextDocument> ParseString(std::string text, bool keepAllNodes);
// Throws the CException describing a rapidxml parse error in text, with an excerpt of the
// text where the parser stopped.
[[noreturn]] void RaiseParseError(const rapidxml::parse_error& error, std::string_view text,
                                  const std::string& sourceName);

// --- Attributes ---------------------------------------------------------------------------

// The node's first attribute named exactly name; null when there is none or for a null node.
const Attribute* FindAttribute(const Node* node, std::string_view name);
// A node as messages name it: its tag in angle brackets, with its title, else its name, when it
// has one (<knob title="Cutoff">, <string name="LABEL">); "<none>" for a null node.
std::string DescribeNode(const Node* node);
// The value of the node's first attribute named exactly name; throws when there is none.
std::string GetRequiredAttribute(const Node* node, std::string_view name);
// The attribute's value as a boolean; a null attribute throws, naming context.
bool GetBoolAttribute(const Attribute* attribute, const std::string& context);
// "0"/"false" and "1"/"true" exactly; anything else throws.
bool StringToBool(std::string_view value, const std::string& context, const std::string& attributeName);
// "item", "path", "id" or "name" for the kinds 0 to 3; other kinds throw.
std::string AttributeNameForIdKind(int kind);
// Reads "version" = "major.minor.patch"; always true, failures throw.
bool ReadVersionAttribute(const Node* node, int& major, int& minor, int& patch);
// The style a node refers to: the "title" of a "predefined-style" node, else the node's
// "predefined-style" attribute; empty when absent or for a null node.
std::string GetStyleTitle(const Node* node);

// --- Building and writing -----------------------------------------------------------------

// Appends the declaration (version "1.0", encoding "utf-8") and a "rootnode" element to the
// document; returns that element, or null for a null document.
Node* CreateDocumentWithDeclaration(Document* document);
// Copies name and value into the document's pool and appends the attribute to node.
void AddAttribute(Document& document, Node* node, std::string_view name, std::string_view value);
// Creates an element (name copied into the pool), appended to parent when one is given.
Node* AddChildElement(Document& document, std::string_view name, Node* parent);
// Deep copy of source's attributes and child elements under a new element called name.
// Text content is not copied.
Node* CopyElement(Document& document, std::string_view name, Node* parent, const Node* source);
// The node printed with the system's layout and escapes; empty for null. Invalid UTF-8 in a
// value throws utfcpp's exceptions.
std::string NodeToString(const Node* node);
// Prints the whole document into the file. False for a null document or when the file could
// not be written completely (the old file is then unchanged). Invalid UTF-8 in a value throws
// utfcpp's exceptions before the file is touched.
bool WriteDocumentToFile(const std::string& path, const Document* document);

// --- Raw text -----------------------------------------------------------------------------

// Position of the first occurrence of attributeName followed by one of the assignment forms
// "=\"", "= \"", " =\"", " = \"" (the first form that occurs at all wins); none when absent.
std::optional<std::size_t> FindAttributeAssignment(std::string_view text, std::string_view attributeName);
// The text between the assignment's opening quote and the next quote; with stopAtColon, a
// colon before that quote ends the value. Empty when either text is empty or the attribute
// is not found.
std::string ExtractAttributeValue(std::string_view text, std::string_view attributeName, bool stopAtColon);
// Locates the node, by its "title" attribute, in the raw text of its file, searching from
// searchStart: start is its "<", end the position just after its end. True when found;
// start and end are untouched otherwise.
bool FindNodeSpan(std::string_view text, const Node* node, std::size_t searchStart, std::size_t& start,
                  std::size_t& end);
// Replaces the node's text in the file (from its "<" through the character after it) by the
// node printed anew. False, with the file unchanged, for a null node, an empty or unreadable
// file, a node that cannot be located, or a failed write.
bool RewriteNodeInFile(const std::string& path, const Node* node);

} // namespace xml_tools
