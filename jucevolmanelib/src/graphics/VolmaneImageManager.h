#pragma once
// The process-wide image service: every image a GUI description names (backgrounds, button
// states, frame sequences of sliders and LEDs, SVG drawables) is found, loaded, cached and
// measured here. Names are resolved against the resource folders and two path variables
// ("__SIZE__": the image folder of the chosen GUI resolution, "__SHARED__": the shared image
// folder); frame N of a sequence comes from an image-strip file (".qstr") or from numbered
// files; sizes come from file headers without decoding.
//
// Images are handed out as juce::Image values, which share their pixels: an image a caller
// holds stays valid after Clear, ForgetImage or a reload replaces the cache's entry. Every
// decoded image has had its header size probed and checked against the image limits first.
// Runs on the GUI message thread; only the creation of the instance is locked.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "basictools/CSingleton.h"
#include "jucevolmanelib/src/graphics/CaseChecker.h"
#include "jucevolmanelib/src/graphics/ImageProbe.h"
#include "jucevolmanelib/src/graphics/ImageStrip.h"

namespace Volmane::JuceVolmaneLib {

class VolmaneImageManager : public CSingleton<VolmaneImageManager>, public CaseChecker {
public:
    struct ImageEntry {
        juce::Image image; // may be empty while only the size is known
        int32_t width = 0;
        int32_t height = 0;
    };
    struct StripEntry {
        std::string path; // the name with the path variables substituted
        std::map<uint32_t, juce::Image> frames; // by frame number, from 1
    };

    VolmaneImageManager();
    ~VolmaneImageManager() override;
    VolmaneImageManager(const VolmaneImageManager&) = delete;
    VolmaneImageManager& operator=(const VolmaneImageManager&) = delete;

    // Chooses the shared image folder: the resources folder's sibling "Shared", else the
    // program-data folder's "Volmane/Shared", else the resources folder's parent + "/Shared".
    void Init();
    // Sets "__SIZE__"; a changed value reloads every image and strip that depends on a variable.
    void SetSizePath(const std::string& inValue);
    const std::string& GetSizePath() const { return mSizePath; }
    const std::string& GetSharedFolder() const { return mSharedFolder; }

    // Finds the file behind a name in the resource folders; outPath = the folder + the name as
    // written (variables and frame number kept). As a sequence, the strip file and the first
    // numbered file count too. Throws the case check's exception.
    bool FindImagePath(const std::string& inName, std::string& outPath, bool inAsSequence, bool inWarnIfMissing);
    // Full path of the file to read for a name (variables substituted, frame number removed).
    std::string ResolveImageFile(const std::string& inName);
    // The name with its extension replaced by ".qstr", variables substituted.
    std::string GetStripPath(const std::string& inName);

    // A bitmap file, or one frame for a reference ending in "[N]".
    juce::Image LoadImage(const std::string& inReference);
    // Frame N (from 1) of a sequence, cached; an empty image (and an error line) when missing.
    juce::Image GetImageFromStrip(const std::string& inName, uint32_t inFrame);
    // Image index (from 0) of a strip file, through the framework's image cache.
    juce::Image LoadStripFrame(const std::string& inStripName, uint32_t inIndex);

    // Size of an image file from its header, from the size cache when allowed (and then cached).
    bool GetImageSize(const std::string& inPath, int32_t& outWidth, int32_t& outHeight, bool inUseCache);
    // Size of frame N of a sequence: the strip header's frame size, or the numbered file's size.
    bool GetStripFrameSize(const std::string& inName, uint32_t inFrame, int32_t& outWidth, int32_t& outHeight);

    // The cached image of a name; empty when there is none (callers then ReloadImage and look again).
    juce::Image GetCachedImage(const std::string& inName);
    // (Re)loads a bitmap into the cache.
    void ReloadImage(const std::string& inName);
    // (Re)creates a sequence's entry without frames.
    void ReloadImageStrip(const std::string& inName);
    // Reloads every cached image and sequence whose name holds a path variable.
    void ReloadVariableImages();
    // Drops the cached bitmaps whose file name is that of the path.
    void ForgetImage(const std::string& inPath);
    // The drawable of an SVG file, cached (null included); shared with the cache.
    std::shared_ptr<juce::Drawable> GetDrawable(const std::string& inName);

    // Empties the bitmap and frame caches and the checked paths; drawables, variables and
    // folders stay.
    void Clear() override;
    // Microseconds spent loading images since the last Clear.
    int32_t GetLoadingTime() const { return mLoadingTime; }

private:
    std::string Substitute(const std::string& inName) const;
    // The folder that holds a substituted file name: a resource folder (absolute, ending in "/"),
    // or empty for an absolute name that exists. False when not found.
    bool SearchResource(const std::string& inPath, bool inWarnIfMissing, std::string& outFolder);
    // Full path of a substituted file name found that way; empty when not found.
    std::string FindResourceFile(const std::string& inPath, bool inWarnIfMissing);
    void AddElapsed(std::chrono::steady_clock::time_point inStart);
    juce::Image LoadImageFile(const std::string& inPath);

    int32_t mLoadingTime = 0;
    std::map<std::string, std::shared_ptr<juce::Drawable>> mDrawables;
    std::unordered_map<std::string, ImageEntry> mImages;
    std::unordered_map<std::string, StripEntry> mStrips;
    std::string mSizePath;
    std::string mSharedFolder;
    std::map<std::string, std::string> mPathVariables;
};

// True when no pixel has a non-zero alpha; also for an empty image.
bool IsFullyTransparent(const juce::Image& inImage);

} // namespace Volmane::JuceVolmaneLib
