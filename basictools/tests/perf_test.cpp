#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basictools/Resources.h"
#include "basictools/perf/PerfLogger.h"
#include "basictools/platform/Platform.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TextLines.h"

namespace fs = std::filesystem;
using testsupport::Lines;
using Volmane::PerfLogger;
using Volmane::PerfLoggerConf;

namespace {

const char* const kPerfVariables[] = {
    "PERF_LOGGER",        "PERF_LOGGER_COLOR", "PERF_HISTO",     "PERF_HISTO_HEIGHT",
    "PERF_HISTO_NB_BARS", "PERF_HISTO_CHARSET", "PERF_HISTO_MIN", "PERF_HISTO_MAX",
};

uint64_t SumOfSampleCounts(const std::string& text)
{
    uint64_t sum = 0;
    for (size_t at = text.find("N: "); at != std::string::npos; at = text.find("N: ", at + 3))
        sum += std::stoull(text.substr(at + 3));
    return sum;
}

// Characters of a UTF-8 text (the block glyphs take three bytes each).
size_t Width(const std::string& text)
{
    size_t width = 0;
    for (unsigned char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

bool ThreadNamed(const std::string& name)
{
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string seen;
        std::getline(comm, seen);
        if (seen == name)
            return true;
    }
    return false;
}

// Clean PERF_ environment, private HOME/XDG folders and working folder, and the logger's
// output captured.
class PerfTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kPerfVariables)
            m_home.Env().Unset(name);
        m_workingFolder.emplace(m_dir);
        PerfLogger::SetOutputSink([this](std::string_view text) {
            std::lock_guard<std::mutex> lock(m_outputMutex);
            m_output += text;
        });
    }

    void TearDown() override { PerfLogger::SetOutputSink(nullptr); }

    std::string Output()
    {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        return m_output;
    }

    void ClearOutput()
    {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        m_output.clear();
    }

    // Waits until the captured output satisfies the predicate.
    template <class Predicate>
    bool WaitForOutput(Predicate predicate, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (predicate(Output()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return predicate(Output());
    }

    testsupport::TempHome m_home{"perf_test"};
    const fs::path m_dir = m_home.Path();
    std::optional<testsupport::ScopedWorkingFolder> m_workingFolder; // gone before the folder
    std::mutex m_outputMutex;
    std::string m_output;
};

// A recorder outside the logger's list, with its own buffer index: the test decides when
// the buffers switch, so reports are deterministic.
struct StandaloneRecorder {
    explicit StandaloneRecorder(std::vector<std::string> names, bool enabled = true)
        : recorder(std::move(names), enabled, &index)
    {
    }
    // Hands the written buffer over to reporting, as the report thread does.
    std::string Report(bool colours = false, size_t width = 0)
    {
        const uint32_t retiring = index.load();
        recorder.ResetBuffer(retiring ^ 1);
        index.store(retiring ^ 1);
        recorder.WaitForWriters(retiring);
        std::ostringstream out;
        recorder.Report(colours, width, out);
        return out.str();
    }
    std::atomic<uint32_t> index{0};
    PerfRecorder recorder;
};

PerfLoggerConf HistogramConf(int32_t bars, int32_t height, int64_t minNs, int64_t maxNs, int32_t charset)
{
    PerfLoggerConf conf;
    conf.m_histoNbBars = bars;
    conf.m_histoHeight = height;
    conf.m_histoMinDuration = minNs;
    conf.m_histoMaxDuration = maxNs;
    conf.m_histoCharset = charset;
    return conf;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Settings

TEST_F(PerfTest, ReadConfKeepsOnlyPerfLinesWithTheirValueRules)
{
    std::istringstream conf("# PERF_LOGGER_COLOR 0 in a comment\n"
                            "PERF_LOGGER 1\n"
                            "LOG_LEVEL PERF_HISTO ignored\n"
                            "PERF_HISTO   \"process@48000 Hz\" # quoted value keeps its blanks\n"
                            "PERF_HISTO_MIN\t \t500us#cut at the hash\n"
                            "PERF_HISTO_MAX 2ms/cut at the slash\n"
                            "PERF_HISTO_CHARSET \"Ascii\n"
                            "PERF_HISTO_HEIGHT\n"
                            "//PERF_HISTO_NB_BARS 7\n"
                            "PERF_LOGGER 0\r\n"
                            "PERF 5\n");
    PerfLogger::ConfTable table;
    PerfLogger::ReadConf(conf, table);
    const PerfLogger::ConfTable expected = {
        {"PERF_LOGGER", "0"},          {"PERF_HISTO", "process@48000 Hz"}, {"PERF_HISTO_MIN", "500us"},
        {"PERF_HISTO_MAX", "2ms"},     {"PERF_HISTO_CHARSET", "Ascii"},    {"PERF_HISTO_HEIGHT", ""},
    };
    EXPECT_EQ(table, expected);
}

TEST_F(PerfTest, EnvironmentWinsOverConfLinesBothWays)
{
    struct Case {
        const char* env; // null: unset
        const char* conf;
        bool enabled;
    };
    const Case cases[] = {
        {"1", "0", true}, {"0", "1", false}, {"", "1", false}, {nullptr, "1", true}, {nullptr, "yes", false},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("PERF_LOGGER", c.env, 1);
        else
            unsetenv("PERF_LOGGER");
        PerfLoggerConf conf;
        PerfLogger::ApplySettings({{"PERF_LOGGER", c.conf}}, conf);
        EXPECT_EQ(conf.m_enabled, c.enabled) << (c.env ? c.env : "(unset)") << " / " << c.conf;
    }

    PerfLoggerConf conf;
    PerfLogger::ApplySettings({}, conf);
    EXPECT_TRUE(conf.m_colors);
    PerfLogger::ApplySettings({{"PERF_LOGGER_COLOR", "0"}}, conf);
    EXPECT_FALSE(conf.m_colors);
    setenv("PERF_LOGGER_COLOR", "1", 1);
    PerfLogger::ApplySettings({{"PERF_LOGGER_COLOR", "0"}}, conf);
    EXPECT_TRUE(conf.m_colors);
}

TEST_F(PerfTest, HistogramBoundsAndTheirErrors)
{
    struct Case {
        const char* min;
        const char* max;
        int64_t minNs, maxNs;
        float minLoad, maxLoad;
        const char* message; // expected output, "" for none
    };
    const char* kRequired = "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is "
                            "not empty.\n";
    const char* kUnits = "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, "
                         "ns, us, ms, s.\n";
    const Case cases[] = {
        {"500us", "2ms", 500000, 2000000, 0.0f, 100.0f, ""},
        {"1.5ms", "0.5ms", 1000000, 0, 0.0f, 100.0f, ""},
        {"3s", "250ns", 3000000000, 250, 0.0f, 100.0f, ""},
        {"10%", "50%", 0, 1000000, 0.1f, 0.5f, ""},
        {"20%", "2ms", 0, 1000000, 0.2f, 1.0f,
         "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n"},
        {"", "2ms", 0, 1000000, 0.0f, 1.0f, kRequired},
        {"1ms", "", 0, 1000000, 0.0f, 1.0f, kRequired},
        {"1 ms", "2ms", 0, 2000000, 0.0f, 100.0f, kUnits},
        {"1ms", "2%", 1000000, 1000000, 0.0f, 100.0f, kUnits},
        {"1e30s", "2ms", 0, 2000000, 0.0f, 100.0f,
         "PerfLogger error: 1e+30s is too big for a measure duration.\n"},
        {"1ms", "9300000000s", 1000000, 1000000, 0.0f, 100.0f,
         "PerfLogger error: 9.3e+09s is too big for a measure duration.\n"},
        {"-1e300ns", "inf ns", 0, 1000000, 0.0f, 100.0f,
         "PerfLogger error: -1e+300ns is too big for a measure duration.\n"
         "PerfLogger error: inf ns is too big for a measure duration.\n"},
    };
    for (const Case& c : cases) {
        ClearOutput();
        PerfLoggerConf conf;
        PerfLogger::ApplySettings(
            {{"PERF_HISTO", "process"}, {"PERF_HISTO_MIN", c.min}, {"PERF_HISTO_MAX", c.max}}, conf);
        const std::string where = std::string(c.min) + " .. " + c.max;
        EXPECT_EQ(conf.m_histoName, "process");
        EXPECT_EQ(conf.m_histoMinDuration, c.minNs) << where;
        EXPECT_EQ(conf.m_histoMaxDuration, c.maxNs) << where;
        EXPECT_FLOAT_EQ(conf.m_histoMinLoad, c.minLoad) << where;
        EXPECT_FLOAT_EQ(conf.m_histoMaxLoad, c.maxLoad) << where;
        EXPECT_EQ(Output(), c.message) << where;
    }
}

TEST_F(PerfTest, OutOfRangeBarCountAndHeightAreClampedWithAMessage)
{
    struct Case {
        const char* bars;
        const char* height;
        int32_t expectedBars, expectedHeight;
        bool message;
    };
    const Case cases[] = {
        {"", "", 10, 4, false},     {"20", "1", 20, 1, false},   {"0", "4", 1, 4, true},
        {"-3", "4", 1, 4, true},    {"21", "4", 20, 4, true},    {"99999999999999999999", "4", 20, 4, true},
        {"10", "0", 10, 1, true},   {"10", "-1", 10, 1, true},   {"10", "100000", 10, Volmane::kPerfMaxHeight, true},
        {"abc", "4", 1, 4, true},
    };
    for (const Case& c : cases) {
        ClearOutput();
        PerfLoggerConf conf;
        PerfLogger::ApplySettings({{"PERF_HISTO", "x"},
                                   {"PERF_HISTO_NB_BARS", c.bars},
                                   {"PERF_HISTO_HEIGHT", c.height},
                                   {"PERF_HISTO_MIN", "0ms"},
                                   {"PERF_HISTO_MAX", "1ms"}},
                                  conf);
        EXPECT_EQ(conf.m_histoNbBars, c.expectedBars) << c.bars;
        EXPECT_EQ(conf.m_histoHeight, c.expectedHeight) << c.height;
        EXPECT_EQ(Output().find("PerfLogger error: ") != std::string::npos, c.message) << c.bars << " " << c.height;
    }
}

TEST_F(PerfTest, CharsetNamesAndUnknownCharset)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"", Volmane::PERF_GLYPHS_FILL_BLOCK}, {"FillBlock", Volmane::PERF_GLYPHS_FILL_BLOCK},
        {"Shaded", Volmane::PERF_GLYPHS_SHADED}, {"Ascii", Volmane::PERF_GLYPHS_ASCII},
        {"ascii", Volmane::PERF_GLYPHS_FILL_BLOCK},
    };
    for (auto& [name, expected] : cases) {
        ClearOutput();
        PerfLoggerConf conf;
        PerfLogger::ApplySettings({{"PERF_HISTO", "x"},
                                   {"PERF_HISTO_CHARSET", name},
                                   {"PERF_HISTO_MIN", "0ms"},
                                   {"PERF_HISTO_MAX", "1ms"}},
                                  conf);
        EXPECT_EQ(conf.m_histoCharset, expected) << name;
    }
    EXPECT_EQ(Output(), "PerfLogger error: unknown PERF_HISTO_CHARSET : ascii\n");
}

TEST_F(PerfTest, WithoutHistogramNameTheOtherHistogramSettingsKeepDefaults)
{
    PerfLoggerConf conf;
    PerfLogger::ApplySettings({{"PERF_HISTO_NB_BARS", "3"}, {"PERF_HISTO_MIN", "7ms"}}, conf);
    EXPECT_EQ(conf.m_histoNbBars, 10);
    EXPECT_EQ(conf.m_histoMinDuration, 0);
    EXPECT_EQ(Output(), "");
}

// ---------------------------------------------------------------------------------------
// Recording and reports

TEST_F(PerfTest, ReportLinesForDurationAndLoadMeasures)
{
    StandaloneRecorder s({"process", "slot0", "unused"});
    s.recorder.SetBudget(0, 1000);
    for (int64_t ns : {100, 150, 1500, 250})
        s.recorder.Record(0, ns);
    for (int64_t ns : {1500, 2500, 5000})
        s.recorder.Record(1, ns);

    EXPECT_EQ(s.Report(false, 10), "process   | Avg: 50.0%, Min: 10.0%, Max: 150.0%. >100%: 1, N: 4.\n"
                                   "slot0     | Avg: 3us, Min: 1us, Max: 5us, N: 3.\n");
    // The buffer handed back to the writers was cleared before: nothing new, nothing printed.
    EXPECT_EQ(s.Report(false, 10), "");
}

TEST_F(PerfTest, LoadColourFollowsTheMaximum)
{
    const std::string esc = "\x1b";
    const std::pair<int64_t, std::string> cases[] = {
        {50, ""}, {100, esc + "[1;32m"}, {400, esc + "[1;33m"}, {1000, esc + "[1;31m"},
    };
    for (auto& [ns, colour] : cases) {
        StandaloneRecorder s({"p"});
        s.recorder.SetBudget(0, 1000);
        s.recorder.Record(0, ns);
        const std::string reset = esc + "[0m";
        std::ostringstream value;
        value << std::fixed;
        value.precision(1);
        value << ns / 10.0;
        std::string percent = value.str();
        percent.insert(0, percent.size() < 4 ? 4 - percent.size() : 0, ' ');
        EXPECT_EQ(s.Report(true, 1), colour + "p" + reset + "| Avg: " + percent + "%, Min: " + percent + "%, Max: " +
                                         colour + percent + reset + "%. >100%: " + (ns > 1000 ? "1" : "0") +
                                         ", N: 1.\n")
            << ns;
    }
}

TEST_F(PerfTest, BudgetChangesSwitchTheMeasureKind)
{
    StandaloneRecorder s({"m"});
    s.recorder.Record(0, 3000);
    s.recorder.SetBudget(0, 2000); // duration -> load: the duration samples are dropped
    s.recorder.Record(0, 1000);
    EXPECT_EQ(s.Report(false, 1), "m| Avg: 50.0%, Min: 50.0%, Max: 50.0%. >100%: 0, N: 1.\n");
    s.recorder.Record(0, 4000);
    s.recorder.SetBudget(0, 0); // load -> duration
    s.recorder.Record(0, 7000);
    EXPECT_EQ(s.Report(false, 1), "m| Avg: 7us, Min: 7us, Max: 7us, N: 1.\n");
}

TEST_F(PerfTest, DisabledRecorderOnlyClearsTheMeasure)
{
    StandaloneRecorder s({"m"}, false);
    s.recorder.m_measures[0].m_start = 123;
    s.recorder.m_measures[0].m_accumulated = 456;
    s.recorder.Record(0, 1000);
    EXPECT_EQ(s.recorder.m_measures[0].m_start, 0u);
    EXPECT_EQ(s.recorder.m_measures[0].m_accumulated, 0);
    EXPECT_EQ(s.Report(), "");
}

TEST_F(PerfTest, StartStopMeasuresElapsedTimeAndBadIndexesAreIgnored)
{
    StandaloneRecorder s({"m"});
    EXPECT_GT(s.recorder.MicrosecondsPerTick(), 0.0);
    s.recorder.m_measures[0].m_accumulated = 1000000; // 1 ms carried over
    s.recorder.Start(0);
    const uint64_t started = s.recorder.m_measures[0].m_start;
    ASSERT_NE(started, 0u);
    while (Volmane::platform::ReadTickCounter() - started < 100000) {
        // some ticks pass
    }
    // The measure lies between the ticks counted just before and just after Stop, converted
    // as the recorder converts them, plus what it carried over.
    const double nsPerTick = s.recorder.MicrosecondsPerTick() * 1000.0;
    const uint64_t before = Volmane::platform::ReadTickCounter();
    const int64_t ns = s.recorder.Stop(0);
    const uint64_t after = Volmane::platform::ReadTickCounter();
    EXPECT_GE(ns, 1000000 + static_cast<int64_t>(static_cast<double>(before - started) * nsPerTick));
    EXPECT_LE(ns, 1000000 + static_cast<int64_t>(static_cast<double>(after - started) * nsPerTick));
    EXPECT_EQ(s.recorder.m_measures[0].m_start, 0u);

    s.recorder.Record(7, 1);
    s.recorder.SetBudget(7, 1);
    s.recorder.Start(7);
    EXPECT_EQ(s.recorder.Stop(7), 0);
    EXPECT_EQ(SumOfSampleCounts(s.Report()), 1u);
}

// ---------------------------------------------------------------------------------------
// Histograms

TEST_F(PerfTest, AsciiHistogramOfKnownDurations)
{
    StandaloneRecorder s({"slot0"});
    s.recorder.EnableHistogram(0, HistogramConf(4, 2, 0, 4000, Volmane::PERF_GLYPHS_ASCII));
    for (int64_t ns : {500, 600, 700, 999, 1500, 1999, 2500, 4000, -1})
        s.recorder.Record(0, ns);
    // Counters: below 1, bars 4 2 1 0, above 1; 4 at most over 2 rows of 2.
    EXPECT_EQ(s.Report(false, 5), "slot0| Avg: 1us, Min: 0us, Max: 4us, N: 9.\n"
                                  "slot0:\n"
                                  "  4|  |        |\n"
                                  "   |: | | :   :|\n"
                                  "us | 0 1 2 3 4 |\n");
}

TEST_F(PerfTest, BlockGlyphSets)
{
    const std::string full = "\xE2\x96\x88";
    const std::pair<int32_t, std::string> cases[] = {
        {Volmane::PERF_GLYPHS_FILL_BLOCK, "\xE2\x96\x84"}, // 9 glyphs: half of a row is glyph 4
        {Volmane::PERF_GLYPHS_SHADED, "\xE2\x96\x92"},     // 5 glyphs: glyph 2
    };
    for (auto& [charset, half] : cases) {
        StandaloneRecorder s({"slot0"});
        s.recorder.EnableHistogram(0, HistogramConf(4, 2, 0, 4000, charset));
        for (int64_t ns : {500, 600, 700, 999, 1500, 1999, 2500, 4000, -1})
            s.recorder.Record(0, ns);
        const auto lines = Lines(s.Report());
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], "   |" + half + " " + full + " " + full + " " + half + "   " + half + "|") << charset;
    }
}

TEST_F(PerfTest, LoadHistogramLabelsArePercentages)
{
    StandaloneRecorder s({"process"});
    PerfLoggerConf conf = HistogramConf(2, 4, 0, 1, Volmane::PERF_GLYPHS_ASCII);
    conf.m_histoMinLoad = 0.0f;
    conf.m_histoMaxLoad = 1.0f;
    s.recorder.EnableHistogram(0, conf);
    s.recorder.SetBudget(0, 1000);
    for (int64_t ns : {250, 750, 1500})
        s.recorder.Record(0, ns);
    const auto lines = Lines(s.Report(false, 7));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "process:");
    EXPECT_EQ(lines[2], " 1|    ||| ||| ||||");
    EXPECT_EQ(lines[3], "% |   0   50 100  |");
}

TEST_F(PerfTest, EqualZeroBoundsGiveAOneNanosecondRange)
{
    StandaloneRecorder s({"m"});
    s.recorder.EnableHistogram(0, HistogramConf(1, 1, 0, 0, Volmane::PERF_GLYPHS_ASCII));
    s.recorder.Record(0, 0); // the single bar: [0, 1 ns)
    s.recorder.Record(0, 1); // at the maximum
    s.recorder.Record(0, 1);
    const auto lines = Lines(s.Report());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "  2|  : ||"); // below empty, bar half, above full
}

// Settings that would index past the 22 counters, divide by zero or overflow give a sane
// histogram: every row as wide as the axis, bar count and height within their limits.
TEST_F(PerfTest, OutOfRangeHistogramSettingsAreClamped)
{
    struct Case {
        int32_t bars, height;
        int64_t minNs, maxNs;
        float minLoad, maxLoad;
        int32_t charset;
        size_t expectedBars, maxRows;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int64_t big = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {0, 4, 0, 1000000, 0, 1, 2, 1, 4},
        {-7, 4, 0, 1000000, 0, 1, 2, 1, 4},
        {1000, 0, 0, 1000000, 0, 1, 2, 20, 1},
        {INT_MAX, -5, 0, 1000000, 0, 1, 2, 20, 1},
        {10, INT_MAX, 0, 1000000, 0, 1, 2, 10, static_cast<size_t>(Volmane::kPerfMaxHeight)},
        {10, 4, 5000000, 1000, 0, 1, 2, 10, 4},             // reversed bounds
        {10, 4, big, big, 0, 1, 2, 10, 4},                  // equal at the top of the range
        {10, 4, -big, big, 0, 1, 2, 10, 4},                 // range wider than 64 bits
        {20, 4, 0, big, 0, 1, 2, 20, 4},                    // (value - min) * bars overflows
        {10, 4, 0, 1000, 0, 1, 7, 10, 4},                   // unknown glyph set
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        ++caseNumber;
        StandaloneRecorder s({"d"});
        PerfLoggerConf conf = HistogramConf(c.bars, c.height, c.minNs, c.maxNs, c.charset);
        conf.m_histoMinLoad = c.minLoad;
        conf.m_histoMaxLoad = c.maxLoad;
        s.recorder.EnableHistogram(0, conf);
        for (int64_t ns : {int64_t{-5}, int64_t{0}, int64_t{999}, int64_t{123456}, int64_t{5000000}, big / 2, big})
            for (int repeat = 0; repeat < 60; ++repeat)
                s.recorder.Record(0, ns);
        const auto lines = Lines(s.Report());
        ASSERT_GE(lines.size(), 4u) << caseNumber;
        const size_t rows = lines.size() - 3; // report line, name line, rows, axis line
        EXPECT_LE(rows, c.maxRows) << caseNumber;
        EXPECT_GE(rows, 1u) << caseNumber;
        const std::string& axis = lines.back();
        for (size_t i = 2; i < lines.size() - 1; ++i)
            EXPECT_EQ(Width(lines[i]), axis.size()) << caseNumber << ": " << lines[i];
        // One label per bar boundary.
        std::istringstream labels(axis.substr(axis.find('|') + 1));
        std::vector<std::string> words;
        for (std::string w; labels >> w;)
            words.push_back(w);
        ASSERT_FALSE(words.empty()) << caseNumber;
        words.pop_back(); // the closing "|"
        EXPECT_EQ(words.size(), c.expectedBars + 1) << caseNumber << ": " << axis;
    }

    // Non-finite and absurd load bounds.
    const std::pair<float, float> loads[] = {{nan, nan}, {-inf, inf}, {3e38f, -3e38f}, {0.5f, 0.5f}};
    for (auto& [lo, hi] : loads) {
        StandaloneRecorder s({"l"});
        PerfLoggerConf conf = HistogramConf(20, 4, 0, 1, Volmane::PERF_GLYPHS_ASCII);
        conf.m_histoMinLoad = lo;
        conf.m_histoMaxLoad = hi;
        s.recorder.EnableHistogram(0, conf);
        s.recorder.SetBudget(0, 1000);
        for (int64_t ns : {int64_t{0}, int64_t{500}, int64_t{1000}, int64_t{1} << 60})
            s.recorder.Record(0, ns);
        const auto lines = Lines(s.Report());
        ASSERT_GE(lines.size(), 4u) << lo << " " << hi;
        for (size_t i = 2; i < lines.size() - 1; ++i)
            EXPECT_EQ(lines[i].size(), lines.back().size()) << lo << " " << hi;
    }
}

// ---------------------------------------------------------------------------------------
// The logger

TEST_F(PerfTest, EnabledLoggerReportsThroughTheSinkFromItsNamedThread)
{
    setenv("PERF_LOGGER", "1", 1);
    setenv("PERF_LOGGER_COLOR", "0", 1);
    setenv("PERF_HISTO", "slot0", 1);
    setenv("PERF_HISTO_CHARSET", "Ascii", 1);
    setenv("PERF_HISTO_MIN", "0us", 1);
    setenv("PERF_HISTO_MAX", "4us", 1);
    setenv("PERF_HISTO_NB_BARS", "4", 1);
    setenv("PERF_HISTO_HEIGHT", "1", 1);
    {
        auto recorder = PerfLogger::CreateRecorder({"process", "slot0"});
        ASSERT_TRUE(recorder->IsEnabled());
        bool named = false;
        for (int i = 0; i < 100 && !named; ++i) {
            named = ThreadNamed("PerfLogger");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(named);
        recorder->SetBudget(0, 2000);
        recorder->Record(0, 500);
        recorder->Record(1, 2500);

        // A round run here and the thread's own rounds share the samples between them;
        // a single sample per measure lands whole in one of them.
        std::string text;
        CSingleton<PerfLogger>::GetInstance()->RunReportRound(text);
        const std::string all = text + Output();
        EXPECT_NE(all.find("process| Avg: 25.0%, Min: 25.0%, Max: 25.0%. >100%: 0, N: 1.\n"), std::string::npos)
            << all;
        EXPECT_NE(all.find("slot0  | Avg: 2us, Min: 2us, Max: 2us, N: 1.\n"
                           "slot0:\n"
                           "  1|      |    |\n"
                           "us | 0 1 2 3 4 |\n"),
                  std::string::npos)
            << all;

        // The thread reports on its own (every period), ending with an empty line. How soon is
        // not this test's business: the limit only guards against a thread that never reports.
        ClearOutput();
        recorder->Record(1, 3500);
        ASSERT_TRUE(WaitForOutput(
            [](const std::string& out) { return out.find("Max: 3us, N: 1.\n") != std::string::npos; },
            std::chrono::milliseconds(10 * PerfLogger::kReportPeriodMs)))
            << Output();
        EXPECT_EQ(Output().substr(Output().size() - 3), "|\n\n");
    }
    EXPECT_FALSE(ThreadNamed("PerfLogger"));
    EXPECT_EQ(CRefCountedSingleton<PerfLogger>::GetRefCount(), 0);
}

TEST_F(PerfTest, HistogramOfAMeasureNoRecorderHasIsNotPrinted)
{
    setenv("PERF_LOGGER", "1", 1);
    setenv("PERF_LOGGER_COLOR", "0", 1);
    setenv("PERF_HISTO", "elsewhere", 1);
    setenv("PERF_HISTO_MIN", "0us", 1);
    setenv("PERF_HISTO_MAX", "4us", 1);
    auto recorder = PerfLogger::CreateRecorder({"slot0"});
    recorder->Record(0, 2500);
    std::string text;
    CSingleton<PerfLogger>::GetInstance()->RunReportRound(text);
    const std::string all = text + Output();
    EXPECT_NE(all.find("slot0| Avg: 2us"), std::string::npos) << all;
    EXPECT_EQ(all.find(":\n"), std::string::npos) << all;
}

TEST_F(PerfTest, DisabledLoggerStartsNoThreadAndPrintsNothing)
{
    setenv("PERF_LOGGER", "0", 1);
    auto recorder = PerfLogger::CreateRecorder({"slot0"});
    EXPECT_FALSE(recorder->IsEnabled());
    EXPECT_FALSE(ThreadNamed("PerfLogger"));
    recorder->Record(0, 2500);
    std::string text;
    EXPECT_FALSE(CSingleton<PerfLogger>::GetInstance()->RunReportRound(text));
    EXPECT_EQ(text + Output(), "");
}

TEST_F(PerfTest, SettingsComeFromLogConfWhenTheEnvironmentHasNone)
{
    // In this program's product folder under the private data home, which the resource search
    // of every build looks at; the resource object is made again to see it.
    fs::create_directories(m_home.ProductDataFolder());
    std::ofstream(m_home.ProductDataFolder() / "log.conf") << "LOG_LEVEL debug\nPERF_LOGGER 1\nPERF_LOGGER_COLOR 0\n";
    Volmane::Resources::DestroyInstance();
    {
        auto recorder = PerfLogger::CreateRecorder({"slot0"});
        EXPECT_TRUE(recorder->IsEnabled());
        EXPECT_FALSE(CSingleton<PerfLogger>::GetInstance()->m_colors);
    }
    // Settings are read again by the next logger: the environment now says no.
    setenv("PERF_LOGGER", "0", 1);
    auto recorder = PerfLogger::CreateRecorder({"slot0"});
    EXPECT_FALSE(recorder->IsEnabled());
    Volmane::Resources::DestroyInstance(); // it knows this test's private folders
}

// Samples recorded while the buffers are handed over are all reported exactly once.
TEST_F(PerfTest, HandOverLosesNoSampleWhileRecording)
{
    setenv("PERF_LOGGER", "1", 1);
    auto recorder = PerfLogger::CreateRecorder({"slot0", "slot1"});
    PerfLogger* logger = CSingleton<PerfLogger>::GetInstance();
    constexpr uint64_t kSamples = 2000000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint64_t i = 0; i < kSamples; ++i)
            recorder->Record(static_cast<uint32_t>(i & 1), 1000);
        done = true;
    });
    std::string text;
    int rounds = 0;
    for (; !done; ++rounds)
        logger->RunReportRound(text);
    EXPECT_GT(rounds, 3); // the hand-over happened while the writer was busy
    writer.join();
    logger->RunReportRound(text);
    logger->RunReportRound(text);
    recorder.reset(); // ends the logger and its thread, with whatever it printed
    EXPECT_EQ(SumOfSampleCounts(text) + SumOfSampleCounts(Output()), kSamples);
}
