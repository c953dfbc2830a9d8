#pragma once
// Readers of one attribute of an XML node, shared by every reader of the plug-in's description
// files (parameter description, actions file, GUI description, controller definitions,
// tutorials), and the constants table those files fill.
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

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"

namespace XMLUtils {

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;
// Numeric constants: the name table of the expression evaluator.
using NumericConstants = ArithmeticExpression::NumericConstants;
// Text constants, ordered by the bytes of their names (the order of plain substitution).
using StringConstants = std::map<std::string, std::string>;
// Colour constants: packed 32-bit ARGB, ordered by name.
using ColourConstants = std::map<std::string, uint32_t>;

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

// The named constants of one description file (or of one built user interface): text
// constants, colour constants and numeric constants, three independent tables (one name may be
// in all three), and the syntax in which texts refer to text constants.
//
// Braced syntax (the file's "syntax_version" is 2 or more): a text refers to a constant NAME
// as ${NAME}; references nest and an unknown name throws. Plain syntax (version 1, the
// default): a text that is a constant's name stands for that constant; otherwise every
// constant's name found in the text is replaced, names in ascending byte order. Because plain
// substitution matches inside words, no plain-syntax text constant may be a substring of
// another.
class ConstantTable {
public:
    ConstantTable() = default;

    // Braced syntax for versions 2 and above.
    void SetSyntaxVersion(int32_t inVersion);
    int32_t GetSyntaxVersion() const { return mSyntaxVersion; }
    bool IsBracedSyntax() const { return mBracedSyntax; }

    // Throws "Constants can't begin with a '-' or a number: " + name for an empty name or one
    // that starts with "-" or a decimal digit: such a name would read as a number.
    static void CheckName(std::string_view inName);

    // Plain syntax only: the first text constant, in name order, whose name contains inName or
    // is contained in it (inName itself when it exists); nothing in braced syntax.
    std::optional<std::string> FindStringConflict(std::string_view inName) const;

    // Adds a text constant. Plain syntax: a conflicting other name throws "Conflict in
    // constant names (one is a substring of the other): " + name + " vs " + other + " " (also
    // with inIgnoreIfExists). An existing name keeps its value when inIgnoreIfExists is set
    // and otherwise throws "String constant " + name + " already exists !". The value is
    // stored as given.
    void AddStringConstant(const std::string& inName, const std::string& inValue, bool inIgnoreIfExists);
    // Adds a colour constant (ARGB); an existing name is kept when inIgnoreIfExists is set,
    // else "Color constant " + name + " already exists !".
    void AddIntConstant(const std::string& inName, uint32_t inArgb, bool inIgnoreIfExists);
    // Adds a numeric constant; an existing name is kept when inIgnoreIfExists is set, else
    // "Double constant " + name + "already exists !".
    void AddDoubleConstant(const std::string& inName, double inValue, bool inIgnoreIfExists);

    // The numeric constant, created with 0 when missing (loop variables and counters).
    double& GetDoubleConstantRef(const std::string& inName);
    void RemoveStringConstant(const std::string& inName);
    void RemoveDoubleConstant(const std::string& inName);
    // Empties the numeric constants (a new reading of a file that defines them).
    void ClearDoubleConstants();

    const StringConstants& GetStringConstants() const { return mStringConstants; }
    const ColourConstants& GetColourConstants() const { return mColourConstants; }
    const NumericConstants& GetDoubleConstants() const { return mDoubleConstants; }
    bool HasStringConstant(const std::string& inName) const { return mStringConstants.count(inName) != 0; }
    bool HasDoubleConstant(const std::string& inName) const { return mDoubleConstants.count(inName) != 0; }
    // The text constant; a missing name throws "String constant is missing : " + name.
    const std::string& GetStringConstant(const std::string& inName) const;

    // The colour constant a colour text names: the name between "${" and "}", else between
    // "{" and "}", else the whole text. Nothing when there is no such colour constant.
    std::optional<uint32_t> FindColourConstant(std::string_view inText) const;

    // The text with the text constants applied in the table's syntax (braced: an unknown
    // reference throws "In string \"" + text + "\", constant not found: " + name).
    std::string SubstituteText(const std::string& inText) const;
    // The same, except that braced references to unknown names stay in the text.
    std::string SubstituteTextLenient(const std::string& inText) const;

    // Absent: a copy of inDefault. Otherwise the attribute's text through SubstituteText.
    std::string GetStringAttribute(std::string_view inName, const Node* inNode, const Node* inFallback,
                                   const std::string& inDefault) const;

private:
    StringConstants mStringConstants;
    ColourConstants mColourConstants;
    NumericConstants mDoubleConstants;
    int32_t mSyntaxVersion = 1;
    bool mBracedSyntax = false;
};

// The attribute's text through the table's substitution; absent: the required-attribute
// message (after inContext + ": " when the context is not empty).
std::string GetRequiredAttribute(const ConstantTable& inTable, std::string_view inName, const Node* inNode,
                                 const Node* inFallback = nullptr, std::string_view inContext = {});

// A boolean attribute of a description file: "0", "1", "true" and "false" literally; any other
// text first goes through the table's substitution, then is read by GetBoolOrConstant with the
// table's numeric constants (so a text constant holding "true" and a numeric constant holding
// 0 or 1 both work). A null attribute throws "Attribute empty for node " + inName.
bool ParseBoolAttribute(const Attribute* inAttribute, std::string_view inName, const ConstantTable& inTable);

} // namespace XMLUtils
