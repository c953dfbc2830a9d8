#pragma once
// Tells its owner once when the pointer enters a component or any of its nested children, and
// once when it has left all of them. The framework reports enter and exit per component, so
// moving from a component onto one of its children gives an exit and an enter; the group defers
// its report to the next turn of the message loop and reports only a change of the final state,
// so such pairs fold away. A mix-in: owners override the two notifications.
//
// GUI message thread only. The watched component must outlive the group (a component that
// derives from the group is destroyed after it).
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib {

namespace DeclarativeUI {
class SmartComponent;
}

class MouseEnterGroup {
public:
    // Receives the framework's enter and exit events of the component and of all its nested
    // children, and the deferred update.
    class Helper : public juce::MouseListener, public juce::AsyncUpdater {
    public:
        explicit Helper(MouseEnterGroup& inGroup) : mGroup(inGroup) {}
        void mouseEnter(const juce::MouseEvent& inEvent) override;
        void mouseExit(const juce::MouseEvent& inEvent) override;
        void handleAsyncUpdate() override;

    private:
        MouseEnterGroup& mGroup;
    };

    // Listens to the component and its nested children; starts outside.
    explicit MouseEnterGroup(DeclarativeUI::SmartComponent* inComponent);
    // Stops listening; a pending update is cancelled.
    virtual ~MouseEnterGroup();
    MouseEnterGroup(const MouseEnterGroup&) = delete;
    MouseEnterGroup& operator=(const MouseEnterGroup&) = delete;

    // The pointer is now over the component or one of its children; nothing by default.
    virtual void MouseEnteredGroup(const juce::MouseEvent& /*inEvent*/) {}
    // The pointer has left the component and all its children; nothing by default.
    virtual void MouseExitedGroup(const juce::MouseEvent& /*inEvent*/) {}

    bool IsInsideGroup() const { return mReportedInside; }
    // The listener the framework calls (tests drive it directly without a window).
    Helper& GetHelper() { return mListener; }

private:
    void Record(const juce::MouseEvent& inEvent, bool inInside);
    void Update();

    DeclarativeUI::SmartComponent* mComponent; // not owned
    Helper mListener;
    bool mReportedInside = false;
    bool mPendingInside = false;
    // The latest enter or exit event in the watched component's coordinates (the framework's
    // events cannot be assigned, only made again).
    std::optional<juce::MouseEvent> mStoredEvent;
};

} // namespace Volmane::JuceVolmaneLib
