#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/CSingleton.h"
#include "basictools/Resources.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TextLines.h"

namespace fs = std::filesystem;
using testsupport::Lines;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

std::atomic<int64_t> g_now{0};
std::atomic<int32_t> g_thread{0};
int64_t InjectedTime() { return g_now.load(); }
int32_t InjectedThread() { return g_thread.load(); }

constexpr int64_t TICKS_PER_MS = 10000;
constexpr int64_t TICKS_PER_S = 10000000;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << text;
}

// One line per configuration record, so that a whole record compares in one expectation.
std::string Describe(const LogConfig& c)
{
    std::ostringstream s;
    s << "out=" << c.outputFile << ";rot=" << c.logRotate << ";ext=" << c.extendedFilename
      << ";con=" << c.logInRelease << ";col=" << c.logOutputColors << ";csv=" << c.csvFormat
      << ";active=" << c.fileOutputActive << ";cats={";
    for (auto& [name, level] : c.categories)
        s << name << ":" << level << ",";
    s << "}";
    return s.str();
}

const std::string DEFAULTS = "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={}";

using Recorder = testsupport::LogLines;

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "Desktop");
        g_now = 1000 * TICKS_PER_S;
        g_thread = 5678;
        CLog::SetTimeSources(&InjectedTime, &InjectedThread);
    }

    void TearDown() override { CLog::SetTimeSources(nullptr, nullptr); }

    fs::path Conf(const std::string& text, const std::string& name = "log.conf")
    {
        const fs::path path = m_dir / name;
        WriteFile(path, text);
        return path;
    }

    // Reads a configuration into the log, as the plug-in's first instance does.
    std::string Init(CLog& log, const std::string& confText, const std::string& override = "")
    {
        const fs::path path = Conf(confText);
        CaptureStdout();
        {
            std::lock_guard<std::mutex> lock(log.GetMutex());
            log.InitLog(path.string(), override, true);
        }
        return GetCapturedStdout();
    }

    testsupport::TempHome m_home{"log_test"}; // HOME, its "config" and "Desktop"
    const fs::path m_dir = m_home.Path();
};

void Log(CLog& log, std::string_view category, int level, const std::string& text)
{
    if (log.IsEnabled(category, level)) {
        std::ostringstream message;
        message << text;
        log.Write(category, level, message);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Configuration reader

TEST_F(LogTest, ConfigurationFileKeys)
{
    const std::string longLine(300, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
        std::string printed;
    };
    const Case cases[] = {
        {"empty file", "", DEFAULTS, ""},
        {"comments and blank lines", "# midi info\n// midi info\n  \t \n\r\n\n", DEFAULTS, ""},
        {"comment marker only in first column", " #midi info\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={#midi:1,}", ""},
        {"output file", "OutputFile /var/x/a.log\n",
         "out=/var/x/a.log;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={}", "## OutputFile : /var/x/a.log\n"},
        {"output file with a blank is malformed", "OutputFile /var/my file.log\n", DEFAULTS,
         "## WARNING : this line is ignored as not well-formed OutputFile /var/my file.log\n"},
        {"extended off", "ExtendedFilename 0\n", "out=;rot=0;ext=0;con=0;col=1;csv=0;active=0;cats={}",
         "## ExtendedFilename : 0\n"},
        {"rotation then extended", "LogRotate 3\nExtendedFilename 1\n",
         "out=;rot=3;ext=0;con=0;col=1;csv=0;active=0;cats={}", "## LogRotate : 3\n## ExtendedFilename : 1\n"},
        {"extended then rotation", "ExtendedFilename 1\nLogRotate 3\n",
         "out=;rot=3;ext=0;con=0;col=1;csv=0;active=0;cats={}", "## ExtendedFilename : 1\n## LogRotate : 3\n"},
        {"console", "LogInRelease 1\n", "out=;rot=0;ext=1;con=1;col=1;csv=0;active=0;cats={}",
         "## LogInRelease : 1\n"},
        {"non-numeric value is 0", "LogInRelease abc\n", DEFAULTS, "## LogInRelease : abc\n"},
        {"leading digits count", "LogInRelease 1abc\n", "out=;rot=0;ext=1;con=1;col=1;csv=0;active=0;cats={}",
         "## LogInRelease : 1abc\n"},
        {"colours off", "LogOutputColors 0\n", "out=;rot=0;ext=1;con=0;col=0;csv=0;active=0;cats={}",
         "## LogOutputColors : 0\n"},
        {"csv", "CsvFormat 1\n", "out=;rot=0;ext=1;con=0;col=1;csv=1;active=0;cats={}", "## CsvFormat : 1\n"},
        {"categories, blanks, tabs and carriage return", " midi \t error\r\ngui\tinfo\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={gui:1,midi:4,}", ""},
        {"first line for a category wins", "gui info\ngui error\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={gui:1,}", ""},
        {"debug-all after a category", "midi error\nDebugAllFlag 1\ngui info\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={gui:0,midi:4,}", "## DebugAllFlag : 1\n"},
        {"debug-all before a category", "DebugAllFlag 1\nmidi error\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={midi:0,}", "## DebugAllFlag : 1\n"},
        {"debug-all not a number", "DebugAllFlag abc\nmidi error\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={midi:4,}", "## DebugAllFlag : abc\n"},
        {"debug-all out of range", "DebugAllFlag 99999999999\nmidi error\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={midi:4,}", "## DebugAllFlag : 99999999999\n"},
        {"wrongly cased level", "midi Warning\n", "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={midi:4,}",
         "Log level Warning not existing.\n"},
        {"performance lines", "PERF_Enable 1\nPERF_Title \"a long title\"\nPERF_Alone\n", DEFAULTS, ""},
        {"malformed line", "a b c\n", DEFAULTS, "## WARNING : this line is ignored as not well-formed a b c\n"},
        {"keys are case-sensitive", "outputfile x.log\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={outputfile:4,}", "Log level x.log not existing.\n"},
        {"overlong line is refused and reading goes on", "midi " + longLine + "\ngui info\n",
         "out=;rot=0;ext=1;con=0;col=1;csv=0;active=0;cats={gui:1,}",
         "## WARNING : this line is ignored as not well-formed midi " + longLine + "\n"},
    };
    for (const Case& c : cases) {
        const fs::path path = Conf(c.text);
        CaptureStdout();
        const LogConfig config = CLog::ParseConfFile(path.string());
        const std::string printed = GetCapturedStdout();
        EXPECT_EQ(Describe(config), c.expected) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
    }
}

TEST_F(LogTest, MissingConfigurationFileGivesDefaults)
{
    CaptureStdout();
    const LogConfig config = CLog::ParseConfFile((m_dir / "none.conf").string());
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(Describe(config), DEFAULTS);
}

TEST_F(LogTest, LevelNames)
{
    const std::pair<const char*, int> known[] = {{"debug", 0},  {"info", 1},   {"notice", 2}, {"warning", 3},
                                                 {"error", 4},  {"except", 5}, {"assert", 6}};
    for (auto& [name, value] : known) {
        CaptureStdout();
        EXPECT_EQ(CLog::ParseLevel(name), value) << name;
        EXPECT_EQ(GetCapturedStdout(), "") << name;
        EXPECT_STREQ(CLog::LevelName(value), name);
    }
    for (const char* wrong : {"Warning", "DEBUG", "", "warning "}) {
        CaptureStdout();
        EXPECT_EQ(CLog::ParseLevel(wrong), LOG_ERROR) << wrong;
        EXPECT_EQ(GetCapturedStdout(), std::string("Log level ") + wrong + " not existing.\n");
    }
}

// ---------------------------------------------------------------------------------------
// Line formats

TEST_F(LogTest, PlainAndCsvLineLayouts)
{
    CLog log; // start time taken now
    g_now = g_now + 1234 * TICKS_PER_MS;
    EXPECT_EQ(log.FormatPlain("midi", LOG_WARNING, "x"), "| 1234      | T5678  | midi        | warning | x\n");
    EXPECT_EQ(log.FormatCsv("midi", LOG_WARNING, "x"), "1234,5678,midi,warning,\"x\"\n");

    // Longer values are not cut, and every field is padded on the right.
    g_now = g_now + (1234567890 - 1234) * TICKS_PER_MS;
    g_thread = 1234567;
    EXPECT_EQ(log.FormatPlain("descriptionxx", LOG_DEBUG, "m"),
              "| 1234567890 | T1234567 | descriptionxx | debug   | m\n");

    // Quotes are doubled inside the CSV field.
    EXPECT_EQ(log.FormatCsv("gui", LOG_ERROR, "say \"hi\" \"\""),
              "1234567890,1234567,gui,error,\"say \"\"hi\"\" \"\"\"\"\"\n");
}

TEST_F(LogTest, CsvModeWritesCsvLines)
{
    CLog log;
    Recorder sink;
    log.m_output = &sink;
    Init(log, "LogInRelease 1\nCsvFormat 1\nLogOutputColors 0\n");
    g_now = g_now + 7 * TICKS_PER_MS;
    CaptureStderr();
    Log(log, "midi", LOG_ERROR, "a \"b\"");
    EXPECT_EQ(GetCapturedStderr(), "7,5678,midi,error,\"a \"\"b\"\"\"\n");
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0], "7,5678,midi,error,\"a \"\"b\"\"\"\n");
    log.m_output = nullptr;
}

// ---------------------------------------------------------------------------------------
// Enabling and the console

TEST_F(LogTest, NoConfigurationKeepsEverythingOff)
{
    CLog log;
    Recorder sink;
    log.m_output = &sink;
    CaptureStdout();
    {
        std::lock_guard<std::mutex> lock(log.GetMutex());
        log.InitLog((m_dir / "missing.conf").string(), "", true);
        log.InitLog("", "", true);
    }
    EXPECT_EQ(GetCapturedStdout(), "Conf file " + (m_dir / "missing.conf").string() + " not found.\n" +
                                       "#### Log conf file empty.\n");
    for (const char* category : {"midi", "gui", "x"})
        for (int level = LOG_DEBUG; level <= LOG_ASSERT; ++level) {
            EXPECT_FALSE(log.IsEnabled(category, level));
            Log(log, category, level, "nothing");
        }
    EXPECT_TRUE(log.GetCategories().empty());
    EXPECT_TRUE(sink.Lines().empty());
    log.m_output = nullptr;
}

TEST_F(LogTest, UnknownCategoryDefaultsToWarning)
{
    CLog log;
    Init(log, "LogInRelease 1\nmidi debug\n");
    EXPECT_FALSE(log.IsEnabled("state", LOG_NOTICE));
    for (int level = LOG_WARNING; level <= LOG_ASSERT; ++level)
        EXPECT_TRUE(log.IsEnabled("state", level));
    EXPECT_TRUE(log.IsEnabled("midi", LOG_DEBUG));
    const auto table = log.GetCategories();
    ASSERT_EQ(table.count("state"), 1u);
    EXPECT_EQ(table.at("state"), LOG_WARNING);
}

// A ready text goes through the logger it is given, filtered like any message.
TEST_F(LogTest, LogValueWritesReadyTexts)
{
    CLog log;
    Init(log, "LogInRelease 1\nstore warning\n");
    Recorder sink;
    log.m_output = &sink;
    log.LogValue("store", LOG_ERROR, "kept");
    log.LogValue("store", LOG_NOTICE, "dropped");
    const auto lines = sink.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("| store"), std::string::npos);
    EXPECT_NE(lines[0].find("kept"), std::string::npos);
    log.m_output = nullptr;
}

TEST_F(LogTest, SetCategoryLevelReportsAndApplies)
{
    CLog log;
    Init(log, "LogInRelease 1\n");
    CaptureStdout();
    log.SetCategoryLevel("gui", CLog::ParseLevel("info"));
    log.SetCategoryLevel("gui", LOG_ERROR);
    EXPECT_EQ(GetCapturedStdout(),
              "[LOG] Setting category gui to level info\n[LOG] Setting category gui to level error\n");
    EXPECT_FALSE(log.IsEnabled("gui", LOG_WARNING));
    EXPECT_TRUE(log.IsEnabled("gui", LOG_ERROR));
}

TEST_F(LogTest, ConsoleColours)
{
    const std::string line = "| 0         | T5678  | c           | ";
    struct Case {
        const char* conf;
        int level;
        std::string expected;
    };
    const Case cases[] = {
        {"LogInRelease 1\nc debug\n", LOG_NOTICE, line + "notice  | m\n\x1b[0m"},
        {"LogInRelease 1\nc debug\n", LOG_WARNING, "\x1b[1;33m" + line + "warning | m\n\x1b[0m"},
        {"LogInRelease 1\nc debug\n", LOG_ERROR, "\x1b[1;31m" + line + "error   | m\n\x1b[0m"},
        {"LogInRelease 1\nc debug\n", LOG_EXCEPT, line + "except  | m\n\x1b[0m"},
        {"LogInRelease 1\nc debug\n", LOG_ASSERT, line + "assert  | m\n\x1b[0m"},
        {"LogInRelease 1\nLogOutputColors 0\nc debug\n", LOG_ERROR, line + "error   | m\n"},
    };
    for (const Case& c : cases) {
        CLog log;
        CaptureStderr();
        Init(log, c.conf);
        Log(log, "c", c.level, "m");
        EXPECT_EQ(GetCapturedStderr(), "InitLog\n" + c.expected) << c.conf << c.level;
    }
}

TEST_F(LogTest, SinkGetsLinesOnlyWhileAnOutputIsActive)
{
    CLog log;
    Recorder sink;
    log.m_output = &sink;
    EXPECT_FALSE(log.IsEnabled("midi", LOG_ASSERT));
    Log(log, "midi", LOG_ASSERT, "dropped");
    EXPECT_TRUE(sink.Lines().empty());

    CaptureStderr();
    Init(log, "LogInRelease 1\n");
    Log(log, "midi", LOG_WARNING, "kept");
    Log(log, "midi", LOG_INFO, "filtered");
    GetCapturedStderr();
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_EQ(sink.Lines()[0], "| 0         | T5678  | midi        | warning | kept\n");
    log.m_output = nullptr;
}

// ---------------------------------------------------------------------------------------
// The log file

TEST_F(LogTest, FileOutputLeavesStandardOutputAlone)
{
    const fs::path file = m_dir / "out.log";
    std::streambuf* buffer = std::cout.rdbuf();
    const auto flags = std::cout.flags();
    CLog log;
    const std::string printed = Init(log, "OutputFile " + file.string() + "\nExtendedFilename 0\nmidi info\n");
    EXPECT_EQ(std::cout.rdbuf(), buffer);
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(printed, "## OutputFile : " + file.string() + "\n## ExtendedFilename : 0\n" +
                           "#### Redirect stdout to file " + file.string() + "\n");

    g_now = g_now + 5 * TICKS_PER_MS;
    CaptureStdout();
    CaptureStderr();
    Log(log, "midi", LOG_INFO, "to the file");
    Log(log, "midi", LOG_DEBUG, "filtered");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(ReadFile(file), "#### Stdout redirected to file " + file.string() + "\n" +
                                  "| 5         | T5678  | midi        | info    | to the file\n");
}

TEST_F(LogTest, UnopenableOutputFileKeepsLogOff)
{
    CLog log;
    Init(log, "OutputFile " + (m_dir / "no/such/folder/x.log").string() + "\nExtendedFilename 0\n");
    EXPECT_FALSE(log.IsEnabled("midi", LOG_ASSERT));
}

TEST_F(LogTest, OverrideReplacesTheConfiguredFile)
{
    CLog log;
    const fs::path file = m_dir / "override.log";
    Init(log, "OutputFile " + (m_dir / "conf.log").string() + "\nExtendedFilename 0\n", file.string());
    Log(log, "x", LOG_ERROR, "here");
    EXPECT_FALSE(fs::exists(m_dir / "conf.log"));
    EXPECT_NE(ReadFile(file).find("| here\n"), std::string::npos);
}

TEST_F(LogTest, ReinitialisingSwitchesToTheNewFile)
{
    CLog log;
    const fs::path first = m_dir / "first.log";
    const fs::path second = m_dir / "second.log";
    Init(log, "OutputFile " + first.string() + "\nExtendedFilename 0\n");
    Log(log, "x", LOG_ERROR, "one");
    Init(log, "OutputFile " + second.string() + "\nExtendedFilename 0\n");
    Log(log, "x", LOG_ERROR, "two");
    EXPECT_EQ(Lines(ReadFile(first)).size(), 2u);
    EXPECT_EQ(Lines(ReadFile(second)).size(), 2u);
    EXPECT_NE(ReadFile(second).find("| two\n"), std::string::npos);
}

TEST_F(LogTest, RotationCyclesThroughTheCounter)
{
    const fs::path name = m_dir / "synth.log";
    const char* expected[] = {"synth_0.log", "synth_1.log", "synth_2.log", "synth_0.log"};
    for (const char* file : expected) {
        CLog log;
        std::string fileName = name.string();
        CaptureStdout();
        log.RedirectStdout(fileName, true, 3);
        GetCapturedStdout();
        EXPECT_EQ(fileName, (m_dir / file).string());
        EXPECT_TRUE(fs::exists(m_dir / file)) << file;
    }
    EXPECT_EQ(ReadFile(m_dir / "synth_N.log"), "0");

    // A damaged counter starts again at 0; so does a negative one.
    for (const char* damaged : {"garbage", "-7"}) {
        WriteFile(m_dir / "synth_N.log", damaged);
        CLog log;
        std::string fileName = name.string();
        CaptureStdout();
        log.RedirectStdout(fileName, false, 3);
        GetCapturedStdout();
        EXPECT_EQ(fileName, (m_dir / "synth_0.log").string()) << damaged;
    }
}

TEST_F(LogTest, RotationIndexGoesBeforeTheExtensionOfTheFileOnly)
{
    fs::create_directories(m_dir / "dir.d");
    CLog log;
    std::string fileName = (m_dir / "dir.d" / "synth").string();
    CaptureStdout();
    log.RedirectStdout(fileName, false, 2);
    GetCapturedStdout();
    EXPECT_EQ(fileName, (m_dir / "dir.d" / "synth_0").string());
    EXPECT_TRUE(fs::exists(m_dir / "dir.d" / "synth_N"));
}

TEST_F(LogTest, RotationBeatsExtendedNameInEitherOrder)
{
    for (const char* order : {"LogRotate 3\nExtendedFilename 1\n", "ExtendedFilename 1\nLogRotate 3\n"}) {
        fs::remove(m_dir / "r_0.log");
        fs::remove(m_dir / "r_N.log");
        CLog log;
        Init(log, std::string(order) + "OutputFile " + (m_dir / "r.log").string() + "\n");
        EXPECT_TRUE(log.IsEnabled("x", LOG_ERROR)) << order;
        std::vector<std::string> files;
        for (auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind("r", 0) == 0)
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"r_0.log", "r_N.log"})) << order;
    }
}

TEST_F(LogTest, ExtendedNameCarriesTheStartDate)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        int year, month, day, hour, minute, second;
        const char* suffix;
    };
    const Case cases[] = {
        {2026, 12, 16, 6, 38, 32, "_2026_Dec_16_06-38-32"},
        {2026, 1, 2, 2, 3, 55, "_2026_Jan__2_02-03-55"},
    };
    for (const Case& c : cases) {
        std::tm when{};
        when.tm_year = c.year - 1900;
        when.tm_mon = c.month - 1;
        when.tm_mday = c.day;
        when.tm_hour = c.hour;
        when.tm_min = c.minute;
        when.tm_sec = c.second;
        g_now = static_cast<int64_t>(timegm(&when)) * TICKS_PER_S + 1234;
        CLog log;
        std::string fileName = (m_dir / "synth.log").string();
        CaptureStdout();
        log.RedirectStdout(fileName, true, 0);
        GetCapturedStdout();
        EXPECT_EQ(fileName, (m_dir / "synth.log").string() + c.suffix);
        EXPECT_TRUE(fs::exists(fileName));
    }
}

TEST_F(LogTest, BareFileNameLandsOnTheDesktop)
{
    CLog log;
    const std::string printed = Init(log, "OutputFile bare.log\nExtendedFilename 0\n");
    const fs::path expected = m_dir / "Desktop" / "bare.log";
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_NE(printed.find("#### Redirect stdout to file " + expected.string() + "\n"), std::string::npos);
    Log(log, "midi", LOG_ERROR, "on the desktop");
    EXPECT_NE(ReadFile(expected).find("on the desktop"), std::string::npos);
}

TEST_F(LogTest, ConcurrentWritesNeverSplitLines)
{
    CLog::SetTimeSources(nullptr, nullptr); // real time and thread ids
    const fs::path file = m_dir / "threads.log";
    CLog log;
    Init(log, "OutputFile " + file.string() + "\nExtendedFilename 0\nw debug\n");
    constexpr int THREADS = 8;
    constexpr int LINES = 400;
    const std::string padding(150, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < LINES; ++i)
                Log(log, "w", LOG_INFO, std::string(1, 't').append(std::to_string(t)).append(1, '-').append(std::to_string(i)).append(padding));
        });
    for (auto& thread : threads)
        thread.join();

    const std::vector<std::string> lines = Lines(ReadFile(file));
    ASSERT_EQ(lines.size(), 1u + THREADS * LINES);
    std::set<std::string> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_EQ(line.rfind("| ", 0), 0u) << line;
        ASSERT_NE(line.find(" | w           | info    | t"), std::string::npos) << line;
        const size_t message = line.rfind(" | t");
        const std::string text = line.substr(message + 3);
        ASSERT_EQ(text.size() - text.find('.'), padding.size()) << line;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(THREADS * LINES));
}

// ---------------------------------------------------------------------------------------
// Singletons

namespace {

struct Counted : CRefCountedSingleton<Counted> {
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> made{0};
    Counted()
    {
        ++alive;
        ++made;
    }
    ~Counted() override { --alive; }
};

struct Plain : CSingleton<Plain> {
    static inline std::atomic<int> made{0};
    Plain() { ++made; }
};

} // namespace

TEST(Singleton, RefCountedLivesWhileARefExists)
{
    EXPECT_FALSE(Counted::IsCreated());
    {
        Counted::Ref first;
        EXPECT_TRUE(Counted::IsCreated());
        Counted* instance = Counted::GetInstance();
        {
            Counted::Ref second;
            Counted::Ref copy(second);
            EXPECT_EQ(Counted::GetRefCount(), 3);
            EXPECT_EQ(Counted::GetInstance(), instance);
            EXPECT_EQ(Counted::alive.load(), 1);
        }
        EXPECT_EQ(Counted::GetRefCount(), 1);
        EXPECT_EQ(Counted::alive.load(), 1);
    }
    EXPECT_EQ(Counted::GetRefCount(), 0);
    EXPECT_FALSE(Counted::IsCreated());
    EXPECT_EQ(Counted::alive.load(), 0);

    // A later reference makes a fresh instance.
    {
        Counted::Ref again;
        EXPECT_EQ(Counted::alive.load(), 1);
        EXPECT_EQ(Counted::made.load(), 2);
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}

TEST(Singleton, ConcurrentFirstUseCreatesOneInstance)
{
    std::vector<std::thread> threads;
    std::vector<Plain*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = Plain::GetInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Plain::made.load(), 1);
    for (Plain* p : seen)
        EXPECT_EQ(p, seen[0]);
    Plain::DestroyInstance();
    EXPECT_FALSE(Plain::IsCreated());
    Plain::DestroyInstance(); // harmless when gone
    EXPECT_NE(Plain::GetInstance(), nullptr);
    EXPECT_EQ(Plain::made.load(), 2);
    Plain::DestroyInstance();
}

// ---------------------------------------------------------------------------------------
// Set-up by the plug-in's instances

TEST_F(LogTest, FirstInstanceReadsTheConfigurationAndLastOneDestroysTheLog)
{
    // The configuration lies in this program's product folder under the data home, which the
    // resource search of every build looks at; the resource object is made again to see it.
    const fs::path product = m_home.ProductDataFolder();
    fs::create_directories(product);
    const fs::path file = m_dir / "plugin.log";
    const auto Conf = [&product](const std::string& text) { WriteFile(product / "log.conf", text); };
    Volmane::Resources::DestroyInstance();
    Conf("OutputFile " + file.string() + "\nExtendedFilename 0\nmidi info\n");
    CLog::DestroyInstance();

    CaptureStdout();
    InitLogOnFirstInstance();
    GetCapturedStdout();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("midi", LOG_INFO));
    VLOG("midi", LOG_INFO, "first " << 1);

    // A second instance does not read the configuration again.
    Conf("LogInRelease 0\n");
    InitLogOnFirstInstance();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("midi", LOG_INFO));

    ReleaseLogOnLastInstance();
    EXPECT_TRUE(CLog::IsCreated());
    ReleaseLogOnLastInstance();
    EXPECT_FALSE(CLog::IsCreated());
    EXPECT_EQ(Lines(ReadFile(file)).size(), 2u);
    EXPECT_NE(ReadFile(file).find("| midi        | info    | first 1\n"), std::string::npos);

    // A release too many does not stop the next instance from setting the log up.
    ReleaseLogOnLastInstance();
    Conf("OutputFile " + file.string() + "\nExtendedFilename 0\n");
    CaptureStdout();
    InitLogOnFirstInstance();
    GetCapturedStdout();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("midi", LOG_ERROR));
    ReleaseLogOnLastInstance();
    EXPECT_FALSE(CLog::IsCreated());    Volmane::Resources::DestroyInstance(); // it knows this test's private folders
}
