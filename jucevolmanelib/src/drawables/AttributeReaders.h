#pragma once
// Small readers that turn GUI description attributes into typed values for the drawables and
// widgets: optional numbers with an upper limit, optional booleans and texts, the state colour
// (a colour with hover and disabled variants), and the five gradient entries of the fill and
// stroke attribute registries.
//
// Every reader looks the attribute up as prefix + name on the node, else on its style node
// (may be null). Numbers are arithmetic expressions over the description's numeric constants;
// texts pass the constants in the description's syntax; booleans are "0", "1", "true",
// "false" or a constant holding one of them. Failures throw CException.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <juce_gui_basics/juce_gui_basics.h>

#include "basictools/BasicShared.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "jucevolmanelib/src/drawables/AttributesHolder.h"
#include "jucevolmanelib/src/drawables/Gradient.h"

namespace Volmane::JuceVolmaneLib {

// Absent: nothing. A value above inMaximum throws "attribute " + name + " too big: " + value +
// " (max " + maximum + ")" (floats with six decimals), naming the attribute without the prefix.
std::optional<float> GetOptionalFloatAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                               const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                               float inMaximum = std::numeric_limits<float>::max(),
                                               std::string_view inPrefix = {});
// The same, truncated toward zero.
std::optional<int32_t> GetOptionalIntAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                               const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                               int32_t inMaximum = std::numeric_limits<int32_t>::max(),
                                               std::string_view inPrefix = {});
// Absent: nothing; otherwise the boolean reader of the description files.
std::optional<bool> GetOptionalBoolAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                             const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                             std::string_view inPrefix = {});
// Absent: nothing; otherwise the text with the constants applied.
std::optional<std::string> GetOptionalTextAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                    const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                                    std::string_view inPrefix = {});
// Absent: nothing; otherwise the colour grammar's reading of the text (AColour).
std::optional<juce::Colour> GetOptionalColourAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                       const XMLUtils::Node* inStyle, const BasicShared& inShared,
                                                       std::string_view inPrefix = {});

// The integer a flag text (corner sides, justification) starts with, read in the base its prefix
// gives (decimal, "0x" hexadecimal, leading-zero octal); nothing when it starts with no number.
std::optional<long long> ReadLeadingFlagNumber(const std::string& inText);
// The end of the flag readers' messages: name + ": \"" + text + "\".".
std::string FlagTextContext(const std::string& inName, const std::string& inText);

// A colour with optional hover and disabled variants, chosen by the state of its owner.
struct StateColour {
    juce::Colour normal;
    std::optional<juce::Colour> hover;
    std::optional<juce::Colour> disabled;
    const juce::Component* owner = nullptr; // not owned

    // Without an owner transparent black; the disabled colour while the owner or an ancestor is
    // disabled (when given); else the hover colour while hovered (when given); else normal.
    juce::Colour GetColour(bool inHovered) const;
};

// normal from inName when present (else kept), hover from "hover-" + inName, disabled from
// "disable-" + inName (each none when absent), and the owner.
void ReadStateColours(StateColour& ioColour, const std::string& inName, const XMLUtils::Node* inNode,
                      const XMLUtils::Node* inStyle, const BasicShared& inShared, const juce::Component* inOwner);

// The five gradient entries of a fill or stroke registry ("gradient-size", "gradient-type",
// "mirror-gradient", "gradient-color", "gradient-direction"). D offers GetGradient() (the
// resolved gradient) and SetGradientValue (the setter steps). A setter changes a copy of the
// resolved gradient, so the gradient keeps its value when the value or the text is refused.
template <class D>
void AddGradientAttributes(AttributeRegistry& ioRegistry)
{
    auto edit = [](AttributesHolder& inHolder, auto&& inChange) {
        D& drawable = static_cast<D&>(inHolder);
        Gradient gradient = drawable.GetGradient();
        inChange(gradient);
        drawable.SetGradientValue(std::move(gradient));
    };
    ioRegistry.Add("gradient-size",
                   {eDouble, AttributeValue(1.0),
                    [](const AttributesHolder& h) { return AttributeValue(static_cast<const D&>(h).GetGradient().size); },
                    [edit](AttributesHolder& h, const AttributeValue& v) {
                        const float size = v.AsFloat();
                        edit(h, [size](Gradient& g) { g.size = size; });
                    },
                    {},
                    0});
    ioRegistry.Add("gradient-type",
                   {eInt, AttributeValue(0),
                    [](const AttributesHolder& h) {
                        return AttributeValue(static_cast<int32_t>(static_cast<const D&>(h).GetGradient().type));
                    },
                    [edit](AttributesHolder& h, const AttributeValue& v) {
                        const int32_t type = v.AsInt();
                        edit(h, [type](Gradient& g) { g.type = static_cast<GradientType>(type); });
                    },
                    {},
                    0});
    ioRegistry.Add("mirror-gradient",
                   {eBool, AttributeValue(false),
                    [](const AttributesHolder& h) { return AttributeValue(static_cast<const D&>(h).GetGradient().mirror); },
                    [edit](AttributesHolder& h, const AttributeValue& v) {
                        const bool mirror = v.AsBool();
                        edit(h, [mirror](Gradient& g) { g.mirror = mirror; });
                    },
                    {},
                    0});
    ioRegistry.Add("gradient-color",
                   {eString, AttributeValue(std::string()),
                    [](const AttributesHolder& h) {
                        return AttributeValue(StopsToText(static_cast<const D&>(h).GetGradient().colours));
                    },
                    [edit](AttributesHolder& h, const AttributeValue& v) {
                        std::vector<GradientStop> stops = ParseGradientColour(v.AsText(), nullptr);
                        edit(h, [&stops](Gradient& g) { g.colours = std::move(stops); });
                    },
                    {},
                    0});
    ioRegistry.Add("gradient-direction",
                   {eString, AttributeValue(std::string("down")),
                    [](const AttributesHolder& h) {
                        return AttributeValue(DirectionToText(static_cast<const D&>(h).GetGradient()));
                    },
                    [edit](AttributesHolder& h, const AttributeValue& v) {
                        const GradientDirection direction = ParseGradientDirection(v.AsText(), std::string());
                        edit(h, [&direction](Gradient& g) { g.SetDirection(direction); });
                    },
                    {},
                    0});
}

} // namespace Volmane::JuceVolmaneLib
