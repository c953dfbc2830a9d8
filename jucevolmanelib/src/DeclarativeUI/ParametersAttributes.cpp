#include "jucevolmanelib/src/DeclarativeUI/ParametersAttributes.h"

#include <cmath>
#include <limits>
#include <optional>

#include "basictools/CException.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"
#include "jucevolmanelib/src/graphics/TextChecks.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

// The leading decimal integer of a text (white space and a sign allowed); nothing without one
// or when it does not fit in an int.
std::optional<int32_t> LeadingInteger(std::string_view inText)
{
    const std::optional<double> value = ReadLeadingDecimal(inText);
    if (!value)
        return std::nullopt;
    const double truncated = std::trunc(*value);
    if (!(truncated >= std::numeric_limits<int32_t>::min() && truncated <= std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(truncated);
}

} // namespace

void ParametersAttributes::ReadParamAttribute(const XMLUtils::Node* inNode, const std::string& inTitle,
                                              const XMLUtils::Attribute* inAttribute, const SShared& inShared,
                                              std::string& outName, int32_t& outId, bool& outInternal)
{
    if (inAttribute == nullptr)
        VOLMANE_THROW("No parameter attribute for node " + inTitle);
    outName = inShared.SubstituteConstants(std::string(XMLUtils::ValueOf(inAttribute)));
    const XMLUtils::Attribute* internal = XMLUtils::FindAttribute("internal", inNode);
    outInternal = internal != nullptr && LeadingInteger(XMLUtils::ValueOf(internal)).value_or(0) > 0;
    outId = ResolveParamId(inTitle, inShared, outName, outInternal);
}

int32_t ParametersAttributes::ResolveParamId(const std::string& inTitle, const SShared& inShared,
                                             const std::string& inName, bool& ioInternal)
{
    const int32_t id = inShared.ResolveParamIdx(inTitle, inName, ioInternal);
    if (id != -1)
        return id;
    if (inShared.mStrictParamIds)
        VOLMANE_THROW("Param id not found " + inName);
    return LeadingInteger(inName).value_or(-1);
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
