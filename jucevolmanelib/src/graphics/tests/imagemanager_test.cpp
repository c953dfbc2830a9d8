// The image manager: strip frames by index with their fallbacks and log texts, header size
// probes of PNG, GIF, JPEG (baseline and progressive) and strips, the image limits, images that
// stay valid after the cache lets them go, path variables, the case check and SVG drawables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "basictools/CException.h"
#include "jucevolmanelib/src/graphics/ImageProbe.h"
#include "jucevolmanelib/src/graphics/ImageStrip.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"
#include "jucevolmanelib/src/graphics/tests/GraphicsTestSupport.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"
#include "testsupport/ThrownMessage.h"

using namespace Volmane;
using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

std::string ReadBytes(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The knob strip the build renders and packs, and its frames as rendered.
std::string BuiltStrip()
{
    return ReadBytes(std::string(VOLMANE_BINARY_DIR) + "/testdata/graphics/knob.qstr");
}

std::string BuiltFrame(int inFrame)
{
    return std::string(VOLMANE_BINARY_DIR) + "/jucevolmanelib/src/graphics/frames/jvl_graphics_test_strip/frame"
           + std::to_string(inFrame) + ".png";
}

juce::Image Solid(int inWidth, int inHeight, juce::Colour inColour)
{
    return RenderToImage(inWidth, inHeight, [](juce::Graphics&) {}, inColour);
}

void Put32(std::string& ioBytes, size_t inOffset, uint32_t inValue)
{
    for (int i = 0; i < 4; ++i)
        ioBytes[inOffset + static_cast<size_t>(i)] = static_cast<char>((inValue >> (8 * i)) & 0xFF);
}

// A PNG header claiming a size, followed by bytes that are no image data.
std::string PngHeader(uint32_t inWidth, uint32_t inHeight)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {inWidth, inHeight})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    return bytes + std::string(40, '\x55');
}

class ImageManagerTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        VolmaneImageManager::DestroyInstance();
    }
    void TearDown() override
    {
        VolmaneImageManager::DestroyInstance();
        juce::ImageCache::releaseUnusedImages();
        GraphicsTest::TearDown();
    }
    VolmaneImageManager& Images() { return *VolmaneImageManager::GetInstance(); }
    // The part of the only log line holding the text from the text on; empty when not exactly one.
    std::string LineFrom(const std::string& inText) const
    {
        const std::vector<std::string> lines = Log().With(inText);
        if (lines.size() != 1)
            return "lines: " + std::to_string(lines.size());
        std::string line = lines[0].substr(lines[0].find(inText));
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
};

} // namespace

TEST_F(ImageManagerTest, BuiltStripServesItsFramesByIndex)
{
    Write("images/knob.qstr", BuiltStrip());
    for (int frame = 1; frame <= 3; ++frame) {
        const juce::Image image = Images().GetImageFromStrip("images/knob.qstr", static_cast<uint32_t>(frame));
        ASSERT_TRUE(image.isValid()) << frame;
        EXPECT_TRUE(ImagesMatch(image, ReadImage(BuiltFrame(frame)))) << frame;
        EXPECT_TRUE(ImagesMatch(Images().LoadImage("images/knob.qstr[" + std::to_string(frame) + "]"), image)) << frame;
    }
    EXPECT_FALSE(ImagesMatch(ReadImage(BuiltFrame(1)), ReadImage(BuiltFrame(2))));
    // The sibling strip serves a sequence named after a bitmap.
    EXPECT_TRUE(ImagesMatch(Images().LoadImage("images/knob.png[3]"), ReadImage(BuiltFrame(3))));

    int32_t width = 0, height = 0;
    EXPECT_TRUE(Images().GetStripFrameSize("images/knob.qstr", 2, width, height));
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 48);
    std::string found;
    EXPECT_TRUE(Images().FindImagePath("images/knob.png[2]", found, true, true));
    EXPECT_EQ(found, mResources.String() + "/images/knob.png[2]");
}

TEST_F(ImageManagerTest, StripFallbacksAndLogTexts)
{
    const std::string strip = Write("images/knob.qstr", BuiltStrip());
    ClearLog();
    EXPECT_TRUE(Images().GetImageFromStrip("images/knob.qstr", 0).isNull());
    EXPECT_EQ(LineFrom("Trying to read bad strip index"),
              "Trying to read bad strip index 4294967295 in file '" + strip + "' containing 3 images.");
    ClearLog();
    EXPECT_TRUE(Images().GetImageFromStrip("images/knob.qstr", 4).isNull());
    EXPECT_EQ(LineFrom("Trying to read bad strip index"),
              "Trying to read bad strip index 3 in file '" + strip + "' containing 3 images.");
    EXPECT_EQ(LineFrom("image was not found : "), "image was not found : images/knob.qstr(images/knob.qstr)");

    // Numbered files when there is no strip; a missing number logs and is tried again later.
    Write("images/led1.png", EncodePng(Solid(4, 4, juce::Colours::red)));
    Write("images/led2.png", EncodePng(Solid(4, 4, juce::Colours::green)));
    EXPECT_EQ(Images().GetImageFromStrip("images/led.png", 2).getPixelAt(1, 1), juce::Colours::green);
    ClearLog();
    EXPECT_TRUE(Images().GetImageFromStrip("images/led.png", 3).isNull());
    EXPECT_EQ(LineFrom("image was not found : "), "image was not found : images/led3.png(images/led.png)");
    Write("images/led3.png", EncodePng(Solid(4, 4, juce::Colours::blue)));
    EXPECT_EQ(Images().GetImageFromStrip("images/led.png", 3).getPixelAt(1, 1), juce::Colours::blue);

    // References without a usable frame number.
    ClearLog();
    EXPECT_TRUE(Images().LoadImage("images/knob.png]").isNull());
    EXPECT_EQ(LineFrom("Cannot load specific image"),
              "Cannot load specific image from strip file defined as \"images/knob.png]\" : missing [ ");
    ClearLog();
    EXPECT_TRUE(Images().LoadImage("images/knob.png[x]").isNull());
    EXPECT_EQ(LineFrom("Cannot load specific image"), "Cannot load specific image from strip file defined as images/knob.png[x]");
}

TEST_F(ImageManagerTest, StripReaderRefusesBadFiles)
{
    const std::string png = EncodePng(Solid(6, 5, juce::Colours::white));
    const std::string good = MakeStripBytes({png, png, png}, 6, 5);
    struct Case {
        std::string name;
        std::string bytes;
        uint32_t index;
        std::string logged; // from "Failed", "Trying" or "Refused"; empty: nothing logged
    };
    std::string badOffset = good;
    Put32(badOffset, 24, static_cast<uint32_t>(good.size()) + 10);
    std::string offsetInTable = good;
    Put32(offsetInTable, 20, 8);
    std::string hugeCount = good;
    Put32(hugeCount, 8, 0xFFFFFFFFu);
    const std::string oversized = MakeStripBytes({PngHeader(9000, 10)}, 9000, 10);
    const std::vector<Case> cases = {
        {"bad-magic.qstr", "QSTX" + good.substr(4), 0, ""},
        {"short.qstr", "QS", 0, "truncated header"},
        {"no-count.qstr", good.substr(0, 10), 0, "truncated header"},
        {"cut-table.qstr", good.substr(0, 25), 2, "truncated header"},
        {"bad-offset.qstr", badOffset, 1, "image 1 at offset " + std::to_string(good.size() + 10)},
        {"offset-in-table.qstr", offsetInTable, 0, "image 0 at offset 8"},
        {"huge-count.qstr", hugeCount, 5, "image 5 at offset"},
        {"oversized.qstr", oversized, 0, "Refused image 0"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        ClearLog();
        EXPECT_TRUE(ReadStripImage(path, c.index).isNull()) << c.name;
        if (c.logged.empty())
            EXPECT_TRUE(Log().Lines().empty()) << c.name << ": " << Log().Text();
        else
            EXPECT_EQ(Log().With(c.logged).size(), 1u) << c.name << ": " << Log().Text();
    }
    const std::string path = Write("good.qstr", good);
    EXPECT_EQ(ReadStripImage(path, 2).getWidth(), 6);
    ClearLog();
    EXPECT_TRUE(ReadStripImage(mResources.String() + "/absent.qstr", 0).isNull());
    EXPECT_EQ(Log().With("Failed to read image strip file '" + mResources.String() + "/absent.qstr': ").size(), 1u);
}

TEST_F(ImageManagerTest, HeaderProbesReadSizesWithoutDecoding)
{
    std::string apps = EncodeJpeg(Solid(64, 40, juce::Colours::grey), 90, false);
    // A JPEG header whose first segments are a C8 and a C5 marker (skipped like any other
    // segment), then the APP0 and the SOF0 of a real file.
    std::string extraSegments = apps.substr(0, 2) + std::string("\xFF\xC8\x00\x04\x00\x00\xFF\xC5\x00\x04\x00\x00", 12) + apps.substr(2);
    std::string strip = MakeStripBytes({EncodePng(Solid(7, 9, juce::Colours::red))}, 7, 9);
    struct Case {
        std::string name;
        std::string bytes;
        bool valid;
        int32_t width, height;
    };
    const std::vector<Case> cases = {
        {"a.png", EncodePng(Solid(37, 21, juce::Colours::red)), true, 37, 21},
        {"header-only.png", PngHeader(8000, 6000), true, 8000, 6000},
        {"a.gif", TinyGif(), true, 1, 1},
        {"big.gif", std::string("GIF89a\x2c\x01\xc8\x00", 10) + std::string(20, '\0'), true, 300, 200},
        {"baseline.jpg", apps, true, 64, 40},
        {"progressive.jpg", EncodeJpeg(Solid(33, 17, juce::Colours::grey), 90, true), true, 33, 17},
        {"segments.jpg", extraSegments, true, 64, 40},
        {"strip.qstr", strip, true, 7, 9},
        {"short.qstr", strip.substr(0, 23), false, 0, 0},
        {"cut.jpg", apps.substr(0, 30), false, 0, 0},
        {"text.png", "not an image at all, but long enough", false, 0, 0},
        {"drawing.svg", PngHeader(10, 10), false, 0, 0},
    };
    for (const Case& c : cases) {
        const ImageSize size = ReadImageSize(Write(c.name, c.bytes));
        EXPECT_EQ(size.valid, c.valid) << c.name;
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
    // The framework decodes the real JPEG files to the sizes probed.
    EXPECT_EQ(ReadImage(ResourcePath("progressive.jpg")).getBounds(), juce::Rectangle<int>(0, 0, 33, 17));
    EXPECT_EQ(ReadImage(ResourcePath("baseline.jpg")).getBounds(), juce::Rectangle<int>(0, 0, 64, 40));
    EXPECT_FALSE(ReadImageSize(ResourcePath("absent.png")).valid);
}

TEST_F(ImageManagerTest, ImagesBeyondTheLimitsAreRefusedBeforeDecoding)
{
    Write("wide.png", EncodePng(Solid(kMaxImageSide + 1, 1, juce::Colours::red)));
    Write("fits.png", EncodePng(Solid(kMaxImageSide, 1, juce::Colours::red)));
    Write("claims-too-much.png", PngHeader(5000, 5000));
    ClearLog();
    EXPECT_TRUE(Images().LoadImage("wide.png").isNull());
    EXPECT_EQ(Log().With("Refused image file " + ResourcePath("wide.png") + ": 8193x1 pixels exceeds 8192 pixels a side").size(), 1u)
        << Log().Text();
    EXPECT_TRUE(Images().LoadImage("claims-too-much.png").isNull());
    EXPECT_EQ(Log().With("5000x5000 pixels exceeds 67108864 bytes decoded").size(), 1u) << Log().Text();
    EXPECT_EQ(Images().LoadImage("fits.png").getWidth(), kMaxImageSide);

    EXPECT_EQ(CheckImageLimits({100, 100, true}, kMaxImageBytes + 1), "67108865 bytes exceeds 67108864 bytes");
    EXPECT_EQ(CheckImageLimits({4096, 4096, true}, 10), "");
    EXPECT_EQ(CheckImageLimits({0, 10, true}, 10), "its header gives an empty size 0x10");
}

TEST_F(ImageManagerTest, HandedOutImagesOutliveTheCache)
{
    Write("images/bg.png", EncodePng(Solid(10, 8, juce::Colours::red)));
    Write("images/knob.qstr", BuiltStrip());
    Images().ReloadImage("images/bg.png");
    const juce::Image cached = Images().GetCachedImage("images/bg.png");
    const juce::Image frame = Images().GetImageFromStrip("images/knob.qstr", 2);
    Images().Clear();
    juce::ImageCache::releaseUnusedImages();
    EXPECT_TRUE(Images().GetCachedImage("images/bg.png").isNull());
    EXPECT_EQ(cached.getPixelAt(3, 3), juce::Colours::red);
    EXPECT_TRUE(ImagesMatch(frame, ReadImage(BuiltFrame(2))));
    EXPECT_EQ(Images().GetLoadingTime(), 0);

    Images().ReloadImage("images/bg.png");
    const juce::Image again = Images().GetCachedImage("images/bg.png");
    Images().ForgetImage("/elsewhere/bg.png");
    EXPECT_TRUE(Images().GetCachedImage("images/bg.png").isNull());
    EXPECT_EQ(again.getWidth(), 10);
}

TEST_F(ImageManagerTest, SizeCacheAndReloads)
{
    const std::string path = Write("images/bg.png", EncodePng(Solid(10, 8, juce::Colours::red)));
    int32_t width = 0, height = 0;
    EXPECT_TRUE(Images().GetImageSize(path, width, height, true));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 8);
    EXPECT_TRUE(Images().GetCachedImage(path).isNull());
    Images().ReloadImage(path);
    EXPECT_EQ(Images().GetCachedImage(path).getHeight(), 8);
    EXPECT_FALSE(Images().GetImageSize(ResourcePath("absent.png"), width, height, false));
}

TEST_F(ImageManagerTest, SizeVariableReloadsDependentImagesOnlyWhenItChanges)
{
    Write("img/small/bg.png", EncodePng(Solid(10, 10, juce::Colours::red)));
    Write("img/large/bg.png", EncodePng(Solid(20, 20, juce::Colours::blue)));
    Write("img/small/led1.png", EncodePng(Solid(2, 2, juce::Colours::red)));
    Write("img/large/led1.png", EncodePng(Solid(4, 4, juce::Colours::blue)));
    Images().SetSizePath("small");
    Images().ReloadImage("img/__SIZE__/bg.png");
    EXPECT_EQ(Images().GetCachedImage("img/__SIZE__/bg.png").getWidth(), 10);
    EXPECT_EQ(Images().GetImageFromStrip("img/__SIZE__/led.png", 1).getWidth(), 2);

    Images().SetSizePath("large");
    EXPECT_EQ(Images().GetCachedImage("img/__SIZE__/bg.png").getWidth(), 20);
    EXPECT_EQ(Images().GetImageFromStrip("img/__SIZE__/led.png", 1).getWidth(), 4);
    ClearLog();
    Images().SetSizePath("large");
    EXPECT_TRUE(Log().With("Load image from file").empty());
    EXPECT_EQ(Images().GetSizePath(), "large");

    std::string found;
    EXPECT_TRUE(Images().FindImagePath("img/__SIZE__/bg.png", found, false, true));
    EXPECT_EQ(found, mResources.String() + "/img/__SIZE__/bg.png");
    EXPECT_FALSE(Images().FindImagePath("img/__SIZE__/none.png", found, false, false));
}

TEST_F(ImageManagerTest, CaseCheckOncePerPath)
{
    const std::string right = Write("images/knob.png", EncodePng(Solid(2, 2, juce::Colours::red)));
    Images().SetEnabled(true);
    const std::string wrong = mResources.String() + "/Images/Knob.png";
    EXPECT_EQ(testsupport::ThrownMessage([&] { Images().CheckPath(wrong); }),
              "Path " + mResources.String() + "/Images doesn't have the right case: expected " + mResources.String() + "/images");
    EXPECT_EQ(Log().With("doesn't have the right case").size(), 1u);
    EXPECT_EQ(testsupport::ThrownMessage([&] { Images().CheckPath(mResources.String() + "/nothing/here.png"); }),
              "Internal error: path doesn't exist: " + mResources.String() + "/nothing");
    Images().CheckPath(right);
    EXPECT_EQ(Images().mCheckedPaths.count(right), 1u);
    EXPECT_EQ(Images().mCheckedPaths.count(wrong), 0u);
    std::string found;
    EXPECT_TRUE(Images().FindImagePath("images/knob.png", found, false, true));
    Images().SetEnabled(false);
    EXPECT_TRUE(Images().mCheckedPaths.empty());
}

TEST_F(ImageManagerTest, SvgDrawablesAndTransparency)
{
    Write("icons/dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="8"><rect width="12" height="8" fill="red"/></svg>)");
    Write("icons/not.svg", "<html/>");
    const std::shared_ptr<juce::Drawable> dot = Images().GetDrawable("icons/dot.svg");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->getDrawableBounds().getWidth(), 12.0f);
    EXPECT_EQ(Images().GetDrawable("icons/dot.svg"), dot);
    EXPECT_EQ(Images().GetDrawable("icons/not.svg"), nullptr);

    EXPECT_TRUE(IsFullyTransparent(juce::Image()));
    EXPECT_TRUE(IsFullyTransparent(Solid(5, 5, juce::Colours::transparentBlack)));
    juce::Image one = Solid(5, 5, juce::Colours::transparentBlack);
    one.setPixelAt(4, 4, juce::Colour(0x01000000u));
    EXPECT_FALSE(IsFullyTransparent(one));
}

TEST_F(ImageManagerTest, SharedFolderVariable)
{
    const std::filesystem::path shared = mResources.Path().parent_path() / "Shared";
    std::filesystem::create_directories(shared);
    Images().Init();
    EXPECT_EQ(std::filesystem::weakly_canonical(Images().GetSharedFolder()), std::filesystem::weakly_canonical(shared));
    std::filesystem::remove_all(shared);
}
