#include "jucevolmanelib/src/drawables/AttributeReaders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "basictools/CException.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// Integers in plain decimal (also beyond the 64-bit range), reals with six decimals.
std::string FormatValue(double inValue, bool inIntegral)
{
    if (!inIntegral)
        return XMLUtils::detail::FormatFixed(inValue);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", inValue);
    return buffer;
}

// Prefix + name (on the node, else on the style) read by inRead, or nothing when absent.
template <class Read>
auto ReadOptional(std::string_view inName, std::string_view inPrefix, const XMLUtils::Node* inNode,
                  const XMLUtils::Node* inStyle, Read&& inRead)
    -> std::optional<decltype(inRead(static_cast<const XMLUtils::Attribute*>(nullptr)))>
{
    const XMLUtils::Attribute* attribute = XMLUtils::FindPrefixedAttribute(inName, inPrefix, inNode, inStyle);
    if (attribute == nullptr)
        return std::nullopt;
    return inRead(attribute);
}

// The evaluated value of prefix + name, or nothing when absent. A value above the maximum is
// refused before any conversion, so that an out-of-range number reads as "too big".
template <class T>
std::optional<T> ReadBoundedNumber(std::string_view inName, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                   const BasicShared& inShared, T inMaximum, std::string_view inPrefix)
{
    return ReadOptional(inName, inPrefix, inNode, inStyle, [&](const XMLUtils::Attribute* inAttribute) {
        const double value = XMLUtils::detail::Evaluate(XMLUtils::ValueOf(inAttribute), &inShared.GetDoubleConstants());
        const double compared = std::is_integral_v<T> ? std::trunc(value) : value;
        if (compared > static_cast<double>(inMaximum))
            VOLMANE_THROW("attribute " + std::string(inName) + " too big: " +
                          FormatValue(compared, std::is_integral_v<T>) + " (max " +
                          XMLUtils::detail::FormatNumber(inMaximum) + ")");
        return XMLUtils::ConvertNumber<T>(value, inName);
    });
}

} // namespace

std::optional<float> GetOptionalFloatAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                               const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                               float inMaximum, std::string_view inPrefix)
{
    return ReadBoundedNumber<float>(inName, inNode, inStyle, inShared, inMaximum, inPrefix);
}

std::optional<int32_t> GetOptionalIntAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                               const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                               int32_t inMaximum, std::string_view inPrefix)
{
    return ReadBoundedNumber<int32_t>(inName, inNode, inStyle, inShared, inMaximum, inPrefix);
}

std::optional<bool> GetOptionalBoolAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                             const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                             std::string_view inPrefix)
{
    return ReadOptional(inName, inPrefix, inNode, inStyle, [&](const XMLUtils::Attribute* inAttribute) {
        return XMLUtils::ParseBoolAttribute(inAttribute, std::string(inPrefix) + std::string(inName), inShared);
    });
}

std::optional<std::string> GetOptionalTextAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                    const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                                    std::string_view inPrefix)
{
    return ReadOptional(inName, inPrefix, inNode, inStyle, [&](const XMLUtils::Attribute* inAttribute) {
        return inShared.SubstituteConstants(std::string(XMLUtils::ValueOf(inAttribute)));
    });
}

std::optional<juce::Colour> GetOptionalColourAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                       const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                                       std::string_view inPrefix)
{
    return ReadOptional(inName, inPrefix, inNode, inStyle, [&](const XMLUtils::Attribute* inAttribute) {
        return AColour::ColourFromAttribute(inAttribute, inShared);
    });
}

std::optional<long long> ReadLeadingFlagNumber(const std::string& inText)
{
    const char* begin = inText.c_str();
    char* end = nullptr;
    const long long number = std::strtoll(begin, &end, 0);
    if (end == begin)
        return std::nullopt;
    return number;
}

std::string FlagTextContext(const std::string& inName, const std::string& inText)
{
    return inName + ": \"" + inText + "\".";
}

juce::Colour StateColour::GetColour(bool inHovered) const
{
    if (owner == nullptr)
        return juce::Colours::transparentBlack;
    // isEnabled answers false as well when an ancestor is disabled.
    if (!owner->isEnabled() && disabled.has_value())
        return *disabled;
    if (inHovered && hover.has_value())
        return *hover;
    return normal;
}

void ReadStateColours(StateColour& ioColour, const std::string& inName, const XMLUtils::Node* inNode,
                      const XMLUtils::Node* inStyle, const BasicShared& inShared, const juce::Component* inOwner)
{
    auto read = [&](const std::string& inFullName) {
        return GetOptionalColourAttribute(inFullName, inNode, inStyle, inShared);
    };
    if (auto normal = read(inName))
        ioColour.normal = *normal;
    ioColour.hover = read("hover-" + inName);
    ioColour.disabled = read("disable-" + inName);
    ioColour.owner = inOwner;
}

} // namespace Volmane::JuceVolmaneLib
