#include "jucevolmanelib/src/DeclarativeUI/ComponentTemplate.h"

#include <type_traits>

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"
#include "jucevolmanelib/src/Utils/LocatedLog.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

using XMLUtils::Attribute;
using XMLUtils::Node;

TemplateParameterType ParseType(const std::string& inType)
{
    if (inType == "double")
        return TemplateParameterType::eDouble;
    if (inType == "string")
        return TemplateParameterType::eString;
    if (inType == "color")
        return TemplateParameterType::eColor;
    if (inType == "index")
        return TemplateParameterType::eIndex;
    VOLMANE_THROW("<attribute>: type " + inType + " is not supported. Supported types: 'double', 'string', 'color'");
}

bool HasElementChild(const Node* inNode)
{
    for (const Node* child = inNode->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            return true;
    return false;
}

[[noreturn]] void ThrowDeclaredTwice(const std::string& inName)
{
    VOLMANE_THROW("template:: attribute " + inName +
                  " is already defined in the map, probably declared twice in the definition node");
}

} // namespace

ComponentTemplateDefinition::ComponentTemplateDefinition(const Node* inTemplateNode, const Node* inDeclaringNode,
                                                         SShared& inShared)
    : mBody(inTemplateNode), mDeclaringNode(inDeclaringNode)
{
    for (const Node* attribute : XMLUtils::ChildrenNamed(inTemplateNode, "attribute")) {
        TemplateParameter parameter;
        parameter.type = ParseType(XMLUtils::GetRequiredAttribute(inShared, "type", attribute));
        parameter.name = XMLUtils::GetRequiredAttribute(inShared, "name", attribute);
        if (parameter.name == "predefined-style")
            VOLMANE_THROW("Template: attribute name 'predefined-style' is not allowed.");
        parameter.defaultText = XMLUtils::GetStringAttribute(inShared, "default", attribute, nullptr, "");
        mParameters.push_back(std::move(parameter));
    }
}

ComponentTemplateDefinition::ComponentTemplateDefinition(const ComponentTemplateDefinition& inBase,
                                                         const Node* inInheritingNode, const Node* inDeclaringNode,
                                                         SShared& inShared)
    : mBody(inBase.mBody), mParameters(inBase.mParameters), mDeclaringNode(inDeclaringNode)
{
    if (const Node* style = inShared.GetNodeStyle(inInheritingNode))
        OverrideDefaults(style);
    OverrideDefaults(inInheritingNode);
    if (HasElementChild(inInheritingNode))
        VOLMANE_THROW("Template: defining extra XML nodes is not supported when inheriting from a base template.");
}

void ComponentTemplateDefinition::OverrideDefaults(const Node* inNode)
{
    for (const Attribute* attribute = inNode->first_attribute(); attribute; attribute = attribute->next_attribute()) {
        const std::string_view name = XMLUtils::NameOf(attribute);
        if (name == "id" || name == "predefined-style" || name == "title")
            continue;
        bool found = false;
        for (TemplateParameter& parameter : mParameters) {
            if (parameter.name == name) {
                parameter.defaultText = std::string(XMLUtils::ValueOf(attribute));
                found = true;
                break;
            }
        }
        if (!found)
            JVL_LOG_LOCATED("gui", LOG_WARNING, "ComponentTemplateDefinition",
                            "Inherited template defines an attribute \"" << name
                                                                         << "\" but this attribute is not defined in "
                                                                            "the base template.");
    }
}

void CollectTemplateInstanceAttributes(TemplateInstanceScope& ioScope, const Node* inNode)
{
    for (const Attribute* attribute = inNode->first_attribute(); attribute; attribute = attribute->next_attribute()) {
        const std::string_view name = XMLUtils::NameOf(attribute);
        if (name == "id" || name == "predefined-style")
            continue;
        if (attribute->value_size() == 0)
            VOLMANE_THROW("template:: attribute has no value");
        ioScope.values[name] = XMLUtils::ValueOf(attribute);
    }
}

std::string TemplateStringKey(const SShared& inShared, const std::string& inName)
{
    return inShared.IsBracedSyntax() ? inName : "${" + inName + "}";
}

namespace {

// Claims a name (a key, for a text constant) in one table: outside a template body a name in
// use is an error; inside one, its old value is saved to be given back.
template <class Table>
void Claim(TemplateInstanceScope& ioScope, const SShared& inShared, const Table& inTable, const std::string& inName,
           SavedConstant::Kind inKind)
{
    const auto found = inTable.find(inName);
    if (found == inTable.end())
        return;
    if (!inShared.IsInsideTemplate())
        ThrowDeclaredTwice(inName);
    SavedConstant saved;
    saved.name = inName;
    saved.kind = inKind;
    if constexpr (std::is_same_v<std::decay_t<decltype(found->second)>, double>)
        saved.doubleValue = found->second;
    else if constexpr (std::is_same_v<std::decay_t<decltype(found->second)>, std::string>)
        saved.textValue = found->second;
    else
        saved.colourValue = found->second;
    ioScope.saved.push_back(std::move(saved));
}

} // namespace

void DefineDoubleConstant(TemplateInstanceScope& ioScope, SShared& ioShared, const std::string& inName, double inValue)
{
    Claim(ioScope, ioShared, ioShared.GetDoubleConstants(), inName, SavedConstant::eDouble);
    ioShared.SetDoubleConstant(inName, inValue);
}

void DefineStringConstant(TemplateInstanceScope& ioScope, SShared& ioShared, const std::string& inName,
                          const std::string& inValue)
{
    const std::string key = TemplateStringKey(ioShared, inName);
    Claim(ioScope, ioShared, ioShared.GetStringConstants(), key, SavedConstant::eString);
    ioShared.SetStringConstant(key, inValue);
}

void DefineColourConstant(TemplateInstanceScope& ioScope, SShared& ioShared, const std::string& inName,
                          uint32_t inArgb)
{
    Claim(ioScope, ioShared, ioShared.GetColourConstants(), inName, SavedConstant::eColour);
    ioShared.SetColorConstant(inName, inArgb);
}

void DefineTemplateConstants(TemplateInstanceScope& ioScope, SShared& ioShared,
                             const std::vector<TemplateParameter>& inParameters)
{
    for (const TemplateParameter& parameter : inParameters) {
        std::string text;
        if (const auto found = ioScope.values.find(parameter.name); found != ioScope.values.end())
            text = std::string(found->second);
        else if (parameter.type == TemplateParameterType::eString || !parameter.defaultText.empty())
            text = parameter.defaultText;
        else
            VOLMANE_THROW("template:: attribute " + parameter.name + " must be defined or have a default value");

        switch (parameter.type) {
        case TemplateParameterType::eDouble:
            DefineDoubleConstant(ioScope, ioShared, parameter.name,
                                 ArithmeticExpression::Evaluate(ioShared.SubstituteConstants(text),
                                                                ioShared.GetDoubleConstants()));
            break;
        case TemplateParameterType::eString:
            DefineStringConstant(ioScope, ioShared, parameter.name, ioShared.SubstituteConstants(text));
            break;
        case TemplateParameterType::eColor:
            DefineColourConstant(ioScope, ioShared, parameter.name,
                                 AColour::ParseColourExpression(ioShared, text).getARGB());
            break;
        case TemplateParameterType::eIndex: {
            const int32_t index = XMLUtils::TruncateToInt32(
                ArithmeticExpression::Evaluate(text, ioShared.GetDoubleConstants()), parameter.name);
            DefineDoubleConstant(ioScope, ioShared, parameter.name, index);
            DefineStringConstant(ioScope, ioShared, parameter.name, std::to_string(index));
            break;
        }
        }
    }
}

void RemoveStringConstant(SShared& ioShared, const std::string& inName)
{
    ioShared.BasicShared::RemoveStringConstant(TemplateStringKey(ioShared, inName));
}

void RemoveTemplateConstants(SShared& ioShared, const std::vector<TemplateParameter>& inParameters)
{
    for (const TemplateParameter& parameter : inParameters) {
        switch (parameter.type) {
        case TemplateParameterType::eDouble: ioShared.RemoveDoubleConstant(parameter.name); break;
        case TemplateParameterType::eString: RemoveStringConstant(ioShared, parameter.name); break;
        case TemplateParameterType::eColor: ioShared.RemoveColorConstant(parameter.name); break;
        case TemplateParameterType::eIndex:
            ioShared.RemoveDoubleConstant(parameter.name);
            RemoveStringConstant(ioShared, parameter.name);
            break;
        }
    }
}

void RestoreSavedConstant(SShared& ioShared, const SavedConstant& inSaved)
{
    switch (inSaved.kind) {
    case SavedConstant::eDouble: ioShared.SetDoubleConstant(inSaved.name, inSaved.doubleValue); break;
    case SavedConstant::eString: ioShared.SetStringConstant(inSaved.name, inSaved.textValue); break;
    case SavedConstant::eColour: ioShared.SetColorConstant(inSaved.name, inSaved.colourValue); break;
    }
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
