// The report operations: their layouts, and when they write (or throw).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "basictools/CLog.h"
#include "testsupport/LogCapture.h"

using testing::EndsWith;

namespace {

// The message of the only line written, without the line prefix.
std::string Message(const testsupport::LogLines& inLines)
{
    const std::vector<std::string> lines = inLines.Lines();
    if (lines.size() != 1) {
        std::string count = std::to_string(lines.size());
        count += " lines";
        return count;
    }
    std::string line = lines.front();
    const size_t level = line.find(" | ", line.find(" | ", line.find(" | ", line.find(" | ") + 1) + 1) + 1);
    line = line.substr(level + 3);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

} // namespace

TEST(LogReports, UnconfiguredCategoriesWriteErrorsOnly)
{
    testsupport::LogCapture log("LogInRelease 1\n");
    CLog::LogNotice("description", "VST3 64 bits");
    CLog::LogScopeEntry("init", LOG_DEBUG, VOLMANE_LOG_LOCATION());
    EXPECT_TRUE(log.Lines().empty());
    CLog::LogTextAndString("description", LOG_ERROR, "[XML] File not found ", "halvernv_vst3_gui.xml");
    EXPECT_EQ(Message(log), "[XML] File not found halvernv_vst3_gui.xml");
}

TEST(LogReports, Layouts)
{
    struct Case {
        const char* mName;
        std::function<void()> mReport;
        std::string mMessage;
    };
    const LogLocation where{"/src/wrapperlib/BaseController.cpp", 42,
                            "Volmane::WrapperLib::BaseController::initialize"};
    const LogLocation bare{"BaseController.cpp", 7, "initialize"};
    const Case cases[] = {
        {"scope", [&] { CLog::LogScopeEntry("init", LOG_DEBUG, where); },
         "In : BaseController.cpp:42 [initialize] "},
        {"scope exit", [&] { CLog::LogScopeExit("init", LOG_DEBUG, bare); }, "Out : BaseController.cpp:7 [initialize] "},
        {"where", [&] { CLog::LogWhere("state", where); }, "BaseController.cpp:42 [initialize] "},
        {"assert", [&] { EXPECT_THROW(CLog::LogAssertFailed("vector::_M_range_check", where, "trailing"), std::logic_error); },
         "assert fail  => vector::_M_range_check\nat file : BaseController.cpp:42\ntrailing"},
        {"condition",
         [&] {
             CLog::LogConditionFailed("description", "fileStatus", where, "[XML] File not found, unlock and exit.",
                                      {NamedValue("filename", std::string("x.xml")), NamedValue("mParamXML", std::string())});
         },
         "Condition failed  => fileStatus\nin file : BaseController.cpp:42\n[XML] File not found, unlock and exit.\n"
         "[LOG] ## filename = x.xml\n[LOG] ## mParamXML = "},
        {"named values",
         [&] {
             CLog::LogNamedValues("internal", "paraminterface is null ",
                                  {NamedValue("inParamId", 12u), NamedValue("InternalParamIds::IsInternalParam(inParamId)", true)});
         },
         "paraminterface is null \n[LOG] ## inParamId = 12\n[LOG] ## InternalParamIds::IsInternalParam(inParamId) = 1"},
        {"midi helper", [] { CLog::LogMidiHelperValue("midi", LOG_DEBUG, 98, 1, 0.5f); },
         "setParamNormalized: midi cc 98 chan 1 val 0.5"},
        {"identity", [] { CLog::LogPresetIdentity("state", "[getState] Bank:", "STATE", "STATE"); },
         "[getState] Bank:STATE Preset:STATE"},
        {"path", [] { CLog::LogTextAndPath("description", LOG_ERROR, "[XML] Error on parse file ", "a\"b&c.xml"); },
         "[XML] Error on parse file \"a&\"b&&c.xml\""},
        {"xml", [] { CLog::LogXmlParseError("description", "f.xml", "bad"); }, "[XML] Error on parse file f.xml : bad"},
        {"fetch", [] { CLog::LogXmlFileNotFetched("description", "more.xml"); }, "[XML] Could not get file: more.xml"},
        {"number", [] { CLog::LogTextAndNumber("parameters", LOG_INFO, "Set mParamIdAutomation to ", 17); },
         "Set mParamIdAutomation to 17"},
        {"string and text",
         [] { CLog::LogStringAndText("parameters", LOG_ERROR, "parameter value size set (12) is bigger", "Wave"); },
         "parameter value size set (12) is biggerWave"},
    };
    for (const Case& test : cases) {
        testsupport::LogCapture log("LogInRelease 1\ninit debug\nstate debug\nmidi debug\nparameters info\ninternal error\n");
        test.mReport();
        EXPECT_EQ(Message(log), test.mMessage) << test.mName;
    }
}

// It throws whenever "internal" writes at level except, which the default threshold (warning)
// and an "error" setting both do; only "assert" or no output at all keep it quiet.
TEST(LogReports, WhenTheAssertionReportThrows)
{
    const LogLocation where{"a.cpp", 1, "f"};
    {
        testsupport::LogCapture log("LogInRelease 0\n");
        EXPECT_FALSE(CLog::LogAssertFailed("false", where));
    }
    {
        testsupport::LogCapture log("LogInRelease 1\ninternal error\n");
        EXPECT_THROW(CLog::LogAssertFailed("false", where), std::logic_error);
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    {
        testsupport::LogCapture log("LogInRelease 1\n");
        EXPECT_THROW(CLog::LogAssertFailed("false", where), std::logic_error);
    }
    {
        testsupport::LogCapture log("LogInRelease 1\ninternal assert\n");
        EXPECT_TRUE(CLog::LogAssertFailed("false", where));
        EXPECT_TRUE(log.Lines().empty());
    }
}
