#include "engine/dsplibv1/Denormals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Volmane::dsplibv1;

namespace {

// Kept out of line so the products are computed at run time, under the current mode.
[[gnu::noinline]] float Multiply(float inA, float inB) {
    volatile float a = inA;
    volatile float b = inB;
    return a * b;
}

} // namespace

TEST(DenormalsTest, FlushedInsideTheScopeAndRestoredAfter) {
    const float smallest = std::numeric_limits<float>::min(); // smallest normal
    const unsigned int kControlBits = ~0x3Fu; // the low six bits are sticky status flags
    const unsigned int before = _mm_getcsr() & kControlBits;
    EXPECT_GT(Multiply(smallest, 0.5f), 0.0f) << "denormals are kept by default";
    {
        ScopedFlushDenormals flush;
        EXPECT_EQ(Multiply(smallest, 0.5f), 0.0f) << "a denormal result is flushed";
        const float denormal = std::numeric_limits<float>::denorm_min();
        EXPECT_EQ(Multiply(denormal, 1e30f), 0.0f) << "a denormal input reads as zero";
        {
            ScopedFlushDenormals nested;
            EXPECT_EQ(Multiply(smallest, 0.5f), 0.0f);
        }
        EXPECT_EQ(Multiply(smallest, 0.5f), 0.0f) << "the inner scope restores the outer mode";
    }
    EXPECT_EQ(_mm_getcsr() & kControlBits, before);
    EXPECT_GT(Multiply(smallest, 0.5f), 0.0f);
}
