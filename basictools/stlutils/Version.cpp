#include <limits>
#include <string>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"

namespace {

// The leading decimal digits of a word; 0 when it does not start with one. Numbers too
// large for 32 bits saturate, so they still compare above every smaller one.
int32_t LeadingNumber(const std::string& word)
{
    constexpr int32_t maximum = std::numeric_limits<int32_t>::max();
    int32_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            break;
        const int digit = c - '0';
        value = value > (maximum - digit) / 10 ? maximum : value * 10 + digit;
    }
    return value;
}

} // namespace

bool Version::operator<=(const Version& other) const
{
    if (major != other.major)
        return major < other.major;
    if (minor != other.minor)
        return minor < other.minor;
    return patch <= other.patch;
}

Version ParseVersion(std::string_view text)
{
    Version version;
    if (text.empty()) {
        VLOG("common", LOG_NOTICE, "Empty version");
        return version;
    }
    std::vector<std::string> words;
    stlutils::SplitString(text, words, ".");
    if (words.size() > 3)
        VLOG("common", LOG_NOTICE,
             "Version provided with more than 3 numbers. Be careful, comparison is only performed on "
             "the 3 first numbers");
    int32_t* const numbers[] = {&version.major, &version.minor, &version.patch};
    for (size_t i = 0; i < words.size() && i < 3; ++i)
        *numbers[i] = LeadingNumber(words[i]);
    return version;
}

bool IsVersionLessOrEqual(const Version& version, std::string_view text)
{
    return version <= ParseVersion(text);
}
