#pragma once
// The "connect" and "multi_connect" elements of a GUI description's "actions": which source
// is connected to which destination. The builder hands each such element over with itself as
// the context; the connections go through SignalConnector::SplitSlotExpression.
//
//   <connect src="Knob" signal="valueChanged" dest="Label" slot="SetText($1)"/>
//   <connect signal="clicked" src="Reset" dest="*" slot="Reset"/>      every component
//   <connect signal="clicked" src="Reset" dest="Osc" subname="1" slot="Reset"/>  titles with "Osc"
//   <multi_connect signal="changed" slot="Refresh()" self_connection="false">
//       <src name="Knob1"/> <src name="Knob2"/> <dest name="Knob1"/> <dest name="Knob3"/>
//   </multi_connect>
//
// The source pair "signal"/"src" is read by the registry (BasicShared::ReadSignalAttributes).
// Failures throw Volmane::CException; connections made before a failure stay.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "basictools/BasicShared.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

// What the connect elements need of the builder and its shared registry.
class IConnectElementContext {
public:
    // 0 for the main editor, the slot's number for the editor of a multi-part slot.
    virtual int32_t GetSlotNumber() const = 0;
    // The registry: the constants the description's attribute texts are substituted with, and
    // the look-ups of signal sources and slot targets by title (GetSignalSource and
    // GetSlotTarget, with the registry's own exceptions: "Action '" + title + "' can't send
    // signals.", "'" + title + "' not found in components and actions.", ...).
    virtual BasicShared& GetShared() = 0;
    // The signals of the built component of that title, else of the action of that title
    // when it has signals; none otherwise.
    virtual Signals* FindComponentOrActionSignals(const std::string& title) = 0;
// Every built component, in the order of the builder's component table.
    virtual void ForEachComponent(const std::function<void(const std::string& title, Slots& slots)>& visit) = 0;
    // Every action that has slots, in the order of the builder's action table.
    virtual void ForEachActionWithSlots(const std::function<void(const std::string& title, Slots& slots)>& visit) = 0;

protected:
    ~IConnectElementContext() = default;
};

// The sources whose connections the editor of a multi-part slot does not make:
// "Smart_preset_browser", "Toolbar_Preset_Lib", "Toolbar_MidiConfig_AssignOn", "Tutorial",
// "ProjectSavePopup" (whole titles, case-sensitive).
bool IsOptionalConnectionComponent(std::string_view title);

// One "connect" element. Answers true; every failure throws. An element without "signal" and
// "src" names no source and is skipped with a log line.
bool ConnectSignalToSlot(IConnectElementContext& context, const XMLUtils::Node* element);

// One "multi_connect" element: every source to every destination, source by source. Answers
// true; every failure throws.
bool BuildMultiConnectNode(IConnectElementContext& context, const XMLUtils::Node* element);

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
