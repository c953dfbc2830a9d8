#pragma once
// Image sizes read from file headers without decoding (at most 24 bytes, plus 12 bytes per
// JPEG segment), so that layout never decodes an image, and the limits every decoded image must
// keep: decoding trusts no header, so a size is probed and checked before any decoder runs.
#include <cstdint>
#include <functional>
#include <string>

namespace Volmane::JuceVolmaneLib {

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    bool valid = false;
};

// Largest width or height an image may have, and largest number of bytes an image file or a
// decoded image (4 bytes a pixel) may take.
inline constexpr int32_t kMaxImageSide = 8192;
inline constexpr uint64_t kMaxImageBytes = 64ull * 1024 * 1024;

// Reads exactly count bytes at the absolute offset; false on a short read.
using ByteReader = std::function<bool(uint64_t inOffset, uint8_t* outBytes, size_t inCount)>;

// The size in the header of the image that starts at start and may extend over length bytes:
// PNG (signature and "IHDR"), GIF ("GIF"), JPEG (FF D8 FF, the first frame header among the
// markers C0, C1, C2, C3, C9, CA, CB) or an image strip ("QSTR": the frame size). Invalid for
// anything else or when fewer than 24 bytes are there.
ImageSize ProbeImageHeader(const ByteReader& inRead, uint64_t inStart, uint64_t inLength);

// The same for a file; a path ending in ".svg" is invalid without opening the file.
ImageSize ReadImageSize(const std::string& inPath);

// Empty when an image of this size, encoded in this many bytes, may be decoded; otherwise the
// reason it may not ("... exceeds ...").
std::string CheckImageLimits(const ImageSize& inSize, uint64_t inEncodedBytes);

} // namespace Volmane::JuceVolmaneLib
