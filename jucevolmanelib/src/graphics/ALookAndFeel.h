#pragma once
// The application-wide look-and-feel, tied to the named colour registry: its look-and-feel file
// sets registry colours (any of the 23 names), and the ten of them that drive framework colours
// are then applied. Made on first use; its destruction, at the release of the GUI after the
// last editor, also destroys the colour registry and the font service, so that the next use
// starts from the defaults.
#include "basictools/CSingleton.h"
#include "jucevolmanelib/src/graphics/BaseLookAndFeel.h"

namespace Volmane::JuceVolmaneLib {

class ALookAndFeel : public BaseLookAndFeel, public CSingleton<ALookAndFeel> {
public:
    ALookAndFeel();
    ~ALookAndFeel() override;

    using BaseLookAndFeel::InitFromXML;
    // Reads the element with the registry as colour callback, then sets the framework colours
    // of LookAndFeelColourMap from the registry. True.
    bool InitFromXML(const XMLUtils::Node* inNode, const BasicShared& inConstants) override;
};

} // namespace Volmane::JuceVolmaneLib
