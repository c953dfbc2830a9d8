#include "engine/tables/EngineTables.h"
#include "engine/tables/ResamplingFilterSpec.h"
#include "engine/tables/generator/ImpulseAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

using namespace Volmane::tables;

namespace {

constexpr double kPi = std::numbers::pi;

// Magnitude in dB of a record's transfer function (double precision from the float coefficients).
double GainDb(const ResamplingFilterSpec& inSpec, double inOmega) {
    const std::complex<double> z1 = std::polar(1.0, -inOmega);
    std::complex<double> h = inSpec.gain;
    for (uint32_t k = 0; k < inSpec.sectionCount; ++k) {
        h *= (1.0 + double(inSpec.numerator[k]) * z1 + z1 * z1) /
             (1.0 + double(inSpec.denominator[2 * k]) * z1 + double(inSpec.denominator[2 * k + 1]) * z1 * z1);
    }
    return 20.0 * std::log10(std::abs(h));
}

// The section arithmetic as the reverb's filters run it: float, transposed direct form II.
class Cascade {
public:
    explicit Cascade(const ResamplingFilterSpec& inSpec) : mSpec(inSpec), mState(2 * inSpec.sectionCount, 0.0f) {}
    float Run(float inX) {
        float x = inX;
        for (uint32_t k = 0; k < mSpec.sectionCount; ++k) {
            float& s1 = mState[2 * k];
            float& s2 = mState[2 * k + 1];
            const float y = x + s1;
            s1 = mSpec.numerator[k] * x - mSpec.denominator[2 * k] * y + s2;
            s2 = x - mSpec.denominator[2 * k + 1] * y;
            x = y;
        }
        return x;
    }

private:
    const ResamplingFilterSpec& mSpec;
    std::vector<float> mState;
};

struct FactorCase {
    int32_t factor;
    uint32_t sections;
    double nyquistDb;     // gain at the decimated Nyquist frequency pi / F
    double stopbandStart; // below -60 dB from this multiple of pi / F
};

const FactorCase kCases[] = {
    {2, 2, -7.20, 1.65},
    {4, 4, -19.92, 1.37},
    {6, 4, -19.04, 1.41},
    {8, 4, -18.74, 1.43},
};

} // namespace

TEST(ResamplingFilterTableTest, HoldsExactlyTheFourFactors) {
    EXPECT_EQ(ResamplingFilterTable.size(), 4u);
    for (const FactorCase& c : kCases) {
        const ResamplingFilterSpec& spec = GetResamplingFilterSpec(c.factor);
        EXPECT_EQ(&spec, &ResamplingFilterTable.at(c.factor).get());
        EXPECT_EQ(spec.sectionCount, c.sections);
        EXPECT_EQ(spec.numerator.size(), c.sections);
        EXPECT_EQ(spec.denominator.size(), 2 * c.sections);
        for (float b1 : spec.numerator) {
            EXPECT_EQ(b1, 2.0f); // all zeros at z = -1
        }
        for (uint32_t k = 1; k < spec.sectionCount; ++k) {
            EXPECT_GT(spec.denominator[2 * k - 1], spec.denominator[2 * k + 1]) << "sections by decreasing radius";
        }
    }
    EXPECT_EQ(ResamplingFilterSpec2.gain, 0.043332368f);
    EXPECT_EQ(ResamplingFilterSpec8.denominator[7], 0.88108504f);
}

TEST(ResamplingFilterTableTest, OtherFactorsAreOutOfRange) {
    for (int32_t factor : {0, 1, 3, 5, 16, -2}) {
        EXPECT_THROW(GetResamplingFilterSpec(factor), std::out_of_range) << factor;
        EXPECT_THROW(ResamplingFilterTable.at(factor), std::out_of_range) << factor;
    }
    EXPECT_EQ(ResamplingFilterTable.size(), 4u);
}

TEST(ResamplingFilterTableTest, UnityGainAtDc) {
    for (const FactorCase& c : kCases) {
        const ResamplingFilterSpec& spec = GetResamplingFilterSpec(c.factor);
        double product = spec.gain;
        for (uint32_t k = 0; k < spec.sectionCount; ++k) {
            product *= (2.0 + spec.numerator[k]) / (1.0 + spec.denominator[2 * k] + spec.denominator[2 * k + 1]);
        }
        EXPECT_NEAR(product, 1.0, 5e-6) << c.factor;
    }
}

TEST(ResamplingFilterTableTest, FrequencyResponseMeetsTheDesign) {
    for (const FactorCase& c : kCases) {
        const ResamplingFilterSpec& spec = GetResamplingFilterSpec(c.factor);
        const double unit = kPi / c.factor;
        const double edge = 0.9070295 * unit;
        double peak = -100.0;
        for (int i = 0; i <= 2000; ++i) {
            const double db = GainDb(spec, edge * i / 2000.0);
            EXPECT_GE(db, -1e-4) << c.factor << " at " << i;
            EXPECT_LE(db, 1.0 + 1e-4) << c.factor << " at " << i;
            peak = std::max(peak, db);
        }
        EXPECT_NEAR(peak, 1.0, 2e-3) << "ripple peak, factor " << c.factor;
        EXPECT_NEAR(GainDb(spec, edge), 0.0, 1e-3) << c.factor;
        EXPECT_NEAR(GainDb(spec, unit), c.nyquistDb, 0.01) << c.factor;
        // The listed start is rounded to two decimals.
        for (double w = (c.stopbandStart + 0.005) * unit; w <= kPi; w += 0.001) {
            ASSERT_LT(GainDb(spec, w), -60.0) << c.factor << " at " << w / unit;
        }
        EXPECT_GT(GainDb(spec, (c.stopbandStart - 0.03) * unit), -60.0) << c.factor;
    }
}

TEST(ResamplingFilterTableTest, ConstantSettlesThroughDecimationAndInterpolation) {
    for (const FactorCase& c : kCases) {
        const ResamplingFilterSpec& spec = GetResamplingFilterSpec(c.factor);
        // Decimation: every input scaled by g and filtered; one output per F inputs.
        Cascade down(spec);
        float decimated = 0.0f;
        for (int i = 0; i < 40000 * c.factor; ++i) {
            const float y = down.Run(0.75f * spec.gain);
            if (i % c.factor == 0) {
                decimated = y;
            }
        }
        EXPECT_NEAR(decimated, 0.75f, 1e-4f) << c.factor;

        // Interpolation: input times F*g (in float), then F - 1 zeros, all filtered.
        Cascade up(spec);
        const float scale = static_cast<float>(c.factor) * spec.gain;
        std::vector<float> last(static_cast<std::size_t>(c.factor));
        for (int i = 0; i < 40000; ++i) {
            for (int j = 0; j < c.factor; ++j) {
                last[static_cast<std::size_t>(j)] = up.Run(j == 0 ? 0.75f * scale : 0.0f);
            }
        }
        // DC and the images at 2 pi k / F of one period of the settled output.
        double mean = 0.0, residue = 0.0;
        for (float v : last) {
            mean += v / c.factor;
        }
        for (int k = 1; k < c.factor; ++k) {
            std::complex<double> bin = 0.0;
            for (int j = 0; j < c.factor; ++j) {
                bin += double(last[static_cast<std::size_t>(j)]) * std::polar(1.0, -2.0 * kPi * j * k / c.factor);
            }
            residue = std::max(residue, std::abs(bin) / c.factor);
        }
        EXPECT_LT(20.0 * std::log10(std::max(residue, 1e-12) / 0.75), c.factor == 2 ? -100.0 : -89.0) << c.factor;
    }
}

TEST(OversamplingCoefficientsTest, UnityDcGainAndTheTwoTimesFilterIsTheFactorTwoCascade) {
    for (const OversamplingCoefficientSet* set : {&OversamplingCoefficients2x, &OversamplingCoefficients4x}) {
        const auto& b = set->feedForward;
        const auto& na = set->negatedFeedback;
        const double numerator = 2.0 * b[0] + b[1] + b[2] + b[3];
        const double denominator = 1.0 - (na[0] + na[1] + na[2] + na[3]);
        EXPECT_NEAR(numerator / denominator, 1.0, 2e-4);
    }
    // Expanding the factor-2 record's two sections gives the 2x polynomial.
    const ResamplingFilterSpec& two = ResamplingFilterSpec2;
    const double a1 = two.denominator[0], a2 = two.denominator[1], c1 = two.denominator[2], c2 = two.denominator[3];
    const double expanded[4] = {a1 + c1, a2 + c2 + a1 * c1, a1 * c2 + a2 * c1, a2 * c2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(-OversamplingCoefficients2x.negatedFeedback[i], expanded[i], 2e-6) << i;
    }
    const double g = two.gain;
    const double numerator[4] = {g, 4 * g, 6 * g, 4 * g};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(OversamplingCoefficients2x.feedForward[i], numerator[i], 1e-7) << i;
    }
}
