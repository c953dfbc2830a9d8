#pragma once
// The image-strip file (".qstr"): one file holding the numbered frames of a sequence, each a
// complete PNG, JPEG or GIF file. All integers are unsigned 32-bit little-endian:
//
//   offset 0   "QSTR"
//   offset 4   not interpreted
//   offset 8   count: number of images
//   offset 12  frame width in pixels (read only by the size probe)
//   offset 16  frame height in pixels (read only by the size probe)
//   offset 20  count offsets: the absolute file offset of each image
//   then       the images; their lengths are not recorded
//
// Frame N of a sequence (counted from 1) is image N − 1. The system only reads these files;
// the build makes them with its packer script.
#include <cstdint>
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace Volmane::JuceVolmaneLib {

// Image index (from 0) of the strip file, decoded; an invalid image, with one error line in
// "gui", when the file cannot be read, its header or offset table is cut short, the index is
// not below the count, the offset lies outside the file or inside the header, or the image's
// own header is unreadable or exceeds the image limits. A file that does not start with "QSTR"
// gives an invalid image without a log line.
juce::Image ReadStripImage(const std::string& inPath, uint32_t inIndex);

} // namespace Volmane::JuceVolmaneLib
