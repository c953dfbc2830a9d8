#include "engine/tables/EngineTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Volmane::tables;

namespace {

const auto& T = FoldAntiderivativeTable;

double X(double inK) { return (inK - 2047.5) / 136.5; }

// The folding curve f = F' between entries k and k + 1, at x of their midpoint.
double Slope(std::size_t inK) { return (double(T[inK + 1]) - double(T[inK])) * 136.5; }

// Sign changes of f on one side, as distances from 0 (linear between entry midpoints).
std::vector<double> Crossings(bool inPositive) {
    std::vector<std::size_t> ks;
    if (inPositive) {
        for (std::size_t k = 2048; k + 1 < T.size(); ++k) {
            ks.push_back(k);
        }
    } else {
        for (std::size_t k = 2047; k-- > 0;) {
            ks.push_back(k);
        }
    }
    std::vector<double> crossings;
    for (std::size_t i = 0; i + 1 < ks.size(); ++i) {
        const double fa = Slope(ks[i]), fb = Slope(ks[i + 1]);
        if ((fa < 0.0) != (fb < 0.0)) {
            const double xa = std::abs(X(ks[i] + 0.5)), xb = std::abs(X(ks[i + 1] + 0.5));
            crossings.push_back(xa + (xb - xa) * fa / (fa - fb));
        }
    }
    return crossings;
}

} // namespace

TEST(FoldAntiderivativeTableTest, GridAndListedRows) {
    EXPECT_EQ(T.size(), 4096u);
    EXPECT_DOUBLE_EQ(X(0), -15.0);
    EXPECT_DOUBLE_EQ(X(4095), 15.0);
    const struct {
        std::size_t k;
        double f;
    } rows[] = {{0, 0.003739893},  {512, 1.801608},  {1024, 2.504362}, {1536, 2.683365},
                {1792, 3.041011},  {2047, 2.729073}, {2048, 2.729074}, {2303, 3.037055},
                {2559, 2.681397},  {3071, 2.496749}, {3583, 1.771509}, {4095, -0.02059987}};
    for (const auto& row : rows) {
        // Seven significant digits as listed.
        const double unit = std::pow(10.0, std::floor(std::log10(std::abs(row.f))) - 6.0);
        EXPECT_NEAR(T[row.k], row.f, 0.5 * unit + 1e-12) << "entry " << row.k;
    }
}

TEST(FoldAntiderivativeTableTest, EvenAboutZeroWithALocalMinimum) {
    EXPECT_LE(std::abs(T[2047] - T[2048]), 2.4e-7f); // one float step at this magnitude
    EXPECT_NEAR(0.5 * (double(T[2047]) + double(T[2048])), 2.729074, 1e-6);
    EXPECT_LT(T[2047], T[2046]);
    EXPECT_LT(T[2048], T[2049]);
    double worst = 0.0;
    for (std::size_t k = 0; k < T.size(); ++k) {
        worst = std::max(worst, std::abs(double(T[k]) - double(T[4095 - k])));
    }
    EXPECT_LE(worst, 0.031);
}

TEST(FoldAntiderivativeTableTest, FoldingCurveShape) {
    const double positiveZeros[] = {1.69, 3.56, 5.00, 7.14, 8.50};
    const double negativeZeros[] = {1.71, 3.58, 5.03, 7.17, 8.55};
    const std::vector<double> up = Crossings(true);
    const std::vector<double> down = Crossings(false);
    ASSERT_EQ(up.size(), 5u);
    ASSERT_EQ(down.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(up[i], positiveZeros[i], 0.02) << i;
        EXPECT_NEAR(down[i], negativeZeros[i], 0.02) << i;
    }
    // Extremes between the crossings, alternating in sign: value and place on the positive side,
    // mirrored values on the negative side.
    const struct {
        double at, value;
    } extremes[] = {{0.86, 0.303}, {2.59, -0.313}, {4.31, 0.284}, {5.88, -0.322}, {7.85, 0.254}};
    for (int side = 0; side < 2; ++side) {
        const std::vector<double>& zeros = side == 0 ? up : down;
        for (int i = 0; i < 5; ++i) {
            const double from = i == 0 ? 0.0 : zeros[i - 1], to = zeros[i];
            double best = 0.0, where = 0.0;
            for (std::size_t k = 0; k + 1 < T.size(); ++k) {
                const double x = X(k + 0.5) * (side == 0 ? 1.0 : -1.0);
                const double f = Slope(k) * (side == 0 ? 1.0 : -1.0);
                if (x > from && x < to && std::abs(f) > std::abs(best)) {
                    best = f;
                    where = x;
                }
            }
            EXPECT_NEAR(best, extremes[i].value, 0.003) << "side " << side << " lobe " << i;
            if (side == 0) {
                EXPECT_NEAR(where, extremes[i].at, 0.05) << "lobe " << i;
            }
        }
    }
    // Beyond the crossings f settles towards -0.5 (+0.5 on the negative side).
    EXPECT_NEAR(Slope(4094), -0.509, 0.003);
    EXPECT_NEAR(Slope(0), 0.510, 0.003);
    for (std::size_t k = 0; k < T.size() - 1; ++k) {
        const double x = X(k + 0.5);
        if (std::abs(x) > 11.0) {
            EXPECT_NEAR(std::abs(Slope(k)), 0.475, 0.04) << x;
            EXPECT_EQ(Slope(k) < 0.0, x > 0.0) << x;
        }
    }
    // Zero at x = 0, rising on the positive side.
    EXPECT_NEAR(Slope(2047), 0.0, 1e-3);
    EXPECT_GT(Slope(2060), 0.0);
}

TEST(FoldAntiderivativeTableTest, LookupAtTheClampStaysInsideTheTable) {
    for (float x : {-14.5f, 14.5f}) {
        const float p = kFoldEntriesPerUnit * x + kFoldCentre;
        const auto i = static_cast<std::size_t>(std::floor(p));
        EXPECT_GE(i, 67u);
        EXPECT_LE(i + 1, 4027u);
        // Midpoint slope reads j - 1 .. j + 1 with q = 68.25 (x + x) + 2047.5.
        const auto j = static_cast<std::size_t>(std::floor(68.25f * (x + x) + kFoldCentre));
        EXPECT_GE(j - 1, 67u);
        EXPECT_LE(j + 1, 4027u);
    }
    EXPECT_NEAR(0.5 * (T[2047] + T[2048]), 2.729074, 1e-6);
}
