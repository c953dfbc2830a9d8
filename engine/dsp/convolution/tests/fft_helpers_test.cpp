#include "engine/dsp/convolution/DelayLine.h"
#include "engine/dsp/convolution/RealFFT.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

#include "ReferenceConvolution.h"

using namespace Volmane::dsp;

TEST(RealFFT, ImpulseOfEightGivesFlatPackedSpectrumAndComesBack)
{
    RealFFT fft;
    fft.SetSize(8);
    AlignedBuffer buffer(12);
    buffer[0] = 1.0f;
    fft.ForwardInPlace(buffer.data());
    for (int bin = 0; bin < 5; ++bin) {
        EXPECT_FLOAT_EQ(buffer[2 * bin], 1.0f) << bin;
        EXPECT_FLOAT_EQ(buffer[2 * bin + 1], 0.0f) << bin;
    }
    EXPECT_EQ(buffer[10], 0.0f);
    EXPECT_EQ(buffer[11], 0.0f);
    fft.InverseInPlace(buffer.data());
    EXPECT_NEAR(buffer[0], 1.0f, 1e-7);
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(buffer[i], 0.0f, 1e-7) << i;
}

TEST(RealFFT, ProductOfSpectraIsTheCircularConvolution)
{
    const uint64_t N = 256;
    RealFFT fft;
    fft.SetSize(N);
    std::vector<float> a = convtest::Noise(N, 1), b = convtest::Noise(N, 2);
    AlignedBuffer A(N + 4), Bs(N + 4), acc(N + 4);
    std::copy(a.begin(), a.end(), A.data());
    fft.ForwardInPlace(A.data());
    fft.Forward(b.data(), Bs.data());
    ComplexMultiply(A.data(), Bs.data(), acc.data(), N + 4);
    fft.InverseInPlace(acc.data());
    for (uint64_t n = 0; n < N; ++n) {
        double expected = 0.0;
        for (uint64_t k = 0; k < N; ++k)
            expected += double(a[k]) * b[(n + N - k) % N];
        ASSERT_NEAR(acc[n], expected, 1e-4) << n;
    }
}

TEST(RealFFT, SetSizeWithTheSameSizeKeepsTheTransform)
{
    RealFFT fft;
    fft.SetSize(64);
    fft.SetSize(64);
    EXPECT_EQ(fft.GetSize(), 64u);
    EXPECT_ANY_THROW(fft.SetSize(48)); // not a power of two: refused, not truncated
    EXPECT_EQ(fft.GetSize(), 64u);
}

TEST(SpectrumProducts, MatchComplexArithmeticForEveryBinIncludingTheOddTail)
{
    // 11 groups of four floats (22 bins) exercise the wide path and the remainder.
    const uint64_t count = 44;
    std::vector<float> h = convtest::Noise(count, 3), x = convtest::Noise(count, 4), acc = convtest::Noise(count, 5);
    std::vector<float> mul(count), mac = acc;
    ComplexMultiply(h.data(), x.data(), mul.data(), count);
    ComplexMultiplyAccumulate(h.data(), x.data(), mac.data(), count);
    for (uint64_t b = 0; b < count / 2; ++b) {
        const std::complex<float> p = std::complex<float>(h[2 * b], h[2 * b + 1]) * std::complex<float>(x[2 * b], x[2 * b + 1]);
        EXPECT_NEAR(mul[2 * b], p.real(), 1e-6);
        EXPECT_NEAR(mul[2 * b + 1], p.imag(), 1e-6);
        EXPECT_NEAR(mac[2 * b], acc[2 * b] + p.real(), 1e-6);
        EXPECT_NEAR(mac[2 * b + 1], acc[2 * b + 1] + p.imag(), 1e-6);
    }
}

TEST(DelayLine, ReadsFillUntilCellsAreWrittenAgain)
{
    DelayLineBase<float> line;
    line.Resize(8);
    for (int i = 0; i < 8; ++i)
        line.Write(float(i + 1));
    line.Clear();
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ(line.Read(d, 0.0f), 0.0f) << d;
    line.Write(5.0f); // cell 0 live again, the rest still unwritten
    EXPECT_EQ(line.Read(1, 0.0f), 5.0f);
    EXPECT_EQ(line.Read(2, 0.0f), 0.0f); // cell 7 holds 8 but is unwritten
}

TEST(DelayLine, IntegerAndFractionalReads)
{
    DelayLineBase<float> line;
    line.Resize(16);
    for (int i = 0; i < 16; ++i)
        line.Write(float(i * i)); // the most recent write is 225
    struct Case {
        int32_t delay;
        float fraction;
        float expected;
    };
    const Case cases[] = {
        {1, 0.0f, 225.0f},        // exactly the cell at write - d
        {3, 0.0f, 169.0f},
        {3, 1.0f, 144.0f},        // the next older cell
        {3 + 16, 0.0f, 169.0f},   // a delay of length + d reads the same cells
        {4, 0.5f, 132.25f},       // a quadratic is reproduced exactly: (11.5)^2
    };
    for (const Case& c : cases)
        EXPECT_NEAR(line.Read(c.delay, c.fraction), c.expected, 1e-3) << c.delay << " " << c.fraction;
}

TEST(DelayLine, UnwrittenRegionShrinksOnlyFromItsLowEnd)
{
    DelayLineBase<float> line;
    line.Resize(4);
    for (int i = 0; i < 3; ++i)
        line.Write(1.0f);
    // cells 0..2 written, cell 3 not: reading 4 behind lands on cell 0 (written), 1 behind
    // on cell 2; the cell after the head (3) still reads fill.
    EXPECT_EQ(line.Read(1, 0.0f), 1.0f);
    EXPECT_EQ(line.Read(0, 0.0f), 0.0f);
    line.Write(2.0f);
    EXPECT_EQ(line.Read(1, 0.0f), 2.0f);
    EXPECT_EQ(line.Read(4, 0.0f), 1.0f);
}
