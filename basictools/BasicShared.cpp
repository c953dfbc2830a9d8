#include "basictools/BasicShared.h"

#include "basictools/math/ArithmeticExpression.h"

namespace Volmane::JuceVolmaneLib {

BasicShared::~BasicShared() = default;

std::string BasicShared::GetConstant(const std::string& text) const
{
    if (mNewSyntax)
        return ArithmeticExpression::ReplaceConstants(text, mStringConstants);
    return ArithmeticExpression::GetConstantValue(text, mStringConstants);
}

} // namespace Volmane::JuceVolmaneLib
