#include "basictools/CException.h"

namespace Volmane {

CException::CException(const std::string& message, const char* location, int line)
    : m_text(message + "(" + (location ? location : "") + ":" + std::to_string(line) + ")")
{
}

CException::~CException() = default;

const char* CException::what() const noexcept
{
    return m_text.c_str();
}

CLimitException::CLimitException(const std::string& message, const char* location, int line, bool namesNode)
    : CException(message, location, line), m_message(message), m_namesNode(namesNode)
{
}

CLimitException::~CLimitException() = default;

} // namespace Volmane
