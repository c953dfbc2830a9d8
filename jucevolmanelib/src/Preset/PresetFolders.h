#pragma once
// Where preset files live on this platform.
//
// Shipped presets are read-only data of the installation: the bundle's Contents/Resources
// (or a folder of $XDG_DATA_DIRS) holds "Presets/<product>/presets.featured.xml" and
// "Presets/<product>/Factory/<bank>/<preset>". Everything the system writes (user presets,
// the "tmp" working files, the default-preset override, debug dumps, mode marker files) goes
// under the user's writable data folder, $XDG_DATA_HOME/Volmane; never into the bundle or
// the host's working folder.
#include <string>

namespace Volmane::JuceVolmaneLib {

// $XDG_DATA_HOME/Volmane (the maker's folder of the writable program data); empty when the
// platform cannot name it.
std::string GetMakerUserFolder();
// GetMakerUserFolder() + "/Presets": the user's presets root.
std::string GetUserPresetsFolder();
// GetMakerUserFolder() + "/" + product name: the product's own writable data.
std::string GetProductUserFolder();

// The shipped presets root: the folder set by SetFactoryPresetsFolder when it exists, else
// "Resources/Presets" of the bundle that holds this code, else "<dir>/Volmane/Presets" of
// the first folder of $XDG_DATA_DIRS that has one; empty when none exists.
std::string FindFactoryPresetsFolder();
// The plug-in names its bundle's presets root once it knows it; empty clears the choice.
void SetFactoryPresetsFolder(const std::string& inFolder);

} // namespace Volmane::JuceVolmaneLib
