#include "jucevolmanelib/src/Utils/WindowAttributes.h"

#include "jucevolmanelib/src/Utils/NamedColours.h"

namespace Volmane::JuceVolmaneLib {

WindowAttributes::WindowAttributes()
    : titleBackgroundColour(NamedColours::Get("window-title-bg")),
      titleTextColour(NamedColours::Get("window-title-text")),
      closeButtonHoverColour(0x00FFFFFF),
      titleSeparatorColour(NamedColours::Get("window-title-text-inactive"))
{
}

} // namespace Volmane::JuceVolmaneLib
