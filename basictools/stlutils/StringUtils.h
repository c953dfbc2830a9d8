#pragma once
// Small text, path and version helpers shared by the whole system.
#include <cstdint>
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
