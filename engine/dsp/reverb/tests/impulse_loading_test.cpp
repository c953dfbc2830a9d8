// Impulse loading: the partition layout, the choice of the reduced rate, the shaping of the
// impulse, and reading impulse files from the product's own folders only.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dsp/reverb/tests/ReverbTestUtils.h"
#include "libsndfile/include/sndfile_wrapper.h"

using namespace reverbtest;
using Volmane::dsp::PartitionSpec;
namespace fs = std::filesystem;

namespace {

bool SameLayout(const ConvolutionReverb::ConvoEngineConfig& config, size_t head, std::vector<PartitionSpec> parts)
{
    if (config.headLength != head || config.partitions.size() != parts.size())
        return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartitionSpec& a = config.partitions[i];
        if (a.mPartitionSize != parts[i].mPartitionSize || a.mPartitionCount != parts[i].mPartitionCount ||
            a.mThreadIndex != parts[i].mThreadIndex)
            return false;
    }
    return true;
}

TEST(ImpulseLoading, BuildsTheLayoutFromTheDefaultTable)
{
    const auto table = ConvolutionReverb::kDefaultPartitions;
    auto build = [&](size_t n, size_t b) { return ConvolutionReverb::BuildEngineConfig(n, b, 2048, table); };
    // The built-in impulse at 48 kHz, block 48.
    EXPECT_TRUE(SameLayout(build(192000, 48), 2048, {{1024, 4, 0}, {4096, 8, 0}, {32768, 5, 1}}));
    EXPECT_TRUE(SameLayout(build(176400, 128), 2048, {{1024, 4, 0}, {4096, 8, 0}, {32768, 5, 1}}));
    EXPECT_TRUE(SameLayout(build(2048, 48), 2048, {}));
    EXPECT_TRUE(SameLayout(build(100, 48), 100, {}));
    EXPECT_TRUE(SameLayout(build(3000, 2000), 4000, {})); // the head may exceed the impulse
    EXPECT_TRUE(SameLayout(build(2049, 48), 2048, {{1024, 1, 0}}));
    // Past the table the last group grows: 2048 + 4096 + 32768 + 262144 + 524288 = 825344.
    EXPECT_TRUE(SameLayout(build(825344 + 1, 48), 2048, {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 9, 1}}));
    EXPECT_TRUE(SameLayout(ConvolutionReverb::BuildEngineConfig(10000, 48, 2048, {}), 10000, {}));
}

TEST(ImpulseLoading, ChoosesTheReducedRate)
{
    struct Case {
        float rate;
        uint64_t block;
        bool allow;
        int32_t factor;
    };
    const Case cases[] = {
        {44100.0f, 44, true, 0},  {48000.0f, 48, true, 0},  {96000.0f, 96, true, 2},  {192000.0f, 192, true, 4},
        {88200.0f, 88, true, 2},  {88200.0f, 92, true, 0},  {96000.0f, 100, true, 0}, {176400.0f, 176, true, 4},
        {96000.0f, 96, false, 0}, {144000.0f, 144, true, 4}, {192000.0f, 184, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvolutionReverb::ChooseResamplingFactor(c.rate, c.block, c.allow, 48000.0f), c.factor)
            << c.rate << " " << c.block;
}

TEST(ImpulseLoading, ShapesConvertsAndScalesTheImpulse)
{
    const std::vector<float> h = DecayingNoise(4410, 7);
    std::optional<ConvolutionReverb::IrDecayData> none;
    {
        ImpulseVector l(h.begin(), h.end()), r;
        const float q = ConvolutionReverb::ShapeImpulse(l, r, 44100.0f, 48000.0f, {}, none);
        EXPECT_FLOAT_EQ(q, 48000.0f / 44100.0f);
        const std::vector<float> expected = LibresampleConvert(h, 48000.0f / 44100.0f);
        ASSERT_EQ(l.size(), expected.size());
        EXPECT_LT(MaxDifference(l, expected, l.size()), 1e-6);
        EXPECT_EQ(std::vector<float>(r.begin(), r.end()), std::vector<float>(l.begin(), l.end())); // mono to both
    }
    {
        // Stretch 2 doubles the length and halves the gain; 6 dB of gain on top.
        ImpulseVector l(h.begin(), h.end()), r(h.begin(), h.end());
        ConvolutionReverb::ShapeImpulse(l, r, 44100.0f, 44100.0f, {6.0f, 1.0f, 2.0f, 1.0f}, none);
        std::vector<float> expected = LibresampleConvert(h, 2.0f);
        ASSERT_EQ(l.size(), 2 * h.size());
        for (float& s : expected)
            s *= std::pow(10.0f, 0.3f);
        EXPECT_LT(MaxDifference(l, expected, l.size()), 1e-5);
    }
    {
        // Length factor 0 leaves one frame; decay 0 without a description fades by exp(-5 t).
        ImpulseVector l(h.begin(), h.end()), r;
        ConvolutionReverb::ShapeImpulse(l, r, 44100.0f, 44100.0f, {0.0f, 1.0f, 1.0f, 0.0f}, none);
        EXPECT_EQ(l.size(), 1u);
        ImpulseVector f(4410, 1.0f), g;
        ConvolutionReverb::ShapeImpulse(f, g, 44100.0f, 44100.0f, {0.0f, 0.0f, 1.0f, 1.0f}, none);
        EXPECT_NEAR(f[4409], std::exp(-5.0 * 4409.0 / 44100.0), 1e-6);
        EXPECT_FLOAT_EQ(f[0], 1.0f);
    }
    {
        // With a description the slope from the onset becomes decayDbPerSecond / decay.
        ImpulseVector l(44100, 1.0f), r;
        std::optional<ConvolutionReverb::IrDecayData> slope(ConvolutionReverb::IrDecayData{10.0f, 0.5f});
        ConvolutionReverb::ShapeImpulse(l, r, 44100.0f, 44100.0f, {0.0f, 0.5f, 1.0f, 1.0f}, slope);
        EXPECT_FLOAT_EQ(l[22049], 1.0f);
        EXPECT_NEAR(l[44099], std::pow(10.0, -10.0 * (22049.0 / 44100.0) / 20.0), 1e-4); // 10 dB/s more
    }
}

// Impulse files: the reverb's own callback reads them from the product's data folders
// (the test points XDG_DATA_HOME at a temporary folder) and nowhere else.
class ImpulseFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sRoot = fs::temp_directory_path() / ("reverb_ir_" + std::to_string(::getpid()));
        fs::create_directories(sRoot / "data" / "Volmane" / "impulses");
        fs::create_directories(sRoot / "outside");
        ::setenv("HOME", sRoot.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (sRoot / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (sRoot / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (sRoot / "shared").c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(sRoot); }

    static void Write(const fs::path& path, int channels, int frames, int rate)
    {
        auto& lib = Volmane::SndfileWrapper::Library::Instance();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = lib.sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> data(size_t(channels) * size_t(frames));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = float(i % size_t(channels) + 1) * 0.001f * float(i / size_t(channels) % 100);
        lib.sf_writef_float(file, data.data(), frames);
        lib.sf_close(file);
    }

    static inline fs::path sRoot;
};

TEST_F(ImpulseFiles, ReadsMonoAndStereoFilesInsideTheProductFolders)
{
    const fs::path folder = sRoot / "data" / "Volmane" / "impulses";
    Write(folder / "mono.wav", 1, 1500, 48000);
    Write(folder / "stereo.wav", 2, 1300, 44100); // more than two chunks of 512
    ImpulseVector l, r;
    float rate = 0.0f;
    ASSERT_TRUE(ConvolutionReverb::LoadImpulseFile("impulses/mono.wav", l, r, rate));
    EXPECT_EQ(l.size(), 1500u);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(rate, 48000.0f);
    EXPECT_FLOAT_EQ(l[7], 0.007f);

    l.clear();
    ASSERT_TRUE(ConvolutionReverb::LoadImpulseFile((folder / "stereo.wav").string(), l, r, rate));
    ASSERT_EQ(l.size(), 1300u);
    ASSERT_EQ(r.size(), 1300u);
    EXPECT_EQ(rate, 44100.0f);
    EXPECT_FLOAT_EQ(l[1299], 0.001f * 99);
    EXPECT_FLOAT_EQ(r[1299], 0.002f * 99);
}

TEST_F(ImpulseFiles, RefusesPathsOutsideTheProductFoldersAndBadFiles)
{
    Write(sRoot / "outside" / "secret.wav", 1, 100, 44100);
    Write(sRoot / "data" / "Volmane" / "impulses" / "three.wav", 3, 100, 44100);
    std::ofstream(sRoot / "data" / "Volmane" / "impulses" / "broken.wav") << "not a sound file";
    fs::create_symlink(sRoot / "outside" / "secret.wav", sRoot / "data" / "Volmane" / "impulses" / "link.wav");
    const std::string refused[] = {
        (sRoot / "outside" / "secret.wav").string(), // absolute, elsewhere
        "../../outside/secret.wav",                  // climbing out
        "impulses/../../../outside/secret.wav",
        "impulses/link.wav",                         // a link pointing out
        "impulses/missing.wav",
        "impulses/three.wav",                        // more than two channels
        "impulses/broken.wav",
        "",
    };
    for (const std::string& name : refused) {
        ImpulseVector l, r;
        float rate = 0.0f;
        EXPECT_FALSE(ConvolutionReverb::LoadImpulseFile(name, l, r, rate)) << name;
    }
}

} // namespace
