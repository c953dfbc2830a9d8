#pragma once
#include <atomic>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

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

// Where a report was made: the compile-time texts of the source file and the function, and the
// line. Reports show the file name after its last '/' or '\\' and the function name after its
// last ':' (VOLMANE_LOG_LOCATION() takes all three at the place of the report).
struct LogLocation {
    const char* mFile = "";
    unsigned mLine = 0;
    const char* mFunction = "";
};
#define VOLMANE_LOG_LOCATION() (::LogLocation{__FILE__, static_cast<unsigned>(__LINE__), __func__})

// One variable shown by a report: "\n[LOG] ## " + name + " = " + value.
struct LogNamedValue {
    std::string_view mName;
    std::string mValue;
};
// Texts as they are, integers in decimal, booleans as 0 or 1, floats with six significant
// digits.
template <class T>
LogNamedValue NamedValue(std::string_view inName, const T& inValue)
{
    std::ostringstream text;
    if constexpr (std::is_same_v<T, bool>)
        text << (inValue ? 1 : 0);
    else
        text << inValue;
    return {inName, text.str()};
}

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

    // Sources of the time (100 ns ticks since 1970-01-01 UTC) and of the thread id that
    // lines carry; tests replace them to get reproducible lines. Null restores the system's.
    using TimeSource = int64_t (*)();
    using ThreadIdSource = int32_t (*)();
    static void SetTimeSources(TimeSource now, ThreadIdSource threadId);

    CLog();
    ~CLog() override;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    bool IsEnabled(std::string_view category, int level);
    void Write(std::string_view category, int level, const std::ostringstream& message);

    std::string FormatPlain(std::string_view category, int level, const std::string& message) const;
    std::string FormatCsv(std::string_view category, int level, const std::string& message) const;

    static int ParseLevel(std::string_view name);
    static const char* LevelName(int level);

    // Convenience wrappers: they test IsEnabled, build the message and write it.
    static void LogText(std::string_view category, int level, const char* text);
    static void LogString(std::string_view category, int level, const char* text, const std::string& value);
    template <class V>
    static void LogValue(std::string_view category, int level, const char* text, const V& value)
    {
        CLog* log = GetInstance();
        if (log->IsEnabled(category, level)) {
            std::ostringstream message;
            message << text << value;
            log->Write(category, level, message);
        }
    }
    static void LogErrorString(std::string_view category, const std::string& message);
    // One error line that says where it was written: file + ":" + line + " [" + function +
    // "] " + text + value.
    static void LogErrorWhereTextAndString(std::string_view category, const char* file, int line,
                                           const char* function, const char* text, const std::string& value);
    // Logs a ready text through this logger: nothing when the category is not enabled at the
    // level, else the text is written as one message.
    void LogValue(std::string_view category, int level, std::string_view text);

    // --- Report operations (LogReports.cpp). Each asks IsEnabled first and builds its text only
    // when the answer is yes; each writes at most one line.
    static void LogNotice(std::string_view category, std::string_view text);
    static void LogErrorText(std::string_view category, std::string_view text);
    // Error: the text, then the second text (typically an exception's).
    static void LogTextAndValue(std::string_view category, std::string_view text, std::string_view second);
    static void LogTextAndString(std::string_view category, int level, std::string_view text, std::string_view value);
    static void LogTextAndNumber(std::string_view category, int level, std::string_view text, uint64_t value);
    static void LogStringAndText(std::string_view category, int level, std::string_view value, std::string_view text);
    // The path in double quotes, '"' and '&' escaped with '&'.
    static void LogTextAndPath(std::string_view category, int level, std::string_view text, const std::string& path);
    // Error: "[XML] Error on parse file " + file + " : " + reason (the path form quotes it).
    static void LogXmlParseError(std::string_view category, const std::string& file, std::string_view reason);
    static void LogXmlPathParseError(std::string_view category, const std::string& path, std::string_view reason);
    // Error: "[XML] Could not get file: " + name.
    static void LogXmlFileNotFetched(std::string_view category, std::string_view name);
    // Error: "Error when loading color on slot ui " + message.
    static void LogSlotColourError(std::string_view category, std::string_view message);
    // Info: text + bank + " Preset:" + name.
    static void LogPresetIdentity(std::string_view category, std::string_view text, std::string_view bank,
                                  std::string_view name);
    // "setParamNormalized: midi cc " + controller + " chan " + channel + " val " + value.
    static void LogMidiHelperValue(std::string_view category, int level, int32_t controller, int32_t channel,
                                   float value);
    // The location alone (debug), or after "In : " / "Out : ".
    static void LogWhere(std::string_view category, const LogLocation& where);
    static void LogScopeEntry(std::string_view category, int level, const LogLocation& where);
    static void LogScopeExit(std::string_view category, int level, const LogLocation& where);
    // Error in "internal": "assert fail  => " + condition + "\nat file : " + file + ":" + line +
    // "\n" + trailing. Then, when "internal" is enabled at level except, throws
    // std::logic_error(condition); otherwise answers whether "internal" is enabled at assert.
    static bool LogAssertFailed(std::string_view condition, const LogLocation& where, std::string_view trailing = {});
    // Error: "Condition failed  => " + condition + "\nin file : " + file + ":" + line + "\n",
    // then the message and the named values.
    static void LogConditionFailed(std::string_view category, std::string_view condition, const LogLocation& where,
                                   std::string_view message = {}, std::initializer_list<LogNamedValue> values = {});
    // Error: the message, then the named values.
    static void LogNamedValues(std::string_view category, std::string_view message,
                               std::initializer_list<LogNamedValue> values);
    // The location as reports show it: file + ":" + line + " [" + function + "] ".
    static std::string FormatLocation(const LogLocation& where);

#ifndef VOLMANE_ENGINE_BUILD
    void SetCategoryLevel(const std::string& category, int level);
    // The caller holds GetMutex().
    void InitLog(const std::string& confPath, const std::string& outputOverride, bool reportMissing);
    // Opens the log file. The name is completed in place (folder, rotation index or date).
    // The process's own standard output is never redirected: lines go to the log's file stream.
    void RedirectStdout(std::string& fileName, bool extendedName, int rotateCount);
    static LogConfig ParseConfFile(const std::string& path);
#endif

    // A copy of the category table, taken under the mutex.
    std::map<std::string, int32_t, std::less<>> GetCategories();

    std::mutex& GetMutex() { return m_mutex; }

    // Public so its owner can set and clear it directly; not owned.
    std::atomic<Output*> m_output{nullptr};

private:
    int64_t Now() const;
    void UpdateOutputActive();

    int32_t m_console = 0;
    uint8_t m_categoryWidth = 11;
    LogConfig m_config;
    int64_t m_startTime = 0; // 100 ns ticks since 1970-01-01 UTC
    std::mutex m_mutex;
    // Serialises whole lines on the file and the console, and their replacement by InitLog.
    std::mutex m_writeMutex;
    // Console or file output switched on: the only thing IsEnabled reads without a lock.
    std::atomic<bool> m_outputActive{false};
};

#ifndef VOLMANE_ENGINE_BUILD
// Guards the count of live plug-in objects that set up and tear down the log.
extern std::mutex LOG_SETUP_LOCK;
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
