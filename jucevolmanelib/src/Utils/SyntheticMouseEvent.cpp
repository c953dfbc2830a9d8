#include "jucevolmanelib/src/Utils/SyntheticMouseEvent.h"

namespace Volmane::JuceVolmaneLib {

juce::MouseEvent SyntheticMouseEvent::ToMouseEvent() const
{
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, component, nullptr,
                            juce::Time(0), mouseDownPosition, juce::Time(0), 0, false);
}

} // namespace Volmane::JuceVolmaneLib
