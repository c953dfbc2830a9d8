#pragma once
// Where parameter changes for one view arrive from any thread. Post records the parameter id
// and, when no delivery is pending, posts one message to the GUI message thread; the delivery
// calls the view's UpdateViewFromModel once per recorded id (once with -1 when "all" was
// posted), in the order they were first posted since the last delivery. A burst of changes from
// the host's automation thus becomes one redraw per parameter, and no thread but the message
// thread touches the view or the framework.
//
// Every component owns one and hands out shared references (SmartComponent::GetViewUpdates):
// a poster keeps its reference however long it likes; once the component is gone the mailbox
// is detached and posting does nothing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SmartComponent;

class ViewUpdateMailbox : public std::enable_shared_from_this<ViewUpdateMailbox> {
public:
    explicit ViewUpdateMailbox(SmartComponent* inComponent) : mComponent(inComponent) {}
    ViewUpdateMailbox(const ViewUpdateMailbox&) = delete;
    ViewUpdateMailbox& operator=(const ViewUpdateMailbox&) = delete;

    // Any thread. -1 asks for every bound parameter. False when the mailbox is detached or the
    // message could not be posted (logged once per failure).
    bool Post(int32_t inParamId);
    // Ids waiting for the next delivery (for diagnostics and tests).
    size_t PendingCount() const;
    // GUI message thread: the component is going; nothing is delivered any more.
    void Detach();
    // GUI message thread: delivers what is waiting now (the posted message does the same).
    void Deliver();

private:
    mutable std::mutex mMutex;
    SmartComponent* mComponent;      // guarded; only dereferenced on the message thread
    std::vector<int32_t> mPending;   // guarded; first-posted order, no repeats
    bool mAllPending = false;        // guarded
    bool mPosted = false;            // guarded: a delivery message is on its way
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
