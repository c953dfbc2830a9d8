#include "jucevolmanelib/src/DeclarativeUI/SmartComponentGroups.h"

#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

// Emits a group's signal when it exists, holding it meanwhile (a slot may destroy the group);
// a slot's exception is logged.
template <class Signal, class... A>
void Emit(const std::shared_ptr<Signal>& inSignal, const char* inName, A... inArgs)
{
    const std::shared_ptr<Signal> held = inSignal;
    if (held == nullptr)
        return;
    try {
        (*held)(inArgs...);
    } catch (const std::exception& e) {
        VLOG("gui", LOG_ERROR, "Signal " << inName << " failed: " << e.what());
    }
}

// The void signal, then, unless one of its slots destroyed the component, the int signal.
void EmitPair(SmartComponent& inComponent, const std::shared_ptr<SignalOf<e_void_void>>& inFirst, const char* inFirstName,
              const std::shared_ptr<SignalOf<e_void_int>>& inSecond, const char* inSecondName, int inValue)
{
    const juce::Component::SafePointer<SmartComponent> alive(&inComponent);
    Emit(inFirst, inFirstName);
    if (alive != nullptr)
        Emit(inSecond, inSecondName, inValue);
}

template <class Signal>
void Create(Signals& ioOwner, std::shared_ptr<Signal>& outSignal, const std::string& inName)
{
    outSignal = std::make_shared<Signal>();
    if constexpr (std::is_same_v<Signal, SignalOf<e_void_void>>)
        ioOwner.RegisterSignal<void()>(inName, outSignal.get());
    else
        ioOwner.RegisterSignal<void(int)>(inName, outSignal.get());
}

} // namespace

// --- SmartComponentOver ------------------------------------------------------------------------

void SmartComponentOver::PaintComponent(juce::Graphics&) {}

void SmartComponentOver::PaintDebugHighlight(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    SmartComponent::PaintDebugHighlight(g);
}

// --- SmartComponentMouseGroup ----------------------------------------------------------------------

SmartComponentMouseGroup::SmartComponentMouseGroup(const std::string& inTitle)
    : SmartComponent(inTitle), MouseEnterGroup(this)
{
}

SmartComponentMouseGroup::~SmartComponentMouseGroup() = default;

bool SmartComponentMouseGroup::CreateMissingSignal(const std::string& inName)
{
    if (inName == "MouseEnterVoid")
        Create(*this, mouseEnterSignal, inName);
    else if (inName == "MouseExitVoid")
        Create(*this, mouseExitSignal, inName);
    else if (inName == "MouseIsOverGroup")
        Create(*this, mouseIsOverSignal, inName);
    else
        return SmartComponent::CreateMissingSignal(inName);
    return true;
}

bool SmartComponentMouseGroup::CreateMissingSlot(const std::string& inName)
{
    if (inName != "DisableMouseEvents")
        return SmartComponent::CreateMissingSlot(inName);
    RegisterGuardedSlot<void(int)>(inName, [this](int v) { mouseEventsEnabled = v == 0; });
    return true;
}

void SmartComponentMouseGroup::MouseEnteredGroup(const juce::MouseEvent&)
{
    if (mouseEventsEnabled)
        EmitPair(*this, mouseEnterSignal, "MouseEnterVoid", mouseIsOverSignal, "MouseIsOverGroup", 1);
}

void SmartComponentMouseGroup::MouseExitedGroup(const juce::MouseEvent&)
{
    if (mouseEventsEnabled)
        EmitPair(*this, mouseExitSignal, "MouseExitVoid", mouseIsOverSignal, "MouseIsOverGroup", 0);
}

void SmartComponentMouseGroup::InitAfterAllGUILoaded(SShared&)
{
    Emit(mouseIsOverSignal, "MouseIsOverGroup", 0);
}

// --- DropComponentMouseGroup -----------------------------------------------------------------------

DropComponentMouseGroup::~DropComponentMouseGroup() = default;

bool DropComponentMouseGroup::CreateMissingSignal(const std::string& inName)
{
    if (inName == "ItemDragEnterVoid")
        Create(*this, dragEnterSignal, inName);
    else if (inName == "ItemDragExitVoid")
        Create(*this, dragExitSignal, inName);
    else if (inName == "ItemDragIsOverGroup")
        Create(*this, dragIsOverSignal, inName);
    else
        return SmartComponent::CreateMissingSignal(inName);
    return true;
}

void DropComponentMouseGroup::InitAfterAllGUILoaded(SShared&)
{
    Emit(dragIsOverSignal, "ItemDragIsOverGroup", 0);
}

bool DropComponentMouseGroup::isInterestedInDragSource(const SourceDetails&)
{
    return true;
}

void DropComponentMouseGroup::itemDragEnter(const SourceDetails&)
{
    Guarded("itemDragEnter", [&] {
        if (dragOver)
            return;
        dragOver = true;
        EmitPair(*this, dragEnterSignal, "ItemDragEnterVoid", dragIsOverSignal, "ItemDragIsOverGroup", 1);
    });
}

void DropComponentMouseGroup::itemDragMove(const SourceDetails&) {}

void DropComponentMouseGroup::LeaveDrag()
{
    if (!dragOver)
        return;
    dragOver = false;
    EmitPair(*this, dragExitSignal, "ItemDragExitVoid", dragIsOverSignal, "ItemDragIsOverGroup", 0);
}

void DropComponentMouseGroup::itemDragExit(const SourceDetails& inDetails)
{
    Guarded("itemDragExit", [&] {
        if (inDetails.localPosition == juce::Point<int>(0, 0))
            LeaveDrag();
    });
}

void DropComponentMouseGroup::itemDropped(const SourceDetails&)
{
    Guarded("itemDropped", [&] { LeaveDrag(); });
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
