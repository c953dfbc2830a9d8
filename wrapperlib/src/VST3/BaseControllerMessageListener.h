#pragma once
// The plug-in object's channel to the message thread: requests made on other threads are
// posted as messages and handled when the message thread delivers them (in posting order); the
// listener also carries the object's five timers. Destroying it stops its timers and drops the
// messages still in flight.
#include <cstdint>

#include <juce_events/juce_events.h>

#include "wrapperlib/src/Params/ParamValue.h"

namespace Volmane::WrapperLib {

class BaseController;

class BaseControllerMessageListener : public juce::MessageListener, public juce::MultiTimer {
public:
    // The timers (identifiers of the multi-timer).
    enum Timer : int {
        eEngineSwapTimer = 0,     // 10 ms: finishes engine hand-overs
        eHardwareBrowseTimer = 1, // 1000 ms: hardware validate long press
        eEditorFocusTimer = 2,    // 50 ms: keyboard focus for the editor
        ePartTabTimer = 3,        // 1000 ms: hardware part-tab long press
        ePreviewReleaseTimer = 4, // 50 ms: deferred release of the preview streams
    };

    // A request for the message thread: its type (the controller's message types 0 to 6), two
    // integers and a value of which the message owns its copy.
    class PostMessageToMessageQueue : public juce::Message {
    public:
        PostMessageToMessageQueue(int32_t inType, int32_t inFirst, int32_t inSecond, const ParamValue& inValue)
            : mType(inType), mFirst(inFirst), mSecond(inSecond), mValue(inValue)
        {
        }
        int32_t mType;
        int32_t mFirst;
        int32_t mSecond;
        ParamValue mValue;
    };

    explicit BaseControllerMessageListener(BaseController* inController);
    ~BaseControllerMessageListener() override;

    // Without a controller, or for another class of message, nothing happens.
    void handleMessage(const juce::Message& inMessage) override;
    void timerCallback(int inTimerId) override;

    // The controller leaves before the listener when it is being destroyed.
    void ForgetController() { mController = nullptr; }

private:
    BaseController* mController;
};

} // namespace Volmane::WrapperLib
