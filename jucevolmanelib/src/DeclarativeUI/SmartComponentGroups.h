#pragma once
// Three small components that GUI descriptions use as containers; they read no attributes of
// their own.
//
// SmartComponentOver ("smartcomponentover") paints its own look above its children.
// SmartComponentMouseGroup ("smartcomponentmousegroup") signals when the pointer enters or
// leaves it together with all its descendants: "MouseEnterVoid", "MouseExitVoid" and
// "MouseIsOverGroup" (1 entered, 0 left); the slot "DisableMouseEvents" (non-zero) silences it.
// DropComponentMouseGroup ("dropcomponentmousegroup") signals when a drag-and-drop item enters
// or leaves it: "ItemDragEnterVoid", "ItemDragExitVoid" and "ItemDragIsOverGroup".
//
// Each signal exists once a connection asks for it; an unconnected group emits nothing. GUI
// message thread only.
#include <memory>
#include <string>

#include "jucevolmanelib/src/DeclarativeUI/MouseEnterGroup.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SmartComponentOver : public SmartComponent {
public:
    using SmartComponent::SmartComponent;

    // Nothing in the ordinary pass (effects and BeforePaint still run).
    void PaintComponent(juce::Graphics& g) override;
    // The component's painting, then its debug highlight, over the children.
    void PaintDebugHighlight(juce::Graphics& g) override;
};

class SmartComponentMouseGroup : public SmartComponent, public MouseEnterGroup {
public:
    explicit SmartComponentMouseGroup(const std::string& inTitle);
    ~SmartComponentMouseGroup() override;

    bool CreateMissingSignal(const std::string& inName) override;
    bool CreateMissingSlot(const std::string& inName) override;
    void MouseEnteredGroup(const juce::MouseEvent& inEvent) override;
    void MouseExitedGroup(const juce::MouseEvent& inEvent) override;
    // Starts connected components in the "not over" state.
    void InitAfterAllGUILoaded(SShared& inShared) override;

    bool AreMouseEventsEnabled() const { return mouseEventsEnabled; }

private:
    bool mouseEventsEnabled = true;
    std::shared_ptr<SignalOf<e_void_void>> mouseEnterSignal;
    std::shared_ptr<SignalOf<e_void_void>> mouseExitSignal;
    std::shared_ptr<SignalOf<e_void_int>> mouseIsOverSignal;
};

class DropComponentMouseGroup : public SmartComponent, public juce::DragAndDropTarget {
public:
    using SmartComponent::SmartComponent;
    ~DropComponentMouseGroup() override;

    bool CreateMissingSignal(const std::string& inName) override;
    void InitAfterAllGUILoaded(SShared& inShared) override;

    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDragEnter(const SourceDetails& inDetails) override;
    void itemDragMove(const SourceDetails& inDetails) override;
    // Only an exit at (0, 0) clears the "over" state (the framework also sends exits while the
    // item moves between children).
    void itemDragExit(const SourceDetails& inDetails) override;
    // A drop ends the drag: the group is no longer "over" and says so.
    void itemDropped(const SourceDetails& inDetails) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    bool IsDragOver() const { return dragOver; }

private:
    void LeaveDrag();

    bool dragOver = false;
    std::shared_ptr<SignalOf<e_void_void>> dragEnterSignal;
    std::shared_ptr<SignalOf<e_void_void>> dragExitSignal;
    std::shared_ptr<SignalOf<e_void_int>> dragIsOverSignal;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
