#include "engine/dsp/SemitoneRatio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Volmane::dsp;

TEST(SemitoneRatioTest, TableEnds) {
    EXPECT_EQ(kSemitoneRatioTable.size(), 313u);
    EXPECT_EQ(SemitoneRatio(0.0f), 1.0f);
    EXPECT_NEAR(kSemitoneRatioTable.front(), 0.000977f, 5e-7f);
    EXPECT_NEAR(kSemitoneRatioTable.back(), 65534.88f, 0.01f);
    EXPECT_EQ(SemitoneRatio(500.0f), kSemitoneRatioTable.back());
    EXPECT_EQ(SemitoneRatio(192.0f), kSemitoneRatioTable.back());
    EXPECT_EQ(SemitoneRatio(-121.0f), kSemitoneRatioTable.front());
    EXPECT_EQ(SemitoneRatio(-120.0f), kSemitoneRatioTable.front());
}

TEST(SemitoneRatioTest, WholeAndFractionalSemitones) {
    for (int k : {-120, -37, -12, -1, 1, 7, 12, 24, 100, 191}) {
        EXPECT_NEAR(SemitoneRatio(static_cast<float>(k)), std::pow(2.0, k / 12.0), std::pow(2.0, k / 12.0) * 2.5e-5)
            << k;
    }
    // Linear between the entries.
    const float a = SemitoneRatio(12.0f), b = SemitoneRatio(13.0f);
    EXPECT_FLOAT_EQ(SemitoneRatio(12.25f), a + (b - a) * 0.25f);
    const float c = SemitoneRatio(-3.0f), d = SemitoneRatio(-2.0f);
    EXPECT_FLOAT_EQ(SemitoneRatio(-2.5f), c + (d - c) * 0.5f);
}
