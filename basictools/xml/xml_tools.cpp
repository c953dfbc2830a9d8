#include "basictools/xml/xml_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <codecvt>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <stdexcept>

// rapidxml's printer leaves a parameter unused; keep the build warning-free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <rapidxml_print.hpp>
#pragma GCC diagnostic pop
#include <utf8.h>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/SharedConstants.h"

namespace {

// --- Printing -----------------------------------------------------------------------------
//
// rapidxml's printer lays the document out (tabs, line feeds, quote choice); only its
// character escaping differs from the system's. The printer reaches the escaping through
// rapidxml::internal::copy_and_expand_chars, instantiated for the output iterator it is given,
// so printing through an iterator type private to this file lets us specialise that one step.
class PrintIterator {
public:
    explicit PrintIterator(std::string& out) : mOut(&out) {}
    PrintIterator& operator*() { return *this; }
    PrintIterator& operator=(char c)
    {
        mOut->push_back(c);
        return *this;
    }
    PrintIterator& operator++() { return *this; }
    PrintIterator operator++(int) { return *this; }
    void Append(const char* text) { mOut->append(text); }

private:
    std::string* mOut;
};

} // namespace

namespace rapidxml::internal {

// The system's escapes: the five XML entities (the enclosing quote kind aside), line feed as a
// character reference, and every non-ASCII character as a hexadecimal character reference.
template <>
inline PrintIterator copy_and_expand_chars<PrintIterator, char>(const char* begin, const char* end, char noexpand,
                                                                PrintIterator out)
{
    while (begin != end) {
        const char c = *begin;
        if (c == noexpand) {
            *out = c;
            ++begin;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Throws utf8::invalid_utf8, utf8::invalid_code_point or utf8::not_enough_room.
            const uint32_t codePoint = utf8::next(begin, end);
            char reference[16];
            std::snprintf(reference, sizeof(reference), "&#x%x;", static_cast<unsigned>(codePoint));
            out.Append(reference);
            continue;
        }
        switch (c) {
        case '<': out.Append("&lt;"); break;
        case '>': out.Append("&gt;"); break;
        case '&': out.Append("&amp;"); break;
        case '"': out.Append("&quot;"); break;
        case '\'': out.Append("&apos;"); break;
        case '\n': out.Append("&#10;"); break;
        default: *out = c; break;
        }
        ++begin;
    }
    return out;
}

} // namespace rapidxml::internal

namespace {

std::string PrintToString(const xml_tools::Node& node)
{
    std::string result;
    rapidxml::print(PrintIterator(result), node, 0);
    return result;
}

// --- Files --------------------------------------------------------------------------------

std::string ReadWholeFile(const std::string& nativePath, const std::string& pathForMessages)
{
    std::FILE* file = std::fopen(nativePath.c_str(), "rb");
    if (!file)
        return {};
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};

    if (std::fseek(file, 0, SEEK_END) != 0)
        return {};
    const long end = std::ftell(file);
    // Sizes are kept in a signed 32-bit value: 2 GiB or more is refused rather than cut.
    if (end < 0 || end > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0)
        return {};

    std::string text(static_cast<size_t>(end), '\0');
    const size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    if (got < text.size()) {
        // A partial text would parse as a truncated document, or as one with zero bytes in
        // it: report the file as unreadable instead.
        if (std::feof(file))
            VLOG("description", LOG_ERROR, "Unexpected end of file while reading: " << pathForMessages);
        else
            VLOG("description", LOG_ERROR, "Error reading: " << pathForMessages);
        return {};
    }
    return text;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void LogWriteError(const std::string& path, const char* what, int error)
{
    VLOG("description", LOG_ERROR, "Error writing: " << path << " (" << what << ": " << std::strerror(error) << ")");
}

// Writes the content to a temporary file beside the target, then renames it over the target:
// readers see either the old file or the complete new one, never a partial one.
bool WriteFileReplacing(const std::string& path, std::string_view content)
{
    if (path.empty())
        return false;

    // Write through a symbolic link rather than replacing the link itself.
    std::string target = path;
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }

    struct stat targetInfo {};
    const bool exists = ::stat(target.c_str(), &targetInfo) == 0;
    if (exists && !S_ISREG(targetInfo.st_mode)) {
        LogWriteError(path, "not a regular file", EISDIR);
        return false;
    }

    const std::string folder = FolderOf(target);
    const size_t slash = target.find_last_of('/');
    const std::string baseName = slash == std::string::npos ? target : target.substr(slash + 1);

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/." + baseName + ".tmp" + std::to_string(::getpid()) + "_" +
                    std::to_string(counter.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        LogWriteError(path, "create", errno);
        return false;
    }

    auto fail = [&](const char* what) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        LogWriteError(path, what, error);
        return false;
    };

    // Keep the permissions of the file being replaced.
    if (exists && ::fchmod(fd, targetInfo.st_mode & 07777) != 0)
        return fail("chmod");
    if (!WriteAll(fd, content))
        return fail("write");
    if (::fsync(fd) != 0)
        return fail("sync");
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        return fail("close");
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail("rename");

    // Make the rename itself durable; the new file is complete either way.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

std::string_view ValueOf(const xml_tools::Attribute* attribute)
{
    return std::string_view(attribute->value(), attribute->value_size());
}

int ReadInt(const std::string& text)
{
    // The messages are the ones the system has always reported for these cases.
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

const xml_tools::Node* LastElementChild(const xml_tools::Node* node)
{
    // rapidxml's last_node() asserts that the node has children.
    if (!node->first_node())
        return nullptr;
    for (const xml_tools::Node* child = node->last_node(); child; child = child->previous_sibling())
        if (child->type() == rapidxml::node_element)
            return child;
    return nullptr;
}

// End of the start tag that opens at start ("<"): the position of its ">", skipping quoted
// attribute values; npos when the tag does not end.
size_t EndOfStartTag(std::string_view text, size_t start)
{
    char quote = 0;
    for (size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

namespace xml_tools {

const Attribute* FindAttribute(const Node* node, std::string_view name)
{
    if (!node)
        return nullptr;
    for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute())
        if (std::string_view(a->name(), a->name_size()) == name)
            return a;
    return nullptr;
}

std::string DescribeNode(const Node* node)
{
    if (!node)
        return "<none>";
    std::string text = "<";
    text.append(node->name(), node->name_size());
    const Attribute* title = FindAttribute(node, "title");
    if (title == nullptr)
        title = FindAttribute(node, "name");
    if (title != nullptr) {
        // Long values are cut: the description goes into one message line.
        text += ' ';
        text.append(title->name(), title->name_size());
        text += "=\"";
        text.append(title->value(), std::min<std::size_t>(title->value_size(), 64));
        if (title->value_size() > 64)
            text += "...";
        text += '"';
    }
    text += '>';
    return text;
}

// --- Reading and parsing ------------------------------------------------------------------

std::string ReadFileToString(const std::string& path)
{
    return ReadWholeFile(path, path);
}

std::string ReadWideFileToString(const std::u16string& path)
{
    // Paths are UTF-8 on this platform.
    const std::string utf8Path = Utf16ToUtf8(path);
    return ReadWholeFile(utf8Path, utf8Path);
}

std::string Utf16ToUtf8(const std::u16string& text)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> converter;
    return converter.to_bytes(text);
#pragma GCC diagnostic pop
}

bool ParseFile(const std::string& path, Document& document, std::string& text)
{
    text = ReadFileToString(path);
    if (text.empty())
        return false;
    try {
        document.parse<rapidxml::parse_default>(text.data());
    } catch (const rapidxml::parse_error& error) {
        RaiseParseError(error, text, path);
    }
    return true;
}

Node* LoadRootNode(const std::string& path, Document& document, std::string& text)
{
    if (!ParseFile(path, document, text))
        return nullptr;
    for (Node* node = document.first_node(); node; node = node->next_sibling())
        if (node->type() == rapidxml::node_element && std::string_view(node->name(), node->name_size()) == "rootnode")
            return node;
    return nullptr;
}

std::unique_ptr<Volmane::XmlTextDocument> ParseString(std::string text, bool keepAllNodes)
{
    return std::make_unique<Volmane::XmlTextDocument>(std::move(text), keepAllNodes, "<string>");
}

void RaiseParseError(const rapidxml::parse_error& error, std::string_view text, const std::string& sourceName)
{
    std::string excerpt;
    const char* where = error.where<char>();
    if (where && where >= text.data() && where < text.data() + text.size()) {
        for (size_t i = static_cast<size_t>(where - text.data()); i < text.size() && excerpt.size() < 100; ++i) {
            const char c = text[i];
            if (c == '\0' || c == '\n')
                break;
            excerpt.push_back(c);
            if (c == '>')
                break;
        }
    }
    VOLMANE_THROW("Failed to parse file: " + sourceName + "\nwith message: \"" + error.what() +
                  "\"\nat location: " + excerpt);
}

// --- Attributes ---------------------------------------------------------------------------

std::string GetRequiredAttribute(const Node* node, std::string_view name)
{
    const Attribute* attribute = FindAttribute(node, name);
    if (!attribute)
        VOLMANE_THROW("Attribute (" + std::string(name) + ") required not defined");
    return std::string(ValueOf(attribute));
}

bool GetBoolAttribute(const Attribute* attribute, const std::string& context)
{
    if (!attribute)
        VOLMANE_THROW("Attribute empty for node " + context);
    return StringToBool(ValueOf(attribute), context, std::string(attribute->name(), attribute->name_size()));
}

bool StringToBool(std::string_view value, const std::string& context, const std::string& attributeName)
{
    if (value == "0" || value == "false")
        return false;
    if (value == "1" || value == "true")
        return true;
    VOLMANE_THROW("Invalid argument for attribute " + attributeName + " in node " + context +
                  ": required one of 0, false, 1, true instead of : " + std::string(value));
}

std::string AttributeNameForIdKind(int kind)
{
    switch (kind) {
    case eIdKindItem: return "item";
    case eIdKindPath: return "path";
    case eIdKindId: return "id";
    case eIdKindName: return "name";
    default: VOLMANE_THROW("Attribute name not defined for id " + std::to_string(kind));
    }
}

bool ReadVersionAttribute(const Node* node, int& major, int& minor, int& patch)
{
    const Attribute* attribute = FindAttribute(node, "version");
    if (!attribute)
        VOLMANE_THROW("Attribute (version) required not defined");
    const std::string value(ValueOf(attribute));
    const size_t first = value.find('.');
    if (first == std::string::npos)
        VOLMANE_THROW("Version without . : " + value);
    const size_t second = value.find('.', first + 1);
    if (second == std::string::npos)
        VOLMANE_THROW("Version without 2 . : " + value);
    major = ReadInt(value.substr(0, first));
    minor = ReadInt(value.substr(first + 1));
    patch = ReadInt(value.substr(second + 1));
    return true;
}

std::string GetStyleTitle(const Node* node)
{
    if (!node)
        return {};
    const bool isStyle = std::string_view(node->name(), node->name_size()) == "predefined-style";
    const Attribute* attribute = FindAttribute(node, isStyle ? "title" : "predefined-style");
    return attribute ? std::string(ValueOf(attribute)) : std::string();
}

// --- Building and writing -----------------------------------------------------------------

namespace {
// A zero-terminated copy of text in the document's pool.
char* CopyToPool(Document& document, std::string_view text)
{
    char* copy = document.allocate_string(nullptr, text.size() + 1);
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}
} // namespace

Node* CreateDocumentWithDeclaration(Document* document)
{
    if (!document)
        return nullptr;
    Node* declaration = document->allocate_node(rapidxml::node_declaration);
    document->append_node(declaration);
    AddAttribute(*document, declaration, "version", "1.0");
    AddAttribute(*document, declaration, "encoding", "utf-8");
    return AddChildElement(*document, "rootnode", document);
}

void AddAttribute(Document& document, Node* node, std::string_view name, std::string_view value)
{
    char* nameCopy = CopyToPool(document, name);
    char* valueCopy = CopyToPool(document, value);
    node->append_attribute(document.allocate_attribute(nameCopy, valueCopy, name.size(), value.size()));
}

Node* AddChildElement(Document& document, std::string_view name, Node* parent)
{
    Node* element = document.allocate_node(rapidxml::node_element, CopyToPool(document, name), nullptr, name.size());
    if (parent)
        parent->append_node(element);
    return element;
}

Node* CopyElement(Document& document, std::string_view name, Node* parent, const Node* source)
{
    Node* element = AddChildElement(document, name, parent);
    if (!source)
        return element;
    for (const Attribute* a = source->first_attribute(); a; a = a->next_attribute())
        AddAttribute(document, element, std::string_view(a->name(), a->name_size()), ValueOf(a));
    // Only elements are copied: text, CDATA and comments would otherwise turn into
    // nameless elements.
    for (const Node* child = source->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            CopyElement(document, std::string_view(child->name(), child->name_size()), element, child);
    return element;
}

std::string NodeToString(const Node* node)
{
    return node ? PrintToString(*node) : std::string();
}

bool WriteDocumentToFile(const std::string& path, const Document* document)
{
    if (!document)
        return false;
    const std::string content = PrintToString(*document);
    return WriteFileReplacing(path, content);
}

// --- Raw text -----------------------------------------------------------------------------

namespace {
struct Assignment {
    size_t position;   // of the attribute's name
    size_t valueStart; // just after the opening quote
};

std::optional<Assignment> FindAssignment(std::string_view text, std::string_view attributeName)
{
    for (std::string_view separator : Volmane::XML_ATTRIBUTE_SEPARATORS) {
        const std::string pattern = std::string(attributeName) + std::string(separator);
        const size_t found = text.find(pattern);
        if (found != std::string_view::npos)
            return Assignment{found, found + pattern.size()};
    }
    return std::nullopt;
}
} // namespace

std::optional<std::size_t> FindAttributeAssignment(std::string_view text, std::string_view attributeName)
{
    const auto assignment = FindAssignment(text, attributeName);
    if (!assignment)
        return std::nullopt;
    return assignment->position;
}

std::string ExtractAttributeValue(std::string_view text, std::string_view attributeName, bool stopAtColon)
{
    if (text.empty() || attributeName.empty())
        return {};
    const auto assignment = FindAssignment(text, attributeName);
    if (!assignment)
        return {};
    const size_t close = text.find(Volmane::XML_QUOTE, assignment->valueStart);
    if (close == std::string_view::npos)
        return {};
    size_t stop = close;
    if (stopAtColon) {
        const size_t colon = text.find(':', assignment->valueStart);
        if (colon < close)
            stop = colon;
    }
    return std::string(text.substr(assignment->valueStart, stop - assignment->valueStart));
}

bool FindNodeSpan(std::string_view text, const Node* node, std::size_t searchStart, std::size_t& start,
                  std::size_t& end)
{
    if (!node)
        return false;
    const Attribute* title = FindAttribute(node, "title");
    if (!title)
        return false;
    const std::string pattern = "title=\"" + std::string(ValueOf(title)) + "\"";
    const size_t match = text.find(pattern, searchStart);
    if (match == std::string_view::npos)
        return false;
    const size_t open = text.rfind('<', match);
    if (open == std::string_view::npos)
        return false;

    size_t close;
    if (const Node* lastChild = LastElementChild(node)) {
        size_t childStart = 0, childEnd = 0;
        if (!FindNodeSpan(text, lastChild, open + 1, childStart, childEnd))
            return false;
        close = text.find('>', childEnd);
        if (close == std::string_view::npos)
            return false;
    } else {
        // No child elements: either "<x .../>" or "<x ...>text</x>".
        const size_t tagEnd = EndOfStartTag(text, open);
        if (tagEnd == std::string_view::npos)
            return false;
        if (text[tagEnd - 1] == '/') {
            close = tagEnd;
        } else {
            const std::string closing = "</" + std::string(node->name(), node->name_size());
            const size_t closingAt = text.find(closing, tagEnd);
            if (closingAt == std::string_view::npos)
                return false;
            close = text.find('>', closingAt);
            if (close == std::string_view::npos)
                return false;
        }
    }
    start = open;
    end = close + 1;
    return true;
}

bool RewriteNodeInFile(const std::string& path, const Node* node)
{
    if (!node)
        return false;
    std::string text = ReadFileToString(path);
    if (text.empty())
        return false;
    size_t start = 0, end = 0;
    if (!FindNodeSpan(text, node, 0, start, end))
        return false;
    // The span's end is the character after the node (normally its line feed), which the
    // printed node brings back.
    const size_t count = std::min(end - start + 1, text.size() - start);
    text.replace(start, count, NodeToString(node));
    return WriteFileReplacing(path, text);
}

} // namespace xml_tools
