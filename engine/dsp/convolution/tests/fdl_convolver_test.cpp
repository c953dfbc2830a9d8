#include "engine/dsp/convolution/FDLConvolver.h"

#include <gtest/gtest.h>

#include <vector>

#include "ReferenceConvolution.h"

using namespace Volmane::dsp;

namespace {

// Streams x through the convolver in chunks of `chunk`, placing every pulled block at its
// timestamp minus irOffset... i.e. at its absolute output time.
std::vector<float> StreamSegment(FDLConvolver& conv, const std::vector<float>& x, uint64_t chunk, size_t outLength)
{
    std::vector<float> y(outLength, 0.0f);
    const uint64_t B = conv.GetBlockSize();
    std::vector<float> block(B);
    for (size_t pos = 0; pos < x.size(); pos += chunk) {
        const size_t n = std::min<size_t>(chunk, x.size() - pos);
        const uint64_t before = conv.GetPushedCount();
        EXPECT_TRUE(conv.Push({x.data() + pos, n}));
        // a block completed in this push
        if ((before % B) + n >= B) {
            const uint64_t t = conv.GetTimestamp();
            EXPECT_TRUE(conv.Pull(B, block.data()));
            for (uint64_t i = 0; i < B && t + i < outLength; ++i)
                y[t + i] += block[i];
        }
    }
    return y;
}

} // namespace

TEST(FDLConvolver, SegmentsAddUpToTheLinearConvolution)
{
    const uint64_t B = 64;
    const std::vector<float> h = convtest::Noise(1000, 7);
    const std::vector<float> x = convtest::Noise(4096, 8);
    // Two segments: 4 partitions from 0 and, after them, 16 from 256 (past the impulse's end).
    FDLConvolver first(h, B, 4, 0);
    FDLConvolver second(h, B, 16, 4 * B);
    const size_t outLength = 4096;
    std::vector<float> y = StreamSegment(first, x, 37, outLength);
    const std::vector<float> y2 = StreamSegment(second, x, 64, outLength);
    for (size_t i = 0; i < outLength; ++i)
        y[i] += y2[i];
    const std::vector<double> ref = convtest::LinearConvolution(x, h, outLength);
    // Only samples whose whole input block has been pushed are complete.
    std::vector<float> cut(y.begin(), y.begin() + 4032);
    std::vector<double> refCut(ref.begin(), ref.begin() + 4032);
    EXPECT_LT(convtest::ErrorDb(cut, refCut), -110.0);
}

TEST(FDLConvolver, BlockBoundariesTimestampsAndRefusal)
{
    const uint64_t B = 8;
    const std::vector<float> h = {1.0f};
    FDLConvolver conv(h, B, 2, 0);
    EXPECT_EQ(conv.Available(), 0u);

    std::vector<float> ramp(2 * B);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1);
    EXPECT_FALSE(conv.Push({ramp.data(), B + 1})); // more than one block: nothing changes
    EXPECT_EQ(conv.GetPushedCount(), 0u);

    EXPECT_TRUE(conv.Push({ramp.data(), 5}));
    EXPECT_EQ(conv.Available(), 0u);
    EXPECT_TRUE(conv.Push({ramp.data() + 5, 6})); // straddles: completes block 0, keeps 3
    EXPECT_EQ(conv.Available(), B);
    EXPECT_EQ(conv.GetTimestamp(), 0u);
    std::vector<float> out(B);
    EXPECT_FALSE(conv.Pull(B + 1, out.data()));
    EXPECT_TRUE(conv.Pull(3, out.data()));
    EXPECT_EQ(conv.GetTimestamp(), 3u);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
    EXPECT_NEAR(out[2], 3.0f, 1e-6);
    EXPECT_EQ(conv.Available(), B - 3);

    EXPECT_TRUE(conv.Push({ramp.data(), 5})); // 3 + 5 = second block
    EXPECT_EQ(conv.GetTimestamp(), B);

    conv.Reset();
    EXPECT_EQ(conv.Available(), 0u);
    EXPECT_EQ(conv.GetPushedCount(), 0u);
}

TEST(FDLConvolver, FirstBlocksAfterResetOnlyMultiplyFilledSlots)
{
    const uint64_t B = 16;
    const std::vector<float> h = convtest::Noise(B * 5, 9);
    FDLConvolver conv(h, B, 5, 0);
    const std::vector<float> x = convtest::Noise(B, 10);
    for (uint64_t k = 1; k <= 7; ++k) {
        conv.Push(x);
        EXPECT_EQ(conv.GetLastProductCount(), std::min<uint64_t>(k, 5)) << k;
    }
    conv.Reset();
    conv.Push(x);
    EXPECT_EQ(conv.GetLastProductCount(), 1u);
}

TEST(FDLConvolver, TimestampCarriesTheSegmentOffset)
{
    const uint64_t B = 32;
    const std::vector<float> h = convtest::Noise(B * 10, 11);
    FDLConvolver conv(h, B, 2, 160);
    const std::vector<float> x = convtest::Noise(B, 12);
    conv.Push(x);
    EXPECT_EQ(conv.GetTimestamp(), 160u);
    conv.Push(x);
    EXPECT_EQ(conv.GetTimestamp(), 160u + B);
}

TEST(FDLConvolver, SkippedBlockKeepsLaterOutputInPlace)
{
    // A unit impulse delayed by 3 blocks: the output of block k is block k-3 of the input.
    const uint64_t B = 16;
    std::vector<float> h(4 * B, 0.0f);
    h[3 * B] = 1.0f;
    FDLConvolver conv(h, B, 4, 0);
    std::vector<float> a = convtest::Noise(B, 13), b = convtest::Noise(B, 14), out(B);
    conv.Push(a);               // block 0
    EXPECT_TRUE(conv.SkipBlock()); // block 1 lost (silence)
    conv.Push(b);               // block 2
    conv.Push(std::vector<float>(B, 0.0f)); // block 3: output is block 0
    EXPECT_EQ(conv.GetTimestamp(), 3 * B);
    conv.Pull(B, out.data());
    for (uint64_t i = 0; i < B; ++i)
        ASSERT_NEAR(out[i], a[i], 1e-5);
    conv.Push(std::vector<float>(B, 0.0f)); // block 4: output is block 1 = silence
    conv.Pull(B, out.data());
    for (uint64_t i = 0; i < B; ++i)
        ASSERT_NEAR(out[i], 0.0f, 1e-5);
    conv.Push(std::vector<float>(B, 0.0f)); // block 5: output is block 2
    EXPECT_EQ(conv.GetTimestamp(), 5 * B);
    conv.Pull(B, out.data());
    for (uint64_t i = 0; i < B; ++i)
        ASSERT_NEAR(out[i], b[i], 1e-5);

    std::vector<float> part(3, 1.0f);
    conv.Push(part);
    EXPECT_FALSE(conv.SkipBlock()); // only on a block boundary
}

TEST(FDLConvolver, AbortStopsAtTheNextCheckPoint)
{
    const uint64_t B = 16;
    const std::vector<float> h = convtest::Noise(B * 3, 15);
    FDLConvolver conv(h, B, 3, 0);
    std::atomic<uint64_t> abort{8};
    const std::vector<float> x = convtest::Noise(B, 16);
    EXPECT_FALSE(conv.PushAbortable(x, &abort, 7));
    EXPECT_EQ(conv.Available(), 0u);
    conv.Reset();
    EXPECT_TRUE(conv.PushAbortable(x, &abort, 8));
    EXPECT_EQ(conv.Available(), B);
}
