#pragma once
// The lines of a text, without their newlines (a last line without one counts too).
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace testsupport
