// The test host's own file handling: patch and phrase files, and the WAV files it writes.

#include "tools/testhost/EngineHost.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Volmane::TestHost;

namespace {

TEST(PatchText, ReadsIndexValueLinesAndSkipsComments)
{
    std::vector<PatchValue> values;
    std::string error;
    ASSERT_TRUE(ParsePatchText("# a patch\n\n  5 0.25   # knob\n\t890 1\r\n47 0\n", values, error)) << error;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].mIndex, 5u);
    EXPECT_FLOAT_EQ(values[0].mValue, 0.25f);
    EXPECT_EQ(values[1].mIndex, 890u);
    EXPECT_EQ(values[2].mIndex, 47u);
}

TEST(PatchText, RefusesMalformedLines)
{
    for (const char* text : {"5\n", "5 0.5 7\n", "-1 0.5\n", "x 0.5\n", "5 half\n"}) {
        std::vector<PatchValue> values;
        std::string error;
        EXPECT_FALSE(ParsePatchText(std::string("1 0\n") + text, values, error)) << text;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(PhraseText, ReadsNotesAndRefusesBadOnes)
{
    std::vector<NoteEvent> notes;
    std::string error;
    ASSERT_TRUE(ParsePhraseText("0 60 100 500\n# rest\n750.5 64 90 250 # third\n", notes, error)) << error;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_DOUBLE_EQ(notes[1].mStartMs, 750.5);
    EXPECT_EQ(notes[1].mNote, 64);
    EXPECT_EQ(notes[1].mVelocity, 90);
    EXPECT_DOUBLE_EQ(notes[1].mLengthMs, 250.0);
    for (const char* text : {"0 128 100 10\n", "0 60 0 10\n", "-5 60 100 10\n", "0 60 100\n"}) {
        std::vector<NoteEvent> bad;
        EXPECT_FALSE(ParsePhraseText(text, bad, error)) << text;
    }
}

uint32_t U32(const std::vector<char>& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return v;
}

TEST(WavFile, FloatStereoLayout)
{
    const testsupport::TempFolder folder("testhost");
    const std::filesystem::path path = folder / "x.wav";
    const std::vector<float> left{0.0f, 0.5f, -1.0f};
    const std::vector<float> right{1.0f, -0.25f, 0.125f};
    std::string error;
    ASSERT_TRUE(WriteWavFloatStereo(path.string(), left, right, 48000, error)) << error;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 12u + 26u + 12u + 8u + 24u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 16), 18u);
    EXPECT_EQ(U32(bytes, 20), 3u | (2u << 16)); // IEEE float, two channels
    EXPECT_EQ(U32(bytes, 24), 48000u);
    EXPECT_EQ(U32(bytes, 28), 48000u * 8);
    EXPECT_EQ(U32(bytes, 32), 8u | (32u << 16)); // frame bytes, bits per sample
    EXPECT_EQ(std::string(bytes.data() + 38, 4), "fact");
    EXPECT_EQ(U32(bytes, 46), 3u);
    EXPECT_EQ(std::string(bytes.data() + 50, 4), "data");
    EXPECT_EQ(U32(bytes, 54), 24u);
    float samples[6];
    std::memcpy(samples, bytes.data() + 58, sizeof samples);
    const float expected[6] = {0.0f, 1.0f, 0.5f, -0.25f, -1.0f, 0.125f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(samples[i], expected[i]) << i;
    }
}

TEST(WavFile, UnwritablePathIsReported)
{
    std::string error;
    EXPECT_FALSE(WriteWavFloatStereo("/nonexistent-folder/x.wav", {0.0f}, {0.0f}, 48000, error));
    EXPECT_FALSE(error.empty());
}

TEST(EngineHostLoad, MissingLibraryIsReported)
{
    EngineHost host;
    std::string error;
    EXPECT_FALSE(host.Load("/nonexistent-folder/libhalvernvProcessor.so", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(host.CreateProcessor(error));
}

} // namespace
