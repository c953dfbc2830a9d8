#include "wrapperlib/src/actions/ActionSupport.h"

#include <stdexcept>

#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/actions/IActionHost.h"

namespace Volmane::WrapperLib {

float CurrentFloatValue(IParamManager& inController, IActionHost* inHost, uint32_t inParamId)
{
    if (inHost != nullptr)
        return inHost->GetParamFloatValue(inParamId);
    try {
        const ParamValue& value = inController.GetParamInterface(inParamId).GetValue();
        return value.IsFloat() ? value.GetFloat() : -1.f;
    } catch (const std::out_of_range&) {
        return -1.f;
    }
}

std::string ToLowerAscii(std::string inText)
{
    for (char& c : inText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return inText;
}

} // namespace Volmane::WrapperLib
