#pragma once
// Golden files: a render (or any sequence of values) compared with a committed file of little-
// endian 32-bit floats. With VOLMANE_REGENERATE_GOLDEN=1 in the environment the file is
// rewritten instead (after an intended change of sound).
//
// A file holds one or more segments one after another; each value is compared within a tolerance
// relative to the largest magnitude of its own segment's committed values, so that outputs of
// very different scales (a gate of 15 V, a conductance of microsiemens) are each held to their
// own size. A segment of committed zeros must stay exactly zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct GoldenSegment {
    std::string label; // named in failures
    std::vector<float> values;
};

inline bool RegeneratingGolden()
{
    const char* value = std::getenv("VOLMANE_REGENERATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

inline void ExpectMatchesGolden(const std::string& inPath, const std::vector<GoldenSegment>& inSegments,
                                double inRelativeTolerance)
{
    if (RegeneratingGolden()) {
        std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(file) << "cannot write " << inPath;
        size_t count = 0;
        for (const GoldenSegment& segment : inSegments) {
            for (float sample : segment.values) {
                uint32_t bits = 0;
                std::memcpy(&bits, &sample, sizeof bits);
                const char bytes[4] = {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                                       static_cast<char>((bits >> 16) & 0xff), static_cast<char>(bits >> 24)};
                file.write(bytes, 4);
                ++count;
            }
        }
        ASSERT_TRUE(file.good());
        std::printf("rewrote %s (%zu values)\n", inPath.c_str(), count);
        return;
    }
    std::ifstream file(inPath, std::ios::binary);
    ASSERT_TRUE(file) << inPath << " is missing: run with VOLMANE_REGENERATE_GOLDEN=1 to create it";
    std::vector<float> golden;
    char bytes[4];
    while (file.read(bytes, 4)) {
        const uint32_t bits = static_cast<uint8_t>(bytes[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24);
        float sample = 0.0f;
        std::memcpy(&sample, &bits, sizeof sample);
        golden.push_back(sample);
    }
    size_t total = 0;
    for (const GoldenSegment& segment : inSegments) {
        total += segment.values.size();
    }
    ASSERT_EQ(golden.size(), total) << inPath;
    size_t at = 0;
    size_t mismatches = 0;
    for (const GoldenSegment& segment : inSegments) {
        double peak = 0.0;
        for (size_t i = 0; i < segment.values.size(); ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(golden[at + i])));
        }
        const double tolerance = inRelativeTolerance * peak;
        for (size_t i = 0; i < segment.values.size(); ++i) {
            const double value = segment.values[i];
            const double expected = golden[at + i];
            if (!(std::fabs(value - expected) <= tolerance) && ++mismatches <= 5) {
                ADD_FAILURE() << inPath << ", " << segment.label << " value " << i << ": " << value << " against "
                              << expected << " (tolerance " << tolerance << ")";
            }
        }
        at += segment.values.size();
    }
    EXPECT_EQ(mismatches, 0u) << inPath;
}

} // namespace testsupport
