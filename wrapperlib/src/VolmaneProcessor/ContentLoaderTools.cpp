#include "wrapperlib/src/VolmaneProcessor/ContentLoaderTools.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace Volmane::WrapperLib::ContentLoaderTools {

const Node* FirstChild(const Node* inNode, std::string_view inName)
{
    for (const Node* child = inNode->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element && XMLUtils::NameOf(child) == inName)
            return child;
    return nullptr;
}

double ReadNumberText(std::string_view inText)
{
    size_t at = 0;
    while (at < inText.size() && (inText[at] == ' ' || inText[at] == '\t' || inText[at] == '\n' || inText[at] == '\r'))
        ++at;
    bool negative = false;
    if (at < inText.size() && (inText[at] == '+' || inText[at] == '-')) {
        negative = inText[at] == '-';
        ++at;
    }
    double value = 0.0;
    const auto result = std::from_chars(inText.data() + at, inText.data() + inText.size(), value);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    return negative ? -value : value;
}

namespace {

[[noreturn]] void InvalidInt()
{
    throw std::invalid_argument("invalid stoi argument");
}

int32_t ReadInt(std::string_view inText, bool inWhole)
{
    size_t at = 0;
    if (!inWhole)
        while (at < inText.size() && (inText[at] == ' ' || inText[at] == '\t' || inText[at] == '\n'))
            ++at;
    if (at < inText.size() && inText[at] == '+')
        ++at;
    int64_t value = 0;
    const char* begin = inText.data() + at;
    const char* end = inText.data() + inText.size();
    const auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc::invalid_argument || (inWhole && result.ptr != end))
        InvalidInt();
    if (result.ec == std::errc::result_out_of_range || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

} // namespace

int32_t ReadLeadingInt(std::string_view inText)
{
    return ReadInt(inText, false);
}

int32_t ReadStrictInt(std::string_view inText)
{
    return ReadInt(inText, true);
}

int32_t ReadLeadingDigits(std::string_view inText)
{
    size_t at = 0;
    const bool negative = !inText.empty() && inText[0] == '-';
    if (negative)
        ++at;
    int64_t value = 0;
    for (; at < inText.size() && inText[at] >= '0' && inText[at] <= '9'; ++at)
        if (value < std::numeric_limits<int32_t>::max())
            value = value * 10 + (inText[at] - '0');
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(negative ? -value : value);
}

std::string FormatFixed(double inValue)
{
    return XMLUtils::detail::FormatFixed(inValue);
}

std::string FormatGeneral(float inValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

size_t CharacterCount(std::string_view inText)
{
    size_t count = 0;
    for (char c : inText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace Volmane::WrapperLib::ContentLoaderTools
