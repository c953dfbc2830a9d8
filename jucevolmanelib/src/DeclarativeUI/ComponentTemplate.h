#pragma once
// Component templates: reusable fragments of the component tree with typed parameters.
//
//   <templates>
//     <template id="Knob">
//       <attribute type="double" name="size" default="40"/>
//       <knob title="K" width="size" height="size"/>
//     </template>
//     <template id="Big:Knob" size="80"/>          Big: Knob's body, size defaulting to 80
//   </templates>
//   ... <template:Knob size="2*10"/> ...          the body, with the double constant size = 20
//
// While an instance's body is expanded (by the control-node expansion) its parameters are
// constants; afterwards they are removed and the constants they shadowed come back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SShared;

enum class TemplateParameterType : int32_t {
    eDouble = 0,
    eString = 1,
    eColor = 2,
    eIndex = 3,
};

struct TemplateParameter {
    std::string name;
    std::string defaultText; // empty when the declaration has none
    TemplateParameterType type = TemplateParameterType::eDouble;
};

class ComponentTemplateDefinition {
public:
    // From a "template" node: the parameters are its "attribute" children, the body the node
    // itself (its "attribute" children are skipped when the body is expanded).
    ComponentTemplateDefinition(const XMLUtils::Node* inTemplateNode, const XMLUtils::Node* inDeclaringNode,
                                SShared& inShared);
    // Inheriting: the base's body and parameters, with the defaults the inheriting node (and
    // first the predefined style it names) gives.
    ComponentTemplateDefinition(const ComponentTemplateDefinition& inBase, const XMLUtils::Node* inInheritingNode,
                                const XMLUtils::Node* inDeclaringNode, SShared& inShared);

    const XMLUtils::Node* GetBodyNode() const { return mBody; }
    const std::vector<TemplateParameter>& GetParameters() const { return mParameters; }
    // The "templates" node that declared it.
    const XMLUtils::Node* GetDeclaringNode() const { return mDeclaringNode; }

private:
    void OverrideDefaults(const XMLUtils::Node* inNode);

    const XMLUtils::Node* mBody = nullptr;
    std::vector<TemplateParameter> mParameters;
    const XMLUtils::Node* mDeclaringNode = nullptr;
};

// A constant a template parameter shadowed, to be given back.
struct SavedConstant {
    enum Kind : int32_t { eDouble = 1, eString = 2, eColour = 3 };
    std::string name; // for a text constant, its key in the table
    Kind kind = eDouble;
    double doubleValue = 0.0;
    std::string textValue;
    uint32_t colourValue = 0;
};

// One instance being expanded.
struct TemplateInstanceScope {
    // Attribute name to value text (views into the document, which outlives the expansion).
    tsl::robin_map<std::string_view, std::string_view> values;
    std::vector<SavedConstant> saved;
};

// Copies the node's attributes but "id" and "predefined-style" into the scope (a later one of
// the same name replaces an earlier one); an empty value throws "template:: attribute has no
// value".
void CollectTemplateInstanceAttributes(TemplateInstanceScope& ioScope, const XMLUtils::Node* inNode);
// Turns every parameter into constants (see DefineDoubleConstant and the others).
void DefineTemplateConstants(TemplateInstanceScope& ioScope, SShared& ioShared,
                             const std::vector<TemplateParameter>& inParameters);
// Define one constant. A name (a key, for a text constant) already in the table throws
// "template:: attribute " + name + " is already defined in the map, probably declared twice in
// the definition node" outside template bodies; inside one, the old value is saved to be given
// back.
void DefineDoubleConstant(TemplateInstanceScope& ioScope, SShared& ioShared, const std::string& inName, double inValue);
void DefineStringConstant(TemplateInstanceScope& ioScope, SShared& ioShared, const std::string& inName,
                          const std::string& inValue);
void DefineColourConstant(TemplateInstanceScope& ioScope, SShared& ioShared, const std::string& inName,
                          uint32_t inArgb);
// The key of a template's text constant: "${" + name + "}" in the plain syntax, the name itself
// in the braced one.
std::string TemplateStringKey(const SShared& inShared, const std::string& inName);
// Removes the constants of every parameter, in declaration order.
void RemoveTemplateConstants(SShared& ioShared, const std::vector<TemplateParameter>& inParameters);
void RemoveStringConstant(SShared& ioShared, const std::string& inName);
// Gives one saved constant back.
void RestoreSavedConstant(SShared& ioShared, const SavedConstant& inSaved);

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
