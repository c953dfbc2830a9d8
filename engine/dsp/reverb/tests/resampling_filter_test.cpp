// The per-channel resampling filter of the reduced-rate convolution.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "engine/dsp/reverb/ConvolutionReverb.h"
#include "engine/dsp/reverb/ResamplingFilter.h"
#include "engine/dsp/reverb/tests/ReverbTestUtils.h"
#include "engine/tables/ResamplingFilterSpec.h"

using Volmane::dsp::ConvolutionReverb;
using Volmane::dsp::ResamplingFilter;
using Volmane::tables::GetResamplingFilterSpec;

namespace {

struct FactorCase {
    int factor;
    uint32_t sections;
    double nyquistDb; // response at the decimated Nyquist frequency
};

class FilterByFactor : public ::testing::TestWithParam<FactorCase> {};

std::vector<float> Noise(size_t n, unsigned seed)
{
    return reverbtest::DecayingNoise(n, seed, 0.0);
}

TEST_P(FilterByFactor, FollowsTheSectionArithmetic)
{
    const FactorCase c = GetParam();
    ResamplingFilter filter(c.factor, GetResamplingFilterSpec(c.factor));
    EXPECT_EQ(filter.GetSectionCount(), c.sections);
    const std::vector<float> x = Noise(size_t(c.factor) * 300, 1);

    reverbtest::ReferenceFilter reference(c.factor);
    std::vector<float> y(300);
    filter.Decimate(x.data(), y.data(), 300);
    const std::vector<float> expected = reference.Decimate(x);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ(y[i], expected[i]) << i;

    // Interpolation has its own state: the decimation above does not disturb it.
    reverbtest::ReferenceFilter upReference(c.factor);
    std::vector<float> up(size_t(c.factor) * 300);
    filter.Interpolate(y.data(), up.data(), 300);
    const std::vector<float> upExpected = upReference.Interpolate(y);
    for (size_t i = 0; i < up.size(); ++i)
        ASSERT_EQ(up[i], upExpected[i]) << i;
}

TEST_P(FilterByFactor, KeepsDcAndHasItsResponseAtTheDecimatedNyquist)
{
    const FactorCase c = GetParam();
    ResamplingFilter filter(c.factor, GetResamplingFilterSpec(c.factor));
    const size_t n = 4000;
    std::vector<float> ones(size_t(c.factor) * n, 1.0f), down(n), up(size_t(c.factor) * n);
    filter.Decimate(ones.data(), down.data(), n);
    EXPECT_NEAR(down.back(), 1.0f, 1e-4);
    std::vector<float> constant(n, 1.0f);
    filter.Interpolate(constant.data(), up.data(), n);
    for (size_t i = up.size() - size_t(c.factor); i < up.size(); ++i)
        EXPECT_NEAR(up[i], 1.0f, 1e-3);

    // Impulse response (interpolating a unit impulse gives F x g x h), then its gain at pi / F.
    filter.Reset();
    std::vector<float> impulse(n, 0.0f), h(size_t(c.factor) * n);
    impulse[0] = 1.0f;
    filter.Interpolate(impulse.data(), h.data(), n);
    std::complex<double> sum = 0.0;
    const double w = 3.14159265358979323846 / c.factor;
    for (size_t k = 0; k < h.size(); ++k)
        sum += double(h[k]) / c.factor * std::polar(1.0, -w * double(k));
    EXPECT_NEAR(20.0 * std::log10(std::abs(sum)), c.nyquistDb, 0.05);
}

TEST_P(FilterByFactor, DecimatesInPlaceAndResetsToANewFilter)
{
    const FactorCase c = GetParam();
    ResamplingFilter a(c.factor, GetResamplingFilterSpec(c.factor));
    ResamplingFilter b(c.factor, GetResamplingFilterSpec(c.factor));
    std::vector<float> x = Noise(size_t(c.factor) * 128, 2), separate(128);
    a.Decimate(x.data(), separate.data(), 128);
    a.Reset();
    std::vector<float> again(128);
    a.Decimate(x.data(), again.data(), 128);
    b.Decimate(x.data(), x.data(), 128); // in place
    for (size_t i = 0; i < 128; ++i) {
        ASSERT_EQ(x[i], separate[i]) << i;
        ASSERT_EQ(again[i], separate[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, FilterByFactor,
                         ::testing::Values(FactorCase{2, 2, -7.20}, FactorCase{4, 4, -19.92}, FactorCase{6, 4, -19.04},
                                           FactorCase{8, 4, -18.74}));

TEST(Convolver, BuildsTwoFiltersForAFactorAndNoneWithout)
{
    const std::vector<float> h(100, 0.5f);
    ConvolutionReverb::Convolver reduced(h, h, {}, 100, 4, {});
    ASSERT_NE(reduced.GetFilter(0), nullptr);
    ASSERT_NE(reduced.GetFilter(1), nullptr);
    EXPECT_EQ(reduced.GetFilter(1)->GetFactor(), 4);
    ConvolutionReverb::Convolver full(h, {}, {}, 100, 0, {});
    EXPECT_EQ(full.GetFilter(0), nullptr);
    EXPECT_EQ(full.GetFactor(), 0);
    for (int factor : {3, 16, -2})
        EXPECT_THROW(ConvolutionReverb::Convolver(h, h, {}, 100, factor, {}), std::out_of_range) << factor;
}

} // namespace
