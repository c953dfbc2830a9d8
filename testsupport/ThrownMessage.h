#pragma once
// The message of what a call throws, for tables of expected failures.
//
// A Volmane::CException's text is its message followed by "(" + location + ":" + line + ")";
// ThrownMessage answers the message alone, so that tests compare the exact wording without
// depending on where in the source the throw stands. Other exceptions answer their what();
// a call that throws nothing answers kNothingThrown.
#include <exception>
#include <string>

#include "basictools/CException.h"

namespace testsupport {

inline constexpr char kNothingThrown[] = "<nothing thrown>";

// The CException text without its trailing "(location:line)".
inline std::string WithoutLocation(const std::string& inText)
{
    if (inText.empty() || inText.back() != ')')
        return inText;
    size_t colon = inText.rfind(':');
    if (colon == std::string::npos)
        return inText;
    for (size_t i = colon + 1; i + 1 < inText.size(); ++i)
        if (inText[i] < '0' || inText[i] > '9')
            return inText;
    // The location itself holds no parenthesis (a file name or a qualified function name).
    const size_t open = inText.rfind('(', colon);
    return open == std::string::npos ? inText : inText.substr(0, open);
}

template <class Call>
std::string ThrownMessage(Call&& inCall)
{
    try {
        inCall();
    } catch (const Volmane::CException& e) {
        return WithoutLocation(e.what());
    } catch (const std::exception& e) {
        return e.what();
    }
    return kNothingThrown;
}

} // namespace testsupport
