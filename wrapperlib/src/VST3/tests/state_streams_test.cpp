// The state chunk on a host's stream: one write or a refusal, the archive header found in
// other bytes, and the VST2 hosts' wrapper records unwrapped.
#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include <optional>

#include "wrapperlib/src/VST3/StateStreams.h"

using namespace Volmane::WrapperLib;
using namespace Steinberg;

namespace {

const std::string kHeader = "22 serialization::archive";

// A memory stream holding the bytes, at position 0.
IPtr<MemoryStream> StreamOf(const std::string& inBytes)
{
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    if (!inBytes.empty())
        stream->write(const_cast<char*>(inBytes.data()), static_cast<int32>(inBytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

int64 Position(IBStream* inStream)
{
    int64 position = -1;
    inStream->tell(&position);
    return position;
}

// A host stream that takes at most a few bytes per write.
class ShortStream : public MemoryStream {
public:
    tresult PLUGIN_API write(void* inBuffer, int32 inCount, int32* outWritten) override
    {
        return MemoryStream::write(inBuffer, std::min(inCount, 10), outWritten);
    }
};

std::string BigEndian(uint32_t inValue)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(inValue >> shift));
    return bytes;
}

// A "CcnK" record of the kind with the chunk (the header after the kind: version, id, fx
// version, count; then the name or the reserved bytes, then the chunk's size).
std::string VstRecord(const char* inKind, const std::string& inChunk, std::optional<int32_t> inDeclaredSize = {})
{
    std::string record = "CcnK" + BigEndian(static_cast<uint32_t>(inChunk.size() + 60)) + inKind + BigEndian(1) +
                         BigEndian(0x51754861) + BigEndian(1) + BigEndian(1);
    if (std::string(inKind) == "FPCh")
        record += std::string(28, 'n');
    else if (std::string(inKind) == "FBCh")
        record += std::string(128, '\0');
    record += BigEndian(static_cast<uint32_t>(inDeclaredSize.value_or(static_cast<int32_t>(inChunk.size()))));
    return record + inChunk;
}

} // namespace

TEST(StateStreams, TheChunkIsWrittenWholeOrRefused)
{
    MemoryStream stream;
    EXPECT_TRUE(WriteStateToStream(&stream, "0123456789abcdef"));
    EXPECT_EQ(stream.getSize(), 16);
    ShortStream shortStream;
    EXPECT_FALSE(WriteStateToStream(&shortStream, "0123456789abcdef"));
}

TEST(StateStreams, TheHeaderTestNeedsMoreThanTheHeaderAndLeavesThePosition)
{
    EXPECT_FALSE(StateStreamStartsWithArchiveHeader(StreamOf(kHeader)));
    EXPECT_TRUE(StateStreamStartsWithArchiveHeader(StreamOf(kHeader + " ")));
    EXPECT_FALSE(StateStreamStartsWithArchiveHeader(StreamOf("x" + kHeader + " 10")));
    EXPECT_FALSE(StateStreamStartsWithArchiveHeader(StreamOf("")));
    auto stream = StreamOf("abc" + kHeader + " 10 0 7");
    stream->seek(3, IBStream::kIBSeekSet, nullptr);
    EXPECT_TRUE(StateStreamStartsWithArchiveHeader(stream));
    EXPECT_EQ(Position(stream), 3);
}

TEST(StateStreams, SeekingTheHeaderTakesTheOnlyOneOrTheSecond)
{
    struct Case {
        std::string mBytes;
        int64 mPosition;
    };
    const Case cases[] = {
        {"host bytes " + kHeader + " 10", 11},
        {kHeader + " A " + kHeader + " B", static_cast<int64>(kHeader.size()) + 3},
        {"xx" + kHeader + kHeader + kHeader, 2 + static_cast<int64>(kHeader.size())},
        {"nothing of the kind", 0},
    };
    for (const Case& c : cases) {
        auto stream = StreamOf(c.mBytes);
        EXPECT_TRUE(SeekToArchiveHeader(stream));
        EXPECT_EQ(Position(stream), c.mPosition) << c.mBytes;
    }
    // From a later position, offsets count from there.
    auto stream = StreamOf("0123" + kHeader);
    stream->seek(2, IBStream::kIBSeekSet, nullptr);
    SeekToArchiveHeader(stream);
    EXPECT_EQ(Position(stream), 4);
}

TEST(StateStreams, TheRestOfAStreamIsReadAtOnce)
{
    auto stream = StreamOf("0123456789");
    stream->seek(4, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(ReadRestOfStream(stream), "456789");
    EXPECT_EQ(Position(stream), 10);
    EXPECT_EQ(ReadRestOfStream(stream), "");
}

TEST(StateStreams, Vst2WrapperRecordsGiveTheirChunk)
{
    const std::string chunk = kHeader + " 10 0 7 payload";
    const std::string wrapperHeader = "VstW" + BigEndian(8) + BigEndian(1) + BigEndian(0);
    struct Case {
        std::string mBytes;
        Vst2StateRead mResult;
        std::string mChunk;
    };
    const Case cases[] = {
        {wrapperHeader + VstRecord("FBCh", chunk), Vst2StateRead::eChunk, chunk},
        {VstRecord("FPCh", chunk), Vst2StateRead::eChunk, chunk},
        {wrapperHeader + VstRecord("FBCh", ""), Vst2StateRead::eChunk, ""},
        {VstRecord("FxCk", ""), Vst2StateRead::eNoChunk, ""}, // parameter values, no chunk
        {VstRecord("FBCh", chunk, static_cast<int32_t>(chunk.size()) + 100), Vst2StateRead::eNoChunk, ""},
        {VstRecord("FBCh", chunk, -5), Vst2StateRead::eNoChunk, ""},
        {"CcnK" + BigEndian(12), Vst2StateRead::eNoChunk, ""}, // cut short
        {chunk, Vst2StateRead::eNotWrapped, ""},
        {"Vst", Vst2StateRead::eNotWrapped, ""},
        {wrapperHeader + "FBCh", Vst2StateRead::eNotWrapped, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string out = "stale";
        EXPECT_EQ(ReadVst2StateWrapper(StreamOf(cases[i].mBytes), out), cases[i].mResult) << i;
        EXPECT_EQ(out, cases[i].mChunk) << i;
    }
}
