#include "jucevolmanelib/src/graphics/ImageStrip.h"

#include <cstring>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/graphics/ImageProbe.h"

namespace Volmane::JuceVolmaneLib {

namespace {

bool ReadUInt32(juce::InputStream& inStream, uint32_t& outValue)
{
    uint8_t bytes[4];
    if (inStream.read(bytes, 4) != 4)
        return false;
    outValue = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
               | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

} // namespace

juce::Image ReadStripImage(const std::string& inPath, uint32_t inIndex)
{
    juce::FileInputStream stream{juce::File(juce::String(inPath))};
    if (stream.failedToOpen()) {
        VLOG("gui", LOG_ERROR, "Failed to read image strip file '" << inPath << "': " << stream.getStatus().getErrorMessage());
        return {};
    }
    auto truncated = [&inPath] {
        VLOG("gui", LOG_ERROR, "Failed to read image strip file '" << inPath << "': truncated header");
        return juce::Image();
    };

    char magic[4];
    if (stream.read(magic, 4) != 4)
        return truncated();
    if (std::memcmp(magic, "QSTR", 4) != 0)
        return {};
    uint32_t ignored = 0, count = 0;
    if (!ReadUInt32(stream, ignored) || !ReadUInt32(stream, count))
        return truncated();
    if (inIndex >= count) {
        VLOG("gui", LOG_ERROR, "Trying to read bad strip index " << inIndex << " in file '" << inPath << "' containing "
                                                                 << count << " images.");
        return {};
    }
    const int64_t fileLength = stream.getTotalLength();
    const uint64_t entry = 20 + 4 * static_cast<uint64_t>(inIndex);
    uint32_t offset = 0;
    if (!stream.setPosition(static_cast<int64_t>(entry)) || !ReadUInt32(stream, offset))
        return truncated();

    // The offset comes from the file: it must point behind the offset table and inside the file.
    const uint64_t tableEnd = 20 + 4 * static_cast<uint64_t>(count);
    if (offset < tableEnd || static_cast<int64_t>(offset) >= fileLength) {
        VLOG("gui", LOG_ERROR, "Failed to read image strip file '" << inPath << "': image " << inIndex << " at offset "
                                                                   << offset << " is outside the image data of the file ("
                                                                   << fileLength << " bytes)");
        return {};
    }

    ByteReader read = [&stream](uint64_t inOffset, uint8_t* outBytes, size_t inCount) {
        return stream.setPosition(static_cast<int64_t>(inOffset))
               && stream.read(outBytes, static_cast<int>(inCount)) == static_cast<int>(inCount);
    };
    const uint64_t available = static_cast<uint64_t>(fileLength) - offset;
    const ImageSize size = ProbeImageHeader(read, offset, available);
    const std::string refused = CheckImageLimits(size, 0);
    if (!refused.empty()) {
        VLOG("gui", LOG_ERROR, "Refused image " << inIndex << " of image strip file '" << inPath << "': " << refused);
        return {};
    }

    stream.setPosition(offset);
    juce::ImageFileFormat* format = juce::ImageFileFormat::findImageFormatForStream(stream);
    if (format == nullptr)
        return {};
    return format->decodeImage(stream);
}

} // namespace Volmane::JuceVolmaneLib
