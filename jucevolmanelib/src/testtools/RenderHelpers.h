#pragma once
// Drawing into images without any window or X server: render a paint function or a component
// into an ARGB image, measure what was drawn, and read and write image files.
#include <cstdint>
#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Volmane::JuceVolmaneLib::TestTools {

// An ARGB image of the size, cleared to the background, painted by the function.
juce::Image RenderToImage(int inWidth, int inHeight, const std::function<void(juce::Graphics&)>& inPaint,
                          juce::Colour inBackground = juce::Colours::transparentBlack);

// The component and its children as drawn at the scale (the component need not be on screen).
juce::Image RenderComponent(juce::Component& inComponent, float inScale = 1.0f);

// Pixels whose alpha is above the threshold.
int64_t CountInkPixels(const juce::Image& inImage, uint8_t inAlphaThreshold = 0);
// The smallest rectangle holding every pixel whose alpha is above the threshold; empty when none.
juce::Rectangle<int> InkBounds(const juce::Image& inImage, uint8_t inAlphaThreshold = 0);
// Pixels that differ from the colour.
int64_t CountPixelsNotOf(const juce::Image& inImage, juce::Colour inColour);
// True when both images have the same size and every pixel differs by at most the tolerance on
// each channel.
bool ImagesMatch(const juce::Image& inA, const juce::Image& inB, int inTolerance = 0);

// The image encoded as PNG or as JPEG (quality 0..100; progressive when asked) bytes.
std::string EncodePng(const juce::Image& inImage);
std::string EncodeJpeg(const juce::Image& inImage, int inQuality = 90, bool inProgressive = false);
// A complete 1 × 1 GIF file (the framework has no GIF writer).
std::string TinyGif();
// Writes the PNG of the image; false when the file cannot be written.
bool WritePng(const juce::Image& inImage, const std::string& inPath);
// The decoded image of a file (PNG, JPEG, GIF); invalid when it cannot be read.
juce::Image ReadImage(const std::string& inPath);

// The bytes of an image-strip file (magic "QSTR", the count, the frame size, the offset table,
// then each encoded image) holding the encoded images in order.
std::string MakeStripBytes(const std::vector<std::string>& inEncodedImages, uint32_t inFrameWidth,
                           uint32_t inFrameHeight);

} // namespace Volmane::JuceVolmaneLib::TestTools
