#pragma once
// Small text, path and version helpers shared by the whole system.
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "basictools/platform/Platform.h"

namespace stlutils {

bool ReplaceAll(std::string& text, const std::string& from, const std::string& to);
std::string ReplaceAllCopy(std::string text, const std::string& from, const std::string& to);
void SplitString(std::string_view text, std::vector<std::string>& out, std::string_view delimiters,
                 bool wholeDelimiter = false);
void SplitToViews(std::string_view text, std::vector<std::string_view>& out, std::string_view delimiters);
bool IsFloat(const std::string& text);
std::string ReplaceNamedValues(const std::string& text, const tsl::robin_map<std::string, double>& values,
                               const std::vector<std::string>& excluded);
std::string HexStringToBytes(const std::string& text);
bool NaturalLess(std::string_view a, std::string_view b);

// Paths use "/" as their separator on this platform.
std::string GetPathSeparator();
std::string GetParentFolder(const std::string& path);
std::string GetFileName(const std::string& path);
std::string RemoveExtension(const std::string& path);
std::string GetExtension(const std::string& path);
void UpperCaseDriveLetter(std::string& path);

// The texts of [begin, end) with the separator between neighbours and none at the end; an
// empty range gives the empty text. A range of random-access iterators whose end lies before
// its begin throws std::invalid_argument "stlutils::join : end must be reachable from begin".
template <class Iterator>
std::string join(std::string_view separator, Iterator begin, Iterator end)
{
    if constexpr (std::is_base_of_v<std::random_access_iterator_tag,
                                    typename std::iterator_traits<Iterator>::iterator_category>) {
        if (end < begin)
            throw std::invalid_argument("stlutils::join : end must be reachable from begin");
    }
    std::string out;
    for (Iterator it = begin; it != end; ++it) {
        if (it != begin)
            out.append(separator);
        out.append(std::string_view(*it));
    }
    return out;
}

} // namespace stlutils

std::string GenerateRandomHexString(std::string pattern);

struct Version {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    bool operator<=(const Version& other) const;
};
Version ParseVersion(std::string_view text);
bool IsVersionLessOrEqual(const Version& version, std::string_view text);

// Known folders by the platform's identifiers; false when the folder cannot be found,
// and then out is unchanged.
bool GetKnownFolderPath(Volmane::platform::KnownFolder folder, std::string& out);

// Names the calling thread (cut to what the platform keeps).
void SetCurrentThreadName(std::string_view name);

// Appends the decimal text of the value ("-" and the magnitude for negatives) and answers the
// same string, so that calls chain: AppendDecimal(text = "product_id=", id).
std::string& AppendDecimal(std::string& ioText, int32_t inValue);
