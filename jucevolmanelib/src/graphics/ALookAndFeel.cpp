#include "jucevolmanelib/src/graphics/ALookAndFeel.h"

#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/AFont.h"

namespace Volmane::JuceVolmaneLib {

ALookAndFeel::ALookAndFeel() : BaseLookAndFeel(std::string()) {}

ALookAndFeel::~ALookAndFeel()
{
    AColour::DestroyInstance();
    AFont::DestroyInstance();
}

bool ALookAndFeel::InitFromXML(const XMLUtils::Node* inNode, const BasicShared& inConstants)
{
    BaseLookAndFeel::InitFromXML(inNode, inConstants, [](const std::string& inName, juce::Colour inColour) {
        AColour::GetInstance()->SetColour(inName, inColour);
    });
    const AColour& registry = *AColour::GetInstance();
    for (const auto& [name, ids] : LookAndFeelColourMap()) {
        const juce::Colour colour = registry.GetColour(name);
        for (const int id : ids)
            setColour(id, colour);
    }
    return true;
}

} // namespace Volmane::JuceVolmaneLib
