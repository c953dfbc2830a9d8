#pragma once
#include <exception>
#include <string>

#include "basictools/stlutils/utils.h"

namespace Volmane {

// The framework exception: one text, message + "(" + location + ":" + line + ")".
// The location is kept exactly as the thrower passes it.
class CException : public std::exception {
public:
    CException(const std::string& message, const char* location, int line);
    ~CException() override;
    const char* what() const noexcept override;

private:
    std::string m_text;
};

} // namespace Volmane

// Throws a CException located at the calling source file's name and line.
#define VOLMANE_THROW(message) \
    throw ::Volmane::CException((message), ::stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__)
