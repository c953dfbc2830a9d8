#include "engine/tables/EngineTables.h"
#include "engine/tables/generator/ImpulseAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Volmane::tables;
namespace an = Volmane::tables::analysis;

namespace {

constexpr double kRate = 44100.0;

const std::vector<float>& Impulse() {
    static const std::vector<float> impulse(BuiltInImpulse.begin(), BuiltInImpulse.end());
    return impulse;
}

double OctaveDecayTime(double inCentre) {
    return an::ReverberationTime(an::EnergyDecayDb(an::Filter(an::OctaveBandPass(inCentre, kRate), Impulse())), kRate);
}

} // namespace

TEST(BuiltInImpulseTest, FourSecondsOfFiniteSamplesAligned) {
    EXPECT_EQ(BuiltInImpulse.size(), 176400u);
    EXPECT_EQ(sizeof(BuiltInImpulse), 705600u);
    EXPECT_EQ(kBuiltInImpulseSampleRate, 44100.0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(BuiltInImpulse.data()) % 16, 0u);
    for (float v : BuiltInImpulse) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(BuiltInImpulseTest, HeadSamplesAndExtremes) {
    const double head[16] = {0.00570679, -0.00796509, -0.0200500, 0.0229797, -0.0520935, 0.0804138,
                             -0.126495,  0.152435,    -0.164032,  0.127075,  -0.0884399, 0.121643,
                             0.532471,   -0.999969,   0.274261,   0.425049};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(BuiltInImpulse[i], head[i], 5e-6 * std::abs(head[i])) << i; // six significant digits
    }
    const auto largest = std::max_element(BuiltInImpulse.begin(), BuiltInImpulse.end(),
                                          [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(largest - BuiltInImpulse.begin(), 13);
    EXPECT_EQ(std::max_element(BuiltInImpulse.begin(), BuiltInImpulse.end()) - BuiltInImpulse.begin(), 12);
    EXPECT_LT(std::abs(BuiltInImpulse[13]), 1.0f);
}

TEST(BuiltInImpulseTest, EnergyAndBackwardIntegratedDecay) {
    EXPECT_NEAR(an::Energy(Impulse()), 74.75, 0.01);
    const std::vector<double> decay = an::EnergyDecayDb(Impulse());
    const struct {
        double db, seconds;
    } points[] = {{-10, 0.67}, {-20, 1.61}, {-30, 2.78}, {-40, 3.48}, {-50, 3.78}};
    for (const auto& p : points) {
        EXPECT_NEAR(an::TimeToLevel(decay, p.db, kRate), p.seconds, 0.03 * p.seconds) << p.db << " dB";
    }
    EXPECT_NEAR(an::ReverberationTime(decay, kRate), 5.5, 0.05 * 5.5);

    // The last 50 ms: about -85 dB below full scale, so the impulse ends without a step.
    const auto window = static_cast<std::size_t>(0.05 * kRate);
    const double meanSquare = an::Energy(Impulse(), Impulse().size() - window) / static_cast<double>(window);
    EXPECT_NEAR(10.0 * std::log10(meanSquare), -85.0, 1.5);
    EXPECT_LT(std::abs(BuiltInImpulse.back()), 1e-3f);
}

TEST(BuiltInImpulseTest, ReverberationTimePerOctave) {
    const struct {
        double centre, seconds;
    } octaves[] = {{125, 6.2}, {250, 4.2}, {500, 4.0}, {1000, 3.4}, {2000, 2.7}, {4000, 2.2}};
    for (const auto& o : octaves) {
        EXPECT_NEAR(OctaveDecayTime(o.centre), o.seconds, 0.05 * o.seconds) << o.centre << " Hz";
    }
}

TEST(BuiltInImpulseTest, MidOctavesCarryTheMostEnergyAndHighsDieEarly) {
    std::vector<std::pair<double, double>> energies; // (energy, centre)
    for (double centre : {62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
        energies.emplace_back(an::Energy(an::Filter(an::OctaveBandPass(centre, kRate), Impulse())), centre);
    }
    std::sort(energies.rbegin(), energies.rend());
    EXPECT_TRUE((energies[0].second == 250.0 && energies[1].second == 500.0) ||
                (energies[0].second == 500.0 && energies[1].second == 250.0))
        << energies[0].second << " " << energies[1].second;

    const std::vector<double> high = an::Filter(an::HighPass(8000.0, kRate, 6), Impulse());
    const double early = an::Energy(high, 0, static_cast<std::size_t>(0.1 * kRate));
    EXPECT_GT(early / an::Energy(high), 0.95);
}

// What a room's tail is, measured here on the samples themselves: after the first reflections
// the impulse is dense (every sample carries sound, no gaps between sparse echoes), noise-like
// (no window's peak stands far above its own level) and dies away smoothly (no 100 ms stretch
// louder than the one before by more than a few dB, and always well quieter a second later).
TEST(BuiltInImpulseTest, TailIsDenseNoiseLikeAndDecaysSmoothly) {
    const std::size_t start = static_cast<std::size_t>(0.1 * kRate);
    const std::size_t shortWindow = static_cast<std::size_t>(0.02 * kRate);
    for (std::size_t at = start; at + shortWindow <= BuiltInImpulse.size(); at += shortWindow) {
        double sum = 0.0, peak = 0.0;
        std::size_t silent = 0;
        for (std::size_t i = at; i < at + shortWindow; ++i) {
            const double v = BuiltInImpulse[i];
            sum += v * v;
            peak = std::max(peak, std::abs(v));
            silent += v == 0.0 ? 1 : 0;
        }
        const double rms = std::sqrt(sum / static_cast<double>(shortWindow));
        EXPECT_LE(silent, shortWindow / 100) << "at " << at;
        EXPECT_LT(peak, 5.0 * rms) << "at " << at;
    }
    const std::size_t window = static_cast<std::size_t>(0.1 * kRate);
    std::vector<double> levels; // dB, per 100 ms
    for (std::size_t at = start; at + window <= BuiltInImpulse.size(); at += window) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + window; ++i) {
            sum += static_cast<double>(BuiltInImpulse[i]) * BuiltInImpulse[i];
        }
        levels.push_back(10.0 * std::log10(sum / static_cast<double>(window)));
    }
    for (std::size_t k = 1; k < levels.size(); ++k) {
        EXPECT_LT(levels[k] - levels[k - 1], 4.0) << "window " << k;
        if (k >= 10) {
            EXPECT_LT(levels[k] - levels[k - 10], -5.0) << "window " << k;
        }
    }
}
