#pragma once
// Catching what the log writes.
//
// LogLines is a line sink for a CLog (its m_output): it keeps every line, and may be read
// while other threads log.
//
// LogCapture sets the process's log up from a configuration text while it lives, with the
// lines going to its LogLines. What the set-up prints on standard output and the log's console
// (standard error) are captured and dropped, so the test must not capture standard error itself
// meanwhile; standard output stays free for the test's own failure reports. When it goes, the
// log instance is destroyed, so the next user gets a fresh log with no output switched on.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basictools/CLog.h"
#include "testsupport/TempFolder.h"

namespace testsupport {

class LogLines : public CLog::Output {
public:
    void WriteLine(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    // All lines, one after the other (each ends with its newline).
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : Lines())
            text += line;
        return text;
    }
    // The lines that hold the text.
    std::vector<std::string> With(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

class LogCapture : public LogLines {
public:
    // The configuration is the text of a "log.conf" file; "LogInRelease 1" switches the console
    // output on, without which the sink gets no line either (categories not named log warnings
    // and above).
    explicit LogCapture(const std::string& configuration = "LogInRelease 1\n") : mFolder("log")
    {
        const std::string conf = mFolder.Write("log.conf", configuration).string();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        CLog* log = CLog::GetInstance();
        {
            std::lock_guard<std::mutex> lock(log->GetMutex());
            log->InitLog(conf, "", true);
        }
        testing::internal::GetCapturedStdout();
        log->m_output = this;
    }
    ~LogCapture() override
    {
        CLog::GetInstance()->m_output = nullptr;
        CLog::DestroyInstance();
        testing::internal::GetCapturedStderr();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    TempFolder mFolder;
};

} // namespace testsupport
