#pragma once
// The process-wide font service: every widget, drawable and look-and-feel that shows text asks
// it for a font by name, either a typeface installed on the system or a font file of the
// resources' "fonts/" folder ("Inter-Regular.ttf"). Each name is made once and cached; the
// caller sets height and style on the copy it receives. GetFontName gives back the name a font
// was requested under, so that a font can be written out again as the same attribute text.
// Runs on the GUI message thread; only the creation of the instance is locked.
#include <map>
#include <string>
#include <unordered_map>

#include <juce_graphics/juce_graphics.h>

#include "basictools/CSingleton.h"
#include "jucevolmanelib/src/graphics/CaseChecker.h"

namespace Volmane::JuceVolmaneLib {

class AFont : public CSingleton<AFont>, public CaseChecker {
public:
    AFont();
    ~AFont() override;
    AFont(const AFont&) = delete;
    AFont& operator=(const AFont&) = delete;

    // The cached font of the name, made on first request: a system typeface by that exact name,
    // else the font file "fonts/" + name of the resources (an info line in "gui" says so first).
    // Throws the CException of LoadFont; an unreadable file logs an error and gives the default
    // font, caching nothing, so that a later request tries again.
    juce::Font GetFont(const std::string& inName);
    // The name the font was first requested under (by its typeface name), else its typeface name.
    std::string GetFontName(const juce::Font& inFont) const;
    // The typeface of the font file "fonts/" + name of the resources. Throws CException "Font " +
    // name + " not existing on folder fonts/" when no resource folder holds it, the case check's
    // exception, or "Failed to open file " + path.
    juce::Typeface::Ptr LoadFont(const std::string& inName);

private:
    std::map<std::string, juce::Font> mFonts;
    juce::StringArray mSystemFontNames;
    std::unordered_map<std::string, std::string> mFontNames;
};

} // namespace Volmane::JuceVolmaneLib
