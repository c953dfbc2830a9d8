#pragma once
// Which parameters a GUI description node is bound to: the record a tag factory reads before it
// constructs a view, and the reading of one parameter attribute. A parameter name is the text
// written in the description; its id is what the registry's resolver gives for it (-1: none).
#include <cstdint>
#include <string>
#include <vector>

#include "jucevolmanelib/src/DeclarativeUI/IParameterControllerGenerator.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SShared;

struct ParametersAttributes {
    std::string paramName;
    int32_t paramId = -1;
    bool internal = false;
    std::vector<int32_t> paramIds;
    std::vector<std::string> listNames;
    bool paramTooltip = true;
    int32_t tooltipPopup = 2; // 0 or 1; 2: not given
    bool tooltipDescription = true;
    IParameterControllerGenerator* generator = nullptr; // not owned

    // One parameter attribute of a node: its name (constants applied), the node's "internal"
    // flag (its leading integer above 0) and the resolved id. No attribute throws "No parameter
    // attribute for node " + title.
    static void ReadParamAttribute(const XMLUtils::Node* inNode, const std::string& inTitle,
                                   const XMLUtils::Attribute* inAttribute, const SShared& inShared,
                                   std::string& outName, int32_t& outId, bool& outInternal);
    // The resolver's id; when it knows none: with strict ids "Param id not found " + name,
    // otherwise the name's leading decimal integer (-1 when there is none or it does not fit).
    static int32_t ResolveParamId(const std::string& inTitle, const SShared& inShared, const std::string& inName,
                                  bool& ioInternal);
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
