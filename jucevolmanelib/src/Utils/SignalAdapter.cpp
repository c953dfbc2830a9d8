#include "jucevolmanelib/src/Utils/SignalAdapter.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>

#include <locale.h>

#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI::detail {

namespace {

// Literals are read the same way whatever locale the host process has set.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

// Restores errno, which the conversions below use to tell a range error.
class SavedErrno {
public:
    SavedErrno() : mSaved(errno) { errno = 0; }
    ~SavedErrno()
    {
        if (errno == 0)
            errno = mSaved;
    }

private:
    int mSaved;
};

// Each reads the longest valid leading part of text, as strtol, strtof and strtod do, and
// answers the error text of a failure or null.
const char* ReadNumber(const std::string& text, int& value)
{
    SavedErrno saved;
    const char* begin = text.c_str();
    char* end = nullptr;
    const long read = strtol_l(begin, &end, 10, ClassicLocale());
    if (end == begin)
        return "invalid stoi argument";
    if (errno == ERANGE || read < INT_MIN || read > INT_MAX)
        return "stoi argument out of range";
    value = static_cast<int>(read);
    return nullptr;
}

template <class T>
const char* ReadFloating(const std::string& text, T& value, T (*convert)(const char*, char**, locale_t),
                         const char* invalid, const char* outOfRange)
{
    SavedErrno saved;
    const char* begin = text.c_str();
    char* end = nullptr;
    const T read = convert(begin, &end, ClassicLocale());
    if (end == begin)
        return invalid;
    if (errno == ERANGE)
        return outOfRange;
    value = read;
    return nullptr;
}

const char* ReadNumber(const std::string& text, float& value)
{
    return ReadFloating(text, value, &strtof_l, "invalid stof argument", "stof argument out of range");
}

const char* ReadNumber(const std::string& text, double& value)
{
    return ReadFloating(text, value, &strtod_l, "invalid stod argument", "stod argument out of range");
}

template <class T>
const char* TypeName()
{
    if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else
        return "double";
}

template <class T>
bool ReadLiteral(std::string_view token, T& value, int argumentNumber, const SignalSlotRecord& slotRecord)
{
    const char* error = ReadNumber(std::string(token), value);
    if (error == nullptr)
        return true;
    VLOG("description", LOG_ERROR,
         "Bad value '" << token << "' for argument " << argumentNumber << " of slot " << slotRecord.name
                       << ". Expected a " << TypeName<T>() << ".\n(exception: " << error << ")");
    return false;
}

bool ReadLiteral(std::string_view token, std::string& value, int argumentNumber, const SignalSlotRecord& slotRecord)
{
    if (token.size() >= 2 && (token.front() == '\'' || token.front() == '`') && token.back() == token.front()) {
        value.assign(token.substr(1, token.size() - 2));
        return true;
    }
    VLOG("description", LOG_ERROR,
         "Bad value " << token << " for argument " << argumentNumber << " of slot " << slotRecord.name
                      << ": Strings need to be between single quotes ' or back quotes `.");
    return false;
}

template <class T>
bool Bind(std::string_view token, T& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
          const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord)
{
    source = 0;
    if (token.size() == 2 && token[0] == '$' && token[1] >= '1' && token[1] <= '3') {
        const int32_t j = token[1] - '0';
        if (static_cast<size_t>(j) > signal.count) {
            VLOG("description", LOG_ERROR,
                 "Can't connect argument " << token << " of signal " << signalRecord.name << " to argument "
                                           << argumentNumber << " of slot " << slotRecord.name << ": signal has "
                                           << signal.count << " arguments.");
            return false;
        }
        if (signal.types[static_cast<size_t>(j - 1)] != kArgTypeOf<T>) {
            VLOG("description", LOG_ERROR,
                 "Can't connect argument " << token << " of signal " << signalRecord.name << " to argument "
                                           << argumentNumber << " of slot " << slotRecord.name
                                           << ": not the same type");
            return false;
        }
        source = j;
        return true;
    }
    return ReadLiteral(token, value, argumentNumber, slotRecord);
}

} // namespace

bool BindArgument(std::string_view token, int& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
                  const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord)
{
    return Bind(token, value, source, argumentNumber, signal, signalRecord, slotRecord);
}

bool BindArgument(std::string_view token, float& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
                  const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord)
{
    return Bind(token, value, source, argumentNumber, signal, signalRecord, slotRecord);
}

bool BindArgument(std::string_view token, double& value, int32_t& source, int argumentNumber, const ArgTypes& signal,
                  const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord)
{
    return Bind(token, value, source, argumentNumber, signal, signalRecord, slotRecord);
}

bool BindArgument(std::string_view token, std::string& value, int32_t& source, int argumentNumber,
                  const ArgTypes& signal, const SignalSlotRecord& signalRecord, const SignalSlotRecord& slotRecord)
{
    return Bind(token, value, source, argumentNumber, signal, signalRecord, slotRecord);
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI::detail
