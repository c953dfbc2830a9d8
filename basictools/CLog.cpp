#include "basictools/CLog.h"

#include <charconv>
#include <climits>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <vector>

#include "basictools/platform/Platform.h"

#ifndef VOLMANE_ENGINE_BUILD
#include "basictools/Resources.h"
#include "basictools/stlutils/StringUtils.h"
#endif

namespace {

const char* const LEVEL_NAMES[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
constexpr int LEVEL_COUNT = static_cast<int>(sizeof(LEVEL_NAMES) / sizeof(LEVEL_NAMES[0]));

constexpr char COLOUR_WARNING[] = "\x1b[1;33m";
constexpr char COLOUR_ERROR[] = "\x1b[1;31m";
constexpr char COLOUR_RESET[] = "\x1b[0m";

std::atomic<CLog::TimeSource> g_timeSource{nullptr};
std::atomic<CLog::ThreadIdSource> g_threadIdSource{nullptr};

int32_t CurrentThread()
{
    const CLog::ThreadIdSource source = g_threadIdSource.load(std::memory_order_acquire);
    return source ? source() : Volmane::platform::CurrentThreadId();
}

} // namespace

void CLog::SetTimeSources(TimeSource now, ThreadIdSource threadId)
{
    g_timeSource.store(now, std::memory_order_release);
    g_threadIdSource.store(threadId, std::memory_order_release);
}

CLog::CLog()
    : m_startTime(Now())
{
}

CLog::~CLog()
{
    // The console here is the process's standard error: nothing to release.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_config.file.is_open())
        m_config.file.close();
}

int64_t CLog::Now() const
{
    const TimeSource source = g_timeSource.load(std::memory_order_acquire);
    return source ? source() : Volmane::platform::SystemTimeTicks();
}

void CLog::UpdateOutputActive()
{
    m_outputActive.store(m_console != 0 || m_config.fileOutputActive, std::memory_order_release);
}

bool CLog::IsEnabled(std::string_view category, int level)
{
#ifdef VOLMANE_ENGINE_BUILD
    // Nothing in the engine switches an output on.
    (void)category;
    (void)level;
    return false;
#else
    if (!m_outputActive.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_config.categories.find(category);
    if (it == m_config.categories.end())
        it = m_config.categories.emplace(std::string(category), LOG_WARNING).first;
    return level >= it->second;
#endif
}

std::map<std::string, int32_t, std::less<>> CLog::GetCategories()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config.categories;
}

void CLog::Write(std::string_view category, int level, const std::ostringstream& message)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        line = m_config.csvFormat ? FormatCsv(category, level, message.str())
                                  : FormatPlain(category, level, message.str());
        if (m_config.fileOutputActive) {
            // One write per line, under the lock: lines of different threads never interleave.
            m_config.file.write(line.data(), static_cast<std::streamsize>(line.size()));
            m_config.file.flush();
        } else if (m_console != 0) {
            std::string text;
            if (m_config.logOutputColors) {
                if (level == LOG_WARNING)
                    text += COLOUR_WARNING;
                else if (level == LOG_ERROR)
                    text += COLOUR_ERROR;
            }
            text += line;
            if (m_config.logOutputColors)
                text += COLOUR_RESET;
            Volmane::platform::ConsoleWrite(text);
        }
    }
    // Outside the lock, so that a sink may itself log.
    if (Output* output = m_output.load(std::memory_order_acquire))
        output->WriteLine(line);
}

std::string CLog::FormatPlain(std::string_view category, int level, const std::string& message) const
{
    std::ostringstream out;
    out << std::left;
    out << "| " << std::setw(9) << static_cast<int32_t>((Now() - m_startTime) / 10000);
    out << " | T" << std::setw(5) << CurrentThread();
    out << " | " << std::setw(m_categoryWidth) << category;
    out << " | " << std::setw(7) << LevelName(level);
    out << " | " << message << '\n';
    return out.str();
}

std::string CLog::FormatCsv(std::string_view category, int level, const std::string& message) const
{
    std::string quoted;
    quoted.reserve(message.size() + 2);
    for (char c : message) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    std::ostringstream out;
    out << static_cast<int64_t>((Now() - m_startTime) / 10000) << ',' << CurrentThread() << ',' << category
        << ',' << LevelName(level) << ",\"" << quoted << "\"\n";
    return out.str();
}

int CLog::ParseLevel(std::string_view name)
{
    for (int i = 0; i < LEVEL_COUNT; ++i)
        if (name == LEVEL_NAMES[i])
            return i;
    std::cout << "Log level " << name << " not existing." << '\n' << std::flush;
    return LOG_ERROR;
}

const char* CLog::LevelName(int level)
{
    // Callers pass 0 to 6; anything else must not read outside the table.
    if (level < 0 || level >= LEVEL_COUNT)
        return "unknown";
    return LEVEL_NAMES[level];
}

void CLog::LogText(std::string_view category, int level, const char* text)
{
    CLog* log = GetInstance();
    if (log->IsEnabled(category, level)) {
        std::ostringstream message;
        message << text;
        log->Write(category, level, message);
    }
}

void CLog::LogString(std::string_view category, int level, const char* text, const std::string& value)
{
    CLog* log = GetInstance();
    if (log->IsEnabled(category, level)) {
        std::ostringstream message;
        message << text << value;
        log->Write(category, level, message);
    }
}

void CLog::LogValue(std::string_view category, int level, std::string_view text)
{
    if (!IsEnabled(category, level))
        return;
    std::ostringstream message;
    message << text;
    Write(category, level, message);
}

void CLog::LogErrorString(std::string_view category, const std::string& message)
{
    CLog* log = GetInstance();
    if (log->IsEnabled(category, LOG_ERROR)) {
        std::ostringstream stream;
        stream << message;
        log->Write(category, LOG_ERROR, stream);
    }
}

void CLog::LogErrorWhereTextAndString(std::string_view category, const char* file, int line,
                                      const char* function, const char* text, const std::string& value)
{
    CLog* log = GetInstance();
    if (log->IsEnabled(category, LOG_ERROR)) {
        std::ostringstream stream;
        stream << file << ":" << line << " [" << function << "] " << text << value;
        log->Write(category, LOG_ERROR, stream);
    }
}

#ifndef VOLMANE_ENGINE_BUILD

namespace {

// An optional sign and the leading decimal digits; the rest is ignored ("1abc" is 1,
// "abc" is 0). Values beyond 32 bits saturate.
int32_t LeadingInt(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// Base-10 number at the start of the text; 0 when there is none or it is out of range.
int32_t StrictInt(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} ? value : 0;
}

constexpr size_t MAX_CONF_LINE = 255;

// Position where a rotation index goes: the last "." that no separator follows.
size_t ExtensionPosition(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return name.size();
    if (name.find_first_of("/\\", dot) != std::string::npos)
        return name.size();
    return dot;
}

// The start time as year_Mon_dd_hh-mm-ss (local time), day padded with a blank that
// becomes "_": 2026_Dec_16_06-38-32, 2026_Jan__2_02-03-55.
std::string DateSuffix(int64_t ticks)
{
    const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof(buf), "%a %b %e %H:%M:%S %Y", &local);
    std::string text(buf, n);
    for (char& c : text) {
        if (c == ' ')
            c = '_';
        else if (c == ':')
            c = '-';
    }
    const size_t firstSep = text.find('_');
    const size_t lastSep = text.rfind('_');
    if (firstSep == std::string::npos || lastSep <= firstSep)
        return text;
    return text.substr(lastSep + 1) + "_" + text.substr(firstSep + 1, lastSep - firstSep - 1);
}

} // namespace

std::mutex LOG_SETUP_LOCK;

namespace {
int32_t g_liveInstances = 0; // guarded by LOG_SETUP_LOCK
}

void CLog::SetCategoryLevel(const std::string& category, int level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::cout << "[LOG] Setting category " << category << " to level " << LevelName(level) << '\n' << std::flush;
    m_config.categories[category] = level;
}

LogConfig CLog::ParseConfFile(const std::string& path)
{
    LogConfig config;
    std::ifstream in(path);
    if (!in.is_open())
        return config;

    int32_t debugAll = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::string cleaned;
        cleaned.reserve(line.size());
        for (char c : line)
            if (c != '\n' && c != '\r')
                cleaned += c;

        if (cleaned.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (cleaned.compare(0, 2, "//") == 0 || cleaned.front() == '#')
            continue;

        std::vector<std::string> words;
        size_t pos = 0;
        while ((pos = cleaned.find_first_not_of(" \t", pos)) != std::string::npos) {
            const size_t end = cleaned.find_first_of(" \t", pos);
            words.push_back(cleaned.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end;
        }
        const bool perfLine = words.front().compare(0, 5, "PERF_") == 0;
        if (perfLine)
            continue; // the performance logger reads these itself

        // A line longer than the reader's limit is refused whole rather than cut: a cut
        // file name or level would silently configure something else.
        if (words.size() != 2 || cleaned.size() > MAX_CONF_LINE) {
            std::cout << "## WARNING : this line is ignored as not well-formed " << cleaned << '\n' << std::flush;
            continue;
        }

        const std::string& key = words[0];
        const std::string& value = words[1];
        if (key == "OutputFile") {
            std::cout << "## OutputFile : " << value << '\n';
            config.outputFile = value;
        } else if (key == "ExtendedFilename") {
            std::cout << "## ExtendedFilename : " << value << '\n';
            if (config.logRotate == 0)
                config.extendedFilename = LeadingInt(value) > 0;
        } else if (key == "LogRotate") {
            std::cout << "## LogRotate : " << value << '\n';
            config.logRotate = LeadingInt(value);
            if (config.logRotate > 0)
                config.extendedFilename = false;
        } else if (key == "LogInRelease") {
            std::cout << "## LogInRelease : " << value << '\n';
            config.logInRelease = LeadingInt(value) > 0;
        } else if (key == "LogOutputColors") {
            std::cout << "## LogOutputColors : " << value << '\n';
            config.logOutputColors = LeadingInt(value) > 0;
        } else if (key == "DebugAllFlag") {
            std::cout << "## DebugAllFlag : " << value << '\n';
            debugAll = StrictInt(value);
        } else if (key == "CsvFormat") {
            std::cout << "## CsvFormat : " << value << '\n';
            config.csvFormat = LeadingInt(value) > 0;
        } else {
            const int32_t level = debugAll > 0 ? static_cast<int32_t>(LOG_DEBUG) : ParseLevel(value);
            config.categories.emplace(key, level); // the first line for a category wins
        }
    }
    std::cout << std::flush;
    return config;
}

void CLog::InitLog(const std::string& confPath, const std::string& outputOverride, bool reportMissing)
{
    if (confPath.empty()) {
        std::cout << "#### Log conf file empty." << '\n' << std::flush;
    } else {
        bool exists = false;
        {
            std::ifstream probe(confPath);
            exists = probe.is_open();
        }
        if (exists) {
            LogConfig read = ParseConfFile(confPath);
            std::lock_guard<std::mutex> lock(m_writeMutex);
            m_config.categories = std::move(read.categories);
            m_config.outputFile = std::move(read.outputFile);
            m_config.logRotate = read.logRotate;
            m_config.extendedFilename = read.extendedFilename;
            m_config.logInRelease = read.logInRelease;
            m_config.logOutputColors = read.logOutputColors;
            m_config.fileOutputActive = read.fileOutputActive;
            m_config.csvFormat = read.csvFormat;
            if (m_config.file.is_open())
                m_config.file.close();
            m_config.file = std::move(read.file);
            // The console is the process's standard error; switching it on holds it for good.
            if (m_config.logInRelease && m_console == 0) {
                Volmane::platform::ConsoleWrite("InitLog\n");
                m_console = 1;
            }
            UpdateOutputActive();
        } else if (reportMissing) {
            std::cout << "Conf file " << confPath << " not found." << '\n' << std::flush;
        }
    }

    if (!outputOverride.empty())
        m_config.outputFile = outputOverride;

    std::string name = m_config.outputFile;
    RedirectStdout(name, m_config.extendedFilename, m_config.logRotate);
    m_config.outputFile = name;
}

void CLog::RedirectStdout(std::string& fileName, bool extendedName, int rotateCount)
{
    if (!fileName.empty()) {
        if (fileName.find_first_of("/\\") == std::string::npos) {
            std::string desktop;
            if (GetKnownFolderPath(Volmane::platform::KnownFolder::Desktop, desktop))
                fileName = desktop + "/" + fileName;
        }
        if (rotateCount > 0) {
            const size_t ext = ExtensionPosition(fileName);
            std::string counterFile = fileName;
            counterFile.insert(ext, "_N");
            int64_t index = 0;
            {
                std::ifstream counter(counterFile);
                int64_t stored = 0;
                if (counter >> stored) {
                    index = (stored + 1) % rotateCount;
                    if (index < 0) // a damaged counter must not give a negative index
                        index = 0;
                }
            }
            {
                std::ofstream counter(counterFile, std::ios::out | std::ios::trunc);
                counter << index;
            }
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "_" + string here.
            fileName.insert(ext, std::string(1, '_').append(std::to_string(index)));
        } else if (extendedName) {
            fileName.append(1, '_').append(DateSuffix(m_startTime));
        }
    }

    std::fstream file;
    if (!fileName.empty())
        file.open(fileName, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return; // no (new) output file: whatever was active stays as it was

    std::cout << "#### Redirect stdout to file " << fileName << '\n' << std::flush;
    file << "#### Stdout redirected to file " << fileName << '\n' << std::flush;

    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_config.file.is_open())
        m_config.file.close();
    m_config.file = std::move(file);
    m_config.fileOutputActive = true;
    UpdateOutputActive();
}

void InitLogOnFirstInstance()
{
    std::lock_guard<std::mutex> setup(LOG_SETUP_LOCK);
    if (g_liveInstances == 0) {
        Volmane::Resources* resources = Volmane::Resources::GetInstance();
        resources->Initialise();
        std::string folder;
        if (resources->FindFile("log.conf", folder, true)) {
            CLog* log = CLog::GetInstance();
            std::lock_guard<std::mutex> lock(log->GetMutex());
            log->InitLog(folder + "log.conf", "", true);
        }
    }
    ++g_liveInstances;
}

void ReleaseLogOnLastInstance()
{
    std::lock_guard<std::mutex> setup(LOG_SETUP_LOCK);
    --g_liveInstances;
    if (g_liveInstances <= 0) {
        g_liveInstances = 0;
        CLog::DestroyInstance();
    }
}

#endif // VOLMANE_ENGINE_BUILD
