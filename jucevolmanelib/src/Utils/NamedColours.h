#pragma once
// The look-and-feel's table of named colours, as the framework's plain records reach it. The
// look-and-feel installs its look-up when it starts; until then every name gives opaque red,
// the colour of a name the table lacks, and the absence is logged once.
#include <string_view>

#include <juce_graphics/juce_graphics.h>

namespace Volmane::JuceVolmaneLib::NamedColours {

using Lookup = juce::Colour (*)(std::string_view name);

// Installs the look-up (null removes it). Thread-safe.
void SetLookup(Lookup lookup);

// The colour registered under name.
juce::Colour Get(std::string_view name);

// What a name the table lacks gives.
inline const juce::Colour kMissing{0xFFFF0000};

} // namespace Volmane::JuceVolmaneLib::NamedColours
