#pragma once
// Text readers shared by the parts of the parameter description reader. Every number is read
// the same whatever the process locale.
#include <cstdint>
#include <string>
#include <string_view>

#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::WrapperLib::ContentLoaderTools {

using XMLUtils::Attribute;
using XMLUtils::Node;

inline std::string Text(const Attribute* inAttribute)
{
    return std::string(XMLUtils::ValueOf(inAttribute));
}

inline std::string TagOf(const Node* inNode)
{
    return std::string(XMLUtils::NameOf(inNode));
}

// The first child element named inName; null when there is none.
const Node* FirstChild(const Node* inNode, std::string_view inName);

// The leading part of the text read as a decimal number (blanks skipped, optional sign,
// fraction and exponent); 0 when it does not start with one.
double ReadNumberText(std::string_view inText);

// The leading decimal integer (blanks skipped, optional sign), as std::stoi reads it: no
// digits throws std::invalid_argument("invalid stoi argument"), a value beyond 32 bits
// std::out_of_range("stoi argument out of range").
int32_t ReadLeadingInt(std::string_view inText);

// A strict decimal integer: the whole text is an optional sign and digits; anything else
// throws like ReadLeadingInt.
int32_t ReadStrictInt(std::string_view inText);

// The leading digits as a number, 0 without any (an optional "-" first).
int32_t ReadLeadingDigits(std::string_view inText);

// A float as "%f" writes it (six decimals).
std::string FormatFixed(double inValue);
// A float as a default output stream writes it (six significant digits: 1, 0.5, 1e+06).
std::string FormatGeneral(float inValue);

// Number of characters of a UTF-8 text.
size_t CharacterCount(std::string_view inText);

} // namespace Volmane::WrapperLib::ContentLoaderTools
