#pragma once
// Small routines the parameter actions share.
#include <cstdint>
#include <string>

#include "wrapperlib/src/Params/ParamValue.h"

namespace Volmane::WrapperLib {

class IActionHost;
class IParamManager;

// The current float value of a parameter: through the host when there is one, else through
// the parameter object; -1.0 when the parameter is unknown or holds data.
float CurrentFloatValue(IParamManager& inController, IActionHost* inHost, uint32_t inParamId);

// The text with ASCII letters in lower case.
std::string ToLowerAscii(std::string inText);

} // namespace Volmane::WrapperLib
