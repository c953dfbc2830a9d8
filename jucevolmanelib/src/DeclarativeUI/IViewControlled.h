#pragma once
// The parameter binding of a view, as far as the component base needs it: the binding attaches
// itself to its component while it lives, answers the signal and slot names the component does
// not know, and redraws the view when a bound parameter changes (UpdateViewFromModel, on the
// GUI message thread).
//
// Parameter changes may come from any thread (host automation, the engine's output pump): the
// controller layer hands them to the component's ViewUpdateMailbox, which coalesces them and
// delivers UpdateViewFromModel on the message thread, so that nothing of the framework is
// touched elsewhere.
#include <cstdint>
#include <string>

#include "jucevolmanelib/src/Utils/Signals.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SmartComponent;

class IViewControlled : public IRegisterSignalSlotListener {
public:
    // Becomes the component's parameter binding (the component may be none).
    explicit IViewControlled(SmartComponent* inComponent);
    // Leaves the component, when the component still refers to this binding.
    virtual ~IViewControlled();
    IViewControlled(const IViewControlled&) = delete;
    IViewControlled& operator=(const IViewControlled&) = delete;

    // The view shows the parameter again (-1: every bound parameter). GUI message thread.
    virtual void UpdateViewFromModel(int32_t inParamId) = 0;

    // No signal or slot of its own here; the bindings of the views add theirs.
    bool RegisterMissingSignal(SmartComponent& inOwner, const std::string& inName) override;
    bool RegisterMissingSlot(SmartComponent& inOwner, const std::string& inName) override;

    SmartComponent* GetViewComponent() const { return mComponent; }

private:
    friend class SmartComponent;
    SmartComponent* mComponent = nullptr; // not owned; cleared when the component goes first
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
