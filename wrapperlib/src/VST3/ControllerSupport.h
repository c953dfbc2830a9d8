#pragma once
// Small routines the controller and the rest of the plug-in module share: the name of the
// temporary folder, existence of files, and announcements to screen readers.
#include <string>
#include <string_view>

namespace Volmane::WrapperLib {

// "tmp": joined to the folder that holds the resources folder, the temporary folder.
std::string TempFolderName();

// True for any existing kind of entry (file, folder, ...); false when absent or on an error.
bool FileExists(const std::string& inPath);

// The process-wide accessibility setting that announcements follow.
void SetAccessibilityFlag(bool inOn);
bool GetAccessibilityFlag();
// Has the platform's screen reader speak the text (medium priority), when the accessibility
// setting is on; nothing otherwise. Message thread.
void AnnounceToScreenReader(std::string_view inText);

} // namespace Volmane::WrapperLib
