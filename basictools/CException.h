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

// A description (GUI, actions, controller screens) asked for more work than its readers allow:
// a text, an expression, a nesting or an expansion beyond its limit. The message is kept apart
// so that the walker that knows which node was being read can name it once.
class CLimitException : public CException {
public:
    CLimitException(const std::string& message, const char* location, int line, bool namesNode = false);
    ~CLimitException() override;

    const std::string& GetMessage() const { return m_message; }
    // Whether the message already names the node being read.
    bool NamesNode() const { return m_namesNode; }

private:
    std::string m_message;
    bool m_namesNode;
};

} // namespace Volmane

// Throws a CException located at the calling source file's name and line.
#define VOLMANE_THROW(message) \
    throw ::Volmane::CException((message), ::stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__)
