#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"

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
    struct Recorder : CLog::Output {
        void WriteLine(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };

    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("common_log_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        const auto conf = m_dir / "log.conf";
        std::ofstream(conf) << "LogInRelease 1\nLogOutputColors 0\ncommon notice\n";
        CLog* log = CLog::GetInstance();
        testing::internal::CaptureStdout();
        {
            std::lock_guard<std::mutex> lock(log->GetMutex());
            log->InitLog(conf.string(), "", true);
        }
        testing::internal::GetCapturedStdout();
        log->m_output = &m_recorder;
        testing::internal::CaptureStderr(); // the console
    }
    void TearDown() override
    {
        testing::internal::GetCapturedStderr();
        CLog::GetInstance()->m_output = nullptr;
        std::filesystem::remove_all(m_dir);
    }

    // Lines logged since the last call that contain the text.
    size_t Count(const std::string& text)
    {
        size_t count = 0;
        for (const auto& line : m_recorder.lines)
            count += line.find(text) != std::string::npos;
        m_recorder.lines.clear();
        return count;
    }

    std::filesystem::path m_dir;
    Recorder m_recorder;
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
    EXPECT_TRUE(m_recorder.lines.empty());
}

TEST_F(CommonLogTest, OutOfRangeNumberInNaturalOrderIsReported)
{
    EXPECT_TRUE(stlutils::NaturalLess("x1", "x99999999999999999999"));
    EXPECT_GE(Count("Conversion from string to Long Long Int reached out of range."), 1u);
    EXPECT_TRUE(stlutils::NaturalLess("x1", "x2"));
    EXPECT_TRUE(m_recorder.lines.empty());
}

} // namespace
