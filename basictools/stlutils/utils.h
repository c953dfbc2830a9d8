#pragma once
#include <cstring>
#include <map>
#include <string>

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

} // namespace stlutils
