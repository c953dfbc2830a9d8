#include "jucevolmanelib/src/graphics/TextChecks.h"

#include <algorithm>
#include <cerrno>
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

juce::Colour ColourAttributeOrDefault(std::string_view inName, const XMLUtils::Node* inNode, juce::Colour inDefault)
{
    const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute(inName, inNode);
    if (attribute == nullptr)
        return inDefault;
    static const XMLUtils::ConstantTable noConstants;
    return AColour::ColourFromAttribute(attribute, noConstants);
}

} // namespace Volmane::JuceVolmaneLib
