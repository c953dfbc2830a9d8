// The report operations of the plug-in module: fixed layouts over CLog::Write, each built only
// when its category writes at its level.
#include <iomanip>
#include <stdexcept>

#include "basictools/CLog.h"

namespace {

std::string_view AfterLast(std::string_view inText, std::string_view inSeparators)
{
    const size_t position = inText.find_last_of(inSeparators);
    return position == std::string_view::npos ? inText : inText.substr(position + 1);
}

// Builds and writes one line when the category writes at the level.
template <class Build>
void Report(std::string_view inCategory, int inLevel, Build&& inBuild)
{
    CLog* log = CLog::GetInstance();
    if (!log->IsEnabled(inCategory, inLevel))
        return;
    std::ostringstream message;
    inBuild(message);
    log->Write(inCategory, inLevel, message);
}

void AppendNamedValues(std::ostringstream& ioMessage, std::initializer_list<LogNamedValue> inValues)
{
    for (const LogNamedValue& value : inValues)
        ioMessage << "\n[LOG] ## " << value.mName << " = " << value.mValue;
}

} // namespace

std::string CLog::FormatLocation(const LogLocation& where)
{
    std::ostringstream text;
    text << AfterLast(where.mFile ? where.mFile : "", "/\\") << ":" << where.mLine << " ["
         << AfterLast(where.mFunction ? where.mFunction : "", ":") << "] ";
    return text.str();
}

void CLog::LogNotice(std::string_view category, std::string_view text)
{
    Report(category, LOG_NOTICE, [&](std::ostringstream& m) { m << text; });
}

void CLog::LogErrorText(std::string_view category, std::string_view text)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) { m << text; });
}

void CLog::LogTextAndValue(std::string_view category, std::string_view text, std::string_view second)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) { m << text << second; });
}

void CLog::LogTextAndString(std::string_view category, int level, std::string_view text, std::string_view value)
{
    Report(category, level, [&](std::ostringstream& m) { m << text << value; });
}

void CLog::LogTextAndNumber(std::string_view category, int level, std::string_view text, uint64_t value)
{
    Report(category, level, [&](std::ostringstream& m) { m << text << value; });
}

void CLog::LogStringAndText(std::string_view category, int level, std::string_view value, std::string_view text)
{
    Report(category, level, [&](std::ostringstream& m) { m << value << text; });
}

void CLog::LogTextAndPath(std::string_view category, int level, std::string_view text, const std::string& path)
{
    Report(category, level, [&](std::ostringstream& m) { m << text << std::quoted(path, '"', '&'); });
}

void CLog::LogXmlParseError(std::string_view category, const std::string& file, std::string_view reason)
{
    Report(category, LOG_ERROR,
           [&](std::ostringstream& m) { m << "[XML] Error on parse file " << file << " : " << reason; });
}

void CLog::LogXmlPathParseError(std::string_view category, const std::string& path, std::string_view reason)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) {
        m << "[XML] Error on parse file " << std::quoted(path, '"', '&') << " : " << reason;
    });
}

void CLog::LogXmlFileNotFetched(std::string_view category, std::string_view name)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) { m << "[XML] Could not get file: " << name; });
}

void CLog::LogSlotColourError(std::string_view category, std::string_view message)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) { m << "Error when loading color on slot ui " << message; });
}

void CLog::LogPresetIdentity(std::string_view category, std::string_view text, std::string_view bank,
                             std::string_view name)
{
    Report(category, LOG_INFO, [&](std::ostringstream& m) { m << text << bank << " Preset:" << name; });
}

void CLog::LogMidiHelperValue(std::string_view category, int level, int32_t controller, int32_t channel, float value)
{
    Report(category, level, [&](std::ostringstream& m) {
        m << "setParamNormalized: midi cc " << controller << " chan " << channel << " val " << value;
    });
}

void CLog::LogWhere(std::string_view category, const LogLocation& where)
{
    Report(category, LOG_DEBUG, [&](std::ostringstream& m) { m << FormatLocation(where); });
}

void CLog::LogScopeEntry(std::string_view category, int level, const LogLocation& where)
{
    Report(category, level, [&](std::ostringstream& m) { m << "In : " << FormatLocation(where); });
}

void CLog::LogScopeExit(std::string_view category, int level, const LogLocation& where)
{
    Report(category, level, [&](std::ostringstream& m) { m << "Out : " << FormatLocation(where); });
}

bool CLog::LogAssertFailed(std::string_view condition, const LogLocation& where, std::string_view trailing)
{
    Report("internal", LOG_ERROR, [&](std::ostringstream& m) {
        m << "assert fail  => " << condition << "\nat file : " << AfterLast(where.mFile ? where.mFile : "", "/\\")
          << ":" << where.mLine << "\n"
          << trailing;
    });
    CLog* log = GetInstance();
    if (log->IsEnabled("internal", LOG_EXCEPT))
        throw std::logic_error(std::string(condition));
    return log->IsEnabled("internal", LOG_ASSERT);
}

void CLog::LogConditionFailed(std::string_view category, std::string_view condition, const LogLocation& where,
                              std::string_view message, std::initializer_list<LogNamedValue> values)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) {
        m << "Condition failed  => " << condition << "\nin file : " << AfterLast(where.mFile ? where.mFile : "", "/\\")
          << ":" << where.mLine << "\n"
          << message;
        AppendNamedValues(m, values);
    });
}

void CLog::LogNamedValues(std::string_view category, std::string_view message,
                          std::initializer_list<LogNamedValue> values)
{
    Report(category, LOG_ERROR, [&](std::ostringstream& m) {
        m << message;
        AppendNamedValues(m, values);
    });
}
