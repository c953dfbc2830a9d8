// The engine's copy of the log: no configuration reader, no file output, so nothing can
// switch an output on, while formats and the sink are the same as in the plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictools/CLog.h"

#ifndef VOLMANE_ENGINE_BUILD
#error "this test must be built against the engine variant of the tool library"
#endif

namespace {

struct Recorder : CLog::Output {
    std::vector<std::string> lines;
    void WriteLine(const std::string& line) override { lines.push_back(line); }
};

int64_t FixedTime() { return 12340000; }
int32_t FixedThread() { return 5678; }

} // namespace

TEST(EngineLog, NothingIsEverEnabledAndTheTableStaysEmpty)
{
    CLog* log = CLog::GetInstance();
    Recorder sink;
    log->m_output = &sink;
    for (int level = LOG_DEBUG; level <= LOG_ASSERT; ++level) {
        EXPECT_FALSE(log->IsEnabled("midi", level));
        VLOG("midi", level, "never built");
    }
    CLog::LogText("gui", LOG_ASSERT, "x");
    CLog::LogErrorString("gui", "x");
    EXPECT_TRUE(log->GetCategories().empty());
    EXPECT_TRUE(sink.lines.empty());
    log->m_output = nullptr;
    CLog::DestroyInstance();
}

TEST(EngineLog, FormatsMatchThePluginBuild)
{
    CLog::SetTimeSources(&FixedTime, &FixedThread);
    {
        CLog log;
        EXPECT_EQ(log.FormatPlain("midi", LOG_WARNING, "x"), "| 0         | T5678  | midi        | warning | x\n");
        EXPECT_EQ(log.FormatCsv("midi", LOG_ERROR, "a\"b"), "0,5678,midi,error,\"a\"\"b\"\n");
    }
    CLog::SetTimeSources(nullptr, nullptr);
}
