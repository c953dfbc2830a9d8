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

namespace detail {

// Expands every ${name} reference of text with the values of table (name -> text). References
// nest (${a${b}}: the inner one is expanded first); inserted values are not expanded again.
// An unknown name throws when strict, else the reference stays as it is. Messages quote the
// caller's text.
template <class Table>
std::string ExpandConstants(const std::string& text, const Table& table, bool strict)
{
    std::string s = text;
    std::vector<size_t> open; // index of the "$" of each reference being read, innermost last
    size_t pos = 0;
    for (;;) {
        if (open.empty()) {
            pos = s.find("${", pos);
            if (pos == std::string::npos)
                return s;
            open.push_back(pos);
            pos += 2;
            continue;
        }
        if (pos >= s.size())
            ThrowException("Brackets mismatch in string: " + text, FileNameFromPath(__FILE__, "/\\"),
                           __LINE__);
        if (s[pos] == '$' && pos + 1 < s.size() && s[pos + 1] == '{') {
            open.push_back(pos);
            pos += 2;
            continue;
        }
        if (s[pos] != '}') {
            ++pos;
            continue;
        }
        const size_t start = open.back();
        open.pop_back();
        const std::string name = s.substr(start + 2, pos - start - 2);
        const auto found = table.find(name);
        if (found != table.end()) {
            const std::string& value = found->second;
            s.replace(start, pos + 1 - start, value);
            pos = start + value.size();
        } else if (strict) {
            ThrowException("In string \"" + text + "\", constant not found: " + name,
                           FileNameFromPath(__FILE__, "/\\"), __LINE__);
        } else {
            ++pos;
        }
    }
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
