#include "jucevolmanelib/src/Utils/XMLUtils.h"

#include <utility>

#include "basictools/stlutils/utils.h"
#include "basictools/xml/xml_tools.h"

namespace XMLUtils {

namespace {

[[noreturn]] void ThrowNullNode(std::string_view inName)
{
    VOLMANE_THROW("Node null when accessing to attribute " + std::string(inName));
}

// The first attribute of inNode whose name satisfies inMatches.
template <class Predicate>
Attribute* FirstAttributeWhere(const Node* inNode, Predicate inMatches)
{
    for (Attribute* attribute = inNode->first_attribute(); attribute; attribute = attribute->next_attribute())
        if (inMatches(NameOf(attribute)))
            return attribute;
    return nullptr;
}

template <class Predicate>
Attribute* FindOnNodeThenFallback(const Node* inNode, const Node* inFallback, Predicate inMatches)
{
    if (Attribute* found = FirstAttributeWhere(inNode, inMatches))
        return found;
    return inFallback ? FirstAttributeWhere(inFallback, inMatches) : nullptr;
}

Node* NextSiblingNamed(Node* inNode, const std::string& inName)
{
    while (inNode && !inName.empty() && NameOf(inNode) != inName)
        inNode = inNode->next_sibling();
    return inNode;
}

// The boolean reader's parse, naming the attribute and the node.
bool ParseBoolText(std::string_view inText, std::string_view inLabel, std::string_view inAttributeName)
{
    return xml_tools::StringToBool(inText, std::string(inLabel), std::string(inAttributeName));
}

const NumericConstants& EmptyConstants()
{
    static const NumericConstants empty;
    return empty;
}

} // namespace

// --- Lookup --------------------------------------------------------------------------------

Attribute* FindAttribute(std::string_view inName, const Node* inNode, const Node* inFallback)
{
    if (inNode == nullptr)
        ThrowNullNode(inName);
    return FindOnNodeThenFallback(inNode, inFallback,
                                  [inName](std::string_view name) { return inName.empty() || name == inName; });
}

Attribute* FindPrefixedAttribute(std::string_view inName, std::string_view inPrefix, const Node* inNode,
                                 const Node* inFallback)
{
    const std::string full = std::string(inPrefix) + std::string(inName);
    if (inNode == nullptr)
        ThrowNullNode(full);
    return FindOnNodeThenFallback(inNode, inFallback, [&full](std::string_view name) { return name == full; });
}

bool HasAttributeWithPrefix(std::string_view inPrefix, const Node* inNode, const Node* inFallback)
{
    if (inNode == nullptr)
        ThrowNullNode(inPrefix);
    return FindOnNodeThenFallback(inNode, inFallback, [inPrefix](std::string_view name) {
               return name.substr(0, inPrefix.size()) == inPrefix;
           }) != nullptr;
}

std::string RequiredAttributeMessage(std::string_view inContext, std::string_view inName)
{
    std::string message;
    if (!inContext.empty()) {
        message.append(inContext);
        message += ": ";
    }
    message += "Attribute (";
    message.append(inName);
    message += ") required not defined";
    return message;
}

// --- Walks ----------------------------------------------------------------------------------

ChildWalk::ChildWalk(Node* inNode, std::string inName) : mNode(inNode), mName(std::move(inName))
{
    if (mNode == nullptr)
        mName.clear();
}

ChildWalk& ChildWalk::Next()
{
    if (mNode != nullptr)
        mNode = NextSiblingNamed(mNode->next_sibling(), mName);
    if (mNode == nullptr)
        mName.clear();
    return *this;
}

ChildWalk::Iterator& ChildWalk::Iterator::operator++()
{
    if (mNode != nullptr)
        mNode = NextSiblingNamed(mNode->next_sibling(), *mName);
    return *this;
}

ChildWalk ChildrenNamed(const Node* inNode, std::string_view inName)
{
    if (inNode == nullptr)
        return {};
    std::string name(inName);
    Node* first = NextSiblingNamed(inNode->first_node(), name);
    return ChildWalk(first, std::move(name));
}

AttributeWalk::AttributeWalk(Attribute* inAttribute, std::string inName)
    : mAttribute(inAttribute), mName(std::move(inName))
{
    if (mAttribute == nullptr)
        mName.clear();
}

AttributeWalk& AttributeWalk::Next()
{
    if (mAttribute != nullptr) {
        Attribute* next = mAttribute->next_attribute();
        while (next && !mName.empty() && NameOf(next) != mName)
            next = next->next_attribute();
        mAttribute = next;
    }
    if (mAttribute == nullptr)
        mName.clear();
    return *this;
}

AttributeWalk FirstAttributeNamed(const Node* inNode, std::string_view inName)
{
    if (inNode == nullptr)
        ThrowNullNode(inName);
    return AttributeWalk(FindAttribute(inName, inNode), std::string(inName));
}

// --- Raw texts and booleans ---------------------------------------------------------------

std::string GetRequiredAttributeValue(std::string_view inName, const Node* inNode, const Node* inFallback,
                                      std::string_view inContext)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        VOLMANE_THROW(RequiredAttributeMessage(inContext, inName));
    return std::string(ValueOf(attribute));
}

std::string GetAttributeValueOr(std::string_view inName, const Node* inNode, const Node* inFallback,
                                std::string inDefault)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    return attribute ? std::string(ValueOf(attribute)) : std::move(inDefault);
}

bool GetBoolAttributeOr(std::string_view inName, const Node* inNode, const Node* inFallback, bool inDefault)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        return inDefault;
    return ParseBoolText(ValueOf(attribute), NameOf(inNode), inName);
}

bool GetBoolOrConstant(const Attribute* inAttribute, std::string_view inLabel, const NumericConstants* inConstants)
{
    if (inAttribute == nullptr)
        VOLMANE_THROW("Attribute empty for node " + std::string(inLabel));
    const std::string_view text = ValueOf(inAttribute);
    std::string_view name = text;
    if (name.size() >= 3 && name.substr(0, 2) == "${" && name.back() == '}')
        name = name.substr(2, name.size() - 3);
    if (inConstants != nullptr) {
        const auto found = inConstants->find(std::string(name));
        if (found != inConstants->end()) {
            // The constant's value rounded to the nearest integer and written out, so that a
            // value other than 0 and 1 is quoted in the message.
            const double rounded = std::round(found->second);
            const std::string written = std::fabs(rounded) < 1e15 ? std::to_string(static_cast<int64_t>(rounded))
                                                                  : detail::FormatFixed(rounded);
            return ParseBoolText(written, inLabel, NameOf(inAttribute));
        }
    }
    return ParseBoolText(text, inLabel, NameOf(inAttribute));
}

bool GetBoolConstantAttributeOr(std::string_view inName, const Node* inNode, const Node* inFallback, bool inDefault,
                                const NumericConstants* inConstants)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        return inDefault;
    return GetBoolOrConstant(attribute, NameOf(inNode), inConstants);
}

// --- Numbers --------------------------------------------------------------------------------

std::optional<double> EvaluateAttributeExpression(std::string_view inName, const Node* inNode,
                                                  const Node* inFallback, const NumericConstants* inConstants)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        return std::nullopt;
    return detail::Evaluate(ValueOf(attribute), inConstants);
}

namespace detail {

double Evaluate(std::string_view inText, const NumericConstants* inConstants)
{
    return ArithmeticExpression::Evaluate(inText, inConstants ? *inConstants : EmptyConstants());
}

std::string FormatFixed(double inValue)
{
    // std::to_chars writes the same digits as "%f" without consulting the process locale.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

void ThrowOutOfRange(std::string_view inName, double inValue, const char* inTypeName)
{
    VOLMANE_THROW("attribute " + std::string(inName) + " out of range: " + FormatFixed(inValue) + " is not a " +
                  inTypeName);
}

} // namespace detail

// --- Readers through the constants -----------------------------------------------------------

std::string GetStringAttribute(const Shared& inTable, std::string_view inName, const Node* inNode,
                               const Node* inFallback, const std::string& inDefault)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        return inDefault;
    return inTable.SubstituteConstants(std::string(ValueOf(attribute)));
}

std::string GetRequiredAttribute(const Shared& inTable, std::string_view inName, const Node* inNode,
                                 const Node* inFallback, std::string_view inContext)
{
    const Attribute* attribute = FindAttribute(inName, inNode, inFallback);
    if (attribute == nullptr)
        VOLMANE_THROW(RequiredAttributeMessage(inContext, inName));
    return inTable.SubstituteConstants(std::string(ValueOf(attribute)));
}

bool ParseBoolAttribute(const Attribute* inAttribute, std::string_view inName, const Shared& inTable)
{
    if (inAttribute == nullptr)
        VOLMANE_THROW("Attribute empty for node " + std::string(inName));
    const std::string_view text = ValueOf(inAttribute);
    if (text == "0" || text == "1" || text == "true" || text == "false")
        return text == "1" || text == "true";
    // Read the substituted text as the value of an attribute of the same name.
    std::string substituted = inTable.SubstituteConstants(std::string(text));
    Attribute resolved;
    resolved.name(inAttribute->name(), inAttribute->name_size());
    resolved.value(substituted.data(), substituted.size());
    return GetBoolOrConstant(&resolved, inName, &inTable.GetDoubleConstants());
}

} // namespace XMLUtils
