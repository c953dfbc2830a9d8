#include "jucevolmanelib/src/testtools/RenderHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace Volmane::JuceVolmaneLib::TestTools {

juce::Image RenderToImage(int inWidth, int inHeight, const std::function<void(juce::Graphics&)>& inPaint,
                          juce::Colour inBackground)
{
    juce::Image image(juce::Image::ARGB, inWidth, inHeight, true);
    juce::Graphics g(image);
    if (!inBackground.isTransparent())
        g.fillAll(inBackground);
    inPaint(g);
    return image;
}

juce::Image RenderComponent(juce::Component& inComponent, float inScale)
{
    return inComponent.createComponentSnapshot(inComponent.getLocalBounds(), true, inScale);
}

namespace {

// Calls the function with every pixel's position and colour.
template <class Visit>
void ForEachPixel(const juce::Image& inImage, Visit&& inVisit)
{
    if (!inImage.isValid())
        return;
    const juce::Image::BitmapData pixels(inImage, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < inImage.getHeight(); ++y)
        for (int x = 0; x < inImage.getWidth(); ++x)
            inVisit(x, y, pixels.getPixelColour(x, y));
}

} // namespace

int64_t CountInkPixels(const juce::Image& inImage, uint8_t inAlphaThreshold)
{
    int64_t count = 0;
    ForEachPixel(inImage, [&](int, int, juce::Colour inColour) { count += inColour.getAlpha() > inAlphaThreshold ? 1 : 0; });
    return count;
}

juce::Rectangle<int> InkBounds(const juce::Image& inImage, uint8_t inAlphaThreshold)
{
    int left = inImage.getWidth(), top = inImage.getHeight(), right = -1, bottom = -1;
    ForEachPixel(inImage, [&](int x, int y, juce::Colour inColour) {
        if (inColour.getAlpha() > inAlphaThreshold) {
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    });
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

int64_t CountPixelsNotOf(const juce::Image& inImage, juce::Colour inColour)
{
    int64_t count = 0;
    ForEachPixel(inImage, [&](int, int, juce::Colour inPixel) { count += inPixel.getARGB() != inColour.getARGB() ? 1 : 0; });
    return count;
}

bool ImagesMatch(const juce::Image& inA, const juce::Image& inB, int inTolerance)
{
    if (inA.getBounds() != inB.getBounds())
        return false;
    const juce::Image::BitmapData a(inA, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(inB, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < inA.getHeight(); ++y)
        for (int x = 0; x < inA.getWidth(); ++x) {
            const juce::Colour ca = a.getPixelColour(x, y), cb = b.getPixelColour(x, y);
            if (std::abs(ca.getAlpha() - cb.getAlpha()) > inTolerance
                || std::abs(ca.getRed() - cb.getRed()) > inTolerance
                || std::abs(ca.getGreen() - cb.getGreen()) > inTolerance
                || std::abs(ca.getBlue() - cb.getBlue()) > inTolerance)
                return false;
        }
    return true;
}

std::string EncodePng(const juce::Image& inImage)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(inImage, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

std::string EncodeJpeg(const juce::Image& inImage, int inQuality, bool inProgressive)
{
    // Written with libjpeg directly: the framework's writer has no progressive mode.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(inImage.getWidth());
    cinfo.image_height = static_cast<JDIMENSION>(inImage.getHeight());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, inQuality, TRUE);
    if (inProgressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const juce::Image::BitmapData pixels(inImage, juce::Image::BitmapData::readOnly);
    std::vector<unsigned char> row(static_cast<size_t>(inImage.getWidth()) * 3);
    for (int y = 0; y < inImage.getHeight(); ++y) {
        for (int x = 0; x < inImage.getWidth(); ++x) {
            const juce::Colour c = pixels.getPixelColour(x, y);
            row[static_cast<size_t>(x) * 3] = c.getRed();
            row[static_cast<size_t>(x) * 3 + 1] = c.getGreen();
            row[static_cast<size_t>(x) * 3 + 2] = c.getBlue();
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

std::string TinyGif()
{
    // GIF89a, 1 × 1, a two-colour table (black, white), one white pixel.
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,          // header, screen, global table flag
        0, 0, 0, 255, 255, 255,                                       // colour table
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                              // image descriptor
        2, 2, 0x4C, 0x01, 0,                                          // LZW: clear, 1, end
        0x3B};
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

bool WritePng(const juce::Image& inImage, const std::string& inPath)
{
    juce::File file(inPath);
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    return juce::PNGImageFormat().writeImageToStream(inImage, out);
}

juce::Image ReadImage(const std::string& inPath)
{
    return juce::ImageFileFormat::loadFrom(juce::File(inPath));
}

std::string MakeStripBytes(const std::vector<std::string>& inEncodedImages, uint32_t inFrameWidth,
                           uint32_t inFrameHeight)
{
    auto put32 = [](std::string& out, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::string bytes = "QSTR";
    put32(bytes, 1);
    put32(bytes, static_cast<uint32_t>(inEncodedImages.size()));
    put32(bytes, inFrameWidth);
    put32(bytes, inFrameHeight);
    uint32_t offset = 20 + 4 * static_cast<uint32_t>(inEncodedImages.size());
    for (const std::string& image : inEncodedImages) {
        put32(bytes, offset);
        offset += static_cast<uint32_t>(image.size());
    }
    for (const std::string& image : inEncodedImages)
        bytes += image;
    return bytes;
}

} // namespace Volmane::JuceVolmaneLib::TestTools
