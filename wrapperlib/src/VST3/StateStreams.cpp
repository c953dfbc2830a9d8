#include "wrapperlib/src/VST3/StateStreams.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetArchive.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;

namespace {

constexpr const char* kCategory = "preset";
using JuceVolmaneLib::kArchiveHeader;

struct Span {
    int64 mPosition = 0;
    int64 mRemaining = 0;
};

// The current position and the number of bytes after it; the position is left unchanged.
Span Measure(IBStream* inStream)
{
    Span span;
    int64 end = 0;
    inStream->tell(&span.mPosition);
    if (inStream->seek(0, IBStream::kIBSeekEnd, &end) == kResultOk)
        span.mRemaining = end > span.mPosition ? end - span.mPosition : 0;
    inStream->seek(span.mPosition, IBStream::kIBSeekSet, nullptr);
    return span;
}

bool ReadExactly(IBStream* inStream, void* outBytes, int32 inCount)
{
    int32 read = 0;
    return inStream->read(outBytes, inCount, &read) == kResultOk && read == inCount;
}

// Reads a byte buffer front to back, as the VST2 hosts' records are laid out.
class ByteReader {
public:
    explicit ByteReader(std::string_view inBytes) : mBytes(inBytes) {}

    size_t Remaining() const { return mBytes.size() - mAt; }

    bool Read(void* outBytes, size_t inCount)
    {
        if (inCount > Remaining())
            return false;
        std::memcpy(outBytes, mBytes.data() + mAt, inCount);
        mAt += inCount;
        return true;
    }

    bool ReadTag(char (&outTag)[4]) { return Read(outTag, 4); }

    // A big-endian 32-bit value, as VST2 hosts write their records.
    bool ReadBigEndian(int32_t& outValue)
    {
        uint8_t bytes[4];
        if (!Read(bytes, 4))
            return false;
        outValue = static_cast<int32_t>((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                                        (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]));
        return true;
    }

    bool Skip(int64_t inCount)
    {
        if (inCount < 0 || static_cast<uint64_t>(inCount) > Remaining())
            return false;
        mAt += static_cast<size_t>(inCount);
        return true;
    }

private:
    std::string_view mBytes;
    size_t mAt = 0;
};

} // namespace

bool WriteStateToStream(IBStream* inStream, const std::string& inBytes)
{
    int32 written = 0;
    const tresult result =
        inStream->write(const_cast<char*>(inBytes.data()), static_cast<int32>(inBytes.size()), &written);
    if (result != kResultOk || written != static_cast<int32>(inBytes.size())) {
        CLog::LogText(kCategory, LOG_ERROR, "error while writing in IBstream");
        return false;
    }
    return true;
}

std::string ReadRestOfStream(IBStream* inStream)
{
    const Span span = Measure(inStream);
    std::string bytes;
    if (span.mRemaining <= 0)
        return bytes;
    bytes.resize(static_cast<size_t>(span.mRemaining));
    int32 read = 0;
    if (inStream->read(bytes.data(), static_cast<int32>(bytes.size()), &read) != kResultOk || read < 0)
        read = 0;
    if (static_cast<size_t>(read) < bytes.size()) {
        CLog::LogText(kCategory, LOG_ERROR, "error while reading in IBstream");
        bytes.resize(static_cast<size_t>(read));
    }
    return bytes;
}

bool StartsWithArchiveHeader(std::string_view inBytes)
{
    return inBytes.size() > kArchiveHeader.size() && inBytes.substr(0, kArchiveHeader.size()) == kArchiveHeader;
}

bool StateStreamStartsWithArchiveHeader(IBStream* inStream)
{
    const Span span = Measure(inStream);
    std::string bytes;
    if (static_cast<int32>(span.mRemaining) > static_cast<int32>(kArchiveHeader.size())) {
        bytes.resize(kArchiveHeader.size() + 1);
        if (!ReadExactly(inStream, bytes.data(), static_cast<int32>(bytes.size())))
            bytes.clear();
    }
    inStream->seek(span.mPosition, IBStream::kIBSeekSet, nullptr);
    return StartsWithArchiveHeader(bytes);
}

size_t FindArchiveHeader(std::string_view inBytes)
{
    std::vector<size_t> matches;
    for (size_t at = inBytes.find(kArchiveHeader); at != std::string_view::npos;
         at = inBytes.find(kArchiveHeader, at + 1))
        matches.push_back(at);
    if (matches.size() == 1)
        return matches[0];
    if (matches.size() >= 2)
        return matches[1];
    CLog::LogText(kCategory, LOG_ERROR, "No VST3 State found in IBstream");
    return 0;
}

bool SeekToArchiveHeader(IBStream* inStream)
{
    int64 start = 0;
    inStream->tell(&start);
    const size_t offset = FindArchiveHeader(ReadRestOfStream(inStream));
    inStream->seek(start + static_cast<int64>(offset), IBStream::kIBSeekSet, nullptr);
    return true;
}

Vst2StateRead ReadVst2StateWrapper(std::string_view inBytes, std::string& outChunk)
{
    outChunk.clear();
    ByteReader reader(inBytes);
    char tag[4];
    if (!reader.ReadTag(tag))
        return Vst2StateRead::eNotWrapped;
    if (std::memcmp(tag, "VstW", 4) == 0) {
        int32_t size = 0, version = 0, bypass = 0;
        if (!reader.ReadBigEndian(size) || !reader.ReadBigEndian(version) || !reader.ReadBigEndian(bypass))
            return Vst2StateRead::eNotWrapped;
        if (size > 8 && !reader.Skip(int64_t(size) - 8))
            return Vst2StateRead::eNotWrapped;
        if (!reader.ReadTag(tag))
            return Vst2StateRead::eNotWrapped;
    }
    if (std::memcmp(tag, "CcnK", 4) != 0)
        return Vst2StateRead::eNotWrapped;
    int32_t byteSize = 0, version = 0, fxId = 0, fxVersion = 0, count = 0;
    char kind[4];
    if (!reader.ReadBigEndian(byteSize) || !reader.ReadTag(kind) || !reader.ReadBigEndian(version) ||
        !reader.ReadBigEndian(fxId) || !reader.ReadBigEndian(fxVersion) || !reader.ReadBigEndian(count))
        return Vst2StateRead::eNoChunk;
    // An opaque program chunk follows a 28-character program name, an opaque bank chunk 128
    // reserved bytes; the other kinds hold parameter values.
    if (std::memcmp(kind, "FPCh", 4) == 0) {
        if (!reader.Skip(28))
            return Vst2StateRead::eNoChunk;
    } else if (std::memcmp(kind, "FBCh", 4) == 0) {
        if (!reader.Skip(128))
            return Vst2StateRead::eNoChunk;
    } else {
        return Vst2StateRead::eNoChunk;
    }
    int32_t chunkSize = 0;
    if (!reader.ReadBigEndian(chunkSize) || chunkSize < 0 || static_cast<size_t>(chunkSize) > reader.Remaining())
        return Vst2StateRead::eNoChunk;
    outChunk.resize(static_cast<size_t>(chunkSize));
    reader.Read(outChunk.data(), outChunk.size());
    return Vst2StateRead::eChunk;
}

Vst2StateRead ReadVst2StateWrapper(IBStream* inStream, std::string& outChunk)
{
    return ReadVst2StateWrapper(ReadRestOfStream(inStream), outChunk);
}

int32_t DebugStreamAdapter::tell(int64_t* outPosition)
{
    int64 position = 0;
    const tresult result = mStream->tell(&position);
    if (outPosition)
        *outPosition = position;
    return result;
}

int32_t DebugStreamAdapter::seek(int64_t inPosition, int32_t inMode, int64_t* outPosition)
{
    int64 position = 0;
    const tresult result = mStream->seek(inPosition, inMode, &position);
    if (outPosition)
        *outPosition = position;
    return result;
}

int32_t DebugStreamAdapter::read(void* outBytes, int32_t inCount, int32_t* outRead)
{
    int32 read = 0;
    const tresult result = mStream->read(outBytes, inCount, &read);
    if (outRead)
        *outRead = read;
    return result;
}

} // namespace Volmane::WrapperLib
