#include "jucevolmanelib/src/Utils/ConnectElements.h"

#include <array>
#include <vector>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "jucevolmanelib/src/Utils/SignalConnector.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

std::string CannotConnect(const std::string& prefix, const std::string& signal, const std::string& source,
                          const std::string& slot, const std::string& destination)
{
    return prefix + "Cannot connect signal " + signal + " from component  (" + source + ") to slot " + slot +
           " for component (" + destination + ")";
}

bool ReadBool(const XMLUtils::Node* element, std::string_view name, bool absent, const BasicShared& constants)
{
    const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute(name, element);
    return attribute == nullptr ? absent : XMLUtils::ParseBoolAttribute(attribute, name, constants);
}

} // namespace

bool IsOptionalConnectionComponent(std::string_view title)
{
    static constexpr std::array<std::string_view, 5> kOptional = {
        "Smart_preset_browser", "Toolbar_Preset_Lib", "Toolbar_MidiConfig_AssignOn", "Tutorial", "ProjectSavePopup",
    };
    for (std::string_view optional : kOptional)
        if (title == optional)
            return true;
    return false;
}

bool ConnectSignalToSlot(IConnectElementContext& context, const XMLUtils::Node* element)
{
    BasicShared& constants = context.GetShared();
    if (context.GetSlotNumber() != 0 &&
        IsOptionalConnectionComponent(XMLUtils::GetAttributeValueOr("src", element, nullptr, "")))
        return true;

    std::string signal;
    std::string sourceTitle;
    Signals* const source = constants.ReadSignalAttributes(element, signal, sourceTitle);
    if (source == nullptr) {
        // Nothing would emit: the element names no source. Reported, not dereferenced.
        VLOG("description", LOG_ERROR,
             "[" << XMLUtils::NameOf(element) << "] neither signal nor src: nothing is connected to slot "
                 << XMLUtils::GetAttributeValueOr("slot", element, nullptr, "") << " of "
                 << XMLUtils::GetAttributeValueOr("dest", element, nullptr, ""));
        return true;
    }

    const std::string slot = XMLUtils::GetRequiredAttribute(constants, "slot", element);
    const std::string destination = XMLUtils::GetRequiredAttribute(constants, "dest", element);
    const bool subname = ReadBool(element, "subname", false, constants);

    if (destination == "*" || subname) {
        const bool every = destination == "*";
        auto wanted = [&](const std::string& title) { return every || title.find(destination) != std::string::npos; };
        context.ForEachComponent([&](const std::string& title, Slots& slots) {
            if (!wanted(title))
                return;
            if (!SignalConnector(source, &slots).SplitSlotExpression(signal, slot))
                VOLMANE_THROW(CannotConnect("", signal, sourceTitle, slot, title));
        });
        // Actions are optional destinations: only those that already offer the slot under
        // that exact text (so only bare slot names) are connected, and a refusal is ignored.
        context.ForEachActionWithSlots([&](const std::string& title, Slots& slots) {
            if (slots.HasSlot(slot) && wanted(title))
                SignalConnector(source, &slots).SplitSlotExpression(signal, slot);
        });
        return true;
    }
    Slots* const target = constants.GetSlotTarget(destination);
    if (target == nullptr)
        VOLMANE_THROW(std::string(XMLUtils::NameOf(element)) + ": Connector dest (" + destination +
                      ") not found on component or listener");
    if (!SignalConnector(source, target).SplitSlotExpression(signal, slot))
        VOLMANE_THROW(CannotConnect("", signal, sourceTitle, slot, destination));
    return true;
}

bool BuildMultiConnectNode(IConnectElementContext& context, const XMLUtils::Node* element)
{
    BasicShared& constants = context.GetShared();
    const std::string signal = XMLUtils::GetRequiredAttribute(constants, "signal", element);
    const std::string slot = XMLUtils::GetRequiredAttribute(constants, "slot", element);
    const bool selfConnection = ReadBool(element, "self_connection", true, constants);

    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (const XMLUtils::Node* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view childTag = XMLUtils::NameOf(child);
        const XMLUtils::Attribute* name = XMLUtils::FindAttribute("name", child);
        if (name == nullptr || (childTag != "src" && childTag != "dest"))
            VOLMANE_THROW("[multi_connect] Unknown node " + std::string(childTag) + ", or missing name attribute");
        (childTag == "src" ? sources : destinations)
            .push_back(constants.SubstituteConstants(std::string(XMLUtils::ValueOf(name))));
    }
    if (sources.empty() || destinations.empty())
        VOLMANE_THROW("[multi_connect] Missing sources or destinations");

    for (const std::string& sourceTitle : sources) {
        for (const std::string& destination : destinations) {
            if (!selfConnection && sourceTitle == destination)
                continue;
            Signals* const source = context.FindComponentOrActionSignals(sourceTitle);
            if (context.GetSlotNumber() != 0 && IsOptionalConnectionComponent(sourceTitle))
                return true; // the rest of the element is not connected either
            if (source == nullptr)
                VOLMANE_THROW("[multi_connect] Connector src (" + sourceTitle + ") not found on component or listener");
            Slots* const target = constants.GetSlotTarget(destination);
            if (target == nullptr)
                VOLMANE_THROW("multi_connect: Connector dest (" + destination + ") not found on component or listener");
            if (!SignalConnector(source, target).SplitSlotExpression(signal, slot))
                VOLMANE_THROW(CannotConnect("[multi_connect] ", signal, sourceTitle, slot, destination));
        }
    }
    return true;
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
