#pragma once
// Readers of one attribute of an XML node, shared by every reader of the plug-in's description
// files (parameter description, actions file, GUI description, controller definitions,
// tutorials), and the readers that apply the constants those files define.
//
// Lookup: an attribute name matches only an attribute of the same length and bytes (case
// matters, nothing trimmed). The node is searched first, in document order; only when it has
// no such attribute is the fallback node (a predefined style, may be null) searched. An
// attribute without a value reads as the empty text.
//
// Numbers: the whole attribute text is an arithmetic expression over the numeric constants
// (ArithmeticExpression::Evaluate), read the same whatever the process locale. Integer results
// are truncated toward zero; a value the result type cannot hold (not a number, infinite, out of
// range) is refused with a message instead of being converted. Every reader compares the
// converted value with the maximum the caller gives (a value equal to it passes) and has no
// minimum.
//
// Every failure throws Volmane::CException; the readers catch nothing and keep no state.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <rapidxml.hpp>

#include "basictools/BasicShared.h"
#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"

namespace XMLUtils {

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;
// Numeric constants: the name table of the expression evaluator.
using NumericConstants = ArithmeticExpression::NumericConstants;
// Text constants, ordered by the bytes of their names (the order of plain substitution).
using StringConstants = Volmane::JuceVolmaneLib::BasicShared::StringConstants;
// Colour constants: packed 32-bit ARGB, ordered by name.
using ColourConstants = Volmane::JuceVolmaneLib::BasicShared::ColourConstants;

// --- Lookup --------------------------------------------------------------------------------

inline std::string_view NameOf(const Attribute* inAttribute)
{
    return {inAttribute->name(), inAttribute->name_size()};
}

inline std::string_view ValueOf(const Attribute* inAttribute)
{
    return {inAttribute->value(), inAttribute->value_size()};
}

inline std::string_view NameOf(const Node* inNode)
{
    return {inNode->name(), inNode->name_size()};
}

// The first attribute of inNode named inName, else the first of inFallback; null when neither
// has one. An empty name matches the first attribute. A null node throws
// "Node null when accessing to attribute " + name.
Attribute* FindAttribute(std::string_view inName, const Node* inNode, const Node* inFallback = nullptr);

// The same for the attribute named inPrefix + inName.
Attribute* FindPrefixedAttribute(std::string_view inName, std::string_view inPrefix, const Node* inNode,
                                 const Node* inFallback = nullptr);

// Whether an attribute of inNode, or else of inFallback, has a name that starts with inPrefix.
bool HasAttributeWithPrefix(std::string_view inPrefix, const Node* inNode, const Node* inFallback = nullptr);

// "Attribute (" + name + ") required not defined", after inContext + ": " when the context is
// not empty: the one message of every required reader.
std::string RequiredAttributeMessage(std::string_view inContext, std::string_view inName);

// --- Walks over equally named children and attributes -------------------------------------

// A walk over the children of a node that bear one name (every child when the name is empty).
// Its end is the null node with the empty name. Usable as a condition and in range-for:
//     for (XMLUtils::Node* item : XMLUtils::ChildrenNamed(node, "item")) ...
class ChildWalk {
public:
    ChildWalk() = default;
    ChildWalk(Node* inNode, std::string inName);

    Node* GetNode() const { return mNode; }
    const std::string& GetName() const { return mName; }
    explicit operator bool() const { return mNode != nullptr; }
    // Moves to the next sibling with the name.
    ChildWalk& Next();

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Node*;
        using difference_type = std::ptrdiff_t;
        using pointer = Node**;
        using reference = Node*;

        explicit Iterator(const ChildWalk* inWalk) : mNode(inWalk ? inWalk->mNode : nullptr), mName(inWalk ? &inWalk->mName : nullptr) {}
        Node* operator*() const { return mNode; }
        Iterator& operator++();
        bool operator==(const Iterator& inOther) const { return mNode == inOther.mNode; }
        bool operator!=(const Iterator& inOther) const { return mNode != inOther.mNode; }

    private:
        Node* mNode;
        const std::string* mName;
    };
    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(nullptr); }

private:
    Node* mNode = nullptr;
    std::string mName;
};

// The first child of inNode named inName (the first child whatever its name when inName is
// empty), with the name kept for the next steps. A null node gives the end.
ChildWalk ChildrenNamed(const Node* inNode, std::string_view inName);

// A walk over the attributes of one node that bear one name (every attribute when the name is
// empty), in document order.
class AttributeWalk {
public:
    AttributeWalk() = default;
    AttributeWalk(Attribute* inAttribute, std::string inName);

    Attribute* GetAttribute() const { return mAttribute; }
    const std::string& GetName() const { return mName; }
    explicit operator bool() const { return mAttribute != nullptr; }
    AttributeWalk& Next();

private:
    Attribute* mAttribute = nullptr;
    std::string mName;
};

// The first attribute of inNode named inName (its first attribute when inName is empty). A null
// node throws like FindAttribute.
AttributeWalk FirstAttributeNamed(const Node* inNode, std::string_view inName);

// --- Raw texts and booleans ---------------------------------------------------------------

// The attribute's text as written; absent: the required-attribute message.
std::string GetRequiredAttributeValue(std::string_view inName, const Node* inNode, const Node* inFallback = nullptr,
                                      std::string_view inContext = {});

// The attribute's text as written, or inDefault when absent.
std::string GetAttributeValueOr(std::string_view inName, const Node* inNode, const Node* inFallback,
                                std::string inDefault);

// Absent: inDefault. Otherwise exactly "0", "false", "1" or "true"; any other text throws the
// boolean reader's "Invalid argument for attribute " message, naming inNode's tag.
bool GetBoolAttributeOr(std::string_view inName, const Node* inNode, const Node* inFallback, bool inDefault);

// A boolean that may name a numeric constant: "0", "false", "1", "true", or the name of a
// numeric constant (also written "${" + name + "}") whose value, rounded to the nearest
// integer, is 0 or 1. Any other text throws "Invalid argument for attribute " + name +
// " in node " + inLabel + ..., quoting the text or the constant's rounded value; a null
// attribute throws "Attribute empty for node " + inLabel.
bool GetBoolOrConstant(const Attribute* inAttribute, std::string_view inLabel, const NumericConstants* inConstants);

// GetBoolOrConstant of the attribute, or inDefault when it is absent.
bool GetBoolConstantAttributeOr(std::string_view inName, const Node* inNode, const Node* inFallback, bool inDefault,
                                const NumericConstants* inConstants);

// --- Numbers --------------------------------------------------------------------------------

// Absent: nothing. Otherwise the text evaluated over inConstants (no names when null).
std::optional<double> EvaluateAttributeExpression(std::string_view inName, const Node* inNode,
                                                  const Node* inFallback = nullptr,
                                                  const NumericConstants* inConstants = nullptr);

namespace detail {

// The evaluator's result of one attribute text.
double Evaluate(std::string_view inText, const NumericConstants* inConstants);

// Integer results the readers accept, before the maximum is applied: [lowest, upper). An
// unsigned type also takes negative values down to the signed range of its width, which wrap
// around (-1 reads as the type's largest value, as these readers have always done).
constexpr double PowerOfTwo(int inExponent)
{
    double result = 1.0;
    for (int i = 0; i < inExponent; ++i)
        result *= 2.0;
    return result;
}

template <class T>
struct IntegerRange {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
    static constexpr int kBits = static_cast<int>(8 * sizeof(T));
    static constexpr double kLowest = -PowerOfTwo(kBits - 1);
    static constexpr double kUpperExclusive = PowerOfTwo(std::is_signed_v<T> ? kBits - 1 : kBits);
};

std::string FormatFixed(double inValue);
[[noreturn]] void ThrowOutOfRange(std::string_view inName, double inValue, const char* inTypeName);

template <class T>
const char* TypeName()
{
    if constexpr (std::is_same_v<T, float>)
        return "32-bit float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_signed_v<T>)
        return sizeof(T) == 4 ? "32-bit integer" : "64-bit integer";
    else
        return sizeof(T) == 4 ? "32-bit unsigned integer" : "64-bit unsigned integer";
}

// The evaluated value as T: floats rounded to nearest, integers truncated toward zero.
template <class T>
T ConvertNumber(double inValue, std::string_view inName)
{
    if constexpr (std::is_same_v<T, double>) {
        return inValue;
    } else if constexpr (std::is_same_v<T, float>) {
        // Not-a-number and infinities pass as they are (the maximum decides); a finite value
        // beyond the float range would not convert.
        if (std::isfinite(inValue) && std::fabs(inValue) > static_cast<double>(std::numeric_limits<float>::max()))
            ThrowOutOfRange(inName, inValue, TypeName<T>());
        return static_cast<float>(inValue);
    } else {
        const double truncated = std::trunc(inValue);
        if (!std::isfinite(inValue) || truncated < IntegerRange<T>::kLowest ||
            truncated >= IntegerRange<T>::kUpperExclusive)
            ThrowOutOfRange(inName, inValue, TypeName<T>());
        if constexpr (std::is_signed_v<T>)
            return static_cast<T>(truncated);
        else if (truncated < 0.0)
            return static_cast<T>(static_cast<int64_t>(truncated));
        else
            return static_cast<T>(truncated);
    }
}

// Values in messages: integers in decimal, floats with six decimals.
template <class T>
std::string FormatNumber(T inValue)
{
    if constexpr (std::is_floating_point_v<T>)
        return FormatFixed(static_cast<double>(inValue));
    else
        return std::to_string(inValue);
}

} // namespace detail

// An evaluated attribute value as T, by the readers' rule (floats rounded to nearest, integers
// truncated toward zero); a value T cannot hold throws "attribute " + name + " out of range:
// " + value + " is not a " + type.
template <class T>
T ConvertNumber(double inValue, std::string_view inName)
{
    return detail::ConvertNumber<T>(inValue, inName);
}

// The value truncated toward zero to a 32-bit integer. A value that is not a number, infinite or
// out of the range throws "attribute " + name + " out of range: " + value + " is not a 32-bit
// integer": the conversion is never left to chance.
inline int32_t TruncateToInt32(double inValue, std::string_view inName)
{
    return detail::ConvertNumber<int32_t>(inValue, inName);
}

// Absent: inDefault, unchecked. Otherwise the evaluated value as T; a value above inMaximum
// throws "attribute " + name + " too big: " + value + " (max " + maximum + ")".
template <class T>
T GetNumberAttribute(std::string_view inName, const Node* inNode, const Node* inFallback, T inDefault,
                     const NumericConstants* inConstants, T inMaximum)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        return inDefault;
    const T value = detail::ConvertNumber<T>(detail::Evaluate(ValueOf(attribute), inConstants), inName);
    if (value > inMaximum)
        VOLMANE_THROW("attribute " + std::string(inName) + " too big: " + detail::FormatNumber(value) + " (max " +
                      detail::FormatNumber(inMaximum) + ")");
    return value;
}

// Absent: the required-attribute message (after inContext + ": " when the context is not
// empty). A value above inMaximum throws inContext + ": attribute " + name + " too big: " +
// value + " (max " + maximum + ")" (the context and ": " stand even when the context is empty).
template <class T>
T GetRequiredNumberAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                             const NumericConstants* inConstants, std::string_view inContext, T inMaximum)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        VOLMANE_THROW(RequiredAttributeMessage(inContext, inName));
    const T value = detail::ConvertNumber<T>(detail::Evaluate(ValueOf(attribute), inConstants), inName);
    if (value > inMaximum)
        VOLMANE_THROW(std::string(inContext) + ": attribute " + std::string(inName) + " too big: " +
                      detail::FormatNumber(value) + " (max " + detail::FormatNumber(inMaximum) + ")");
    return value;
}

// The readers by result type. A caller that wants no bound passes the type's largest value.
inline uint32_t GetUnsignedAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                     uint32_t inDefault, const NumericConstants* inConstants,
                                     uint32_t inMaximum = std::numeric_limits<uint32_t>::max())
{
    return GetNumberAttribute<uint32_t>(inName, inNode, inFallback, inDefault, inConstants, inMaximum);
}

inline int32_t GetIntAttribute(std::string_view inName, const Node* inNode, const Node* inFallback, int32_t inDefault,
                               const NumericConstants* inConstants,
                               int32_t inMaximum = std::numeric_limits<int32_t>::max())
{
    return GetNumberAttribute<int32_t>(inName, inNode, inFallback, inDefault, inConstants, inMaximum);
}

inline uint64_t GetUInt64Attribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                   uint64_t inDefault, const NumericConstants* inConstants,
                                   uint64_t inMaximum = std::numeric_limits<uint64_t>::max())
{
    return GetNumberAttribute<uint64_t>(inName, inNode, inFallback, inDefault, inConstants, inMaximum);
}

inline float GetFloatAttribute(std::string_view inName, const Node* inNode, const Node* inFallback, float inDefault,
                               const NumericConstants* inConstants,
                               float inMaximum = std::numeric_limits<float>::max())
{
    return GetNumberAttribute<float>(inName, inNode, inFallback, inDefault, inConstants, inMaximum);
}

inline double GetDoubleAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                 double inDefault, const NumericConstants* inConstants,
                                 double inMaximum = std::numeric_limits<double>::max())
{
    return GetNumberAttribute<double>(inName, inNode, inFallback, inDefault, inConstants, inMaximum);
}

inline uint32_t GetRequiredUnsignedAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                             const NumericConstants* inConstants, std::string_view inContext,
                                             uint32_t inMaximum = std::numeric_limits<uint32_t>::max())
{
    return GetRequiredNumberAttribute<uint32_t>(inName, inNode, inFallback, inConstants, inContext, inMaximum);
}

inline int32_t GetRequiredIntAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                       const NumericConstants* inConstants, std::string_view inContext,
                                       int32_t inMaximum = std::numeric_limits<int32_t>::max())
{
    return GetRequiredNumberAttribute<int32_t>(inName, inNode, inFallback, inConstants, inContext, inMaximum);
}

inline float GetRequiredFloatAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                       const NumericConstants* inConstants, std::string_view inContext,
                                       float inMaximum = std::numeric_limits<float>::max())
{
    return GetRequiredNumberAttribute<float>(inName, inNode, inFallback, inConstants, inContext, inMaximum);
}

inline double GetRequiredDoubleAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                         const NumericConstants* inConstants, std::string_view inContext,
                                         double inMaximum = std::numeric_limits<double>::max())
{
    return GetRequiredNumberAttribute<double>(inName, inNode, inFallback, inConstants, inContext, inMaximum);
}

// --- The constants table --------------------------------------------------------------------

// The constants of a description live in its registry (BasicShared and the registries derived
// from it); every reader takes the registry as the table.
using Shared = Volmane::JuceVolmaneLib::BasicShared;

// A constants table alone, for files that name no signal sources or targets (the look-and-feel
// file, checks, tests): every look-up of a source or a target answers none.
class ConstantTable final : public Shared {
public:
    Volmane::JuceVolmaneLib::DeclarativeUI::Signals* GetSignalSource(const std::string&) override { return nullptr; }
    Volmane::JuceVolmaneLib::DeclarativeUI::Slots* GetSlotTarget(const std::string&) override { return nullptr; }
};

// Absent: a copy of inDefault. Otherwise the attribute's text with the constants applied in the
// table's syntax.
std::string GetStringAttribute(const Shared& inTable, std::string_view inName, const Node* inNode,
                               const Node* inFallback, const std::string& inDefault);

// The attribute's text with the constants applied in the table's syntax; absent: the
// required-attribute message (after inContext + ": " when the context is not empty).
std::string GetRequiredAttribute(const Shared& inTable, std::string_view inName, const Node* inNode,
                                 const Node* inFallback = nullptr, std::string_view inContext = {});

// A boolean attribute of a description file: "0", "1", "true" and "false" literally; any other
// text first goes through the table's substitution, then is read by GetBoolOrConstant with the
// table's numeric constants (so a text constant holding "true" and a numeric constant holding
// 0 or 1 both work). A null attribute throws "Attribute empty for node " + inName.
bool ParseBoolAttribute(const Attribute* inAttribute, std::string_view inName, const Shared& inTable);

} // namespace XMLUtils
