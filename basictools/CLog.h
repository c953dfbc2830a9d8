#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "basictools/CSingleton.h"

// Levels: 0 debug, 1 info, 2 notice, 3 warning, 4 error, 5 except, 6 assert.
enum CLogLevel : int32_t {
    LOG_DEBUG = 0,
    LOG_INFO = 1,
    LOG_NOTICE = 2,
    LOG_WARNING = 3,
    LOG_ERROR = 4,
    LOG_EXCEPT = 5,
    LOG_ASSERT = 6,
};

// The configuration record, also the result of reading a "log.conf" file.
struct LogConfig {
    std::map<std::string, int32_t, std::less<>> categories;
    std::string outputFile;
    int32_t logRotate = 0;
    bool extendedFilename = true;
    bool logInRelease = false;
    bool logOutputColors = true;
    bool fileOutputActive = false;
    bool csvFormat = false;
    std::fstream file;
};

class CLog : public CSingleton<CLog> {
public:
    // Optional in-process line sink (the debug window's log console).
    class Output {
    public:
        virtual void WriteLine(const std::string& line) = 0;
        virtual ~Output() = default;
    };

    CLog();
    ~CLog() override;

    bool IsEnabled(std::string_view category, int level);
    void Write(std::string_view category, int level, const std::ostringstream& message);

    std::string FormatPlain(std::string_view category, int level, const std::string& message) const;
    std::string FormatCsv(std::string_view category, int level, const std::string& message) const;

    static int ParseLevel(std::string_view name);
    static const char* LevelName(int level);

    // Convenience wrappers: they test IsEnabled, build the message and write it.
    static void LogText(std::string_view category, int level, const char* text);
    static void LogString(std::string_view category, int level, const char* text, const std::string& value);
    static void LogErrorString(std::string_view category, const std::string& message);

#ifndef VOLMANE_ENGINE_BUILD
    void SetCategoryLevel(const std::string& category, int level);
    void InitLog(const std::string& confPath, const std::string& outputOverride, bool reportMissing);
    void RedirectStdout(std::string& fileName, bool extendedName, int rotateCount);
    static LogConfig ParseConfFile(const std::string& path);
#endif

    std::mutex& GetMutex() { return m_mutex; }

    // Public so its owner can set and clear it directly; not owned.
    Output* m_output = nullptr;

private:
    int32_t m_console = 0;
    uint8_t m_categoryWidth = 11;
    LogConfig m_config;
    int64_t m_startTime = 0; // 100 ns ticks since 1970-01-01 UTC
    std::mutex m_mutex;
};

#ifndef VOLMANE_ENGINE_BUILD
// Called by each plug-in object's constructor; the first one reads "log.conf".
void InitLogOnFirstInstance();
// Called by each plug-in object's destructor; the last one destroys the log.
void ReleaseLogOnLastInstance();
#endif

// The calling pattern: the message is only built when the category and level are enabled.
#define VLOG(category, level, expr)                                              \
    do {                                                                         \
        CLog* vlog_instance_ = CLog::GetInstance();                              \
        if (vlog_instance_->IsEnabled((category), (level))) {                    \
            std::ostringstream vlog_stream_;                                     \
            vlog_stream_ << expr;                                                \
            vlog_instance_->Write((category), (level), vlog_stream_);            \
        }                                                                        \
    } while (0)
