#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "basictools/CException.h"
#include "basictools/FFTWorkspace.h"

namespace {

using Complex = std::complex<float>;

// Direct DFT of a real signal, bins 0..N/2, in double precision.
std::vector<std::complex<double>> DirectDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k) {
        std::complex<double> sum = 0.0;
        for (size_t t = 0; t < n; ++t) {
            const double phase = -2.0 * M_PI * double((k * t) % n) / double(n);
            sum += double(x[t]) * std::complex<double>(std::cos(phase), std::sin(phase));
        }
        bins[k] = sum;
    }
    return bins;
}

std::vector<float> RandomSignal(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(generator);
    return x;
}

// FFTW-aligned buffers, so the transform runs on the caller's arrays directly.
struct AlignedBuffers {
    explicit AlignedBuffers(size_t n)
        : real(fftwf_alloc_real(n)), spectrum(reinterpret_cast<Complex*>(fftwf_alloc_complex(n / 2 + 1)))
    {
    }
    ~AlignedBuffers()
    {
        fftwf_free(real);
        fftwf_free(spectrum);
    }
    float* real;
    Complex* spectrum;
};

TEST(FFTWorkspace, ImpulseAndCosineMatchTheDirectTransform)
{
    constexpr size_t n = 64;
    Volmane::FFTWorkspace fft;
    fft.Resize(n);
    ASSERT_EQ(fft.GetSize(), n);
    ASSERT_EQ(fft.GetSpectrumSize(), n / 2 + 1);

    // An impulse at sample 3: every bin has magnitude 1 and phase -2*pi*3k/N.
    std::vector<float> impulse(n, 0.0f);
    impulse[3] = 1.0f;
    // A cosine of amplitude 2 on bin 5: only bin 5 is non-zero, with value N.
    std::vector<float> cosine(n);
    for (size_t t = 0; t < n; ++t)
        cosine[t] = 2.0f * float(std::cos(2.0 * M_PI * 5.0 * double(t) / double(n)));

    for (const auto& signal : {impulse, cosine, RandomSignal(n, 7)}) {
        std::vector<Complex> bins(n / 2 + 1);
        fft.Forward(signal.data(), bins.data());
        const auto expected = DirectDft(signal);
        for (size_t k = 0; k < bins.size(); ++k) {
            EXPECT_NEAR(bins[k].real(), expected[k].real(), 1e-4) << "bin " << k;
            EXPECT_NEAR(bins[k].imag(), expected[k].imag(), 1e-4) << "bin " << k;
        }
    }
    std::vector<Complex> bins(n / 2 + 1);
    fft.Forward(cosine.data(), bins.data());
    EXPECT_NEAR(bins[5].real(), float(n), 1e-3);
}

TEST(FFTWorkspace, RoundTripRestoresTheSignalAndKeepsInputs)
{
    for (size_t n : {1u, 2u, 8u, 1024u, 8192u}) {
        Volmane::FFTWorkspace fft;
        fft.Resize(n);
        const std::vector<float> original = RandomSignal(n, unsigned(n));

        // Caller buffers of any alignment: a vector offset by one float, and FFTW-aligned ones.
        std::vector<float> input(n + 1);
        std::copy(original.begin(), original.end(), input.begin() + 1);
        std::vector<Complex> spectrum(n / 2 + 2);
        std::vector<float> output(n + 1, 99.0f);
        fft.Forward(input.data() + 1, spectrum.data() + 1);
        const std::vector<Complex> spectrumCopy(spectrum);
        fft.Inverse(spectrum.data() + 1, output.data() + 1);

        AlignedBuffers aligned(n);
        std::copy(original.begin(), original.end(), aligned.real);
        fft.Forward(aligned.real, aligned.spectrum);
        float* alignedOut = reinterpret_cast<float*>(fftwf_alloc_real(n));
        fft.Inverse(aligned.spectrum, alignedOut);

        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(output[i + 1], original[i], 1e-5) << "n=" << n << " i=" << i;
            EXPECT_NEAR(alignedOut[i], original[i], 1e-5) << "n=" << n << " i=" << i;
            EXPECT_EQ(input[i + 1], original[i]);
            EXPECT_EQ(aligned.real[i], original[i]);
        }
        for (size_t k = 0; k < n / 2 + 1; ++k) {
            EXPECT_EQ(spectrum[k + 1], spectrumCopy[k + 1]) << "the inverse must not change its input";
            EXPECT_EQ(aligned.spectrum[k], spectrum[k + 1]);
        }
        EXPECT_EQ(output[0], 99.0f) << "nothing written before the output";
        fftwf_free(alignedOut);
    }
}

TEST(FFTWorkspace, ResizeRefusesSizesThatAreNotPowersOfTwo)
{
    Volmane::FFTWorkspace fft;
    fft.Resize(256);
    for (uint64_t bad : {3ull, 6ull, 100ull, 1000ull, 255ull, (1ull << 31), (1ull << 40) + 1}) {
        EXPECT_THROW(fft.Resize(bad), Volmane::CException) << bad;
        EXPECT_EQ(fft.GetSize(), 256u) << "a refused size keeps the workspace";
    }
    // The kept workspace still computes the 256-point transform.
    std::vector<float> x = RandomSignal(256, 3), y(256);
    std::vector<Complex> bins(129);
    fft.Forward(x.data(), bins.data());
    fft.Inverse(bins.data(), y.data());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], x[i], 1e-5);
}

TEST(FFTWorkspace, ResizeToZeroReleasesAndEmptyWorkspaceDoesNothing)
{
    Volmane::FFTWorkspace fft;
    std::vector<float> x(8, 1.0f);
    std::vector<Complex> bins(5, Complex(7.0f, 7.0f));
    fft.Forward(x.data(), bins.data());
    EXPECT_EQ(bins[0], Complex(7.0f, 7.0f));

    fft.Resize(8);
    fft.Resize(0);
    EXPECT_EQ(fft.GetSize(), 0u);
    EXPECT_EQ(fft.GetSpectrumSize(), 0u);
    fft.Forward(x.data(), bins.data());
    EXPECT_EQ(bins[0], Complex(7.0f, 7.0f));
}

TEST(FFTWorkspace, SameSizeKeepsWorkingAndOtherSizesReplan)
{
    Volmane::FFTWorkspace fft;
    fft.Resize(16);
    std::vector<float> x(16, 0.0f), y(16);
    x[0] = 1.0f;
    std::vector<Complex> bins(9);
    fft.Forward(x.data(), bins.data());
    fft.Resize(16);
    fft.Inverse(bins.data(), y.data());
    EXPECT_NEAR(y[0], 1.0f, 1e-6);

    fft.Resize(32); // a different size re-plans
    std::vector<float> x32(32, 1.0f);
    std::vector<Complex> bins32(17);
    fft.Forward(x32.data(), bins32.data());
    EXPECT_NEAR(bins32[0].real(), 32.0f, 1e-4);
    EXPECT_NEAR(std::abs(bins32[1]), 0.0f, 1e-4);

    Volmane::FFTWorkspace moved(std::move(fft));
    EXPECT_EQ(moved.GetSize(), 32u);
    EXPECT_EQ(fft.GetSize(), 0u);
    moved.Forward(x32.data(), bins32.data());
    EXPECT_NEAR(bins32[0].real(), 32.0f, 1e-4);
}

TEST(FFTWorkspace, WorkspacesAreSetUpAndRunFromManyThreadsAtOnce)
{
    // Planning is serialised inside the layer; executing shared plans runs in parallel.
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (size_t n : {64u, 128u, 2048u, 512u}) {
                Volmane::FFTWorkspace fft;
                fft.Resize(n << (t % 2));
                const size_t size = fft.GetSize();
                const std::vector<float> x = RandomSignal(size, unsigned(t));
                std::vector<Complex> bins(size / 2 + 1);
                std::vector<float> y(size);
                for (int repeat = 0; repeat < 10; ++repeat) {
                    fft.Forward(x.data(), bins.data());
                    fft.Inverse(bins.data(), y.data());
                }
                for (size_t i = 0; i < size; ++i)
                    failures[t] += std::abs(y[i] - x[i]) > 1e-5f;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

} // namespace

TEST(FFTWorkspace, WrittenWisdomLetsEveryMeasuredSizeBePlannedWithoutMeasuring)
{
    const std::string path = testing::TempDir() + "fft_test_wisdom";
    ASSERT_TRUE(Volmane::FFTWorkspace::WriteWisdom(path));
    fftwf_forget_wisdom();
    ASSERT_EQ(fftwf_import_wisdom_from_filename(path.c_str()), 1);
    float* real = fftwf_alloc_real(8192);
    fftwf_complex* spectrum = fftwf_alloc_complex(8192 / 2 + 1);
    for (int size = 2; size <= 8192; size *= 2) {
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, real, spectrum, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        EXPECT_NE(plan, nullptr) << size;
        if (plan != nullptr)
            fftwf_destroy_plan(plan);
    }
    fftwf_free(real);
    fftwf_free(spectrum);
    std::remove(path.c_str());
    EXPECT_FALSE(Volmane::FFTWorkspace::WriteWisdom("/nonexistent-folder/wisdom"));
}
