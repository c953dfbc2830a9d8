#include "wrapperlib/src/VST3/ControllerSupport.h"

#include <atomic>
#include <filesystem>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::WrapperLib {

namespace {

std::atomic<bool>& AccessibilityFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace

std::string TempFolderName()
{
    return "tmp";
}

bool FileExists(const std::string& inPath)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(inPath, error);
    return !error && std::filesystem::exists(status);
}

void SetAccessibilityFlag(bool inOn)
{
    AccessibilityFlag().store(inOn);
}

bool GetAccessibilityFlag()
{
    return AccessibilityFlag().load();
}

void AnnounceToScreenReader(std::string_view inText)
{
    if (!GetAccessibilityFlag())
        return;
    juce::AccessibilityHandler::postAnnouncement(
        juce::String::fromUTF8(inText.data(), static_cast<int>(inText.size())),
        juce::AccessibilityHandler::AnnouncementPriority::medium);
}

} // namespace Volmane::WrapperLib
