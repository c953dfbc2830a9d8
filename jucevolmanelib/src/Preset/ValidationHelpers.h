#pragma once
// Small helpers shared by the validator's rule files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Volmane::JuceVolmaneLib {

// The first four bytes of a macro mapping text read as a 32-bit integer; a text too short to
// hold one counts as unmapped (-1).
inline int32_t MacroMappingWord(const std::string& inText)
{
    if (inText.size() < 4)
        return -1;
    int32_t word = 0;
    std::memcpy(&word, inText.data(), 4);
    return word;
}

// A float in fixed-point notation with six decimals (-0.5 gives "-0.500000").
inline std::string FormatFixed6(float inValue)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(inValue));
    return buffer;
}

} // namespace Volmane::JuceVolmaneLib
