#pragma once
// Three small text checks of the GUI framework: a configuration name the user types, an
// attribute text that is a plain integer, and a colour attribute with a default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <juce_graphics/juce_graphics.h>

#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib {

// False, with the message, for a name longer than the maximum ("The name's length cannot
// exceed " + maximum + " characters"), an empty one ("Please enter a name for this config") or
// one with a byte outside letters, digits and "._- (){}[]&'" ("Please use alphanumeric
// characters or any of ' _-.&(){}[]'"), checked in that order; true otherwise, message
// untouched.
bool CheckConfigName(const std::string& inName, int32_t inMaximumLength, std::string& outMessage);

// True when the text starts with a digit or a sign and a base-10 conversion to long reads all
// of it (and the value fits).
bool IsIntegerText(const std::string& inText);

// The decimal number at the start of the text (leading white space and a sign allowed, reading
// stops at the first character that is not part of it), the same in every locale; nothing when
// the text does not start with a number or the number is out of range.
std::optional<double> ReadLeadingDecimal(std::string_view inText);

// The colour of the node's attribute (named colours, hexadecimal, mix expressions; no
// constants), or the default when the node has no such attribute.
juce::Colour ColourAttributeOrDefault(std::string_view inName, const XMLUtils::Node* inNode, juce::Colour inDefault);

} // namespace Volmane::JuceVolmaneLib
