#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"
#include "testsupport/LogCapture.h"

namespace {

struct Parsed {
    std::string text;
    int32_t major, minor, patch;
};

TEST(ParseVersion, ReadsUpToThreeNumbers)
{
    const Parsed cases[] = {
        {"1.2.3", 1, 2, 3},
        {"2.1", 2, 1, 0},
        {"7", 7, 0, 0},
        {"1.x.3", 1, 0, 3},
        {"1.2.3.4", 1, 2, 3},
        {"", 0, 0, 0},
        {"10.20beta.3rc1", 10, 20, 3},
        {"..5", 5, 0, 0},       // empty words are dropped
        {"v1.2", 0, 2, 0},
        {"99999999999.1", 2147483647, 1, 0}, // too large saturates
    };
    for (const Parsed& c : cases) {
        const Version v = ParseVersion(c.text);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
    }
}

TEST(Version, LessOrEqualComparesInOrder)
{
    struct Case {
        std::string a, b;
        bool lessOrEqual;
    };
    const Case cases[] = {
        {"1.2.3", "1.2.3", true},
        {"1.10", "1.9", false},
        {"1.9", "1.10", true},
        {"1.2.3.4", "1.2.3", true},  // only three numbers count
        {"", "0.0.0", true},
        {"2.0.0", "1.99.99", false},
        {"1.2.4", "1.2.3", false},
        {"1.2", "1.2.0", true},
        {"1.3.0", "1.2.9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseVersion(c.a) <= ParseVersion(c.b), c.lessOrEqual) << c.a << " <= " << c.b;
        EXPECT_EQ(IsVersionLessOrEqual(ParseVersion(c.a), c.b), c.lessOrEqual) << c.a << " <= " << c.b;
    }
}

// The helpers report unusual input under the category "common".
class CommonLogTest : public ::testing::Test {
protected:
    // Lines logged since the last call that contain the text.
    size_t Count(const std::string& text)
    {
        const size_t count = m_log.With(text).size();
        m_log.Clear();
        return count;
    }

    testsupport::LogCapture m_log{"LogInRelease 1\nLogOutputColors 0\ncommon notice\n"};
};

TEST_F(CommonLogTest, UnusualVersionsAreReported)
{
    ParseVersion("");
    EXPECT_EQ(Count("Empty version"), 1u);
    ParseVersion("1.2.3.4");
    EXPECT_EQ(Count("Version provided with more than 3 numbers. Be careful, comparison is only performed on "
                    "the 3 first numbers"),
              1u);
    ParseVersion("1.2.3");
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(CommonLogTest, OutOfRangeNumberInNaturalOrderIsReported)
{
    EXPECT_TRUE(stlutils::NaturalLess("x1", "x99999999999999999999"));
    EXPECT_GE(Count("Conversion from string to Long Long Int reached out of range."), 1u);
    EXPECT_TRUE(stlutils::NaturalLess("x1", "x2"));
    EXPECT_TRUE(m_log.Lines().empty());
}

} // namespace
