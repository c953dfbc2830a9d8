#pragma once
// The located form of log messages: the source file's base name, ":", the line, " [", the
// function's name, "] ", then the message; extra values follow on lines
// "[LOG] ## " + name + " = " + value.
#include <sstream>
#include <string>
#include <string_view>

#include "basictools/stlutils/utils.h"

namespace Volmane::WrapperLib {

inline std::string LocatedPrefix(const char* inFile, int inLine, const char* inFunction)
{
    return std::string(stlutils::FileNameFromPath(inFile, "/\\")) + ":" + std::to_string(inLine) + " [" +
           stlutils::FileNameFromPath(inFunction, ":") + "] ";
}

template <class Value>
std::string LogValueLine(std::string_view inName, const Value& inValue)
{
    std::ostringstream line;
    line << "\n[LOG] ## " << inName << " = " << inValue;
    return line.str();
}

} // namespace Volmane::WrapperLib

#define VOLMANE_LOCATED_PREFIX() ::Volmane::WrapperLib::LocatedPrefix(__FILE__, __LINE__, __func__)
