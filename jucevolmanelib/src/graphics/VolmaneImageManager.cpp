#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"

namespace Volmane::JuceVolmaneLib {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCategory = "gui";
constexpr const char* kSizeVariable = "__SIZE__";
constexpr const char* kSharedVariable = "__SHARED__";

#define VOLMANE_IMAGE_ERROR_WHERE(text, value)                                                              \
    CLog::LogErrorWhereTextAndString(kCategory, ::stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__, __func__, \
                                     (text), (value))

bool Exists(const std::string& inPath)
{
    std::error_code error;
    return !inPath.empty() && fs::exists(inPath, error);
}

bool IsAbsolute(const std::string& inPath)
{
    return !inPath.empty() && inPath.front() == '/';
}

std::string WorkingFolder()
{
    std::error_code error;
    return fs::current_path(error).string();
}

// The name without a trailing frame number: when it ends with "]", everything from the last "[".
std::string WithoutFrameSuffix(const std::string& inName)
{
    if (inName.empty() || inName.back() != ']')
        return inName;
    const size_t open = inName.rfind('[');
    return open == std::string::npos ? inName : inName.substr(0, open);
}

// The extension with its dot ("" when none) and the name without it, of the last path component.
std::string ExtensionOf(const std::string& inName)
{
    return fs::path(inName).extension().string();
}

std::string WithoutExtension(const std::string& inName)
{
    const std::string extension = ExtensionOf(inName);
    return inName.substr(0, inName.size() - extension.size());
}

// The decimal integer at the start of the text, as a standard string-to-int conversion reads it
// (leading white space and a sign allowed); false without digits or out of range.
bool ParseFrameNumber(const std::string& inText, int& outValue)
{
    const char* begin = inText.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    outValue = static_cast<int>(value);
    return true;
}

} // namespace

VolmaneImageManager::VolmaneImageManager() = default;

VolmaneImageManager::~VolmaneImageManager()
{
    mDrawables.clear();
    mImages.clear();
    mStrips.clear();
}

std::string VolmaneImageManager::Substitute(const std::string& inName) const
{
    return ArithmeticExpression::GetConstantValue(inName, mPathVariables);
}

void VolmaneImageManager::AddElapsed(std::chrono::steady_clock::time_point inStart)
{
    const auto elapsed = std::chrono::steady_clock::now() - inStart;
    mLoadingTime += static_cast<int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000);
}

void VolmaneImageManager::Init()
{
    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    const std::string resourcesFolder = resources->GetResourcesFolder();
    std::string shared = resourcesFolder.empty() ? std::string() : resourcesFolder + "../Shared";
    if (!Exists(shared)) {
        shared = resources->GetProgramDataFolder() + "/Volmane/Shared";
        if (!Exists(shared))
            shared = stlutils::GetParentFolder(resourcesFolder) + "/Shared";
    }
    if (shared != mSharedFolder) {
        mSharedFolder = shared;
        mPathVariables[kSharedVariable] = shared;
    }
}

void VolmaneImageManager::SetSizePath(const std::string& inValue)
{
    mPathVariables[kSizeVariable] = inValue;
    if (inValue != mSizePath) {
        mSizePath = inValue;
        ReloadVariableImages();
    }
}

std::string VolmaneImageManager::GetStripPath(const std::string& inName)
{
    if (ExtensionOf(inName) == ".qstr")
        return Substitute(inName);
    std::string stem = WithoutExtension(inName);
    while (!stem.empty() && (stem.back() == '/' || stem.back() == '\\'))
        stem.pop_back();
    return Substitute(stem + ".qstr");
}

bool VolmaneImageManager::SearchResource(const std::string& inPath, bool inWarnIfMissing, std::string& outFolder)
{
    if (inPath.empty())
        return false;
    if (IsAbsolute(inPath)) {
        outFolder.clear();
        return Exists(inPath);
    }
    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    std::string folder;
    if (!resources->FindFile(inPath, folder, inWarnIfMissing))
        return false;
    if (!IsAbsolute(folder))
        folder = WorkingFolder() + "/" + folder;
    outFolder = folder;
    return true;
}

std::string VolmaneImageManager::FindResourceFile(const std::string& inPath, bool inWarnIfMissing)
{
    std::string folder;
    return SearchResource(inPath, inWarnIfMissing, folder) ? folder + inPath : std::string();
}

bool VolmaneImageManager::FindImagePath(const std::string& inName, std::string& outPath, bool inAsSequence,
                                        bool inWarnIfMissing)
{
    const std::string plain = WithoutFrameSuffix(Substitute(inName));
    std::string folder;
    std::string searched;
    auto search = [&](const std::string& inCandidate, bool inWarn) {
        if (searched.empty() && SearchResource(inCandidate, inWarn, folder))
            searched = inCandidate;
    };
    if (inAsSequence) {
        // The strip file of the sequence (the name itself for a ".qstr" name), then its first
        // numbered file.
        search(GetStripPath(plain), false);
        search(WithoutExtension(plain) + "1" + ExtensionOf(plain), inWarnIfMissing);
    }
    search(plain, inWarnIfMissing);
    if (searched.empty())
        return false;
    CheckPath(folder + searched);
    outPath = folder + inName;
    return true;
}

std::string VolmaneImageManager::ResolveImageFile(const std::string& inName)
{
    const std::string p = WithoutFrameSuffix(Substitute(inName));
    if (p.empty() || IsAbsolute(p))
        return p;
    std::string q;
#ifdef VOLMANE_SEARCH_WORKING_FOLDER
    // Test builds also find files relative to the working folder; a plug-in never looks in the
    // host's working folder.
    if (Exists(p))
        q = p;
#endif
    if (q.empty()) {
        Resources* resources = Resources::GetInstance();
        resources->Initialise();
        std::string folder;
        if (!resources->FindFile(p, folder, true))
            return p;
        q = folder + p;
    }
    if (!IsAbsolute(q))
        q = WorkingFolder() + "/" + q;
    return q;
}

juce::Image VolmaneImageManager::LoadImageFile(const std::string& inPath)
{
    if (!Exists(inPath))
        return {};
    std::error_code error;
    const uint64_t bytes = fs::file_size(inPath, error);
    const std::string refused = CheckImageLimits(ReadImageSize(inPath), error ? 0 : bytes);
    if (!refused.empty()) {
        VLOG(kCategory, LOG_ERROR, "[VolmaneImageManager] Refused image file " << inPath << ": " << refused);
        return {};
    }
    return juce::ImageCache::getFromFile(juce::File(juce::String(inPath)));
}

juce::Image VolmaneImageManager::LoadImage(const std::string& inReference)
{
    const auto start = std::chrono::steady_clock::now();
    VLOG(kCategory, LOG_INFO, "[VolmaneImageManager] Load image from file " << inReference);
    const std::string path = ResolveImageFile(inReference);
    if (path.empty())
        return {};
    if (inReference.empty() || inReference.back() != ']') {
        juce::Image image = LoadImageFile(path);
        AddElapsed(start);
        return image;
    }
    const size_t open = inReference.rfind('[');
    if (open == std::string::npos) {
        VLOG(kCategory, LOG_ERROR, "[VolmaneImageManager] Cannot load specific image from strip file defined as \""
                                       << inReference << "\" : missing [ ");
        return {};
    }
    int frame = 0;
    if (!ParseFrameNumber(inReference.substr(open + 1), frame)) {
        VLOG(kCategory, LOG_ERROR, "[VolmaneImageManager] Cannot load specific image from strip file defined as " << inReference);
        return {};
    }
    juce::Image image = GetImageFromStrip(inReference.substr(0, open), static_cast<uint32_t>(frame));
    AddElapsed(start);
    return image;
}

juce::Image VolmaneImageManager::GetImageFromStrip(const std::string& inName, uint32_t inFrame)
{
    auto entry = mStrips.find(inName);
    if (entry == mStrips.end()) {
        ReloadImageStrip(inName);
        entry = mStrips.find(inName);
        if (entry == mStrips.end())
            return {};
    }
    const auto cached = entry->second.frames.find(inFrame);
    if (cached != entry->second.frames.end())
        return cached->second;

    const std::string path = entry->second.path;
    const std::string strip = GetStripPath(path);
    std::string tried;
    juce::Image image;
    if (ExtensionOf(path) == ".qstr" || !FindResourceFile(strip, false).empty()) {
        tried = strip;
        image = LoadStripFrame(strip, inFrame - 1);
    } else {
        tried = WithoutExtension(path) + std::to_string(inFrame) + ExtensionOf(path);
        image = LoadImage(tried);
    }
    if (image.isNull()) {
        VOLMANE_IMAGE_ERROR_WHERE("image was not found : ", tried + "(" + inName + ")");
        return {};
    }
    // The entry may have been replaced while loading: look it up again.
    mStrips[inName].frames[inFrame] = image;
    return image;
}

juce::Image VolmaneImageManager::LoadStripFrame(const std::string& inStripName, uint32_t inIndex)
{
    const auto start = std::chrono::steady_clock::now();
    VLOG(kCategory, LOG_INFO, "[VolmaneImageManager] Load image from strip file " << inStripName);
    const std::string path = ResolveImageFile(inStripName);
    if (path.empty())
        return {};
    const juce::int64 key = juce::String(path + ":" + std::to_string(inIndex)).hashCode64();
    juce::Image image = juce::ImageCache::getFromHashCode(key);
    if (image.isNull()) {
        image = ReadStripImage(path, inIndex);
        juce::ImageCache::addImageToCache(image, key);
    }
    AddElapsed(start);
    return image;
}

bool VolmaneImageManager::GetImageSize(const std::string& inPath, int32_t& outWidth, int32_t& outHeight, bool inUseCache)
{
    if (inUseCache) {
        const auto cached = mImages.find(inPath);
        if (cached != mImages.end()) {
            outWidth = cached->second.width;
            outHeight = cached->second.height;
            return true;
        }
    }
    const ImageSize size = ReadImageSize(Substitute(inPath));
    if (!size.valid)
        return false;
    outWidth = size.width;
    outHeight = size.height;
    if (inUseCache) {
        ImageEntry& entry = mImages[inPath];
        entry.width = size.width;
        entry.height = size.height;
    }
    return true;
}

bool VolmaneImageManager::GetStripFrameSize(const std::string& inName, uint32_t inFrame, int32_t& outWidth,
                                            int32_t& outHeight)
{
    const std::string strip = GetStripPath(inName);
    std::string probe;
    if (ExtensionOf(WithoutFrameSuffix(inName)) == ".qstr" || !FindResourceFile(strip, false).empty())
        probe = ResolveImageFile(strip);
    else
        probe = ResolveImageFile(WithoutExtension(inName) + std::to_string(inFrame) + ExtensionOf(inName));
    const ImageSize size = ReadImageSize(probe);
    if (!size.valid)
        return false;
    outWidth = size.width;
    outHeight = size.height;
    return true;
}

juce::Image VolmaneImageManager::GetCachedImage(const std::string& inName)
{
    const auto cached = mImages.find(inName);
    return cached != mImages.end() ? cached->second.image : juce::Image();
}

void VolmaneImageManager::ReloadImage(const std::string& inName)
{
    try {
        juce::Image image = LoadImage(Substitute(inName));
        ImageEntry& entry = mImages[inName];
        entry.width = image.isValid() ? image.getWidth() : 0;
        entry.height = image.isValid() ? image.getHeight() : 0;
        entry.image = image;
    } catch (const std::exception&) {
        VOLMANE_IMAGE_ERROR_WHERE("image was not found : ", inName);
    }
}

void VolmaneImageManager::ReloadImageStrip(const std::string& inName)
{
    try {
        StripEntry& entry = mStrips[inName];
        entry.path = Substitute(inName);
        entry.frames.clear();
    } catch (const std::exception&) {
        VOLMANE_IMAGE_ERROR_WHERE("image was not found : ", inName);
    }
}

void VolmaneImageManager::ReloadVariableImages()
{
    auto dependsOnVariable = [](const std::string& inKey) {
        return inKey.find(kSizeVariable) != std::string::npos || inKey.find(kSharedVariable) != std::string::npos;
    };
    for (auto& [key, entry] : mImages) {
        if (entry.image.isNull() || !dependsOnVariable(key))
            continue;
        entry.image = LoadImage(Substitute(key));
        entry.width = entry.image.isValid() ? entry.image.getWidth() : 0;
        entry.height = entry.image.isValid() ? entry.image.getHeight() : 0;
    }
    for (auto& [key, entry] : mStrips) {
        if (!dependsOnVariable(key))
            continue;
        entry.path = Substitute(key);
        entry.frames.clear();
    }
    juce::ImageCache::releaseUnusedImages();
}

void VolmaneImageManager::ForgetImage(const std::string& inPath)
{
    const fs::path name = fs::path(inPath).filename();
    for (auto it = mImages.begin(); it != mImages.end();) {
        if (fs::path(it->first).filename() == name)
            it = mImages.erase(it);
        else
            ++it;
    }
}

std::shared_ptr<juce::Drawable> VolmaneImageManager::GetDrawable(const std::string& inName)
{
    const auto cached = mDrawables.find(inName);
    if (cached != mDrawables.end())
        return cached->second;
    try {
        const std::string path = ResolveImageFile(inName);
        if (path.empty())
            return nullptr;
        std::shared_ptr<juce::Drawable> drawable;
        if (std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(juce::File(juce::String(path))))
            if (xml->hasTagName("svg"))
                drawable = juce::Drawable::createFromSVG(*xml);
        mDrawables[inName] = drawable;
        return drawable;
    } catch (const std::exception&) {
        VOLMANE_IMAGE_ERROR_WHERE("drawable image was not found : ", inName);
        return nullptr;
    }
}

void VolmaneImageManager::Clear()
{
    mLoadingTime = 0;
    mImages.clear();
    mStrips.clear();
    CaseChecker::Clear();
}

bool IsFullyTransparent(const juce::Image& inImage)
{
    if (!inImage.isValid())
        return true;
    const juce::Image::BitmapData pixels(inImage, juce::Image::BitmapData::readOnly);
    for (int x = 0; x < inImage.getWidth(); ++x)
        for (int y = 0; y < inImage.getHeight(); ++y)
            if (pixels.getPixelColour(x, y).getAlpha() != 0)
                return false;
    return true;
}

} // namespace Volmane::JuceVolmaneLib
