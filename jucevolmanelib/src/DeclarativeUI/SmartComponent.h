#pragma once
// The base of every visible component that a GUI description builds: a framework component
// with named signals and slots, component listeners, and the hooks the builder calls while and
// after it builds the tree. The framework component's name is the component's title.
//
// The builder creates a component through its class's Create function, configures it from its
// node, attaches it to its parent and registers it by title in the shared registry; then, in
// this order: UpdateAfterChildrenLoading once its children exist, InitAfterAllGUILoaded once the
// whole GUI exists, and InitAsynchronouslyAtTheEnd last. Everything runs on the GUI message
// thread.
#include <set>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "jucevolmanelib/src/DeclarativeUI/ISmartComponentListener.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

class SShared;

class SmartComponent : public juce::Component, public Slots, public Signals {
public:
    explicit SmartComponent(const std::string& inName);
    // Every listener is told (onSmartComponentDeleted) and forgets the component.
    ~SmartComponent() override;

    // Called once the component's child nodes are built; nothing by default.
    virtual void UpdateAfterChildrenLoading() {}
    // Called on every registered component once the whole GUI is built; nothing by default.
    virtual void InitAfterAllGUILoaded(SShared& /*inShared*/) {}
    // Called on every registered component after InitAfterAllGUILoaded and the actions'
    // onAllGUILoaded; nothing by default.
    virtual void InitAsynchronouslyAtTheEnd() {}
    // Called after the attributes common to all components are read, so that a class reads its
    // own; nothing by default.
    virtual void ReadSpecificAttributes(const XMLUtils::Node* /*inNode*/, const XMLUtils::Node* /*inStyle*/,
                                        SShared& /*inShared*/)
    {
    }

    // Registers a listener on a component (and the component with the listener), once.
    static void AddListeners(SmartComponent* inComponent, ISmartComponentListener* inListener);
    // Unregisters it; the listener forgets the component in any case.
    static void RemoveListeners(SmartComponent* inComponent, ISmartComponentListener* inListener);
    // The listeners, in ascending pointer order (the order of every notification).
    const std::set<ISmartComponentListener*>& GetListeners() const { return mListeners; }

private:
    std::set<ISmartComponentListener*> mListeners;
};

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
