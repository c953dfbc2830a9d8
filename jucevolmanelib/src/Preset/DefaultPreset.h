#pragma once
// The default preset of a bank: the user's override file, else the first matching item of
// the featured-presets list, else the first file of the bank's factory folder.
//
// The featured list is "<presets root>/<product>/presets.featured.xml": a "rootnode" whose
// "item" children carry a "path" relative to the presets root, "<product>/Factory/<bank>/<file>"
// (backslashes accepted). A relative path is only ever resolved under the presets root:
// absolute paths and ".." components in the list are refused, never tried against the
// host's working folder.
#include <string>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

inline constexpr const char* kFeaturedPresetsFileName = "presets.featured.xml";

// An absolute path (the user's override file), a path relative to inPresetsRoot, or the
// empty text when nothing was found. Never logs. Throws the framework's "Attribute (path)
// required not defined" for an item without a path.
std::string ResolveDefaultPresetPath(const std::string& inProductName, const std::string& inPresetsRoot,
                                     const std::string& inFeaturedFileName, const std::string& inBank);

// Reads the preset into ioTarget and normalises it; true when it was loaded. Failures log
// under "init" and leave ioTarget as it was.
bool LoadDefaultPreset(const std::string& inPresetPath, const std::string& inPresetsRoot, PresetData& ioTarget);

// Resolves the default of the bank for this product in the shipped presets root and loads
// it into ioTarget; logs "[InitDefaultPreset] Bank:<bank> Preset:<path>" under "state" (info).
bool InitDefaultPreset(const std::string& inBank, PresetData& ioTarget);

} // namespace Volmane::JuceVolmaneLib
