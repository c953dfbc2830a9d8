#include "jucevolmanelib/src/graphics/AFont.h"

#include <fstream>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// The exceptions of LoadFont name the operation where others name their source file.
constexpr const char* kLoadFontLocation = "Volmane::JuceVolmaneLib::AFont::LoadFont";

// The framework hands font bytes to FreeType and crashes when FreeType refuses them (it then
// selects a character map of a face that does not exist): the bytes are checked first.
bool IsUsableFontData(const void* inData, size_t inSize)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool usable = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(inData), static_cast<FT_Long>(inSize), 0, &face) == 0;
    if (usable) {
        usable = face->num_charmaps > 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return usable;
}

} // namespace

AFont::AFont()
{
    mSystemFontNames = juce::Font::findAllTypefaceNames();
    mSystemFontNames.sort(false);
    mSystemFontNames.add(juce::Font::getDefaultSansSerifFontName());
    mSystemFontNames.add(juce::Font::getDefaultSerifFontName());
    mSystemFontNames.add(juce::Font::getDefaultMonospacedFontName());
}

AFont::~AFont() = default;

juce::Font AFont::GetFont(const std::string& inName)
{
    const auto cached = mFonts.find(inName);
    if (cached != mFonts.end())
        return cached->second;

    juce::Font font;
    if (!mSystemFontNames.contains(juce::String(inName), false)) {
        VLOG("gui", LOG_INFO, "Font " << inName << " not available on the system");
        juce::Typeface::Ptr typeface = LoadFont(inName);
        if (typeface == nullptr || typeface->getName().isEmpty()) {
            VLOG("gui", LOG_ERROR, "Font " << inName << " could not be loaded.");
            return font;
        }
        font = juce::Font(typeface);
    } else {
        font.setTypefaceName(juce::String(inName));
    }

    // The first requester of a typeface keeps the entry.
    mFontNames.try_emplace(font.getTypefaceName().toStdString(), inName);
    return mFonts.emplace(inName, font).first->second;
}

std::string AFont::GetFontName(const juce::Font& inFont) const
{
    const std::string typefaceName = inFont.getTypefaceName().toStdString();
    const auto found = mFontNames.find(typefaceName);
    return found != mFontNames.end() ? found->second : typefaceName;
}

juce::Typeface::Ptr AFont::LoadFont(const std::string& inName)
{
    const std::string relative = "fonts/" + inName;
    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    std::string folder;
    if (!resources->FindFile(relative, folder, false))
        throw CException("Font " + inName + " not existing on folder fonts/", kLoadFontLocation, __LINE__);
    const std::string path = folder + relative;
    CheckPath(path);

    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw CException("Failed to open file " + path, kLoadFontLocation, __LINE__);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    std::vector<char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (!bytes.empty())
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const size_t read = file ? bytes.size() : static_cast<size_t>(file.gcount());
    file.close();
    if (read == 0 || !IsUsableFontData(bytes.data(), read))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(bytes.data(), read);
}

} // namespace Volmane::JuceVolmaneLib
