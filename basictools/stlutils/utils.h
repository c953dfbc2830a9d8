#pragma once
// Small header-level helpers: source file names and the expansion of ${name} references.
// (CException.h includes this header, so it may not include CException.h itself; errors are
// thrown through ThrowException, defined in utils.cpp.)
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace stlutils {

// The character after the last occurrence of any separator character, or the whole path.
inline const char* FileNameFromPath(const char* path, const char* separators)
{
    const char* result = path;
    for (const char* p = path; *p; ++p)
        if (std::strchr(separators, *p))
            result = p + 1;
    return result;
}

// Throws Volmane::CException(message, location, line).
[[noreturn]] void ThrowException(const std::string& message, const char* location, int line);

// The longest text a constant substitution may produce: descriptions whose constants refer to
// one another can otherwise double a text at every step.
inline constexpr size_t kMaxSubstitutedLength = size_t(1) << 20;

// Throws Volmane::CLimitException(message, location, line): a description asked for more work
// than its readers allow.
[[noreturn]] void ThrowLimitException(const std::string& message, const char* location, int line);

namespace detail {

// The start of a text for a message about it: at most 64 bytes, "..." marking a cut.
inline std::string TextForMessage(const std::string& text)
{
    return text.size() <= 64 ? text : text.substr(0, 64) + "...";
}

[[noreturn]] inline void ThrowTooLong(const std::string& text, const char* location, int line)
{
    ThrowLimitException("Constant substitution makes a text longer than " + std::to_string(kMaxSubstitutedLength) +
                            " bytes: \"" + TextForMessage(text) + "\"",
                        location, line);
}

// Expands every ${name} reference of text with the values of table (name -> text). References
// nest (${a${b}}: the inner one is expanded first); inserted values are not expanded again.
// An unknown name throws when strict, else the reference stays as it is. Messages quote the
// caller's text. One pass over the text: the result is built as the text is read, so the work
// grows with the length of text and result only.
template <class Table>
std::string ExpandConstants(const std::string& text, const Table& table, bool strict)
{
    if (text.find("${") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    std::vector<size_t> open; // index in out of the "$" of each reference being read, innermost last
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '$' && pos + 1 < text.size() && text[pos + 1] == '{') {
            open.push_back(out.size());
            out += "${";
            ++pos;
            continue;
        }
        if (c != '}' || open.empty()) {
            out += c;
            continue;
        }
        const size_t start = open.back();
        open.pop_back();
        const std::string name = out.substr(start + 2);
        const auto found = table.find(name);
        if (found != table.end()) {
            out.resize(start);
            out += found->second;
            if (out.size() > kMaxSubstitutedLength)
                ThrowTooLong(text, FileNameFromPath(__FILE__, "/\\"), __LINE__);
        } else if (strict) {
            ThrowException("In string \"" + text + "\", constant not found: " + name,
                           FileNameFromPath(__FILE__, "/\\"), __LINE__);
        } else {
            out += c;
        }
    }
    if (!open.empty())
        ThrowException("Brackets mismatch in string: " + text, FileNameFromPath(__FILE__, "/\\"), __LINE__);
    return out;
}

} // namespace detail

// Expands ${name} references; references to unknown names stay in the text as they are.
// Throws Volmane::CException "Brackets mismatch in string: " + text for an unclosed reference.
template <class Table = std::map<std::string, std::string>>
std::string ReplaceConstantsLenient(const std::string& text, const Table& table)
{
    return detail::ExpandConstants(text, table, false);
}

} // namespace stlutils
