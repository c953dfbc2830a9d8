#include "basictools/stlutils/StringUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <sstream>

#include "basictools/CException.h"
#include "basictools/CLog.h"

namespace stlutils {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char ToLower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Reads the run of decimal digits starting at pos; a run too large for a 64-bit signed
// number is logged and counts as the largest one.
int64_t ReadDigitRun(std::string_view text, size_t pos)
{
    constexpr int64_t maximum = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    bool overflow = false;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        const int digit = text[pos] - '0';
        if (value > (maximum - digit) / 10) {
            overflow = true;
            value = maximum;
        } else if (!overflow) {
            value = value * 10 + digit;
        }
    }
    if (overflow)
        VLOG("common", LOG_ERROR, "Conversion from string to Long Long Int reached out of range.");
    return value;
}

template <class Word, class Out>
void SplitAtCharacters(std::string_view text, Out& out, std::string_view delimiters)
{
    if (delimiters.empty()) {
        if (!text.empty())
            out.emplace_back(Word(text));
        return;
    }
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::string_view::npos) {
        const size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) {
            out.emplace_back(Word(text.substr(start)));
            break;
        }
        out.emplace_back(Word(text.substr(start, end - start)));
        start = text.find_first_not_of(delimiters, end);
    }
}

} // namespace

bool ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern would match everywhere forever: nothing to replace.
    if (from.empty())
        return false;
    bool replaced = false;
    size_t pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        replaced = true;
        // Continue after the inserted text so it is never searched again.
        pos = text.find(from, pos + to.size());
    }
    return replaced;
}

std::string ReplaceAllCopy(std::string text, const std::string& from, const std::string& to)
{
    ReplaceAll(text, from, to);
    return text;
}

void SplitString(std::string_view text, std::vector<std::string>& out, std::string_view delimiters,
                 bool wholeDelimiter)
{
    if (!wholeDelimiter) {
        SplitAtCharacters<std::string>(text, out, delimiters);
        return;
    }
    if (delimiters.empty())
        VOLMANE_THROW("SplitString: empty delimiter");
    // A leading delimiter is skipped once; every other piece is kept, empty ones included,
    // and the piece after the last delimiter is always appended.
    size_t start = 0;
    if (text.substr(0, delimiters.size()) == delimiters)
        start = delimiters.size();
    for (;;) {
        const size_t end = text.find(delimiters, start);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return;
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + delimiters.size();
    }
}

void SplitToViews(std::string_view text, std::vector<std::string_view>& out, std::string_view delimiters)
{
    SplitAtCharacters<std::string_view>(text, out, delimiters);
}

bool IsFloat(const std::string& text)
{
    if (text.empty())
        return false;
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> std::noskipws >> value;
    return !stream.fail() && stream.eof();
}

std::string ReplaceNamedValues(const std::string& text, const tsl::robin_map<std::string, double>& values,
                               const std::vector<std::string>& excluded)
{
    std::string result = text;
    for (const auto& [name, value] : values) {
        if (std::find(excluded.begin(), excluded.end(), name) != excluded.end())
            continue;
        std::ostringstream printed;
        printed.imbue(std::locale::classic());
        printed << value;
        ReplaceAll(result, name, printed.str());
    }
    return result;
}

std::string HexStringToBytes(const std::string& text)
{
    std::string bytes;
    if (text.size() % 2 != 0)
        return bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        // Each pair is read the way a text stream reads a hexadecimal number: a leading
        // blank is skipped, reading stops at the first non-digit, nothing readable is 0.
        std::istringstream stream(text.substr(i, 2));
        stream.imbue(std::locale::classic());
        int value = 0;
        stream >> std::hex >> value;
        if (stream.fail())
            value = 0;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

bool NaturalLess(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return a.size() < b.size();
    const size_t common = std::min(a.size(), b.size());
    size_t pos = 0;
    while (pos < common && ToLower(a[pos]) == ToLower(b[pos]))
        ++pos;
    if (pos == common)
        return a.size() < b.size();

    const char ca = a[pos];
    const char cb = b[pos];
    // Numbers compare by value over their whole digit run. The digits before the first
    // difference are the same in both texts, so the run starts at the same place in both;
    // this keeps file19 before file100 and a1b before a10.
    size_t runStart = pos;
    while (runStart > 0 && IsDigit(a[runStart - 1]))
        --runStart;
    const bool bothDigits = IsDigit(ca) && IsDigit(cb);
    const bool inNumber = runStart < pos && (IsDigit(ca) || IsDigit(cb));
    if (bothDigits || inNumber) {
        const int64_t na = ReadDigitRun(a, runStart);
        const int64_t nb = ReadDigitRun(b, runStart);
        if (na != nb)
            return na < nb;
        if (bothDigits)
            return static_cast<signed char>(ca) < static_cast<signed char>(cb);
    }
    return ToLower(ca) < ToLower(cb);
}

// Paths on this platform: "/" is the only separator; a backslash is an ordinary character.
std::string GetPathSeparator()
{
    return "/";
}

// Trailing slashes are dropped, then the part before the last "/" is the parent; a path
// without any "/" has no parent (empty text).
std::string GetParentFolder(const std::string& path)
{
    const size_t last = path.find_last_not_of('/');
    if (last == std::string::npos)
        return {};
    const size_t slash = path.rfind('/', last);
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

// The part after the last "/"; the whole text when there is none.
std::string GetFileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text before the last "." of the file name; unchanged when the file name has no dot.
std::string RemoveExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// The file name's extension with its dot (".vst3"). A file name without a dot gives the
// whole text back, never an empty text: callers compare it with an extension, which a
// whole path never equals.
std::string GetExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(dot);
}

// Upper-cases the drive letter of a "x:/..." or "x:\..." text. Such paths do not occur on
// this platform, where the call leaves every ordinary path unchanged.
void UpperCaseDriveLetter(std::string& path)
{
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

} // namespace stlutils

std::string GenerateRandomHexString(std::string pattern)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device source;
    std::mt19937 generator(source());
    for (char& c : pattern)
        if (c == '%')
            c = digits[generator() & 0xF];
    return pattern;
}

bool GetKnownFolderPath(Volmane::platform::KnownFolder folder, std::string& out)
{
    std::string path;
    if (!Volmane::platform::GetKnownFolder(folder, path))
        return false;
    out = std::move(path);
    return true;
}

void SetCurrentThreadName(std::string_view name)
{
    Volmane::platform::SetThreadName(name);
}

namespace {

// "0" to "255": the small values that most calls append (channels, counts, identifiers).
struct SmallDecimal {
    char text[3];
    uint8_t length;
};

constexpr std::array<SmallDecimal, 256> MakeSmallDecimals()
{
    std::array<SmallDecimal, 256> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        SmallDecimal& entry = table[value];
        const unsigned digits = value >= 100 ? 3 : (value >= 10 ? 2 : 1);
        unsigned rest = value;
        for (unsigned i = digits; i-- > 0;) {
            entry.text[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        entry.length = static_cast<uint8_t>(digits);
    }
    return table;
}

constexpr std::array<SmallDecimal, 256> kSmallDecimals = MakeSmallDecimals();

} // namespace

std::string& AppendDecimal(std::string& ioText, int32_t inValue)
{
    uint32_t magnitude = static_cast<uint32_t>(inValue);
    if (inValue < 0) {
        ioText += '-';
        magnitude = 0u - magnitude; // also right for the most negative value
    }
    if (magnitude < kSmallDecimals.size()) {
        const SmallDecimal& entry = kSmallDecimals[magnitude];
        ioText.append(entry.text, entry.length);
        return ioText;
    }
    char buffer[10];
    size_t start = sizeof buffer;
    do {
        buffer[--start] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    ioText.append(buffer + start, sizeof buffer - start);
    return ioText;
}
