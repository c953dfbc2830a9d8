#include "jucevolmanelib/src/graphics/TextChecks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib {

bool CheckConfigName(const std::string& inName, int32_t inMaximumLength, std::string& outMessage)
{
    static constexpr std::string_view kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
    if (inName.size() > static_cast<size_t>(std::max<int32_t>(inMaximumLength, 0))) {
        outMessage = "The name's length cannot exceed " + std::to_string(inMaximumLength) + " characters";
        return false;
    }
    if (inName.empty()) {
        outMessage = "Please enter a name for this config";
        return false;
    }
    for (char c : inName) {
        if (kAllowed.find(c) == std::string_view::npos) {
            outMessage = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
            return false;
        }
    }
    return true;
}

bool IsIntegerText(const std::string& inText)
{
    if (inText.empty())
        return false;
    const char first = inText.front();
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+')
        return false;
    char* end = nullptr;
    errno = 0;
    std::strtol(inText.c_str(), &end, 10);
    return errno != ERANGE && end == inText.c_str() + inText.size();
}

std::optional<double> ReadLeadingDecimal(std::string_view inText)
{
    size_t start = 0;
    while (start < inText.size() && std::isspace(static_cast<unsigned char>(inText[start])))
        ++start;
    std::string_view number = inText.substr(start);
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    // Digits or a point first: no second sign, no "inf" or "nan".
    if (number.empty() || !(std::isdigit(static_cast<unsigned char>(number.front())) || number.front() == '.'))
        return std::nullopt;
    double value = 0.0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

juce::Colour ColourAttributeOrDefault(std::string_view inName, const XMLUtils::Node* inNode, juce::Colour inDefault)
{
    const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute(inName, inNode);
    if (attribute == nullptr)
        return inDefault;
    static const XMLUtils::ConstantTable noConstants;
    return AColour::ColourFromAttribute(attribute, noConstants);
}

} // namespace Volmane::JuceVolmaneLib
