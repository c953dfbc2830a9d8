#include "jucevolmanelib/src/graphics/ImageProbe.h"

#include <cstring>
#include <fstream>

namespace Volmane::JuceVolmaneLib {

namespace {

uint32_t BigEndian16(const uint8_t* inBytes)
{
    return (static_cast<uint32_t>(inBytes[0]) << 8) | inBytes[1];
}

uint32_t BigEndian32(const uint8_t* inBytes)
{
    return (static_cast<uint32_t>(inBytes[0]) << 24) | (static_cast<uint32_t>(inBytes[1]) << 16)
           | (static_cast<uint32_t>(inBytes[2]) << 8) | inBytes[3];
}

uint32_t LittleEndian16(const uint8_t* inBytes)
{
    return static_cast<uint32_t>(inBytes[0]) | (static_cast<uint32_t>(inBytes[1]) << 8);
}

uint32_t LittleEndian32(const uint8_t* inBytes)
{
    return static_cast<uint32_t>(inBytes[0]) | (static_cast<uint32_t>(inBytes[1]) << 8)
           | (static_cast<uint32_t>(inBytes[2]) << 16) | (static_cast<uint32_t>(inBytes[3]) << 24);
}

ImageSize Valid(uint32_t inWidth, uint32_t inHeight)
{
    // Sizes beyond the int32 range are reported as such by CheckImageLimits' side test; keep
    // them representable here.
    auto clamp = [](uint32_t v) { return static_cast<int32_t>(v > 0x7FFFFFFFu ? 0x7FFFFFFFu : v); };
    return {clamp(inWidth), clamp(inHeight), true};
}

bool IsJpegFrameHeader(uint8_t inMarker)
{
    switch (inMarker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC9: case 0xCA: case 0xCB: return true;
    default: return false;
    }
}

} // namespace

ImageSize ProbeImageHeader(const ByteReader& inRead, uint64_t inStart, uint64_t inLength)
{
    if (inLength < 24)
        return {};
    uint8_t window[24];
    if (!inRead(inStart, window, sizeof window))
        return {};

    if (window[0] == 0xFF && window[1] == 0xD8 && window[2] == 0xFF) {
        // Walk the segments: window bytes 2 and 3 hold the marker, 4 and 5 the segment length;
        // a frame header has the height at 7 and 8 and the width at 9 and 10.
        uint64_t offset = 2;
        for (;;) {
            if (IsJpegFrameHeader(window[3]))
                return Valid(BigEndian16(window + 9), BigEndian16(window + 7));
            offset += BigEndian16(window + 4) + 2;
            if (offset + 12 > inLength || !inRead(inStart + offset, window + 2, 12) || window[2] != 0xFF)
                return {};
        }
    }
    if (std::memcmp(window, "GIF", 3) == 0)
        return Valid(LittleEndian16(window + 6), LittleEndian16(window + 8));
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(window, kPngSignature, 8) == 0 && std::memcmp(window + 12, "IHDR", 4) == 0)
        return Valid(BigEndian32(window + 16), BigEndian32(window + 20));
    if (std::memcmp(window, "QSTR", 4) == 0)
        return Valid(LittleEndian32(window + 12), LittleEndian32(window + 16));
    return {};
}

ImageSize ReadImageSize(const std::string& inPath)
{
    if (inPath.size() >= 4 && inPath.compare(inPath.size() - 4, 4, ".svg") == 0)
        return {};
    std::ifstream file(inPath, std::ios::binary);
    if (!file)
        return {};
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0)
        return {};
    ByteReader read = [&file](uint64_t inOffset, uint8_t* outBytes, size_t inCount) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(inOffset));
        file.read(reinterpret_cast<char*>(outBytes), static_cast<std::streamsize>(inCount));
        return static_cast<size_t>(file.gcount()) == inCount;
    };
    return ProbeImageHeader(read, 0, static_cast<uint64_t>(length));
}

std::string CheckImageLimits(const ImageSize& inSize, uint64_t inEncodedBytes)
{
    if (!inSize.valid)
        return "its size cannot be read from its header";
    if (inSize.width <= 0 || inSize.height <= 0)
        return "its header gives an empty size " + std::to_string(inSize.width) + "x" + std::to_string(inSize.height);
    if (inSize.width > kMaxImageSide || inSize.height > kMaxImageSide)
        return std::to_string(inSize.width) + "x" + std::to_string(inSize.height) + " pixels exceeds "
               + std::to_string(kMaxImageSide) + " pixels a side";
    const uint64_t decoded = static_cast<uint64_t>(inSize.width) * static_cast<uint64_t>(inSize.height) * 4;
    if (decoded > kMaxImageBytes)
        return std::to_string(inSize.width) + "x" + std::to_string(inSize.height) + " pixels exceeds "
               + std::to_string(kMaxImageBytes) + " bytes decoded";
    if (inEncodedBytes > kMaxImageBytes)
        return std::to_string(inEncodedBytes) + " bytes exceeds " + std::to_string(kMaxImageBytes) + " bytes";
    return {};
}

} // namespace Volmane::JuceVolmaneLib
