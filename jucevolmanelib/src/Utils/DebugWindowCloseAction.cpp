#include "jucevolmanelib/src/Utils/DebugWindowCloseAction.h"

#include <utility>

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

void DebugWindowCloseAction::operator()() const
{
    IDebugToolHost* const builder = mBuilder;
    builder->SetDebugListener(nullptr);
    std::unique_ptr<juce::Component> window = builder->ReleaseDebugToolWindow();
    window.reset();
}

void DebugWindowCloseAction::RunHeldAction(std::function<void()>& heldByWindow)
{
    std::function<void()> action = std::move(heldByWindow);
    heldByWindow = nullptr;
    if (action)
        action();
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
