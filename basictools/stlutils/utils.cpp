#include "basictools/stlutils/utils.h"

#include "basictools/CException.h"

namespace stlutils {

void ThrowException(const std::string& message, const char* location, int line)
{
    throw Volmane::CException(message, location, line);
}

void ThrowLimitException(const std::string& message, const char* location, int line)
{
    throw Volmane::CLimitException(message, location, line);
}

} // namespace stlutils
